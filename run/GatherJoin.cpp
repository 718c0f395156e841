// Joining of the shots' summed gathers into one SEG-Y file per recorded
// component, with the source and receiver coordinates of every trace and the
// traces grouped by source position. A component's file is written under a
// temporary name and replaces its old version only when every shot is in.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fdengine/Calc25D.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/ResultFiles.h"
#include "run/RunControl.h"
#include "tracefiles/SdsPC.h"

namespace {

// The source of a shot: position and depth (m).
struct Source {
    // x and y are in model coordinates; AddShot converts them for each trace before they are
    // stored.
    float x, y, depth;
};

// The joined file of one component while shots are appended to it.
class CJoinedGather {
  public:
    explicit CJoinedGather(const std::string& name) : m_name(name) {}
    // Runs on every early return of JoinComponent as well, so a half-joined file is dropped while
    // the earlier result under m_name stays untouched.
    ~CJoinedGather() {
        m_file.Clear();
        if (!m_temp.empty()) std::remove(m_temp.c_str());
    }
    CJoinedGather(const CJoinedGather&) = delete;
    CJoinedGather& operator=(const CJoinedGather&) = delete;

    // Writes the first shot's traces as a new file, appends every later one.
    bool Add(const std::string& summed, float* data, const CRectR& rect, const CSizeN& size,
             SDS_TRACEINFO* records) {
        // An empty m_temp marks that no shot has been added yet, so the first shot with receivers
        // creates the file, whatever its number.
        if (m_temp.empty()) {
            // Stored before the write, so that the destructor also removes a file whose writing
            // failed.
            m_temp = MakeTempBeside(m_name);
            CSdsPC writer;
            if (m_temp.empty() ||
                !writer.OnSave(m_temp.c_str(), data, rect, size, 0, 0, false, records, DATAUNIT_NONE)) {
                u_Print("sim25d_join_gathers failed as not saved %s\n", m_name.c_str());
                return false;
            }
            // The writer is cleared before the same file is opened through m_file, the object that
            // takes all later shots.
            writer.Clear();
            if (!m_file.OnOpen(m_temp.c_str(), 1, 0, 1.0)) {
                u_Print("sim25d_join_gathers failed as not opened %s\n", m_name.c_str());
                return false;
            }
            return true;
        }
        u_Print("Appenging %s to %s started.\n", summed.c_str(), m_name.c_str());
        if (!m_file.OnSaveMerge(size.cx, data, records)) {
            u_Print("sim25d_join_gathers failed at merging %s\n", summed.c_str());
            return false;
        }
        u_Print("Appenging %s to %s succeeded.\n", summed.c_str(), m_name.c_str());
        return true;
    }

    // Puts the complete file in place. Without any shot the old file of the
    // name, from an earlier run, goes: it is not this run's result.
    bool Finish() {
        // Cleared first, so that m_file is done with the temporary file before it is renamed.
        m_file.Clear();
        if (m_temp.empty()) {
            u_Warning("Warning! No shot has traces of '%s'; the file is not written.\n", m_name.c_str());
            RemoveWithSideFiles(m_name);
            return true;
        }
        const bool ok = ReplaceFiles({{m_temp, m_name}});
        // Forgotten after success and failure alike, so the destructor does not remove the file
        // once ReplaceFiles has dealt with it.
        m_temp.clear();
        return ok;
    }

  private:
    std::string m_name, m_temp;
    CSdsPC m_file;
};

// The group counter: a new group starts where the source moves.
struct Groups {
    int group = 0, inGroup = 0;
    // The empty values differ from a real source position, so the first trace opens group 1 with
    // trace number 1.
    double x = GEO_EMPTY_R, y = GEO_EMPTY_R, depth = GEO_EMPTY_R;

    void Next(const CPointR& source, double sourceDepth) {
        // Compares with the source that opened the group, not with the previous trace, so small
        // steps add up: x of 0, 0.006 and 0.012 m starts a new group at the third. Returning to an
        // earlier position also gets a new number.
        if (std::fabs(source.x - x) > 0.01 || std::fabs(source.y - y) > 0.01 ||
            std::fabs(sourceDepth - depth) > 0.01) {
            ++group;
            inGroup = 0;
            x = source.x;
            y = source.y;
            depth = sourceDepth;
        }
        ++inGroup;
    }
};

// The source of shot s: the shot point, on a radial shot moved to its azimuth.
bool ShotSource(const CCalc25D& calc, int s, Source& source) {
    // Tested first, because the clamp below needs at least one point.
    const CExplodingPoints& shots = g_Doc.m_ExplPoints;
    if (shots.m_vPoints.empty()) {
        u_Error("Error! nShot=%d: No shots. Model Initialization Error!\n", shots.GetCurPoint());
        return false;
    }
    // Shot numbers count from 1 and the list from 0. With three points, shot 2 gives index 1, shot
    // 5 is held at 2 and shot 0 at 0.
    const int index =
        std::max(0, std::min(shots.GetCurPoint() - 1, static_cast<int>(shots.m_vPoints.size()) - 1));
    const CGeoPoint& point = shots.m_vPoints[static_cast<size_t>(index)];
    source = {point.x, 0.0f, point.z};
    const int N = calc.m_nRadialShots;
    if (N > 1) {
        const int cur = shots.GetCurPoint();
        float r = shots.GetPointRadVSPRadius(cur);
        float a = shots.GetPointRadVSPAngle(cur);
        const std::vector<CGeoPoint>& receivers = g_Doc.m_Receivers.m_vPoints;
        // A zero radius is taken as missing. The fallback is the distance in x from the first
        // receiver to the first shot point, with the shots spread evenly over the circle: N = 8
        // and s = 3 give an angle of 2 * 2pi / 8, a quarter turn.
        if (r == 0) {
            u_Warning("WARNING: Wring radius/angle count Expected: %d, Have: radius=%d pts, angle=%d pts.\n",
                      static_cast<int>(receivers.size()), static_cast<int>(shots.m_vRadVSPRadius.size()),
                      static_cast<int>(shots.m_vRadVSPAngle.size()));
            const float x0 = receivers.empty() ? point.x : receivers.front().x;
            r = std::fabs(x0 - shots.m_vPoints.front().x);
            a = static_cast<float>((s - 1) * 6.2831853f / N);
        }
        // Only horizontal layers let the source move in x around the first receiver; otherwise x
        // stays at the shot point and y alone carries the azimuth. With x0 = 100, r = 50 and a
        // quarter turn the source lies at x = 100, y = 50.
        if (calc.m_bHorizontalLayers) {
            const float x0 = receivers.empty() ? point.x : receivers.front().x;
            source.x = x0 + std::cos(a) * r;
        }
        source.y = std::sin(a) * r;
    }
    return true;
}

// The receivers of the current shot inside its computation area (x, depth).
std::vector<CGeoPoint> ShotReceivers(const CCalc25D& calc, const Source& source) {
    // A time section has a single receiver, placed at the source itself.
    if (calc.m_bTimeSection) return {CGeoPoint(source.x, source.depth)};
    const CExplodingPoints& shots = g_Doc.m_ExplPoints;
    const int index =
        std::max(0, std::min(shots.GetCurPoint() - 1, static_cast<int>(shots.m_vPoints.size()) - 1));
    CPolygon positions;
    g_Doc.CalcRecvPositions(positions, shots.m_vPoints[static_cast<size_t>(index)]);
    const DOC_RANGE& gx = g_Doc.m_Header.Range(RG_G, RA_X);
    const DOC_RANGE& gy = g_Doc.m_Header.Range(RG_G, RA_Y);
    // The rectangle's vertical axis is depth: the header's Y range is tested against p.z.
    const CRectR area(gx.min, gy.min, gx.max, gy.max);
    std::vector<CGeoPoint> inside;
    for (const CGeoPoint& p : positions.m_vOutline)
        if (area.PtInRect(p.x, p.z)) inside.push_back(p);
    return inside;
}

struct JoinSettings {
    int first, last;
    bool exchange;
    double t0, t1; // ms
};

// Adds shot s of component k to the joined file; skipped (true, added =
// false) when the shot has no receivers.
bool AddShot(CCalc25D& calc, int k, int s, const JoinSettings& set, Groups& groups, CJoinedGather& joined) {
    // Comes first, because the shot number, receivers and file name below are all read from the
    // global document and calc.
    if (InitModel(calc, s, true) < 0) {
        u_Error("Error! nShot=%d: Model Initialization Error!\n", s);
        return false;
    }
    Source source;
    if (!ShotSource(calc, s, source)) return false;
    const std::vector<CGeoPoint> receivers = ShotReceivers(calc, source);
    const int shot = g_Doc.m_ExplPoints.GetCurPoint();
    const int R = static_cast<int>(receivers.size());
    // Both counts must agree, since traces are matched to receivers purely by their order.
    if (R != static_cast<int>(calc.m_vReceivers.size())) {
        u_Print("sim25d_join_gathers failed as for the shot #%d the receiver number %d is insufficient "
                "(should be "
                "%d)!\n",
                shot, R, static_cast<int>(calc.m_vReceivers.size()));
        return false;
    }
    // Returning true without calling Add lets the join go on with the next shot.
    if (R < 1) {
        u_Print(
            "sim25d_join_gathers can't add the shotgather #%d as the receiver number %d is insufficient!\n",
            shot, R);
        return true;
    }

    const std::string summed = GetTempSumGathFileName(pszComp[k]).GetString();
    CSdsPC file;
    if (!file.OnOpen(summed.c_str(), 0, 0, 1.0)) {
        u_Print("sim25d_join_gathers failed as not opened %s\n", summed.c_str());
        return false;
    }
    const CRectR extent = file.GetXYRect(1, CPointR());
    const int T = file.GetNumTrace(), L = file.GetTraceLen();
    // The file must hold whole passes over the receivers: with R = 5, 15 traces are three passes,
    // while 12 would leave an incomplete one and are refused.
    if (T != (T / R) * R || T < 1) {
        u_Print(
            "sim25d_join_gathers failed as '%s' contains inappropriate trace number (%d instead of %d)!\n",
            summed.c_str(), (T / R) * R, T);
        return false;
    }
    if (L < 2) {
        u_Print("sim25d_join_gathers failed as '%s' contains inappropriate trace length %d!\n",
                summed.c_str(), L);
        return false;
    }
    CSizeN size;
    CRectR rect;
    std::unique_ptr<float[]> data(file.GetDataBuferSimple(size, rect));
    if (!data) {
        u_Print("sim25d_join_gathers failed as not loaded %s\n", summed.c_str());
        return false;
    }
    // Receivers spread more in depth than in x count as vertical: from (100, 10) to (100, 500) the
    // spreads are 0 and 490. The flag is set ahead of the loop, so all traces of the shot are
    // converted alike.
    if (calc.m_b3dRotation && std::fabs(receivers.front().x - receivers.back().x) <
                                  std::fabs(receivers.front().z - receivers.back().z))
        calc.m_bAzimuthVariant = true;

    // Works on a copy, so header fields not set below keep the values of the summed file.
    std::vector<SDS_TRACEINFO> records(file.m_pSR, file.m_pSR + T);
    for (int i = 0; i < T; ++i) {
        // The receiver list repeats every R traces: with R = 5, trace 7 belongs to receiver 2. Its
        // x and depth come from the list, its y from the trace header.
        const CGeoPoint& q = receivers[static_cast<size_t>(i % R)];
        CPointR rec(q.x, file.GetRec(i).y), src(source.x, source.y);
        // Moves the y offset from receiver to source without changing it: a receiver at y = 30
        // with the source at 0 becomes a receiver at 0 with the source at -30. A source already
        // moved off y = 0 by its azimuth is left alone.
        if (set.exchange && source.y == 0.0f) {
            src.y = -rec.y;
            rec.y = 0;
        }
        // The rotation moves the receiver (the source with vertical receivers).
        calc.PtModelToAzim(CPointR(rec), CPointR(src), rec, src);
        // Inputs are passed as copies, because the same variables receive the results.
        calc.PtModelToProf(CPointR(src), src);
        calc.PtModelToProf(CPointR(rec), rec);
        // Counted after the conversions, so that groups follow the source coordinates actually
        // written to the headers.
        groups.Next(src, source.depth);
        SDS_TRACEINFO& r = records[static_cast<size_t>(i)];
        r.nPart = groups.group;
        r.nTraceInRecord = groups.inGroup;
        r.srcX = static_cast<float>(src.x);
        r.srcY = static_cast<float>(src.y);
        r.srcZ = source.depth;
        r.recX = static_cast<float>(rec.x);
        r.recY = static_cast<float>(rec.y);
        r.recZ = q.z;
    }
    // The horizontal extent is this shot's own, while the time range comes from the model header
    // and is the same for every shot.
    return joined.Add(summed, data.get(), CRectR(extent.left, set.t0, extent.right, set.t1), CSizeN(T, L),
                      records.data());
}

bool JoinComponent(CCalc25D& calc, int k, const JoinSettings& set, int& job) {
    const CString code = calc.GetComponentStr(k);
    // Lives for the whole component, and so does the group counter below, so numbering runs on
    // from shot to shot.
    CJoinedGather joined(GetGatherFileName(code.GetString(), -1).GetString());
    Groups groups;
    // Counts four components even when fewer are wanted: shots 1 to 10 make 40 jobs. The caller's
    // job counter continues across components, so the second one joined starts at 11.
    const int total = (set.last - set.first + 1) * 4;
    for (int s = set.first; s <= set.last; ++s, ++job) {
        if (!AddShot(calc, k, s, set, groups, joined)) return false;
        // A single shot would divide by zero here, so it reports no progress.
        if (set.last > set.first) {
            const int p = static_cast<int>(
                (g_Doc.m_ExplPoints.GetCurPoint() - set.first) * 100.0 / (set.last - set.first) + 0.5);
            u_Percent(p, static_cast<int>(job * 100.0 / total + 0.5), job, total);
        }
    }
    return joined.Finish();
}

} // namespace

// Joins the components one after another and stops at the first failure; files of components
// already finished stay in place.
bool sim25d_join_gathers(CCalc25D& calc, int firstShot, int lastShot, bool exchange) {
    u_Print("\nsim25d_join_gathers started\n-----------------------------------------\n");
    const DOC_RANGE& ft = g_Doc.m_Header.Range(RG_F, RA_T);
    // The header's times are in seconds and are turned into milliseconds, so 0.5 becomes 500.
    const JoinSettings set{firstShot, lastShot, exchange, ft.min * 1000.0, ft.max * 1000.0};
    // Entry 0 is a filler that lets k index this table and pszComp alike.
    const bool wanted[5] = {false, g_Doc.m_bSgyComponentX, g_Doc.m_bSgyComponentY, g_Doc.m_bSgyComponentZ,
                            g_Doc.m_bSgyComponentC};
    int job = 1;
    // An unwanted component is skipped before JoinComponent runs, so a file it has from an earlier
    // run is not removed.
    for (int k = 1; k <= 4; ++k)
        if (wanted[k] && !JoinComponent(calc, k, set, job)) {
            u_Print("sim25d_join_gathers failed.\n");
            return false;
        }
    u_Print("sim25d_join_gathers succeeded\n");
    return true;
}
