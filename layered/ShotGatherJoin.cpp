// Joining of the per-shot layered gathers into one gather per component, with
// the positions along the profile turned into map coordinates.
#include "layered/Haskel.h"

#include <cmath>
#include <cstdio>

#include "foundation/Print.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "tracefiles/SdsPC.h"

namespace {

// The index into this array picks both the per-shot file to read and the joined gather it goes to,
// so the two stay paired by component.
const char* const kComponents[3] = {"X", "Y", "Z"};

// Results of the removals are ignored, so a file that does not exist is no error; callers use this
// both to clear leftovers and to clean up.
void RemoveWithSideFiles(const std::string& path) {
    std::remove(path.c_str());
    for (const char* ext : {".inf", ".cr2", ".cr0"})
        std::remove(CSdsPC::SideFileName(path.c_str(), ext).GetString());
}

// The traces of one shot's gather of one component, sample-major (sample j
// of trace i at j * traces + i), with its time axis (start, end, step; ms).
struct CShotTraces {
    int traces = 0;
    int length = 0;
    double axis[3] = {};
    std::vector<float> data;
};

// Fills t only as far as the checks pass, so its contents count only when true is returned. The
// trace count must equal the number of map positions, since records and traces are paired by index
// afterwards.
bool ReadShotTraces(const std::string& name, int expected, CShotTraces& t) {
    CSdsPC file;
    if (!file.OnOpen(name.c_str(), 0, 0, 1.0)) {
        u_Print("HaskelProgModelling failed as not opened %s\n", name.c_str());
        return false;
    }
    t.traces = file.GetNumTrace();
    t.length = file.GetTraceLen();
    file.GetTraceParam(t.axis);
    if (t.traces != expected) {
        u_Print(
            "HaskelProgModelling failed as '%s' contains inappropriate trace number (%d instead of %d)!\n",
            name.c_str(), t.traces, expected);
        return false;
    }
    if (t.length < 2) {
        u_Print("HaskelProgModelling failed as '%s' contains inappropriate trace length %d!\n", name.c_str(),
                t.length);
        return false;
    }
    // Both factors are widened before multiplying, so a large gather does not overflow int.
    t.data.assign(size_t(t.traces) * size_t(t.length), 0.0f);
    std::vector<float> trace(size_t(t.length));
    for (int i = 0; i < t.traces; i++) {
        if (!file.GetTrace(i, trace.data(), t.length)) {
            u_Print("HaskelProgModelling failed as not loaded %s\n", name.c_str());
            return false;
        }
        // Turns the trace-by-trace input into sample-major order: with 3 traces, sample 2 of trace
        // 1 goes to index 2 * 3 + 1 = 7.
        for (int j = 0; j < t.length; j++)
            t.data[size_t(j) * size_t(t.traces) + size_t(i)] = trace[size_t(j)];
    }
    return true;
}

// Map positions of the traces of one shot: a position s along the profile
// lies at (left + s cos A, top + s sin A), a receiver line's crossline offset
// y at right angles to it, at (-y sin A, y cos A).
std::vector<SDS_TRACEINFO> MapPositions(const CShotGatherTask& task, int shot, double sx, double sz,
                                        const std::vector<double>& receivers) {
    // A profile whose ends coincide gives A = 0 and so runs along +x. For one running along +y, c
    // is 0 and s is 1: rx = 100 with y = 10 lands at (left - 10, top + 100).
    const double A = ProfileAzimuth(task.left, task.top, task.right, task.bottom);
    const double c = std::cos(A), s = std::sin(A);
    const int R = int(receivers.size() / 2);
    std::vector<SDS_TRACEINFO> records(size_t(R * task.lines));
    // Receivers run fastest and lines slowest, the order the traces must have too. With R = 3 and
    // 2 lines, record 4 is receiver 1 of the second line, at y = ybeg + dy.
    for (size_t i = 0; i < records.size(); i++) {
        const int r = int(i) % R;
        const double y = task.ybeg + double(int(i) / R) * task.dy;
        const double rx = receivers[size_t(2 * r)];
        SDS_TRACEINFO& t = records[i];
        // The source takes no crossline offset, so it stays on the profile for each receiver line.
        // Sums are formed in double and narrowed to float only at the end.
        t.srcX = float(task.left + sx * c);
        t.srcY = float(task.top + sx * s);
        t.srcZ = float(sz);
        t.recX = float(task.left + rx * c - y * s);
        t.recY = float(task.top + rx * s + y * c);
        t.recZ = float(receivers[size_t(2 * r + 1)]);
        t.nPart = shot;
        t.nTraceInRecord = int(i) + 1;
    }
    return records;
}

// One joined gather, written under a temporary name until it is complete.
class CJoinedGather {
  public:
    CJoinedGather(const char* component, const std::string& base)
        : m_strName(GetGatherName(component, base)),
          m_strPart(GetPartFileName(m_strName.c_str()).GetString()) {}
    // Covers each early return of the join: a gather begun but not finished takes its temporary
    // file with it.
    ~CJoinedGather() {
        if (m_bStarted) Abandon();
    }

    // The first call creates the temporary file and fixes the time axis; later calls append to it.
    // The caller must pass one record per trace, in trace order.
    bool Add(const std::string& shotName, CShotTraces& t, std::vector<SDS_TRACEINFO>& records) {
        if (!m_bStarted) {
            for (int k = 0; k < 3; k++)
                m_axis[k] = t.axis[k];
            RemoveWithSideFiles(m_strPart);
            // Set before saving, so that a save or reopening that fails still gets its partial
            // file removed by the destructor.
            m_bStarted = true;
            const CRectR timeAxis(0, t.axis[0], 0, t.axis[1]);
            // The new file is reopened at once because later shots are appended through this same
            // object.
            if (!m_file.OnSave(m_strPart.c_str(), t.data.data(), timeAxis, CSizeN(t.traces, t.length), 0, 0,
                               false, records.data(), DATAUNIT_MSEC) ||
                !m_file.OnOpen(m_strPart.c_str(), 1, 0, 1.0)) {
                u_Print("HaskelProgModelling failed as not saved %s\n", m_strName.c_str());
                return false;
            }
            return true;
        }
        // The comparison is exact, without tolerance: appended traces share the first shot's axis,
        // so a differing start, end or step would misplace their samples in time.
        if (t.axis[0] != m_axis[0] || t.axis[1] != m_axis[1] || t.axis[2] != m_axis[2]) {
            u_Print("HaskelProgModelling failed at merging %s: its time axis %g to %g ms by %g differs from "
                    "the first shot's %g to %g ms by %g.\n",
                    shotName.c_str(), t.axis[0], t.axis[1], t.axis[2], m_axis[0], m_axis[1], m_axis[2]);
            return false;
        }
        u_Print("Appenging %s to %s started.\n", shotName.c_str(), m_strName.c_str());
        if (!m_file.OnSaveMerge(t.traces, t.data.data(), records.data())) {
            u_Print("HaskelProgModelling failed at merging %s\n", shotName.c_str());
            return false;
        }
        u_Print("Appenging %s to %s succeeded.\n", shotName.c_str(), m_strName.c_str());
        return true;
    }

    // Gives the complete gather its name; false when nothing was added.
    bool Finish() {
        if (!m_bStarted) return false;
        m_file.Clear();
        // An earlier result goes first, as renaming onto an existing file fails on some platforms.
        RemoveWithSideFiles(m_strName);
        const bool renamed = std::rename(m_strPart.c_str(), m_strName.c_str()) == 0;
        if (!renamed) u_Print("HaskelProgModelling failed as not saved %s\n", m_strName.c_str());
        // Renaming moves only the main file, so side files under the temporary name are cleared
        // here; after a failed rename this drops the gather itself as well.
        RemoveWithSideFiles(m_strPart);
        m_bStarted = false;
        return renamed;
    }

  private:
    void Abandon() {
        m_file.Clear();
        RemoveWithSideFiles(m_strPart);
    }

    // Must stay declared before m_strPart, whose initializer reads it.
    std::string m_strName;
    std::string m_strPart;
    CSdsPC m_file;
    bool m_bStarted = false;
    double m_axis[3] = {};
};

} // namespace

// Shots form the outer loop, so the three gathers grow together and the traces of only one shot's
// component are in memory at a time. The per-shot files are deleted only after all three gathers
// have their final names, so a failed join leaves its input in place.
bool JoinShotGathers(const CShotGatherTask& task, const CTaskLines& lines, int first, int last) {
    u_Print("\nsim25d_join_gathers started\n-----------------------------------------\n");
    CJoinedGather joined[3] = {
        {kComponents[0], task.modelBase}, {kComponents[1], task.modelBase}, {kComponents[2], task.modelBase}};
    const int shots = last - first + 1;
    int added = 0;
    for (int shot = first; shot <= last; shot++) {
        double sx = 0, sz = 0;
        std::vector<double> receivers;
        // The order matters: ShotGeometry works on g_Doc, which LoadShotModel has to prepare for
        // this shot first.
        if (!LoadShotModel(task, lines, shot, g_Doc) || !ShotGeometry(g_Doc, shot, sx, sz, receivers))
            return false;
        const int R = int(receivers.size() / 2);
        // Such a shot is skipped with a message and does not fail the join.
        if (R < 2) {
            u_Print("HaskelProgModelling can't add the shotgather #%d as the receiver number %d is "
                    "insufficient!\n",
                    shot, R);
            continue;
        }
        std::vector<SDS_TRACEINFO> records = MapPositions(task, shot, sx, sz, receivers);
        for (int c = 0; c < 3; c++) {
            const std::string name = GetSumGathFileName(kComponents[c], shot);
            CShotTraces traces;
            if (!ReadShotTraces(name, int(records.size()), traces) || !joined[c].Add(name, traces, records))
                return false;
            // Progress follows the shot number, so skipped shots count as done. For shots 5 to 8,
            // component 1 of shot 6 gives done = 5 of 12, or 42 percent, and a shot share of 33. A
            // single shot is set to 100 to avoid dividing by zero.
            const int done = 3 * (shot - first) + c + 1;
            const int shotShare = shots > 1 ? int((shot - first) * 100.0 / (shots - 1) + 0.5) : 100;
            u_Percent(shotShare, int(done * 100.0 / (3 * shots) + 0.5), done, 3 * shots);
        }
        added++;
    }
    // Also reached when last is below first, as the loop then never runs.
    if (added == 0) {
        u_Error("Error! No shot of %d to %d has receivers to join.\n", first, last);
        return false;
    }
    for (CJoinedGather& g : joined)
        if (!g.Finish()) return false;
    u_Print("HaskelProgModelling succeeded\n");
    // Skipped shots are included, so files they may have are removed too.
    for (const char* c : kComponents)
        for (int shot = first; shot <= last; shot++)
            RemoveWithSideFiles(GetSumGathFileName(c, shot));
    return true;
}
