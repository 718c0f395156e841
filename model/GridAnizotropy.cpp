// Parameter grids: loading from trace files, nearest-node values and the
// extreme velocities of the grids.
#include "model/GridAnizotropy.h"

#include <algorithm>
#include <cmath>

#include "tracefiles/SdsPC.h"

namespace {

// Velocities below this (m/s) mark air or water-free voids and are not counted.
const float kSlowestCounted = 300;

// Anisotropy widens the velocity range by up to epsilon, never more than 0.5.
double EpsilonWidening(float e) {
    // Written as a negated range so that NaN is also turned into no widening.
    if (!(e > -1 && e < 1)) return 0;
    const double a = std::fabs(double(e));
    // Rises to 0.5 and falls again: 0.3 gives 0.3, 0.8 gives 0.2, and the sign does not matter.
    return std::min(a, 1 - a);
}

} // namespace

CGridAnizotropy::CGridAnizotropy()
    : m_dLeft(GEO_EMPTY_R), m_dRight(GEO_EMPTY_R), m_dTop(GEO_EMPTY_R), m_dBottom(GEO_EMPTY_R),
      m_pDoc(nullptr) {
    for (auto& name : m_szFileName)
        name[0] = 0;
    // The pointers must be null before anything else runs, because Clear, also called by the
    // destructor, deletes whatever they hold.
    for (auto& g : m_pGrid)
        g = nullptr;
    for (auto& f : m_pFile)
        f = nullptr;
}

CGridAnizotropy::~CGridAnizotropy() {
    Clear();
}

// Resets each pointer after freeing it, so repeated calls do no harm and the presence tests turn
// false at once.
void CGridAnizotropy::Clear() {
    for (auto& f : m_pFile) {
        if (f) f->Clear();
        delete f;
        f = nullptr;
    }
    for (auto& g : m_pGrid) {
        delete[] g;
        g = nullptr;
    }
}

// Looks at the file names, not at loaded grids, so it can answer before LoadGrids and stays true
// after a failed load or Clear.
bool CGridAnizotropy::IsAnisotropyInQvf() const {
    return m_szFileName[GRID_FILE_EPSILON][0] || m_szFileName[GRID_FILE_DELTA][0] ||
           m_szFileName[GRID_FILE_PHI][0];
}

namespace {

// Node index from a point's fractional node position plus one half, kept on
// the grid: rounding may carry a point on the far edge past the last node.
int NearestNode(double position, int nodes) {
    // The negated test also sends NaN to node 0.
    if (!(position >= 1)) return 0;
    return position < nodes ? int(position) : nodes - 1;
}

} // namespace

float CGridAnizotropy::Value(int grid, double x, double z) const {
    const float* g = m_pGrid[grid];
    // The negated comparison rejects NaN coordinates too. Since 0 is also the answer for a missing
    // grid, callers that must tell these apart ask the presence test first.
    if (g == nullptr || !(x >= m_dLeft && x <= m_dRight && z >= m_dTop && z <= m_dBottom)) return 0;
    // With 11 columns over 0..1000 the spacing is 100, so x = 260 gives 2.6 + 0.5 = 3.1 and column
    // 3. The division by columns minus one is why UsableGrid demands two nodes.
    const int column = NearestNode((x - m_dLeft) / ((m_dRight - m_dLeft) / (m_Size.cx - 1)) + 0.5, m_Size.cx);
    const int row = NearestNode((z - m_dTop) / ((m_dBottom - m_dTop) / (m_Size.cy - 1)) + 0.5, m_Size.cy);
    // Widened before multiplying, so a large grid does not overflow int.
    return g[size_t(row) * size_t(m_Size.cx) + size_t(column)];
}

namespace {

// A grid must have two nodes and a finite, nonzero extent in each direction
// for a nearest node to exist between its edges.
bool UsableGrid(const char* path, const CSizeN& size, const CRectR& rect) {
    // Tested separately because a NaN width would pass the comparison with zero below.
    const bool finite = std::isfinite(rect.left) && std::isfinite(rect.right) && std::isfinite(rect.top) &&
                        std::isfinite(rect.bottom);
    if (size.cx >= 2 && size.cy >= 2 && finite && rect.Width() != 0 && rect.Height() != 0) return true;
    u_Error("Error! Grid file '%s' has %d x %d nodes over x %g..%g m, depth %g..%g m; at least 2 x 2 nodes "
            "over a "
            "nonzero extent are needed.\n",
            path, size.cx, size.cy, rect.left, rect.right, rect.top, rect.bottom);
    return false;
}

} // namespace

// One frame serves all grids: Value uses it for every lookup, and LoadParameter compares later
// files against it.
void CGridAnizotropy::SetFrame(const CSizeN& size, const CRectR& rect) {
    m_Size = size;
    m_dLeft = rect.left;
    m_dRight = rect.right;
    m_dTop = rect.top;
    m_dBottom = rect.bottom;
}

int CGridAnizotropy::LoadRaster() {
    const char* path = m_szFileName[GRID_FILE_RASTER];
    CSdsPC* file = new CSdsPC;
    // Stored before opening, so Clear frees the reader whichever way this method returns.
    m_pFile[GRID_FILE_RASTER] = file;
    if (!file->OnOpen(path, 0, 1, 1.0)) return 0;
    if (file->m_TypeFile != TYPEFILE_QVF) {
        u_Warning(
            "Warning! Raster model '%s' is not a QVF file; no velocity or density grid is read from it.\n",
            path);
        return 0;
    }
    // P-velocity sets the grids' rectangle; density and S-velocity are taken
    // as the file holds them.
    static const struct {
        char letter;
        int grid;
    } kParts[3] = {{'P', GRID_CV}, {'Q', GRID_DENSITY}, {'R', GRID_SV}};
    int result = 0;
    // The order of the table matters: the P component must come first because it sets the frame
    // that the other two are checked against.
    for (const auto& part : kParts) {
        if (!file->SetComponent(part.letter)) continue;
        CSizeN size;
        CRectR rect;
        float* grid = file->GetPartitionQVF_quick(GEO_EMPTY_R, size, rect);
        if (grid == nullptr) continue;
        if (!UsableGrid(path, size, rect)) {
            delete[] grid;
            // The refused array is freed here since no slot holds it; grids stored earlier stay
            // until Clear.
            return -1;
        }
        if (part.grid == GRID_CV) {
            SetFrame(size, rect);
            result = 1;
        } else if (result == 0 || !(size == m_Size)) {
            // Density and S-velocity are looked up on the P-velocity grid's nodes;
            // without that grid, or with other node counts, they would be read
            // outside their own arrays.
            u_Warning("Warning! Raster model '%s': component %c is not used without a P component of the "
                      "same size.\n",
                      path, part.letter);
            delete[] grid;
            continue;
        }
        // From here the array belongs to the slot and Clear releases it.
        m_pGrid[part.grid] = grid;
    }
    return result;
}

// first means that no grid has been loaded yet, so this file defines the frame instead of being
// compared with it.
int CGridAnizotropy::LoadParameter(int slot, int grid, bool first) {
    const char* path = m_szFileName[slot];
    CSdsPC* file = new CSdsPC;
    m_pFile[slot] = file;
    if (!file->OnOpen(path, 0, 0, 1.0)) return 0;
    CSizeN size;
    CRectR rect;
    float* values = file->GetDataBuferSimple(size, rect);
    if (values == nullptr) return 0;
    if (!UsableGrid(path, size, rect)) {
        delete[] values;
        return -1;
    }
    if (!first) {
        // Compares x edges within 0.1 m and exact node counts. Depth is not compared: the frame
        // keeps the top and bottom of the first grid.
        const bool agrees = std::fabs(rect.left - m_dLeft) <= 0.1 &&
                            std::fabs(rect.right - m_dRight) <= 0.1 && size.cx == m_Size.cx &&
                            size.cy == m_Size.cy;
        if (!agrees) {
            u_Error("Error! Grid file '%s' covers x %g..%g m with %d x %d nodes; the grids loaded before "
                    "cover x %g..%g m "
                    "with %d x %d nodes.\n",
                    path, rect.left, rect.right, size.cx, size.cy, m_dLeft, m_dRight, m_Size.cx, m_Size.cy);
            delete[] values;
            return -1;
        }
    } else {
        SetFrame(size, rect);
    }
    m_pGrid[grid] = values;
    return 1;
}

bool CGridAnizotropy::LoadGrids() {
    Clear();
    m_Size.Empty();
    // Drops the old frame, so a load that ends early does not leave the previous rectangle behind.
    m_dLeft = m_dRight = m_dTop = m_dBottom = GEO_EMPTY_R;
    bool any = false;
    for (int slot = GRID_FILE_QP; slot <= GRID_FILE_RASTER; slot++)
        any = any || m_szFileName[slot][0] != 0;
    if (!any) return false;

    bool loaded = false;
    if (m_szFileName[GRID_FILE_RASTER][0]) {
        // The raster goes first so that its P grid, when present, sets the frame for the parameter
        // files. A result of 0 is no failure: the parameters are still tried.
        const int r = LoadRaster();
        if (r < 0) return false;
        loaded = r > 0;
    }

    static const struct {
        int slot;
        int grid;
    } kOrder[7] = {{GRID_FILE_EPSILON, GRID_EPSILON}, {GRID_FILE_DELTA, GRID_DELTA},
                   {GRID_FILE_PHI, GRID_PHI},         {GRID_FILE_QP, GRID_QP},
                   {GRID_FILE_QS, GRID_QS},           {GRID_FILE_GAMMA, GRID_GAMMA},
                   {GRID_FILE_AZIMUTH, GRID_AZIMUTH}};
    for (const auto& item : kOrder) {
        if (m_szFileName[item.slot][0] == 0) continue;
        // The frame comes from the first file that really loads: without a raster, if epsilon
        // cannot be read, delta takes that role.
        const int r = LoadParameter(item.slot, item.grid, !loaded);
        // Stops at a refused file but leaves the earlier grids in memory, so the presence tests
        // can be true after a false result.
        if (r < 0) return false;
        if (r > 0) loaded = true;
    }
    return loaded;
}

float CGridAnizotropy::GetMaxCV(bool noAnisotropy) const {
    const float* cv = m_pGrid[GRID_CV];
    if (cv == nullptr) return 0;
    const float* eps = noAnisotropy ? nullptr : m_pGrid[GRID_EPSILON];
    float best = 0;
    for (int i = 0; i < m_Size.cxy; i++) {
        float v = cv[i];
        if (v < kSlowestCounted) continue;
        // Epsilon shares the node index because LoadParameter insists on equal counts. A velocity
        // of 3000 with epsilon 0.2 becomes 3600.
        if (eps) v = float(v * (1 + EpsilonWidening(eps[i])));
        best = std::max(best, v);
    }
    return best;
}

// The argument is ignored: this is the smallest counted grid value without any epsilon applied. 0
// means that nothing was counted.
float CGridAnizotropy::GetMinCV(bool) const {
    const float* cv = m_pGrid[GRID_CV];
    if (cv == nullptr) return 0;
    float best = 0;
    for (int i = 0; i < m_Size.cxy; i++)
        if (cv[i] >= kSlowestCounted && (best == 0 || cv[i] < best)) best = cv[i];
    return best;
}

float CGridAnizotropy::GetMinSV(bool noAnisotropy) const {
    const float* sv = m_pGrid[GRID_SV];
    if (sv == nullptr) return 0;
    const float* eps = noAnisotropy ? nullptr : m_pGrid[GRID_EPSILON];
    float best = 0;
    for (int i = 0; i < m_Size.cxy; i++) {
        float v = sv[i];
        // The limit applies to the stored value, before narrowing, so the result may fall below
        // it: 320 with epsilon 0.5 gives 160.
        if (v < kSlowestCounted) continue;
        if (eps) v = float(v * (1 - EpsilonWidening(eps[i])));
        if (best == 0 || v < best) best = v;
    }
    return best;
}
