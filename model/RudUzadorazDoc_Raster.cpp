// Rasterisation of the model onto the computation grid, grid index
// conversions, fitting the grid's x range to the current shot, and the
// model's extreme velocities.
#include "model/RudUzadorazDoc.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Allocates count floats into p unless p is already there; false on failure.
bool EnsureArray(float*& p, int count) {
    // An array already there is taken to be large enough; ComputeArrays sees to that by freeing
    // the arrays before it takes a larger grid. New memory is not initialised.
    if (p == nullptr) p = new (std::nothrow) float[size_t(count)];
    return p != nullptr;
}

} // namespace

// The grid has cx - 1 intervals, so node 0 lies on the left edge and node cx - 1 on the right. At
// least two columns are required, or the division is by zero.
float CRudUzadorazDoc::NodeX(int i) const {
    return float(m_rcGrid.left + (m_rcGrid.right - m_rcGrid.left) * i / (m_szGrid.cx - 1));
}

float CRudUzadorazDoc::NodeZ(int j) const {
    return float(m_rcGrid.top + (m_rcGrid.bottom - m_rcGrid.top) * j / (m_szGrid.cy - 1));
}

// Fills the arrays row by row from the top, with node = row * cx + column. The mask (1 for
// P-velocity, 2 for density, 4 for S-velocity) only decides what is allocated: an array left from
// an earlier call is refilled too, since it must match the new grid. False means fewer than two
// nodes on an axis or no memory.
bool CRudUzadorazDoc::ComputeArrays(CSizeN& size, CRectR& rect, int mask) {
    if (size.cx < 2 || size.cy < 2) return false;
    const int count = size.cx * size.cy;
    // Must come before the new size is stored, because the old size tells how much the arrays
    // hold. A smaller grid reuses them.
    if (count > m_szGrid.cxy) FreeArrays();
    m_szGrid.SetSize(size.cx, size.cy);
    m_rcGrid = rect;
    if (((mask & 1) && !EnsureArray(m_pCV, count)) || ((mask & 2) && !EnsureArray(m_pDensity, count)) ||
        ((mask & 4) && !EnsureArray(m_pSV, count))) {
        u_Error("Error! Memory Allocation Error: %d nodes of the model grid.\n", count);
        return false;
    }

    const CGridAnizotropy& grids = m_GridAnizotropy;
    const bool cvGrid = grids.IsCV_Present();
    const bool densGrid = grids.IsDencityPresent();
    const bool svGrid = grids.IsSV_Present();
    const CGeoPointInfoAproximator& table = m_Header.m_Aproximator;
    // A raster model with at most one body stands for the whole model.
    const bool usePolygons = !(cvGrid && m_Polygons.size() < 2);
    // UpdateBasePoints runs only when the scan enters another body. Nodes outside all bodies leave
    // this index alone, so coming back to the same body needs no update.
    int previous = -1;
    const double percentPerNode = 100.0 / count;

    for (int j = 0; j < size.cy; j++) {
        const float z = NodeZ(j);
        for (int i = 0; i < size.cx; i++) {
            const float x = NodeX(i);
            const int node = j * size.cx + i;
            const CGeoPoint point(x, z);
            const int k = usePolygons ? GetPolygonByPoint(x, z) : -1;
            double cv, dens, sv;
            // Outside every body, or when the bodies are not used, the parameter grids are the
            // only source and a missing one counts as 0.
            if (k < 0) {
                cv = cvGrid ? grids.GetCompressionalVelocity(x, z) : 0;
                dens = densGrid ? grids.GetDensity(x, z) : 0;
                sv = svGrid ? grids.GetShearVelocity(x, z) : 0;
                if (cvGrid && cv > 10 && sv <= 0) sv = table.Interpolate(GPI_CV, GPI_SV, cv);
            } else {
                CPolygon& poly = m_Polygons[size_t(k)];
                if (k != previous) {
                    poly.UpdateBasePoints(poly, m_Header);
                    previous = k;
                }
                // A grid value inside a body overrides the body where it is positive.
                const double gcv = cvGrid ? grids.GetCompressionalVelocity(x, z) : 0;
                const double gdens = densGrid ? grids.GetDensity(x, z) : 0;
                const double gsv = svGrid ? grids.GetShearVelocity(x, z) : 0;
                cv = gcv > 0 ? gcv : GetCVByPolygon(poly, &point);
                dens = gdens > 0 ? gdens : GetDensByPolygon(poly, &point);
                sv = gsv > 0 ? gsv : GetSVByPolygon(poly, &point);
                // The header's table derives missing values from the P-velocity, but only when a
                // P-velocity grid is present; otherwise the body's values stand as they are.
                if (cvGrid && cv > 10) {
                    if (dens <= 0) dens = table.Interpolate(GPI_CV, GPI_DENS, cv);
                    if (sv <= 0) sv = table.Interpolate(GPI_CV, GPI_SV, cv);
                }
            }
            u_Percent(int(node * percentPerNode), 101, 0, 0);
            // A gap in the model (no velocity) takes the values of the node above.
            const bool own = cv > 0 || j == 0;
            // The top row has nothing above it and keeps its own values, even zeros, so the index
            // never goes negative. Rows are filled downwards, hence the node above is already
            // complete and a gap many rows deep is filled by passing the same values on. With 200
            // columns, node 450 copies from node 250.
            const int from = own ? node : node - size.cx;
            if (m_pCV) m_pCV[node] = own ? float(cv) : m_pCV[from];
            if (m_pDensity) m_pDensity[node] = own ? float(dens) : m_pDensity[from];
            if (m_pSV) m_pSV[node] = own ? float(sv) : m_pSV[from];
        }
    }
    return true;
}

// Covers the whole model, cut in x to the range of the P-velocity grid if there is one. When the
// two do not overlap it prints a message and returns false before any array is touched.
bool CRudUzadorazDoc::ComputeArrays(double dx, double dz, int mask) {
    const CDocHeader& h = m_Header;
    CRectR rect(h.m_X.min, h.m_Y.min, h.m_X.max, h.m_Y.max);
    const CGridAnizotropy& g = m_GridAnizotropy;
    if (g.IsCV_Present()) {
        rect.left = std::max(rect.left, g.m_dLeft);
        rect.right = std::min(rect.right, g.m_dRight);
        if (!(rect.right > rect.left)) {
            u_Print("\nModel/grid mismatch: the model X=%g..%g, the grid X=%g..%g. Model initialization "
                    "failed!\n",
                    h.m_X.min, h.m_X.max, g.m_dLeft, g.m_dRight);
            return false;
        }
    }
    // The edges move so that the spacing is exactly dx and dz: a width of 1003 at dx = 10 gives
    // int(101.8) = 101 columns and a new width of 1000. A width of 1006 grows to 1010, so the grid
    // can pass the model's edge by up to half a step.
    CSizeN size(int((rect.right - rect.left) / dx + 1.5), int((rect.bottom - rect.top) / dz + 1.5));
    rect.right = rect.left + (size.cx - 1) * dx;
    rect.bottom = rect.top + (size.cy - 1) * dz;
    return ComputeArrays(size, rect, mask);
}

// Rounds each edge to the nearest node without clamping, so a rectangle beyond the grid gives
// indices outside the arrays, which the caller has to check. On a grid of 0 to 1000 with 101
// columns, x = 234 gives column 23.
CRectN CRudUzadorazDoc::ArrayCoords(const CRectR& r) const {
    const CRectR& g = m_rcGrid;
    const int C = m_szGrid.cx, R = m_szGrid.cy;
    return CRectN(int((r.left - g.left) / (g.right - g.left) * (C - 1) + 0.5),
                  int((r.top - g.top) / (g.bottom - g.top) * (R - 1) + 0.5),
                  int((r.right - g.left) / (g.right - g.left) * (C - 1) + 0.5),
                  int((r.bottom - g.top) / (g.bottom - g.top) * (R - 1) + 0.5));
}

// Unlike ArrayCoords, this widens the rectangle to the enclosing nodes, clamps it to the grid and
// writes the snapped edges back into r. On a grid of 0 to 1000 with 101 columns, 234 to 251
// becomes columns 23 to 26 and r spans 230 to 260. The 0.01 keeps an edge that misses a node by
// rounding from taking in one more column or row.
CRectN CRudUzadorazDoc::ArrayBounds(CRectR& r) const {
    const CRectR& g = m_rcGrid;
    const int C = m_szGrid.cx, R = m_szGrid.cy;
    const double w = g.right - g.left, h = g.bottom - g.top;
    const int c0 = std::min(C - 1, int(std::max(0.0, r.left - g.left) / w * (C - 1) + 0.01));
    const int r0 = std::min(R - 1, int(std::max(0.0, r.top - g.top) / h * (R - 1) + 0.01));
    const int c1 = std::min(C - 1, int(std::max(0.0, r.right - g.left) / w * (C - 1) + 0.99));
    const int r1 = std::min(R - 1, int(std::max(0.0, r.bottom - g.top) / h * (R - 1) + 0.99));
    r.left = g.left + c0 * w / (C - 1);
    r.right = g.left + c1 * w / (C - 1);
    r.top = g.top + r0 * h / (R - 1);
    r.bottom = g.top + r1 * h / (R - 1);
    return CRectN(c0, r0, c1, r1);
}

// Fits the x range to the current shot and its receivers plus a margin, within the model. True
// means that the range was changed; false covers both an empty shot list and a range that already
// fits.
bool CRudUzadorazDoc::PrepareCompGridParameters() {
    const int k = CurShotIndex();
    if (k < 0) return false;
    const CGeoPoint shot = m_ExplPoints.m_vPoints[size_t(k)];
    double xmin = shot.x, xmax = shot.x;
    // With an exploding surface or horizon all shots count, not only the current one.
    if (m_Header.m_Gcn[2] != 0)
        for (const CGeoPoint& s : m_ExplPoints.m_vPoints) {
            xmin = std::min(xmin, double(s.x));
            xmax = std::max(xmax, double(s.x));
        }
    CPolygon received;
    CalcRecvPositions(received, shot);
    for (const CGeoPoint& q : received.m_vOutline) {
        xmin = std::min(xmin, double(q.x));
        xmax = std::max(xmax, double(q.x));
    }
    const double margin = m_Header.Range(RG_M, RA_X).step;
    const double left = std::max(m_Header.m_X.min, xmin - margin);
    const double right = std::min(m_Header.m_X.max, xmax + margin);
    DOC_RANGE& gx = m_Header.Range(RG_G, RA_X);
    // Shifts of up to half a step at both ends are ignored and the old range stays. With a step of
    // 5, a shift of 2 changes nothing.
    if (std::fabs(gx.min - left) <= gx.step / 2 && std::fabs(gx.max - right) <= gx.step / 2) return false;
    gx.min = left;
    gx.max = right;
    return true;
}

// Sets the window for the current shot and looks for a horizon inside it. index is both input and
// result: the search starts there and stops on the horizon found, so the caller must advance it to
// reach the next one. When none is left it returns false, with the ranges already changed.
bool CRudUzadorazDoc::PrepareCompGridParameters(int& index, CPolygon& receivers, bool limitDepth) {
    const int k = CurShotIndex();
    if (k < 0) return false;
    const CGeoPoint shot = m_ExplPoints.m_vPoints[size_t(k)];
    double xmin = shot.x, xmax = shot.x;
    CalcRecvPositions(receivers, shot);

    const double width = m_rcGrid.Width(), height = m_rcGrid.Height();
    const int C = m_szGrid.cx, R = m_szGrid.cy;
    // The index -1 marks a grid that is not set up and makes the test below skip the time lists.
    const int column = width >= 1 ? int((shot.x - m_rcGrid.left) * (C - 1) / width + 0.5) : -1;
    const int row = height >= 1 ? int((shot.z - m_rcGrid.top) * (R - 1) / height + 0.5) : -1;
    bool counted = false;
    if (m_pTimeList && column >= 0 && column < C && row >= 0 && row < R) {
        for (const TIMELIST* list : {m_pTimeList, m_pTimeList2}) {
            const TIMELIST& rec = list[column];
            if (int(rec.row + 0.5) == row && rec.count > 0.5) {
                // A record spans the positions of all the shots sharing this node, so the window
                // may be wider than this shot's own receivers need. Those are consulted only when
                // neither list has a record here.
                xmin = std::min(xmin, rec.xmin);
                xmax = std::max(xmax, rec.xmax);
                counted = true;
            }
        }
    }
    if (!counted)
        for (const CGeoPoint& q : receivers.m_vOutline) {
            xmin = std::min(xmin, double(q.x));
            xmax = std::max(xmax, double(q.x));
        }

    const CDocHeader& h = m_Header;
    DOC_RANGE& gx = m_Header.Range(RG_G, RA_X);
    DOC_RANGE& gy = m_Header.Range(RG_G, RA_Y);
    // Restores the full depth, which an earlier call with limitDepth may have reduced.
    gy.max = h.m_Y.max;
    const double margin = h.Range(RG_M, RA_X).step;
    if (g_bMultiVekFiles) {
        gx.min = h.m_X.min;
        gx.max = h.m_X.max;
    } else {
        gx.min = std::max(xmin - margin, h.m_X.min);
        gx.max = std::min(xmax + margin, h.m_X.max);
    }

    // The first horizon (from index on) with two nodes inside the window sets
    // how deep the grid must reach.
    double zmax = 0;
    for (; index < int(m_arHorizons.size()); index++) {
        int inside = 0;
        for (const CBasePoint& b : m_arHorizons[size_t(index)].m_vBasePoints)
            if (gx.min <= b.x && b.x <= gx.max && h.m_Y.min < b.z && b.z < h.m_Y.max) {
                // The first node sets the value outright, because a maximum taken against the
                // initial 0 would be wrong for negative depths.
                zmax = inside == 0 ? b.z : std::max(zmax, double(b.z));
                inside++;
            }
        if (inside >= 2) break;
    }
    if (index >= int(m_arHorizons.size())) return false;
    if (limitDepth) {
        const double gz = h.Range(RG_G, RA_Z).step;
        // Rounds to the nearest step and adds one, so the grid ends at least half a step below the
        // horizon unless the model's bottom comes first. From 0 with a step of 5, a depth of 203
        // gives int(42.1) = 42 steps, or 210.
        gy.max = std::min(h.m_Y.max, h.m_Y.min + int((zmax - h.m_Y.min) / gz + 1.5) * gz);
    }
    return true;
}

double CRudUzadorazDoc::CombineWithGrid(double polygons, bool shear, bool larger, bool noAnisotropy) {
    CGridAnizotropy& g = m_GridAnizotropy;
    auto present = [&g, shear]() { return shear ? g.IsSV_Present() : g.IsCV_Present(); };
    // Presence is tested again after loading, since there may be no grid to load; the polygons'
    // value then stands alone.
    if (!present()) g.LoadGrids();
    double a = polygons;
    if (present()) {
        const double v = shear    ? g.GetMinSV(noAnisotropy)
                         : larger ? g.GetMaxCV(noAnisotropy)
                                  : g.GetMinCV(noAnisotropy);
        // A grid value of zero or less is ignored, as it would otherwise win every minimum.
        // Polygons at 1500 and a grid at 1400 give a minimum of 1400, or 700 for an exploding
        // horizon.
        if (v > 0) a = larger ? std::max(a, v) : std::min(a, v);
    }
    // An exploding horizon sends waves up and down at once: half the speed
    // stands for the two-way travel.
    return IsExplodingHorizon() ? a / 2 : a;
}

double CRudUzadorazDoc::GetMinCV(bool noAnisotropy) {
    // The class name in the call selects the base version, which supplies the polygons' part;
    // without it the function would call itself.
    return CombineWithGrid(CVekDoc::GetMinCV(noAnisotropy), false, false, noAnisotropy);
}

double CRudUzadorazDoc::GetMaxCV(bool noAnisotropy) {
    return CombineWithGrid(CVekDoc::GetMaxCV(noAnisotropy), false, true, noAnisotropy);
}

double CRudUzadorazDoc::GetMinSV(bool noAnisotropy) {
    return CombineWithGrid(CVekDoc::GetMinSV(noAnisotropy), true, false, noAnisotropy);
}
