// Horizons derived from the model bodies for exploding-horizon sources, and
// the per-column time lists of shot and receiver positions.
#include "model/RudUzadorazDoc.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Horizons keep their depth key (the shallowest node, m) in a field that a
// horizon never uses otherwise.
float& HorizonKey(CPolygon& h) {
    return h.m_fFractDT[2];
}

// The node minimum of 2 matters because the passes divide by C - 1 and by the grid's height; one
// node or a flat rectangle would give a division by zero.
bool GridTooSmall(const CSizeN& size, const CRectR& rect) {
    return size.cx < 2 || size.cy < 2 || rect.Width() < 0.1 || rect.Height() < 0.1;
}

// Index of the vertex reached from start, walking the closed outline in
// direction dir (+1 or -1), at the first of the targets a or b.
size_t WalkTo(size_t start, int dir, size_t a, size_t b, size_t n) {
    // The start itself is tested last, after a full turn, and a is returned if neither target is
    // met. Adding n - 1 instead of subtracting 1 keeps the unsigned index from wrapping below
    // zero.
    size_t i = start;
    for (size_t k = 0; k < n; k++) {
        i = dir > 0 ? (i + 1) % n : (i + n - 1) % n;
        if (i == a || i == b) return i;
    }
    return a;
}

} // namespace

// Rebuilds the whole list on every call. A usable grid is kept, so that horizon columns and rows
// match the rasterised arrays; otherwise a grid is derived from the header's ranges. False means
// that the grid is still too small or that no body gave a horizon.
bool CRudUzadorazDoc::PrepareHorizons(bool all) {
    if (GridTooSmall(m_szGrid, m_rcGrid)) {
        const DOC_RANGE& gx = m_Header.Range(RG_G, RA_X);
        const DOC_RANGE& gy = m_Header.Range(RG_G, RA_Y);
        m_rcGrid.SetRect(gx.min, gy.min, gx.max, gy.max);
        // One step serves both directions: horizons only need a fine sampling.
        const double s = std::max(gy.step, 0.5);
        // Adding 1.5 rounds to the nearest number of intervals and adds the closing node: 1000 m
        // at a step of 5 gives int(201.5) = 201 columns.
        m_szGrid.SetSize(int((gx.max - gx.min) / s + 1.5), int((gy.max - gy.min) / s + 1.5));
    }
    m_arHorizons.clear();
    if (GridTooSmall(m_szGrid, m_rcGrid)) return false;
    // Bodies are taken from the last to the first, and AddHorizon puts equal depth keys in order
    // of arrival, so of two equally shallow horizons the one from the later body comes first. The
    // signed counter lets the loop end at -1.
    for (int n = int(m_Polygons.size()) - 1; n >= 0; n--)
        if (all || m_Polygons[size_t(n)].m_nTag == 0) PolygonToHorizons(n);
    return !m_arHorizons.empty();
}

// Samples body n at columns c0 to c1 and cuts the accepted nodes into unbroken runs. h is a work
// object: its nodes must be empty on entry and are empty again on return, while its other
// properties go into each horizon added.
void CRudUzadorazDoc::HorizonPass(int n, int c0, int c1, bool below, CPolygon& h) {
    const CPolygon& P = m_Polygons[size_t(n)];
    const double left = m_rcGrid.left;
    const int C = m_szGrid.cx, R = m_szGrid.cy;
    const double dx = (m_rcGrid.right - left) / (C - 1);
    const double zs = (R - 1) / (m_rcGrid.bottom - m_rcGrid.top);
    const bool limited = m_dHorizonMaxAngle < 90;
    // Largest depth change allowed between neighbouring columns: 45 degrees with dx = 5 m allows 5
    // m. At 90 degrees the tangent has no usable value, so the limit is switched off instead.
    const double maxStep = limited ? std::tan(m_dHorizonMaxAngle * M_PI / 180) * dx : 0;
    auto flush = [this, &h]() {
        // A run of one node has no extent and is dropped.
        if (h.m_vBasePoints.size() > 1) AddHorizon(h);
        h.m_vBasePoints.clear();
    };

    for (int i = c0; i <= c1; i++) {
        const float X = float(left + i * dx);
        const float Z = float(P.GetYbyX(X, false));
        const double ZL = i > c0 ? P.GetYbyX(X - dx / 2, false) : 0;
        const double ZR = i < c1 ? P.GetYbyX(X + dx / 2, false) : 0;
        // The dip comes from depths half a column to either side; the two end columns have only
        // one such neighbour and use half the width. With ZL = 100, ZR = 110 and dx = 10 the dip
        // is atan2(-10, 10), or -45 degrees, stored in radians. It is positive where the depth
        // value falls with growing x.
        double delta = 0, w = dx;
        if (c0 == c1)
            delta = 0;
        else if (i == c0)
            delta = Z - ZR, w = dx / 2;
        else if (i == c1)
            delta = ZL - Z, w = dx / 2;
        else
            delta = ZL - ZR;
        const double dip = std::atan2(delta, w);

        // The nearest grid row. It must be at least 1 because the velocity test below reads the
        // row above it.
        const int row = int((Z - m_rcGrid.top) * zs + 0.5);
        const float probe = below ? float(Z + 0.1) : float(Z - 0.1);
        // Water and air above a boundary (P-velocity 300 m/s or less) emit nothing.
        const bool accepted = row >= 1 && row < R - 1 && m_rcGrid.PtInRect(X, Z) &&
                              GetPolygonByPoint(X, probe) == n &&
                              (m_pCV == nullptr || m_pCV[size_t(row - 1) * size_t(C) + size_t(i)] > 300);
        // A rejected column ends the run, so a horizon never bridges a gap and its last node is
        // always the neighbouring column.
        if (!accepted) {
            flush();
            continue;
        }
        // Too steep a jump closes the run, and the present node opens the next one.
        if (limited && !h.m_vBasePoints.empty() && std::fabs(Z - h.m_vBasePoints.back().z) > maxStep) flush();
        CBasePoint node(X, Z);
        node.SetValue(8, dip, true);
        // The first node of a run overwrites the key, so nothing is carried over from the run
        // before.
        HorizonKey(h) = h.m_vBasePoints.empty() ? Z : std::min(HorizonKey(h), Z);
        h.m_vBasePoints.push_back(node);
    }
    // The last run has no rejected column after it to close it.
    flush();
}

// Splits the closed outline into two sides and samples each. False only means fewer than three
// vertices; true does not promise that a horizon was added. The working copy inherits the body's
// properties but starts without outline or nodes.
bool CRudUzadorazDoc::PolygonToHorizons(int n) {
    const CPolygon& P = m_Polygons[size_t(n)];
    const std::vector<CGeoPoint>& v = P.m_vOutline;
    const size_t count = v.size();
    if (count < 3) return false;
    CPolygon h(P);
    h.m_vOutline.clear();
    h.m_vBasePoints.clear();

    // A and B become the leftmost vertices with the smallest and largest z, Cv and D the same for
    // the rightmost. At a pointed end both are one vertex.
    size_t A = 0, B = 0, Cv = 0, D = 0;
    for (size_t i = 1; i < count; i++) {
        if (v[i].x < v[A].x || (v[i].x == v[A].x && v[i].z < v[A].z)) A = i;
        if (v[i].x < v[B].x || (v[i].x == v[B].x && v[i].z > v[B].z)) B = i;
        if (v[i].x > v[Cv].x || (v[i].x == v[Cv].x && v[i].z < v[Cv].z)) Cv = i;
        if (v[i].x > v[D].x || (v[i].x == v[D].x && v[i].z > v[D].z)) D = i;
    }
    const double left = m_rcGrid.left;
    const int C = m_szGrid.cx;
    const double dx = (m_rcGrid.right - left) / (C - 1);
    auto before = [&](size_t i) { return v[(i + count - 1) % count]; };
    auto after = [&](size_t i) { return v[(i + 1) % count]; };

    // Upper side: from the leftmost top vertex towards the shallower neighbour.
    const int dir1 = before(A).z > after(A).z ? 1 : -1;
    // For a box (0,10), (100,10), (100,50), (0,50), A is 0, Cv is 1 and D is 2. The neighbours of
    // A lie at z = 50 and 10, so the walk goes forward and ends at vertex 1, leaving vertex 2 for
    // the other side.
    const size_t E1 = WalkTo(A, dir1, Cv, D, count);
    const size_t E2 = E1 == Cv ? D : Cv;
    // The first column is rounded up and the last one down, so samples stay within the side. With
    // left = 0 and dx = 10, a side from x = 23 to 57 uses columns 3 to 5. If c1 falls below c0,
    // the pass adds nothing.
    int c0 = std::max(0, int((v[A].x - left) / dx + 0.99));
    int c1 = std::min(C - 1, int((v[E1].x - left) / dx + 0.01));
    HorizonPass(n, c0, c1, false, h);

    // Lower side: from the leftmost bottom vertex to the other rightmost one.
    c0 = std::max(0, int((v[B].x - left) / dx + 0.99));
    c1 = std::min(C - 1, int((v[E2].x - left) / dx + 0.01));
    HorizonPass(n, c0, c1, true, h);
    return true;
}

// Gives each node the velocities and density of the rasterised arrays that exist, then inserts a
// copy of h, which leaves the caller free to reuse it. Without arrays the nodes keep the values
// they have.
void CRudUzadorazDoc::AddHorizon(CPolygon& h) {
    const int C = m_szGrid.cx, R = m_szGrid.cy;
    const CRectR& g = m_rcGrid;
    const bool arrays = m_pCV || m_pSV || m_pDensity;
    for (size_t k = h.m_vBasePoints.size(); arrays && k-- > 0;) {
        CBasePoint& b = h.m_vBasePoints[k];
        const int column = std::clamp(int((C - 1) / (g.right - g.left) * (b.x - g.left) + 0.5), 0, C - 1);
        // The rock just below the node.
        const int row = std::clamp(int((R - 1) / (g.bottom - g.top) * (b.z - g.top) + 1.5), 0, R - 1);
        const size_t node = size_t(row) * size_t(C) + size_t(column);
        if (m_pCV) b.SetValue(GPI_CV, m_pCV[node], true);
        if (m_pSV) b.SetValue(GPI_SV, m_pSV[node], true);
        if (m_pDensity) b.SetValue(GPI_DENS, m_pDensity[node], true);
    }
    // Keeps the list sorted from shallow to deep; PrepareCompGridParameters searches it in that
    // order.
    auto pos = std::find_if(m_arHorizons.begin(), m_arHorizons.end(),
                            [&h](CPolygon& other) { return HorizonKey(other) > HorizonKey(h); });
    m_arHorizons.insert(pos, h);
}

// Records, for shots first to last (counted from 1, both included), which grid columns hold shots
// and receivers and the x span each must cover. Returns 0, -1 for an unusable grid or -2 when
// memory runs out; the old lists are gone in each case.
int CRudUzadorazDoc::PrepareTimeList(int first, int last, bool converted) {
    const bool shear = GetSourceDirectionType() > 4;
    // The second list serves shear waves. An unconverted wave is received in the list of its
    // source; a converted one in the other, so a converted shear source has its receivers in the
    // first list.
    const bool receiversInSecond = converted != shear;
    FreeTimeLists();
    const int C = m_szGrid.cx, R = m_szGrid.cy;
    const double width = m_rcGrid.Width(), height = m_rcGrid.Height();
    if (C < 1 || width < 1) return -1;
    m_pTimeList = new (std::nothrow) TIMELIST[2 * size_t(C)];
    if (m_pTimeList == nullptr) return -2;
    // Both lists share one allocation, so this pointer must not be deleted on its own.
    m_pTimeList2 = m_pTimeList + C;
    for (int i = 0; i < 2 * C; i++)
        m_pTimeList[i] = TIMELIST{0, 0, 0, 0};
    TIMELIST* receiving = receiversInSecond ? m_pTimeList2 : m_pTimeList;
    TIMELIST* shotList = shear ? m_pTimeList2 : m_pTimeList;
    auto colOf = [&](double x) { return int((x - m_rcGrid.left) * (C - 1) / width + 0.5); };
    auto rowOf = [&](double z) { return int((z - m_rcGrid.top) * (R - 1) / height + 0.5); };
    // Widens a record of the same row, or fills an empty one.
    auto widen = [](TIMELIST& rec, double lo, double hi, int row) {
        // A column holds one row only: the first position claims it, and positions in other rows
        // do not widen it.
        if (rec.count == 0)
            rec = TIMELIST{lo, hi, double(row), 1};
        else if (int(rec.row) == row) {
            rec.xmin = std::min(rec.xmin, lo);
            rec.xmax = std::max(rec.xmax, hi);
            rec.count += 1;
        }
    };

    const int shots = int(m_ExplPoints.m_vPoints.size());
    for (int s = first - 1; s < last && s >= 0 && s < shots; s++) {
        const CGeoPoint shot = m_ExplPoints.m_vPoints[size_t(s)];
        std::vector<CGeoPoint> received;
        AddRecvPositions(received, shot);
        double lo = shot.x, hi = shot.x;
        for (size_t r = received.size(); r-- > 0;) {
            const CGeoPoint& q = received[r];
            const int c = colOf(q.x), row = rowOf(q.z);
            if (c < 0 || c >= C || row < 0 || row >= R) continue;
            lo = std::min(lo, double(q.x));
            hi = std::max(hi, double(q.x));
            TIMELIST& rec = receiving[c];
            const double a = std::min(double(shot.x), double(q.x)), b = std::max(double(shot.x), double(q.x));
            widen(rec, a, b, row);
            // The added weight lifts a single receiver to 2, above the cut of 1.5 at the end. A
            // column used by one shot alone stays at 1 and is emptied there.
            rec.count += 1;
            if (converted) widen(rec, a, b, row);
        }
        const int c = colOf(shot.x), row = rowOf(shot.z);
        // The shot is recorded after its receivers because lo and hi must already span all those
        // inside the grid.
        if (c >= 0 && c < C && row >= 0 && row < R) widen(shotList[c], lo, hi, row);
    }
    for (int i = 0; i < 2 * C; i++)
        if (m_pTimeList[i].count < 1.5) m_pTimeList[i].count = 0;
    return 0;
}

// The name is built from the nearest node, such as model name plus "+S_12_3.time" for column 12,
// row 3. An empty name means no lists, a point off the grid, an empty column or a record for
// another row.
CString CRudUzadorazDoc::GetTimeFileName(const CPointR& point, bool shear) const {
    CString name;
    const int C = m_szGrid.cx, R = m_szGrid.cy;
    const double width = m_rcGrid.Width(), height = m_rcGrid.Height();
    if (m_pTimeList == nullptr || width < 1 || height < 1) return name;
    const int c = int((point.x - m_rcGrid.left) * (C - 1) / width + 0.5);
    const int r = int((point.y - m_rcGrid.top) * (R - 1) / height + 0.5);
    if (c < 0 || c >= C || r < 0 || r >= R) return name;
    const TIMELIST& rec = (shear ? m_pTimeList2 : m_pTimeList)[c];
    if (int(rec.row + 0.5) != r || !(rec.count > 0.5)) return name;
    name.Format(shear ? "%s+S_%d_%d.time" : "%s+P_%d_%d.time", g_strModelNameP, c, r);
    return name;
}

// Takes the row from the record itself, so a column yields at most one name per list.
CString CRudUzadorazDoc::GetTimeFileName(int column, bool shear) const {
    CString name;
    if (m_pTimeList == nullptr || column < 0 || column >= m_szGrid.cx) return name;
    const TIMELIST& rec = (shear ? m_pTimeList2 : m_pTimeList)[column];
    const int r = int(rec.row + 0.5);
    if (!(rec.count >= 0.5) || r < 0 || r >= m_szGrid.cy) return name;
    name.Format(shear ? "%s+S_%d_%d.time" : "%s+P_%d_%d.time", g_strModelNameP, column, r);
    return name;
}
