// Snapshots synthesised over k2: the wave field of one component at one
// crossline position and time from the plane snapshots (the same transform
// as the gathers', without taper and interpolation), and the collection of a
// shot's summed snapshots into its snapshot file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fdengine/Calc25D.h"
#include "foundation/ProcessGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/PlaneJob.h"
#include "run/PlaneSnapshotCache.h"
#include "run/ResultFiles.h"
#include "run/RunControl.h"
#include "run/RunGlobals.h"
#include "tracefiles/SdsPC.h"

namespace {

// Reads a plane snapshot of exactly size into out; false after a message.
bool ReadPlaneSnapshot(const CString& name, const CSizeN& size, std::unique_ptr<float[]>& out) {
    CSdsPC file;
    CSizeN found;
    CRectR rect;
    out = LoadAllTraces(file, name.GetString(), found, rect);
    if (!out) {
        u_Print("sim25_sum_snap_step can't read '%s'.\n", name.GetString());
        return false;
    }
    // The summing loop reads as many values as the shot's grid has cells, so a smaller plane would
    // be read past its end.
    if (!(found == size)) {
        u_Print("sim25_sum_snap_step: '%s' size mismatch ([%d,%d]!=[%d,%d] requested).\n", name.GetString(),
                found.cx, found.cy, size.cx, size.cy);
        out.reset();
        return false;
    }
    return true;
}

// The k2 of every index as the plane job took it: indices whose gather files
// share a name (k2 cut to five decimals) are one plane, whose snapshots carry
// that plane's k2 (rounded to five decimals) in their names.
std::vector<double> PlaneK2OfIndex(double k2First, double k2Last, int nK2, const bool* flags) {
    // Keyed by gather name, because equal names mean one plane. For example 0.012341 and 0.012346
    // are both cut to 0.01234, yet round to 0.01234 and 0.01235; both indices must therefore use
    // the k2 of the listed plane to find its snapshots.
    std::map<std::string, double> planes;
    for (const PlaneK2& p : PlaneK2List(k2First, k2Last, nK2, flags))
        planes[GetTempGathFileName("reUx", p.k2).GetString()] = p.k2;
    std::vector<double> k2(static_cast<size_t>(nK2));
    for (int i = 0; i < nK2; ++i) {
        // Planes are looked up by |k2|, so the indices of k2 and -k2 share one; SumSnapshot
        // accounts for the sign.
        const double k = std::fabs(SynthesisK2(i, k2First, k2Last, nK2));
        const auto found = planes.find(GetTempGathFileName("reUx", k).GetString());
        // An index with no listed plane keeps its own |k2|, so the vector has nK2 entries whatever
        // the flags leave out.
        k2[static_cast<size_t>(i)] = found == planes.end() ? k : found->second;
    }
    return k2;
}

// Adds the weighted planes of the current shot into one field and saves it after the last index,
// so an unreadable plane ends the sum before anything is written. values is set on success alone.
bool SumSnapshot(CCalc25D& calc, double t, double k2First, double k2Last, int nK2, double y,
                 const char* component, int from, int to, int& values) {
    const int shot = calc.m_nShot;
    if (InitModel(calc, shot, true) < 0) {
        u_Error("Error! nShot=%d: Model Initialization Error!\n", shot);
        return false;
    }
    CSizeN size;
    CRectR rect;
    PlaneSnapshotGrid(calc, size, rect);
    // Two columns are the least that give a trace spacing: dx below divides by size.cx - 1.
    if (size.cx < 2 || size.cy < 2) {
        u_Print("nShot=%d: the snapshot grid %d*%d is insufficient.\n", shot, size.cx, size.cy);
        return false;
    }
    const size_t cells = static_cast<size_t>(size.cx) * size.cy;
    // The trailing () zeroes the field, which the k2 loop needs because it adds to it.
    std::unique_ptr<float[]> field(new (std::nothrow) float[cells]());
    if (!field) {
        u_Error("Error! Memory allocation error: sim25_sum_snap_step can't allocate %d*%d floats.\n\n",
                size.cx, size.cy);
        return false;
    }
    u_Print("\nCalculating a snapshot...\n");

    // Flags made for another number of k2 do not match these indices; they are then ignored and
    // every index is summed.
    const bool* flags = g_nUseK2Flags == nK2 ? g_pbUseK2Flags.get() : nullptr;
    const double weight = K2QuadratureWeight(k2First, k2Last, nK2);
    const std::string re = std::string("re") + component, im = std::string("im") + component;
    const std::vector<double> planeK2 = PlaneK2OfIndex(k2First, k2Last, nK2, flags);
    CPlaneSnapshotCache planes(
        cells, SnapshotCacheBudget(),
        [&](double plane, std::unique_ptr<float[]>& real, std::unique_ptr<float[]>& imaginary) {
            return ReadPlaneSnapshot(GetTempSnapFileName(re.c_str(), plane, t), size, real) &&
                   ReadPlaneSnapshot(GetTempSnapFileName(im.c_str(), plane, t), size, imaginary);
        });
    // Announces the planes under the same flag test and key as the Take calls below, once per
    // index, so a plane shared by two indices is announced twice.
    for (int i = 0; i < nK2; ++i)
        if (!flags || flags[i]) planes.Expect(planeK2[static_cast<size_t>(i)]);
    for (int i = 0; i < nK2; ++i) {
        if (flags && !flags[i]) continue;
        const double k2 = SynthesisK2(i, k2First, k2Last, nK2);
        const float *real = nullptr, *imaginary = nullptr;
        if (!planes.Take(planeK2[static_cast<size_t>(i)], real, imaginary)) return false;
        // re cos(k2 y) + im sin(k2 y), the im file holding -Im of the plane of |k2|.
        const float c = static_cast<float>(std::cos(k2 * y) * weight);
        // The sign factor turns sin(k2 y) into sin(|k2| y). With k2 = -0.01 and y = 50 the sine is
        // -0.479 and s is +0.479 times the weight, as for k2 = +0.01. At y = 0 the imaginary plane
        // adds nothing.
        const float s = (k2 < 0 ? -1.0f : 1.0f) * static_cast<float>(std::sin(k2 * y) * weight);
        const float* __restrict__ a = real;
        const float* __restrict__ b = imaginary;
        float* __restrict__ out = field.get();
        for (size_t v = 0; v < cells; ++v)
            out[v] += c * a[v] + s * b[v];
        const int p = i * 100 / nK2;
        // Maps the index onto this call's share of the whole phase, rounded: from 25 to 50 with i
        // = 50 of 100 gives 37.5 + 0.5, shown as 38.
        const int overall = static_cast<int>(((to - from) * i + nK2 * from) / static_cast<double>(nK2) + 0.5);
        u_Percent(p, overall, i, nK2);
    }

    // One trace per column, at the snapshot's crossline position.
    std::vector<SDS_TRACEINFO> records(static_cast<size_t>(size.cx));
    const double dx = (rect.right - rect.left) / (size.cx - 1);
    for (int x = 0; x < size.cx; ++x) {
        SDS_TRACEINFO& r = records[static_cast<size_t>(x)];
        r.srcX = r.recX = static_cast<float>(rect.left + x * dx);
        r.srcY = r.recY = static_cast<float>(y);
    }
    // CollectSnapshots opens the file by the same component and time, so both sides must take t
    // from SnapshotTimes.
    const CString name = GetTempSumSnapFileName(component, t);
    if (!SaveFileThrough(name.GetString(), GetPartFileName(name.GetString()).GetString(), field.get(), rect,
                         size, records.data(), DATAUNIT_METRE))
        return false;
    values = size.cx * size.cy;
    return true;
}

// The snapshot file of the shot as far as written: a unique name beside the
// result, renamed to it once every time is in.
class CSnapshotSeries {
  public:
    explicit CSnapshotSeries(const std::string& name) : m_name(name) {}
    // Removes the temporary file when collection returns early. Finish clears m_temp, so a
    // finished series leaves nothing to do here.
    ~CSnapshotSeries() {
        if (!m_temp.empty()) std::remove(m_temp.c_str());
    }
    // A copy would hold the same temporary name, and its destructor would remove the file still
    // being written.
    CSnapshotSeries(const CSnapshotSeries&) = delete;
    CSnapshotSeries& operator=(const CSnapshotSeries&) = delete;

    bool Append(C3DSizeN size, CCubeR cube, CPointR point, float* uz, float* ux, float* uy, float* uc) {
        // The first slice replaces the empty file, later ones are appended.
        if (m_temp.empty()) m_temp = MakeTempBeside(m_name);
        if (m_temp.empty()) return false;
        CSdsPC file;
        return file.OnAddToQVF_SNAP(m_temp.c_str(), size, cube, "ZXYC", point, uz, ux, uy, uc);
    }
    bool Finish() {
        // Without a slice no temporary file was made; the existing result stays as it is and this
        // counts as success.
        if (m_temp.empty()) return true;
        const bool ok = ReplaceFiles({{m_temp, m_name}});
        m_temp.clear();
        return ok;
    }

  private:
    std::string m_name, m_temp;
};

// Resamples the four summed components of every snapshot time onto one grid and appends them as
// slices. The caller must have set the current shot point, since the header ranges are prepared
// from it.
bool CollectSnapshots(CCalc25D& calc, double width, double step, double y) {
    const int shot = calc.m_nShot;
    g_Doc.PrepareCompGridParameters();
    const DOC_RANGE& gx = g_Doc.m_Header.Range(RG_G, RA_X);
    const DOC_RANGE& gy = g_Doc.m_Header.Range(RG_G, RA_Y);
    // The right edge uses the caller's width, the widest range of all shots, instead of this
    // shot's own gx.max, so that the shots get equally wide grids.
    CRectR rect(gx.min, gy.min, gx.min + width, gy.max);
    // Adding 1.5 rounds the number of steps and counts the end point: 1000 m at 5 m gives 201
    // columns.
    CSizeN size(static_cast<int>(width / step + 1.5), static_cast<int>((gy.max - gy.min) / step + 1.5));
    calc.FitStepSize(size, rect);
    // Counted after FitStepSize, so the buffers follow the size that call leaves. One block holds
    // the four components, component c starting at c * cells.
    const size_t cells = static_cast<size_t>(size.cx) * size.cy;
    std::unique_ptr<float[]> grids(size.cx > 1 && size.cy > 1 ? new (std::nothrow) float[4 * cells]
                                                              : nullptr);
    if (!grids) {
        u_Error("Error! Memory allocation error: sim25_snap_to_qvf_step can't allocate %d*%d floats.\n\n",
                size.cx, size.cy);
        return false;
    }
    const std::vector<CGeoPoint>& points = g_Doc.m_ExplPoints.m_vPoints;
    if (points.empty()) {
        u_Print("No shot points in model #%d.\n\n", shot);
        return false;
    }
    // Shots count from 1 and are clamped to the list: with 10 points, shot 12 takes index 9. The
    // empty list must be turned away first, as the clamp would still yield index 0.
    const CGeoPoint& source =
        points[static_cast<size_t>(std::max(0, std::min(shot - 1, int(points.size()) - 1)))];
    CPointR position(source.x, source.z);

    const std::string name = GetSnapFileName(pszComp[0], shot).GetString();
    CSnapshotSeries series(name);
    // The vertical axis of rect is depth here. Reading takes a cube one cell thick in y; the
    // slices appended below have depth as second axis and time as third.
    const CCubeR cube(rect.left, y, rect.top, rect.right, y, rect.bottom);
    for (const double t : SnapshotTimes()) {
        // Cleared for each time: a missing component stays null, so the samples of an earlier time
        // still in its buffer are not written again.
        float* slices[4] = {};
        for (int c = 0; c < 4; ++c) {
            const CString summed = GetTempSumSnapFileName(pszComp[c + 1], t);
            CSdsPC file;
            // A missing component costs a warning and the slice goes on without it, while a file
            // that opens but cannot be read fails the shot.
            if (!file.OnOpen(summed.GetString(), 0, 0, 1.0)) {
                u_Warning("Warning! The summed snapshot '%s' is missing; the slice t=%g of '%s' has no %s.\n",
                          summed.GetString(), t, name.c_str(), pszComp[c + 1]);
                continue;
            }
            float* grid = grids.get() + c * cells;
            if (!file.Get3D_buf2(C3DSizeN(size.cx, 1, size.cy), cube, grid, nullptr)) {
                u_Error("Error! The summed snapshot '%s' cannot be read.\n", summed.GetString());
                return false;
            }
            slices[c] = grid;
        }
        // The slices are stored in the order x, y, z, c but passed as z, x, y, c to match "ZXYC"
        // in Append.
        if (!series.Append(C3DSizeN(size.cx, size.cy, 1),
                           CCubeR(rect.left, rect.top, t, rect.right, rect.bottom, t), position, slices[2],
                           slices[0], slices[1], slices[3])) {
            u_Print("sim25_snap_to_qvf_step can't append file '%s' for t=%g\n", name.c_str(), t);
            return false;
        }
    }
    return series.Finish();
}

} // namespace

std::vector<double> SnapshotTimes() {
    const CDocHeader& h = g_Doc.m_Header;
    const DOC_RANGE& ht = h.Range(RG_H, RA_T);
    // The margin keeps the last time when rounding lands just above the end, as 3 * 0.1 does for
    // 0.3.
    const double end = h.Range(RG_F, RA_T).max + 1e-5;
    const double step = (h.m_Gcr[0] + 1) * ht.step;
    std::vector<double> times;
    // A step of zero would keep the loop below from ending; the negated test also turns away a
    // NaN.
    if (h.m_Gcr[0] < 0 || !(step > 0)) return times;
    // Formed as the plane job forms them, so every name the synthesis reads
    // is one the plane job wrote.
    for (int J = 0; ht.min + J * step <= end; ++J)
        times.push_back(ht.min + J * step);
    return times;
}

bool sim25_sum_snap_step(CCalc25D& calc, double t, double k2First, double k2Last, int nK2, double y, double,
                         int, const char* component, int from, int to) {
    u_FaceState("sim25_sum_snap_step started\n");
    int values = 0;
    // With nK2 = 0 the loop would add nothing and a field of zeros would be saved as a result, so
    // such a call fails first.
    const bool ok = nK2 >= 1 && SumSnapshot(calc, t, k2First, k2Last, nK2, y, component, from, to, values);
    // Sent on failure too, with 0 values; a success reports the cells of a grid of at least 2 by
    // 2.
    SendJobReply(calc.m_nShot, ok ? values : 0);
    if (!ok) u_FaceState("sim25_sum_snap_step stops.\n\n");
    u_Print("sim25_sum_snap_step returns '%s'\n", ok ? "true" : "false");
    return ok;
}

bool sim25_snap_to_qvf_step(CCalc25D& calc, double width, double step, double y) {
    // Must precede CollectSnapshots, whose grid is prepared for the current shot point.
    g_Doc.m_ExplPoints.SetCurPoint(calc.m_nShot);
    u_FaceState("sim25_snap_to_qvf_step started\n");
    const bool ok = CollectSnapshots(calc, width, step, y);
    SendJobReply(calc.m_nShot, ok ? 1 : 0);
    if (g_nNode > 0) u_Print("sim25_snap_to_qvf_step sent res=[%d %d]\n", calc.m_nShot, ok ? 1 : 0);
    u_Print("sim25_snap_to_qvf_step returns '%s'\n", ok ? "true" : "false");
    return ok;
}
