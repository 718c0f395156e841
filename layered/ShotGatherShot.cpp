// One shot of the shot-gather mode: its model, source and receivers, the
// layer profile under the source prepared for the response, and the time,
// frequency and slowness grids.
#include "layered/Haskel.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/Print.h"
#include "model/RudUzadorazDoc.h"

namespace {

// Longest trace the mode synthesises, in samples; its spectra and transform
// then stay within a few hundred megabytes per process.
constexpr int kMaxSamples = 1 << 20;
// Quality factor of a layer that gives none, and the limit below which a
// layer's loss is modelled at every frequency.
constexpr float kDefaultQ = 200;

// Layers are held as parallel arrays, so a layer moves field by field. An array left out here
// would keep the values of the layer formerly at that index. The caller works upwards with to <
// from, so the overwritten slot has already been moved or dropped.
void MoveLayer(CLayerProfile& p, int from, int to) {
    p.thickness[to] = p.thickness[from];
    p.density[to] = p.density[from];
    p.vp[to] = p.vp[from];
    p.vs[to] = p.vs[from];
    p.epsilon[to] = p.epsilon[from];
    p.delta[to] = p.delta[from];
    p.gamma[to] = p.gamma[from];
    p.tilt[to] = p.tilt[from];
    p.azimuth[to] = p.azimuth[from];
    p.qp[to] = p.qp[from];
    p.qs[to] = p.qs[from];
    p.fractCount[to] = p.fractCount[from];
    // The three fracture entries are copied whatever fractCount says, so the unused ones move
    // along with their layer too.
    for (int j = 0; j < 3; j++) {
        p.fractAzimuth[to][j] = p.fractAzimuth[from][j];
        p.fractTilt[to][j] = p.fractTilt[from][j];
        p.fractDN[to][j] = p.fractDN[from][j];
        p.fractDT[to][j] = p.fractDT[from][j];
    }
}

// Zero means that the model gives no value and counts as no loss. The limit itself is excluded:
// 199 is lossy, 200 is not.
bool IsLossy(float q) {
    return q > 0 && q < kDefaultQ;
}

// The slowness grid: limits from the slowest wave of the down-going type,
// sample counts from the task or (formula) from the largest offset and the
// record length.
bool SlownessGrid(const CShotGatherTask& task, CShotGatherShot& s) {
    const CLayerProfile& p = *s.layers;
    // Only type 1 takes P velocities; types 2 and 3 both take S velocities. vmaxP follows P in
    // either case, because it bounds how far a wave travels within the record.
    float vmin = task.waves.down == 1 ? p.vp[0] : p.vs[0];
    float vmaxP = p.vp[0];
    for (int i = 1; i < p.n; i++) {
        vmin = std::min(vmin, task.waves.down == 1 ? p.vp[i] : p.vs[i]);
        vmaxP = std::max(vmaxP, p.vp[i]);
    }
    int n1 = task.n1, n2 = task.n2, c2 = task.c2;
    // The sums take n2 == 1 as the mark of the two-dimensional case. A task value of 1 is
    // therefore raised to n1 when there are several lines or the line is off the shot.
    if (task.ybeg == 0 && task.lines == 1)
        n2 = 1; // a single line through the shot: the two-dimensional sum
    else if (n2 == 1)
        n2 = n1;
    // No crossline limit given: the inline factor serves both directions.
    if (c2 == 0 && n2 != 1) c2 = task.c1;

    // Slownesses in s/km, velocities in m/s.
    const float slowest = 1000.0f / vmin;
    // With vmin = 2000 m/s the slowest slowness is 0.5 s/km, so c1 = 2 gives p1max = 1 s/km.
    s.grid.p1max = float(task.c1) * slowest;
    s.grid.p2max = n2 == 1 ? 0.0f : float(c2) * slowest;
    if (task.formula) {
        const size_t R = s.receivers.size() / 2;
        // Receivers are stored as pairs with x first, so index 2R-2 is the x of the last one. Only
        // the two ends are compared, which relies on the receivers being ordered along x.
        const double offset =
            std::max(std::fabs(s.receivers[0] - s.sourceX), std::fabs(s.receivers[2 * R - 2] - s.sourceX));
        // Samples needed per unit of slowness: offset plus the longest P path, in metres, times 4
        // f0 / 1000. An offset of 1000 m, 3000 m/s, T = 2000 ms and 25 Hz give 7000 * 0.1 = 700,
        // so p1max = 0.5 yields n1 = 350.
        const float L = (float(offset) + vmaxP * s.T / 1000.0f) * 4.0f * float(s.f0) / 1000.0f;
        n1 = int(s.grid.p1max * L);
        // p2max is 0 in the two-dimensional case, where n2 has to stay 1.
        if (s.grid.p2max != 0) n2 = int(L * s.grid.p2max);
    }
    // A small L truncates to 0 samples, and with the formula on the task check lets a missing n1
    // through, so the final counts are tested here.
    if (n1 < 1 || n2 < 1) {
        u_Error("Error! The slowness grid of shot %d would have %d x %d samples; at least 1 x 1 is needed.\n",
                s.shot, n1, n2);
        return false;
    }
    s.grid.n1 = n1;
    s.grid.n2 = n2;
    return true;
}

} // namespace

// Loads the model of one shot into the shared document: base "line" and shot 3 give "line3.vek".
// Each call replaces the document's path, so what a shot needs from it has to be taken before the
// next load.
bool LoadShotModel(const CShotGatherTask& task, const CTaskLines& lines, int shot, CRudUzadorazDoc& doc) {
    const std::string path = task.modelBase + std::to_string(shot) + ".vek";
    doc.SetPathName(path.c_str());
    if (!doc.LoadData(task.firstShot)) {
        u_Print("Can not load '%s' file!\n", doc.m_szPathName);
        return false;
    }
    // The task's grid keys are read after the load and before the steps below are derived from the
    // header.
    ReadGridFileKeys(lines, doc);
    CDocHeader& h = doc.m_Header;
    h.Range(RG_G, RA_X).step = h.Range(RG_G, RA_Y).step = h.m_Y.step;
    DOC_RANGE& gt = h.Range(RG_G, RA_T);
    // The time step shrinks with the ratio of the Y to the X step and is capped by the RG_F step:
    // 0.002 with steps of 5 and 10 becomes 0.001. A zero X step would divide by zero, so the step
    // then stays as it is.
    if (h.m_X.step > 0) gt.step = std::min(h.Range(RG_F, RA_T).step, gt.step * h.m_Y.step / h.m_X.step);
    return true;
}

// Selects the shot in the document first, as both lookups work on the current point. Only the
// first source is used. The number of receivers is not judged here; SetUpShot does that.
bool ShotGeometry(CRudUzadorazDoc& doc, int shot, double& sourceX, double& sourceZ,
                  std::vector<double>& receivers) {
    doc.m_ExplPoints.SetCurPoint(shot);
    std::vector<double> sources;
    std::vector<int> nodes;
    doc.GetCurShotpoints(0, sources, nodes);
    if (sources.size() < 2) {
        u_Error("nShot=%d: No shots. Model Initialization Error!\n", shot);
        return false;
    }
    sourceX = sources[0];
    sourceZ = sources[1];
    doc.GetCurReceivers(0, receivers, nodes);
    return true;
}

// Closes up the usable layers in place, keeping their order, then converts units and fills in
// defaults. It must run exactly once on a freshly read profile: a second pass would divide the
// densities and scale the angles again.
bool PrepareShotGatherProfile(CLayerProfile& p, bool& attenuating, float x) {
    int kept = 0;
    for (int i = 0; i < p.n; i++) {
        // With layers 1 and 3 of five empty, layers 0, 2 and 4 end up in slots 0, 1 and 2, and p.n
        // becomes 3.
        if (IsEmptyLayer(p, i)) continue;
        if (kept != i) MoveLayer(p, i, kept);
        kept++;
    }
    if (kept < p.n)
        u_Print("%d of the %d layers under x=%g m lack P-velocity, S-velocity or density (gaps or fluids) "
                "and are left out.\n",
                p.n - kept, p.n, double(x));
    p.n = kept;
    if (p.n == 0) {
        u_Error("Error! No layer under x=%g m has P-velocity, S-velocity and density: the layered "
                "modelling needs at least one solid layer.\n",
                double(x));
        return false;
    }

    attenuating = false;
    for (int i = 0; i < p.n; i++) {
        // The sampler has already turned values in percent into fractions.
        p.density[i] /= 1000.0f;
        // The replacement angles are set in degrees, before the conversion below turns them into
        // radians with the rest.
        if (p.epsilon[i] == 0 && p.delta[i] == 0 && p.gamma[i] == 0) {
            // Keeps the two S modes of an isotropic layer apart.
            p.tilt[i] = 90;
            p.azimuth[i] = 0;
            p.gamma[i] = 1e-6f;
        }
        p.tilt[i] *= kDegree;
        p.azimuth[i] *= kDegree;
        for (int j = 0; j < 3; j++) {
            p.fractTilt[i][j] *= kDegree;
            p.fractAzimuth[i][j] *= kDegree;
        }
        // One lossy layer is enough to mark the whole profile. The default filled in next equals
        // the limit and so does not count as loss.
        attenuating = attenuating || IsLossy(p.qp[i]) || IsLossy(p.qs[i]);
        if (p.qp[i] == 0) p.qp[i] = kDefaultQ;
        if (p.qs[i] == 0) p.qs[i] = kDefaultQ;
    }
    return true;
}

// Builds the grids in order of dependence: record length and interval, transform length, frequency
// step, band, and last the slownesses, which need T and f0.
bool ShotGatherGrids(const CShotGatherTask& task, const CRudUzadorazDoc& doc, CShotGatherShot& s) {
    const DOC_RANGE& ft = doc.m_Header.Range(RG_F, RA_T);
    s.T = float(int((ft.max - ft.min) * 1000.0));
    s.dt = float(ft.step * 1000.0);
    // The negated comparisons also reject NaN. T >= dt guarantees at least two samples.
    if (!(s.dt > 0) || !(s.T >= s.dt) || !(s.T / s.dt < float(kMaxSamples))) {
        u_Error("Error! The record time range ft= %g %g %g s of shot %d's model must hold 2 to %d samples.\n",
                ft.min, ft.max, ft.step, s.shot, kMaxSamples);
        return false;
    }
    // T = 2000 ms at 2 ms gives 1001 samples, 2048 slots, N = 4096 and df = 500 / 4096, about
    // 0.122 Hz. The transform's period is at least four times the sample count, which keeps
    // moderately late arrivals from wrapping into the record.
    s.samples = int(s.T / s.dt + 1);
    s.slots = 1;
    while (s.slots < 2 * s.samples)
        s.slots *= 2;
    s.N = 2 * s.slots;
    s.df = 2.0f * (500.0f / s.dt) / float(s.N);

    const double f0 = doc.GetSignFrequency();
    // The frequency is cut to whole hertz: 30.7 becomes 30, and 0.9 becomes 0 and is refused.
    s.f0 = int(f0);
    if (s.f0 < 1) {
        u_Error(
            "Error! The signal frequency of shot %d's model is %g Hz: the layered modelling needs at least "
            "1 Hz.\n",
            s.shot, f0);
        return false;
    }
    s.band.clear();
    // Slots are collected in ascending order with the expression k * df that the trace synthesis
    // also uses, so both sides select the same frequencies.
    for (int k = 0; k < s.slots; k++)
        if (IsInBand(float(k) * s.df, float(s.f0))) s.band.push_back(k);
    if (s.band.empty()) {
        u_Error(
            "Error! No frequency up to %g Hz (the sampling of %g ms) lies between a third and three times "
            "the signal frequency %d Hz of shot %d.\n",
            double(float(s.slots - 1) * s.df), double(s.dt), s.f0, s.shot);
        return false;
    }
    return SlownessGrid(task, s);
}

// Fills s for one shot and returns a mode code. With fewer than two receivers it reports success
// before the layers and grids are set, so the caller must test the receivers before using them.
int SetUpShot(const CShotGatherTask& task, const CTaskLines& lines, int shot, CRudUzadorazDoc& doc,
              CShotGatherShot& s) {
    s.shot = shot;
    s.waves = task.waves;
    if (!LoadShotModel(task, lines, shot, doc)) return kShotGatherModelNotLoaded;
    if (!ShotGeometry(doc, shot, s.sourceX, s.sourceZ, s.receivers)) return kShotGatherInvalid;
    if (s.receivers.size() < 4) return kShotGatherDone; // no gathers: the caller skips the shot

    s.layers.reset(new (std::nothrow) CLayerProfile);
    if (!s.layers) {
        u_Error("Error! Memory Allocation Error: layered profile.\n");
        return kShotGatherFailed;
    }
    ReadHaskelParameters(doc, *s.layers, float(s.sourceX));
    // Tested before empty layers are dropped, so those count towards the limit as well.
    if (s.layers->n > kMaxLayers - 1) {
        u_Error("This model is not suitable for calculation Haskell-Thompson method, number of layers must "
                "be less 999\n");
        return kShotGatherInvalid;
    }
    // Must precede the grids: an empty layer with zero velocity would make the slowest slowness
    // infinite.
    if (!PrepareShotGatherProfile(*s.layers, s.attenuating, float(s.sourceX))) return kShotGatherInvalid;
    s.profileAzimuth = ProfileAzimuth(task.left, task.top, task.right, task.bottom);
    return ShotGatherGrids(task, doc, s) ? kShotGatherDone : kShotGatherInvalid;
}

// Takes samples and N from the same shot, because the trace synthesis checks one against the
// other.
CShotGatherLayout ShotLayout(const CShotGatherTask& task, const CShotGatherShot& s) {
    CShotGatherLayout g;
    g.receivers = s.receivers;
    g.sourceX = s.sourceX;
    g.shot = s.shot;
    g.lines = task.lines;
    g.ybeg = task.ybeg;
    g.dy = task.dy;
    g.samples = s.samples;
    g.dt = s.dt;
    g.T = s.T;
    g.N = s.N;
    return g;
}

// Adds the records of one frequency to the end of list. A frequency outside the band succeeds and
// adds nothing.
bool CShotResponse::Append(float f, std::vector<complex_f>& list) {
    const CShotGatherShot& s = m_shot;
    if (!IsInBand(f, float(s.f0))) return true;
    int count = 0;
    if (!m_bTables)
        return HaskelProgModeling_step(*s.layers, s.grid, s.waves, f, s.f0, s.profileAzimuth, list, count) ==
               1;
    if (!m_bTablesMade) {
        // The tables are made at the first in-band call, but always for the band's first
        // frequency. They therefore do not depend on which frequency this process gets first. A
        // failed attempt leaves the flag unset.
        const float first = float(s.band.front()) * s.df;
        if (!m_tables.Allocate(s.layers->n, s.grid.Samples()) ||
            Haskell_Load_Data_slowness(*s.layers, s.grid, first, s.f0, s.profileAzimuth, m_tables) != 1)
            return false;
        m_bTablesMade = true;
    }
    return HaskelProgModeling_step_WoQ(*s.layers, s.grid, s.waves, f, m_tables, list, count) == 1;
}
