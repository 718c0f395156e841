// Geometry of the current shot: its source points and receivers as model
// coordinates (m) and as node indices of the padded computation grid.
#include "model/RudUzadorazDoc.h"

#include <algorithm>
#include <cmath>

namespace {

// The computation grid of the header (gx, gy ranges) with padding p on
// every side; a node index is row * S + column in the padded grid.
struct CPaddedGrid {
    // The range and step of both axes are in metres, n and rows count the nodes without padding,
    // and S is the length of one padded row.
    double x0, x1, dx, z0, z1, dz;
    int n, rows, p, S;

    // The steps must be stored before n and rows, because Valid() reads them. Adding 1.5 rounds
    // the interval count and includes the closing node: 0 to 1000 m in steps of 10 gives
    // int(101.5) = 101 nodes.
    CPaddedGrid(const CDocHeader& h, int pad) {
        const DOC_RANGE& gx = h.Range(RG_G, RA_X);
        const DOC_RANGE& gy = h.Range(RG_G, RA_Y);
        x0 = gx.min;
        x1 = gx.max;
        dx = gx.step;
        z0 = gy.min;
        z1 = gy.max;
        dz = gy.step;
        p = pad;
        n = Valid() ? int((x1 - x0) / dx + 1.5) : 0;
        rows = Valid() ? int((z1 - z0) / dz + 1.5) : 0;
        S = n + 2 * p;
    }
    // Col and Row divide by the steps, so callers test this before they use either.
    bool Valid() const { return dx != 0 && dz != 0; }
    // Rounds to the nearest node and then adds the padding: with x0 = 0, dx = 10 and p = 5, x = 26
    // gives int(3.1) + 5 = 8.
    int Col(double x) const { return int((x - x0) / dx + 0.5) + p; }
    int Row(double z) const { return int((z - z0) / dz + 0.5) + p; }
    // Tests the range without its padding, so a point that would fall on a padding node is
    // rejected.
    bool Inside(double x, double z) const { return CRectR(x0, z0, x1, z1).PtInRect(x, z); }
};

// Each call adds one x, z pair, and callers push one node index beside it, so coords stays twice
// as long as nodes.
void Append(std::vector<double>& coords, double x, double z) {
    coords.push_back(x);
    coords.push_back(z);
}

} // namespace

// The current point number counts from 1 and is clamped to the list: with 5 shots, 0 gives index 0
// and 9 gives index 4. Callers must handle -1, which means that there are no shots.
int CRudUzadorazDoc::CurShotIndex() const {
    const int count = int(m_ExplPoints.m_vPoints.size());
    if (count == 0) return -1;
    const int k = m_ExplPoints.GetCurPoint() - 1;
    return k < 0 ? 0 : std::min(k, count - 1);
}

// Appends to coords and nodes without clearing them, so earlier content stays in front. The
// surface and horizon modes are tested first because they need no shot point.
void CRudUzadorazDoc::GetCurShotpoints(int pad, std::vector<double>& coords, std::vector<int>& nodes) {
    const CPaddedGrid g(m_Header, pad);
    if (!g.Valid()) return;
    if (IsExplodingSurface()) {
        // One source per node across the grid, on the model surface; the row is
        // rounded up from 1 % of a step so that the source sits just inside.
        for (int i = 0; i < g.n; i++) {
            const float x = float(g.x0 + i * g.dx);
            const float z = ModelSurfaceOf(*this, x);
            Append(coords, x, z);
            // For example, 25 m below z0 with dz = 10 gives int(3.49) = 3, while 20.05 m gives
            // int(2.995) = 2, since 0.05 m is less than 1 % of a step.
            nodes.push_back((int((z - g.z0) / g.dz + 0.99) + g.p) * g.S + g.p + i);
        }
        return;
    }
    if (IsExplodingHorizon()) {
        for (const CPolygon& h : m_arHorizons) {
            if (h.GetMuted()) continue;
            for (size_t b = 1; b < h.m_vBasePoints.size(); b++) {
                const CBasePoint& q = h.m_vBasePoints[b];
                // Both bounds are exclusive, so a base point exactly on the left or right edge of
                // the grid gives no source.
                if (!(g.x0 < q.x && q.x < g.x1)) continue;
                Append(coords, q.x, q.z);
                // The padding is added before truncation, so a depth above z0 still rounds to the
                // nearest row: 12 m above it with dz = 10 and p = 5 gives int(4.3) = 4.
                nodes.push_back(int((q.z - g.z0) / g.dz + g.p + 0.5) * g.S + g.Col(q.x));
            }
        }
        return;
    }
    const int k = CurShotIndex();
    if (k < 0 || !IsExplodingPoint()) return;
    const CGeoPoint& s = m_ExplPoints.m_vPoints[size_t(k)];
    if (!g.Inside(s.x, s.z)) return;
    Append(coords, s.x, s.z);
    nodes.push_back(g.Row(s.z) * g.S + g.Col(s.x));
}

// Falls back to the overload without angles unless all conditions of a line source hold.
// LineSource depends on these tests, as it indexes the current shot and divides by the grid step
// without checking again.
void CRudUzadorazDoc::GetCurShotpoints(int pad, std::vector<double>& coords, std::vector<int>& nodes,
                                       std::vector<double>& angles) {
    const CPaddedGrid g(m_Header, pad);
    const bool line = IsExplodingPoint() && (Gcr4() & GCR4_SHOTS_ON_LINE) &&
                      m_ExplPoints.m_RefPolyline.m_vOutline.size() >= 2 && g.Valid() && CurShotIndex() >= 0;
    if (!line) {
        GetCurShotpoints(pad, coords, nodes);
        angles.clear();
        return;
    }
    LineSource(pad, coords, nodes, angles);
}

// Visits the grid nodes in the window around the current shot, interpolates the reference polyline
// at each and appends position, node and segment angle. A shot outside the grid returns false and
// leaves the vectors as they were.
bool CRudUzadorazDoc::LineSource(int pad, std::vector<double>& coords, std::vector<int>& nodes,
                                 std::vector<double>& angles) {
    const CPaddedGrid g(m_Header, pad);
    const std::vector<CGeoPoint>& shots = m_ExplPoints.m_vPoints;
    const std::vector<CGeoPoint>& v = m_ExplPoints.m_RefPolyline.m_vOutline;
    const int k = CurShotIndex();
    const int c = int(shots.size());
    const CGeoPoint& s = shots[size_t(k)];
    if (!g.Inside(s.x, s.z)) return false;

    // Horizontal lines walk the columns and interpolate depth; vertical lines
    // walk the rows and interpolate x. "a" is the walked axis, "b" the other.
    const bool horizontal = m_Header.m_Gcn[3] == 0;
    // The window of a shot reaches half a spacing beyond the first and the
    // last shot: the shot spacing along a horizontal line, the receiver
    // spacing (fy step) down a vertical one.
    double h = horizontal ? m_Header.Range(RG_S, RA_X).step : m_Header.Range(RG_F, RA_Y).step;
    // The default matters only to the first and last shot, as the others take their window from
    // their neighbours.
    if (h <= 0) h = 10;
    auto along = [horizontal](const CGeoPoint& q) { return horizontal ? double(q.x) : double(q.z); };
    const double lo = horizontal ? g.x0 : g.z0;
    const double hi = horizontal ? g.x1 : g.z1;
    const double step = horizontal ? g.dx : g.dz;
    const double as = along(s);
    // Between two shots the window ends halfway, so neighbouring windows meet: for shots at 100,
    // 120 and 150 the middle one covers 110 to 135.
    const double a = k == 0 ? std::clamp(as - h / 2, lo, hi) : (along(shots[size_t(k - 1)]) + as) / 2;
    const double b = k == c - 1 ? std::clamp(as + h / 2, lo, hi) : (as + along(shots[size_t(k + 1)])) / 2;
    const int last = horizontal ? g.n + g.p - 1 : g.rows + g.p - 1;
    // Counts nodes from lo, without padding. Taking min and max lets the shots run in either
    // direction. With lo = 0 and step = 10, the window 110 to 135 gives nodes 11 to 14.
    const int first = std::max(0, int((std::min(a, b) - lo) / step + 0.5));
    const int end = std::min(last, int((std::max(a, b) - lo) / step + 0.5));

    for (int i = first; i <= end; i++) {
        const float A = float(lo + i * step);
        size_t j = 0;
        for (; j + 1 < v.size(); j++) {
            const float a0 = horizontal ? v[j].x : v[j].z;
            const float a1 = horizontal ? v[j + 1].x : v[j + 1].z;
            // The start of a segment belongs to it and the end does not, so a shared vertex is
            // matched once when the line keeps its direction. A segment with a0 == a1 never
            // matches, which keeps the divisor of the interpolation from being zero.
            if ((a0 <= A && A < a1) || (a0 >= A && A > a1)) break;
        }
        // The polyline does not cover this node, so it gets no source.
        if (j + 1 >= v.size()) continue;
        const CGeoPoint& p0 = v[j];
        const CGeoPoint& p1 = v[j + 1];
        const double a0 = along(p0), a1 = along(p1);
        const double b0 = horizontal ? p0.z : p0.x, b1 = horizontal ? p1.z : p1.x;
        // Linear interpolation by distance to the opposite end: a0 = 0, a1 = 10, b0 = 5, b1 = 9
        // and A = 2.5 give (37.5 + 22.5) / 10 = 6.
        const double B = ((a1 - A) * b0 + (A - a0) * b1) / (a1 - a0);
        const double angle = std::atan2(float(p1.z - p0.z), float(p1.x - p0.x));
        const double X = horizontal ? double(A) : B;
        const double Z = horizontal ? B : double(A);

        // Cross-line index of the new point and of the last one: a jump of more
        // than one node is bridged so that the line source stays connected.
        const int r = horizontal ? g.Row(Z) : g.Col(X);
        // The vectors belong to the caller and are not cleared here, so with earlier content even
        // the first point is bridged from the last entry.
        if (!nodes.empty()) {
            const int q = horizontal ? nodes.back() / g.S : nodes.back() % g.S;
            const int gap = std::abs(r - q);
            if (gap > 1) {
                const double xl = coords[coords.size() - 2], zl = coords.back();
                const double ddx = (X - xl) / gap, ddz = (Z - zl) / gap;
                const int dir = r > q ? 1 : -1;
                // From row 4 to row 7 the gap is 3, so two points are added on rows 5 and 6, at
                // one and two thirds of the way.
                for (int m = 1; m < gap; m++) {
                    const double fx = xl + m * ddx, fz = zl + m * ddz;
                    const int other = q + m * dir;
                    Append(coords, fx, fz);
                    angles.push_back(angle);
                    // The cross-line index is stepped exactly, while the index along the line is
                    // rounded from the interpolated position.
                    nodes.push_back(horizontal ? other * g.S + g.Col(fx) : g.Row(fz) * g.S + other);
                }
            }
        }
        Append(coords, X, Z);
        angles.push_back(angle);
        nodes.push_back(horizontal ? r * g.S + g.p + i : (g.p + i) * g.S + r);
    }
    return true;
}

// Builds the receiver line for one shot in L from a local copy of the receivers, projects it on a
// polyline where one applies, and writes it to out. Without receivers out stays empty.
void CRudUzadorazDoc::CalcRecvPositions(CPolygon& out, const CGeoPoint& shot) {
    out.Clear();
    const CDocHeader& hd = m_Header;
    const CGeoPoint first = m_ExplPoints.m_vPoints.empty() ? shot : m_ExplPoints.m_vPoints.front();
    CReceivers R(m_Receivers);

    const uint32_t w = Gcr4();
    const bool horizontal = hd.m_Gcr[1] == 0;
    // Receivers move with the shot only if the flag is set and the receiver and shot lines have
    // the same direction.
    const bool follow = hd.m_Gcn[2] == 0 && (w & GCR4_RECV_FOLLOW) && hd.m_Gcr[1] == hd.m_Gcn[3];
    const bool onLine = w & GCR4_RECV_ON_LINE;
    const bool byDistance = w & GCR4_RECV_BY_DISTANCE;
    const bool isExplicit = w & GCR4_RECV_EXPLICIT;

    R.PrepareBeforeProjection(this, horizontal ? 1 : 0);
    if (R.m_vPoints.empty()) return;

    // Receivers lie on the surface unless a receiver of the document is buried;
    // then the line keeps the depth of the shallowest one.
    bool surface = !onLine;
    double top = 0;
    if ((follow || byDistance) && !isExplicit && !onLine) {
        for (const CGeoPoint& q : m_Receivers.m_vPoints)
            if (q.z > ModelSurfaceOf(*this, q.x) + 0.1) surface = false;
        if (!surface) {
            // Here surface was cleared by a buried receiver, so the list has a front element.
            // Depth grows downwards, which makes the smallest z the shallowest.
            top = m_Receivers.m_vPoints.front().z;
            for (const CGeoPoint& q : m_Receivers.m_vPoints)
                top = std::min(top, double(q.z));
        }
    }

    std::vector<CGeoPoint> L;
    if (horizontal) {
        const double shift = follow ? double(shot.x) - first.x : 0.0;
        for (const CGeoPoint& q : R.m_vPoints) {
            const float x = float(q.x + shift);
            if (x < hd.m_X.min - 0.1) continue;
            // Ends the loop instead of skipping, which relies on the points ascending in x.
            if (x > hd.m_X.max + 0.1) break;
            const double s = ModelSurfaceOf(*this, x);
            // Explicit receivers keep their own depth, and in every case the model surface is the
            // upper limit.
            const double z = isExplicit ? std::max(s, double(q.z)) : surface ? s : std::max(top, s);
            L.push_back(CGeoPoint(x, float(z)));
        }
    } else {
        const double shift = double(shot.z) - first.z;
        for (const CGeoPoint& q : R.m_vPoints) {
            const float z = float(q.z + shift);
            if (z < hd.m_Y.min - 0.1) continue;
            if (z > hd.m_Y.max + 0.1) break;
            if (z < ModelSurfaceOf(*this, q.x) - 0.1) continue;
            L.push_back(CGeoPoint(q.x, z));
        }
    }

    const bool alongSurface = surface && !isExplicit && horizontal && byDistance;
    CPolygon surfaceLine;
    const CPolygon* polyline = nullptr;
    if (onLine && R.m_RefPolyline.m_vOutline.size() >= 2)
        polyline = &R.m_RefPolyline;
    else if (alongSurface) {
        // A step of at least 1 m keeps the loop advancing when the header step is 0.
        const float step = float(std::max(1.0, hd.m_X.step));
        for (float x = float(hd.m_X.min); x <= hd.m_X.max; x += step)
            surfaceLine.m_vOutline.push_back(CGeoPoint(x, ModelSurfaceOf(*this, x)));
        if (surfaceLine.m_vOutline.size() >= 2) polyline = &surfaceLine;
    }
    if (polyline) {
        const bool distance = byDistance && !isExplicit;
        const CGeoPoint spacing =
            distance ? CGeoPoint(float(hd.Range(RG_F, RA_X).step), float(hd.Range(RG_F, RA_Y).step))
                     : CGeoPoint(0, 0);
        // The projection runs between saving and restoring this entry, so the header leaves the
        // method with the value it came with.
        const int32_t saved = m_Header.m_Gcr[4];
        R.ProjectOnPolygon(polyline, horizontal ? 1 : 0, distance ? 1 : 0, spacing, &L, 0);
        m_Header.m_Gcr[4] = saved;
        // The polyline is straight between its samples, so the depth is read again from the
        // surface at each projected x.
        if (alongSurface)
            for (CGeoPoint& q : L)
                q.z = ModelSurfaceOf(*this, q.x);
    }

    if (w & GCR4_RECV_REVERSED) std::reverse(L.begin(), L.end());
    // Last guard for every route above: no receiver is written higher than the surface.
    for (const CGeoPoint& q : L)
        out.m_vOutline.push_back(CGeoPoint(q.x, std::max(q.z, ModelSurfaceOf(*this, q.x))));
}

// Following receivers accumulate over successive calls, otherwise the list is replaced. The
// condition must stay the same as the one in CalcRecvPositions.
void CRudUzadorazDoc::AddRecvPositions(std::vector<CGeoPoint>& list, const CGeoPoint& shot) {
    CPolygon received;
    CalcRecvPositions(received, shot);
    const bool follow =
        m_Header.m_Gcn[2] == 0 && (Gcr4() & GCR4_RECV_FOLLOW) && m_Header.m_Gcr[1] == m_Header.m_Gcn[3];
    if (!follow) list.clear();
    list.insert(list.end(), received.m_vOutline.begin(), received.m_vOutline.end());
}

void CRudUzadorazDoc::GetCurReceivers(int pad, std::vector<double>& coords, std::vector<int>& nodes) {
    coords.clear();
    nodes.clear();
    const CPaddedGrid g(m_Header, pad);
    const int k = CurShotIndex();
    if (k < 0 || !g.Valid()) return;
    CPolygon received;
    CalcRecvPositions(received, m_ExplPoints.m_vPoints[size_t(k)]);
    for (const CGeoPoint& q : received.m_vOutline) {
        // Dropped receivers leave no gap, so a position in the output is not a receiver number.
        if (!g.Inside(q.x, q.z)) continue;
        Append(coords, q.x, q.z);
        nodes.push_back(g.Row(q.z) * g.S + g.Col(q.x));
    }
}

// Unlike the other overload, this one writes a column and a row per receiver instead of one node
// index, and prints a summary.
void CRudUzadorazDoc::GetCurReceivers(int pad, std::vector<int>& nodes) {
    nodes.clear();
    const CPaddedGrid g(m_Header, pad);
    const int k = CurShotIndex();
    if (k < 0 || !g.Valid()) return;
    const CGeoPoint shot = m_ExplPoints.m_vPoints[size_t(k)];
    CPolygon received;
    CalcRecvPositions(received, shot);
    double xmin = GEO_EMPTY_R, xmax = GEO_EMPTY_R, zmin = GEO_EMPTY_R, zmax = GEO_EMPTY_R;
    int cmin = GEO_EMPTY_N, cmax = GEO_EMPTY_N, rmin = GEO_EMPTY_N, rmax = GEO_EMPTY_N;
    int kept = 0;
    for (const CGeoPoint& q : received.m_vOutline) {
        if (!g.Inside(q.x, q.z)) continue;
        const int c = g.Col(q.x), r = g.Row(q.z);
        nodes.push_back(c);
        nodes.push_back(r);
        // The first kept receiver seeds the extremes, so the empty markers never enter a
        // comparison; they are printed if none is kept.
        if (kept++ == 0) {
            xmin = xmax = q.x;
            zmin = zmax = q.z;
            cmin = cmax = c;
            rmin = rmax = r;
            continue;
        }
        xmin = std::min(xmin, double(q.x));
        xmax = std::max(xmax, double(q.x));
        zmin = std::min(zmin, double(q.z));
        zmax = std::max(zmax, double(q.z));
        cmin = std::min(cmin, c);
        cmax = std::max(cmax, c);
        rmin = std::min(rmin, r);
        rmax = std::max(rmax, r);
    }
    u_Print("Shot #%d (%g[%d], %g[%d]) works on %d receivers from (%g[%d], %g[%d]) to (%g[%d], %g[%d])\n",
            m_ExplPoints.GetCurPoint(), double(shot.x), g.Col(shot.x), double(shot.z), g.Row(shot.z), kept,
            xmin, cmin, zmin, rmin, xmax, cmax, zmax, rmax);
}

// With a grid from 100 in steps of 10, a shot at 126 gives int(3.1) = 3 plus offset. Without shots
// the result is -1, with no offset added.
int CRudUzadorazDoc::GetCurExplPointX(int offset) {
    const int k = CurShotIndex();
    if (k < 0) return -1;
    const DOC_RANGE& gx = m_Header.Range(RG_G, RA_X);
    const double d = m_ExplPoints.m_vPoints[size_t(k)].x - gx.min;
    return int((gx.step != 0 ? d / gx.step : d) + 0.5) + offset;
}

int CRudUzadorazDoc::GetCurExplPointZ(int offset) {
    const int k = CurShotIndex();
    if (k < 0) return -1;
    const DOC_RANGE& gy = m_Header.Range(RG_G, RA_Y);
    const double d = m_ExplPoints.m_vPoints[size_t(k)].z - gy.min;
    return int((gy.step != 0 ? d / gy.step : d) + 0.5) + offset;
}
