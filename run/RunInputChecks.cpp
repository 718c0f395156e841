// The run's inputs checked once they are read, before any plane is computed:
// a model that can radiate, the files the task names, plane sizes, result
// names and the memory of every phase.
#include <limits.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "foundation/Print.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/RunControl.h"
#include "run/RunDriverInternal.h"
#include "run/RunGlobals.h"
#include "run/RunInputs.h"
#include "run/RunLimits.h"
#include "run/TaskReaderInternal.h"

namespace {

// Decoration of a result file written under a temporary name beside it:
// ".part-" before and "-XXXXXX" after the stem.
constexpr size_t kPartNameExtra = 13;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The shots whose geometry the loaded document knows: every shot of the
// range, or with one model file per shot only the one loaded.
std::vector<int> KnownShots(const RunState& run) {
    std::vector<int> shots;
    const int count = static_cast<int>(g_Doc.m_ExplPoints.m_vPoints.size());
    const int last = g_bMultiVekFiles ? run.firstShot : std::min(run.lastShot, count);
    for (int shot = run.firstShot; shot <= last && shot <= count; ++shot)
        shots.push_back(shot);
    return shots;
}

// P-velocity of the body at (x, z), m/s; 0 outside every body. A value that
// is not a number counts as none.
double BodyVelocity(float x, float z, std::string& name) {
    const int k = g_Doc.GetPolygonByPoint(x, z);
    if (k < 0) return 0;
    CPolygon& p = g_Doc.m_Polygons[static_cast<size_t>(k)];
    p.UpdateBasePoints(p, g_Doc.m_Header);
    name = p.m_strName.GetString();
    const CGeoPoint point(x, z);
    const double v = g_Doc.GetCVByPolygon(p, &point);
    return std::isfinite(v) ? v : 0;
}

// A medium for a point source at (x, z): a body with a P-velocity within half
// a cell of it, or with an invisible surface, above the first depth of its
// column faster than 300 m/s, the material of that depth, which the plane
// repeats upwards.
bool SourceInMedium(const CCalc25D& calc, float x, float z, std::string& why) {
    const float h = 0.5f * calc.m_fDx;
    const float probes[5][2] = {{0, 0}, {0, h}, {0, -h}, {h, 0}, {-h, 0}};
    std::string name;
    for (const auto& d : probes)
        if (BodyVelocity(x + d[0], z + d[1], name) > 0) return true;
    if (g_Doc.IsSurfaceInvisible()) {
        const DOC_RANGE& gy = g_Doc.m_Header.Range(RG_G, RA_Y);
        for (double depth = gy.min; depth <= gy.max; depth += calc.m_fDz) {
            std::string surface;
            if (BodyVelocity(x, static_cast<float>(depth), surface) > 300) {
                if (z < depth) return true;
                break;
            }
        }
    }
    why = !name.empty() ? "in the body '" + name +
                              "', which has no P-velocity there (a void, or values the model "
                              "file did not give)"
                        : std::string("outside every body");
    return false;
}

int CheckModelRadiates(const CCalc25D& calc, const RunState& run, bool raster) {
    const char* model = g_Doc.m_szPathName;
    if (g_Doc.m_Polygons.empty() && !raster) {
        u_Error("Error! The model '%s' has no body, so shot %d would radiate into no medium; is the file "
                "complete?\n",
                model, run.firstShot);
        return kTaskModelNotLoaded;
    }
    // Sources spread over a surface or a horizon, and velocities from a raster,
    // are judged by the planes themselves.
    if (raster || g_Doc.IsExplodingSurface() || g_Doc.IsExplodingHorizon()) return kTaskRead;
    for (const int shot : KnownShots(run)) {
        const CGeoPoint& s = g_Doc.m_ExplPoints.m_vPoints[static_cast<size_t>(shot - 1)];
        std::string why;
        if (!SourceInMedium(calc, s.x, s.z, why)) {
            u_Error("Error! Shot %d of the model '%s' lies at x=%g m, z=%g m %s: it would radiate nothing.\n",
                    shot, model, static_cast<double>(s.x), static_cast<double>(s.z), why.c_str());
            return kTaskModelNotLoaded;
        }
    }
    return kTaskRead;
}

// Every grid file the task names must give its grid.
int CheckGridFiles() {
    struct Named {
        int slot, grid;
        const char* key;
    };
    // In the order the grids are loaded: a grid that disagrees stops the loading.
    const Named named[] = {{GRID_FILE_RASTER, GRID_CV, "Raster Model"},
                           {GRID_FILE_EPSILON, GRID_EPSILON, "Anisotropy Epsilon File"},
                           {GRID_FILE_DELTA, GRID_DELTA, "Anisotropy Delta File"},
                           {GRID_FILE_PHI, GRID_PHI, "Anisotropy 3D PhiMedia File"},
                           {GRID_FILE_QP, GRID_QP, "Quality Compressional File"},
                           {GRID_FILE_QS, GRID_QS, "Quality Share File"},
                           {GRID_FILE_GAMMA, GRID_GAMMA, "Anisotropy Gamma File"},
                           {GRID_FILE_AZIMUTH, GRID_AZIMUTH, "Anisotropy Azimuth File"}};
    CGridAnizotropy& grids = g_Doc.m_GridAnizotropy;
    bool any = false;
    for (const Named& n : named)
        any = any || grids.m_szFileName[n.slot][0] != 0;
    if (!any) return kTaskRead;
    grids.LoadGrids();
    int code = kTaskRead;
    for (const Named& n : named)
        if (grids.m_szFileName[n.slot][0] && !grids.m_pGrid[n.grid]) {
            RejectTaskValue("[modeling]", n.key,
                            Format("the file '%s' is not a grid this run can use (see the message above), or "
                                   "it does not cover the other grids' columns",
                                   grids.m_szFileName[n.slot])
                                .c_str());
            code = kTaskInvalid;
            break;
        }
    grids.Clear();
    return code;
}

int CheckDictionary(CCalc25D& calc) {
    const char* path = g_Doc.m_GridAnizotropy.m_szFileName[GRID_FILE_FORMUPR];
    if (!path[0]) return kTaskRead;
    const bool loaded = calc.LoadFormUprFile(path);
    const bool empty = calc.m_mapFormUpr.empty();
    calc.m_mapFormUpr.clear();
    if (loaded && !empty) return kTaskRead;
    RejectTaskValue("[2.5D]", "FormUpr",
                    Format("the file '%s' %s", path,
                           loaded ? "holds no line of a quoted name and 21 moduli" : "cannot be read")
                        .c_str());
    return kTaskInvalid;
}

// The largest plane and gather of the run's shots.
struct ShotSizes {
    int shot = 0;           // the shot of the largest plane
    int64_t nx = 0, nz = 0; // its cells
    int64_t receivers = 0;  // most receivers of a shot
};

// Places each shot's window as the plane set-up will, then puts the
// document's window back, so the set-up starts from the window it would
// have found.
bool MeasureShots(const CCalc25D& calc, const RunState& run, ShotSizes& sizes) {
    DOC_RANGE& wx = g_Doc.m_Header.Range(RG_G, RA_X);
    const DOC_RANGE& wz = g_Doc.m_Header.Range(RG_G, RA_Y);
    const double left = wx.min, right = wx.max;
    const int current = g_Doc.m_ExplPoints.GetCurPoint();
    const int b = calc.m_nBorder;
    bool fits = true;
    for (const int shot : KnownShots(run)) {
        g_Doc.m_ExplPoints.SetCurPoint(shot);
        g_Doc.PrepareCompGridParameters();
        const int64_t nx = PlaneCellsAlong(wx.max - wx.min, calc.m_fDx, b);
        const int64_t nz = PlaneCellsAlong(wz.max - wz.min, calc.m_fDx, b);
        const double width = wx.max - wx.min, depth = wz.max - wz.min;
        std::vector<int> cells;
        if (!calc.m_bTimeSection) g_Doc.GetCurReceivers(b, cells);
        sizes.receivers = std::max<int64_t>(sizes.receivers, calc.m_bTimeSection ? 1 : cells.size() / 2);
        wx.min = left;
        wx.max = right;
        if (nx < 0 || nz < 0 || nx * nz > kMaxPlaneCells) {
            const std::string why = Format(
                "with dx = dz = %g m the plane of shot %d spans %g m by %g m, %s cells; the kernels index at "
                "most %" PRId64 " cells, so a step of at least %g m is needed",
                static_cast<double>(calc.m_fDx), shot, width, depth,
                nx < 0 || nz < 0 ? "more than 2147483647 x 2147483647"
                                 : Format("%" PRId64 " x %" PRId64, nx, nz).c_str(),
                kMaxPlaneCells, std::sqrt(width * depth / static_cast<double>(kMaxPlaneCells)));
            fits = RejectTaskValue("[2.5D]", "dx", why.c_str());
            break;
        }
        if (nx * nz > sizes.nx * sizes.nz) {
            sizes.shot = shot;
            sizes.nx = nx;
            sizes.nz = nz;
        }
    }
    g_Doc.m_ExplPoints.SetCurPoint(current);
    return fits;
}

// Trace samples of the gathers.
int64_t TraceSamples() {
    const DOC_RANGE& ft = g_Doc.m_Header.Range(RG_F, RA_T);
    const double L = ft.step > 0 ? (ft.max - ft.min) / ft.step + 1.5 : 1;
    return L >= 1 && L < static_cast<double>(kMaxIndex) ? static_cast<int64_t>(L) : kMaxIndex;
}

// A shot's summed gather is counted and sent in ints.
bool CheckGatherCounts(const RunState& run, const ShotSizes& sizes) {
    const int64_t values = sizes.receivers * TraceSamples() * run.nLines;
    if (values <= kMaxIndex) return true;
    return RejectTaskValue("[2.5D]", "Number of lines",
                           Format("%d receiver lines of %" PRId64 " receivers and %" PRId64
                                  " samples make %" PRId64 " values per gather; at most %" PRId64
                                  " can be counted",
                                  run.nLines, sizes.receivers, TraceSamples(), values, kMaxIndex)
                               .c_str());
}

// Every result name, written first under its temporary name, must fit the file system.
bool CheckResultNames(const RunState& run) {
    const std::string names[] = {GetGatherFileName("Uc", -1).GetString(),
                                 GetSnapFileName("25", run.lastShot).GetString(),
                                 GetWaveletFileName().GetString(), RestartStateFileName()};
    for (const std::string& name : names) {
        const size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
        long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
        if (nameMax <= 0) nameMax = NAME_MAX;
        const long extra = static_cast<long>(kPartNameExtra);
        const long component = static_cast<long>(name.size() - (slash == std::string::npos ? 0 : slash + 1));
        const long over =
            std::max(component + extra - nameMax, static_cast<long>(name.size()) + extra - (PATH_MAX - 1));
        if (over > 0)
            return RejectTaskValue(
                "[modeling]", "Model Name",
                Format(
                    "the run writes '%s', first under a name %ld characters longer; a file name may have at "
                    "most %ld characters and a path %d, so the model name must be shorter by %ld characters",
                    name.c_str(), extra, nameMax, PATH_MAX - 1, over)
                    .c_str());
    }
    return true;
}

// Computing processes of this node: they share its memory.
int ComputingProcessesHere() {
    MPI_Comm node;
    if (MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node) != MPI_SUCCESS)
        return 1;
    int computing = g_nSize > 1 && g_nNode == 0 ? 0 : 1;
    int here = computing;
    MPI_Allreduce(&computing, &here, 1, MPI_INT, MPI_SUM, node);
    MPI_Comm_free(&node);
    return std::max(here, 1);
}

// Estimates each phase the task type runs, in MB per computing process, and
// refuses one that does not fit.
bool CheckMemory(const CCalc25D& calc, const RunState& run, const ShotSizes& sizes, int processes) {
    const int type = run.taskType;
    const int64_t L = TraceSamples();
    const int64_t inner = std::max<int64_t>(sizes.nx - 2 * calc.m_nBorder, 1) *
                          std::max<int64_t>(sizes.nz - 2 * calc.m_nBorder, 1);
    const int64_t MB = 1024 * 1024;
    // A plane: its arrays with the velocities, density and attenuation
    // factors of every cell (five floats), eight receiver buffers and a
    // snapshot in floats.
    const int64_t planes = PlaneMemoryMB(sizes.nx, sizes.nz, calc.m_nL, g_nGPU != 0, g_bUsePML,
                                         calc.m_nPmlWidth, calc.m_bAniso) +
                           (5 * sizes.nx * sizes.nz + 8 * sizes.receivers * L + inner) * 4 / MB;
    // A gather: the sum over the lines and one plane's two files.
    const int64_t gathers = (sizes.receivers * L * run.nLines + 2 * sizes.receivers * L) * 4 / MB;
    // A snapshot: the sum and two plane files, or the four components of a slice.
    const int64_t snapshots = 4 * inner * 4 / MB;
    struct Phase {
        const char* name;
        bool runs;
        int64_t mb;
        const char* keys;
    };
    const Phase phases[] = {{"plane", type == 0 || type == 1, planes, "[2.5D]\\dx and dz (the plane size)"},
                            {"gather", (type == 0 || type == 2) && g_Doc.m_bMergeSgy, gathers,
                             "[2.5D]\\Number of lines or Step of Y between lines"},
                            {"snapshot", (type == 0 || type == 4 || type == 5) && g_Doc.m_bMergeQvf,
                             snapshots, "[2.5D]\\dx and dz, or [Merge]\\MergeQVF = 0 for no snapshots"}};

    std::string what;
    int64_t usable = UsableMemoryMB(what);
    // The processes of a node share what the system has available.
    const bool shared = what == "the memory the system has available" && processes > 1;
    if (shared) usable /= processes;
    u_Print("Memory per computing process: planes %" PRId64 " MB, gathers %" PRId64 " MB, snapshots %" PRId64
            " MB; usable %" PRId64 " MB (%s%s).\n",
            planes, gathers, snapshots, usable, what.c_str(),
            shared ? Format(", shared by %d processes", processes).c_str() : "");
    for (const Phase& p : phases)
        if (p.runs && p.mb > usable) {
            u_Error("Error! The %s phase needs about %" PRId64 " MB per process, but only %" PRId64
                    " MB can be used (%s). Reduce %s, or give the run more memory.\n",
                    p.name, p.mb, usable, what.c_str(), p.keys);
            return false;
        }
    return true;
}

} // namespace

int CheckRunInputs(CCalc25D& calc, const RunState& run) {
    // Every process takes part, whatever it finds below.
    const int processes = ComputingProcessesHere();
    // The legacy task file builds its own homogeneous plane while it is read.
    if (g_RunInputs.legacy) return kTaskRead;
    const bool raster = g_Doc.m_GridAnizotropy.m_szFileName[GRID_FILE_RASTER][0] != 0;
    const int model = CheckModelRadiates(calc, run, raster);
    if (model != kTaskRead) return model;
    if (CheckGridFiles() != kTaskRead || CheckDictionary(calc) != kTaskRead) return kTaskInvalid;
    ShotSizes sizes;
    if (!MeasureShots(calc, run, sizes) || !CheckGatherCounts(run, sizes) || !CheckResultNames(run) ||
        !CheckMemory(calc, run, sizes, processes))
        return kTaskInvalid;
    return kTaskRead;
}
