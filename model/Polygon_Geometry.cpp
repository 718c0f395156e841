// Geometry of model bodies and polylines: point inside, depth at x, arc
// length, spline smoothing, and completion of values from the correlation table.
#include <cmath>

#include "model/DocHeader.h"
#include "model/Polygon.h"

// Answers position queries on the outline, edits it and completes body values. IsPointInside takes
// in the implied closing edge, and GetMaxYbyX does so on request. A smoothed body keeps its
// control points in m_vSplinePoints and the computed curve in m_vOutline; InsertPoint and SetPoint
// then change the control points and call ApplySplineSmoothing, which goes back through
// RestoreFromSplines and builds the curve again. UpdateBasePoints and FillAutoValues fill absent
// values by interpolation in the header's table and leave the presence flags alone.
bool CPolygon::IsPointInside(double x, double z) const {
    const int n = int(m_vOutline.size());
    if (n < 3) return false;
    // Depth of the vertex before vertex 0 that lies at another depth: a ray
    // through a vertex crosses the outline only when the outline passes from
    // one side of the ray to the other there.
    int last = n - 1;
    while (last >= 1 && m_vOutline[last].z == m_vOutline[0].z)
        last--;
    if (last < 1) return false; // flat outline
    float zp = m_vOutline[last].z;

    int count = 0;
    for (int k = 0; k < n; k++) {
        const CGeoPoint& p1 = m_vOutline[k];
        const CGeoPoint& p2 = m_vOutline[k + 1 < n ? k + 1 : 0];
        const float x1 = p1.x, z1 = p1.z, x2 = p2.x, z2 = p2.z;
        const bool below = z1 > z && z2 > z;
        const bool above = z1 < z && z2 < z;
        if (!below && !above) {
            // An edge that ends on the ray is not counted here, only tested for the point lying on
            // it. The crossing is left to the edge that starts at that vertex, so it is not
            // counted twice.
            if (z == z2) {
                if (x == x2) return true;
                if (z1 == z) {
                    const double lo = x1 < x2 ? x1 : x2;
                    const double hi = x1 < x2 ? x2 : x1;
                    if (x >= lo && x <= hi) return true;
                }
            } else if (z == z1) {
                // Depths 0, 5, 10 with the ray at 5 count once, since the outline passes through;
                // 0, 5, 0 do not count, since it only touches.
                if (x1 >= x && ((zp < z1 && z1 < z2) || (z2 < z1 && z1 < zp))) count++;
            } else {
                // The divisor cannot be zero: a flat edge off the ray was sorted out as above or
                // below, and one on the ray went into the first branch.
                const double t = (z - z1) / (double(z2) - double(z1));
                if (t > 0 && t < 1) {
                    const double xc = x1 + t * float(x2 - x1);
                    if (xc == x) return true;
                    if (xc > x) count++;
                }
            }
        }
        // Flat edges keep the older depth. For depths 0, 5, 5, 10 the second 5 is therefore still
        // compared with 0 and counts as one crossing.
        if (z2 != z1) zp = z1;
    }
    return (count & 1) != 0;
}

// Needs vertices strictly on both sides, so an outline that only touches the depth z is not
// crossed.
bool CPolygon::IsCrossedBy(double z) const {
    bool above = false, below = false;
    for (const CGeoPoint& p : m_vOutline) {
        if (p.z < z)
            above = true;
        else if (p.z > z)
            below = true;
        if (above && below) return true;
    }
    return false;
}

static double LerpZ(const CGeoPoint& a, const CGeoPoint& b, double x) {
    if (a.x == b.x) return a.z;
    return a.z + (double(b.z) - a.z) * (x - a.x) / (double(b.x) - a.x);
}

// Expects an outline that starts at its left end, runs right and comes back. For (0,0), (10,0),
// (10,5), (0,5) and x = 4 the way out gives depth 0 and the way back 5. The closing edge is not
// used: without a vertex back at or left of x the result is false and the outputs stay unset.
bool CPolygon::IsCrossedBy(double x, double& zTop, double& zBottom) const {
    const int n = int(m_vOutline.size());
    if (n == 0 || !(x > m_vOutline[0].x)) return false;
    int i = 0;
    while (i + 1 < n && m_vOutline[i + 1].x < x)
        i++;
    if (i + 1 >= n) return false;
    const double zA = LerpZ(m_vOutline[i], m_vOutline[i + 1], x);

    // The way back: the first vertex at or left of x after the rightward run.
    // When vertex i + 1 itself stands at x both crossings are that vertex.
    int r = i + 1;
    int j = i + 1;
    while (j < n && m_vOutline[j].x > x) {
        r = j;
        j++;
    }
    if (j >= n) return false;
    const double zB = LerpZ(m_vOutline[j], m_vOutline[r], x);
    zTop = zA < zB ? zA : zB;
    zBottom = zA < zB ? zB : zA;
    return true;
}

// Depth of the edge a-b at x, with the vertex differences in single
// precision; a vertical edge gives its shallower (deeper) end.
static double EdgeDepth(const CGeoPoint& a, const CGeoPoint& b, double x, bool deeper) {
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    if (dx == 0) {
        const float lo = a.z < b.z ? a.z : b.z;
        const float hi = a.z < b.z ? b.z : a.z;
        return deeper ? hi : lo;
    }
    return a.z + dz * (x - a.x) / dx;
}

static bool EdgeSpans(const CGeoPoint& a, const CGeoPoint& b, double x) {
    // Not positive when x lies between the ends or on one of them. A vertical edge therefore
    // passes only at its own x, and a vertex at x brings in both of its edges.
    return (b.x - x) * (a.x - x) <= 0;
}

// Takes the shallowest crossing among the stored edges, without the closing one. The result 0 also
// stands for no edge at x.
double CPolygon::GetYbyX(double x, bool) const {
    bool found = false;
    double best = 0;
    for (size_t i = 1; i < m_vOutline.size(); i++) {
        const CGeoPoint& a = m_vOutline[i - 1];
        const CGeoPoint& b = m_vOutline[i];
        if (!EdgeSpans(a, b, x)) continue;
        const double d = EdgeDepth(a, b, x, false);
        if (!found || d < best) best = d;
        found = true;
    }
    return found ? best : 0;
}

double CPolygon::GetMaxYbyX(double x, bool closed) const {
    const size_t n = m_vOutline.size();
    // Returned when no edge spans x, so that a caller can tell this from a crossing at depth 0.
    const double none = -99999;
    double best = none;
    bool found = false;
    auto take = [&](const CGeoPoint& a, const CGeoPoint& b) {
        if (!EdgeSpans(a, b, x)) return;
        const double d = EdgeDepth(a, b, x, true);
        if (!found || d > best) best = d;
        found = true;
    };
    if (closed && n > 0) take(m_vOutline[n - 1], m_vOutline[0]);
    for (size_t i = 1; i < n; i++)
        take(m_vOutline[i - 1], m_vOutline[i]);
    return best;
}

double CPolygon::GetXbyY(double z) const {
    for (size_t i = 1; i < m_vOutline.size(); i++) {
        const CGeoPoint& a = m_vOutline[i - 1];
        const CGeoPoint& b = m_vOutline[i];
        // The earlier edges ended at or above z, so beyond the first edge a.z <= z < b.z holds and
        // the interpolation stays within the edge.
        if (b.z > z) {
            if (b.z == a.z) return a.x;
            return a.x + (double(b.x) - a.x) * (z - a.z) / (double(b.z) - a.z);
        }
    }
    return 0;
}

// Returns the index of the rightmost vertex, the first one if several share that x. An empty
// outline gives -1 and leaves the outputs unset; either pointer may be null.
int CPolygon::GetXRange(double* xMin, double* xMax) const {
    if (m_vOutline.empty()) return -1;
    int right = 0;
    float lo = m_vOutline[0].x, hi = m_vOutline[0].x;
    for (size_t i = 1; i < m_vOutline.size(); i++) {
        const float x = m_vOutline[i].x;
        if (x < lo) lo = x;
        if (x > hi) {
            hi = x;
            right = int(i);
        }
    }
    if (xMin) *xMin = lo;
    if (xMax) *xMax = hi;
    return right;
}

bool CPolygon::GetCoordByDist(double distance, CGeoPoint& point, int start) const {
    const int n = int(m_vOutline.size());
    if (n < 2 || start < 0 || start >= n) return false;
    if (distance == 0) {
        point = m_vOutline[start];
        return true;
    }
    for (int k = start; k + 1 < n; k++) {
        const CGeoPoint& a = m_vOutline[k];
        const CGeoPoint& b = m_vOutline[k + 1];
        const double dx = double(b.x) - a.x, dz = double(b.z) - a.z;
        const double len = std::sqrt(dx * dx + dz * dz);
        // The strict test carries a distance that ends on a vertex over to the next edge, and for
        // distances above zero it also skips edges of zero length, which would divide by zero.
        if (distance < len) {
            // t is the weight of the start a. Along (0,0), (10,0), (10,10) a distance of 14 leaves
            // 4 on the second edge, so t = 0.6 and the point is (10,4).
            const double t = (len - distance) / len;
            point = CGeoPoint(float(t * a.x + (1 - t) * b.x), float(t * a.z + (1 - t) * b.z));
            return true;
        }
        distance -= len;
    }
    // The distance reaches the end of the line or goes beyond it: the last vertex is still handed
    // out, but with false.
    point = m_vOutline[n - 1];
    return false;
}

// Gives the slope angle at x in radians, positive where the line rises to the right, as z grows
// downwards. It uses the first vertex at or right of x, so the vertices should run from left to
// right.
double CPolygon::NormAngle(double x) const {
    const int n = int(m_vOutline.size());
    if (n == 0) return 0;
    double lo, hi;
    GetXRange(&lo, &hi);
    if (x < lo || x > hi) return 0;
    int i = 1;
    while (i < n && !(x <= m_vOutline[i].x))
        i++;
    if (i >= n) return 0;
    const CGeoPoint& a = m_vOutline[i - 1];
    const CGeoPoint& b = m_vOutline[i];
    // The first and last edges lack a neighbour on one side, so they use their straight slope;
    // this also keeps i - 2 and i + 1 within the outline below.
    if (i == 1 || i == n - 1) return std::atan(float(a.z - b.z) / float(b.x - a.x));

    // Uniform cubic B-spline segment over the vertices i-2 .. i+1.
    const double s = (x - a.x) / (double(b.x) - a.x);
    const CGeoPoint& p0 = m_vOutline[i - 2];
    const CGeoPoint& p3 = m_vOutline[i + 1];
    // Derivative of the segment with respect to s. The ratio of the z and x derivatives is the
    // slope dz/dx.
    auto slope = [s](double c0, double c1, double c2, double c3) {
        const double a3 = (-c0 + 3 * c1 - 3 * c2 + c3) / 6;
        const double a2 = (c0 - 2 * c1 + c2) / 2;
        const double a1 = (c2 - c0) / 2;
        return (3 * a3 * s + 2 * a2) * s + a1;
    };
    const double dz = slope(p0.z, a.z, b.z, p3.z);
    const double dx = slope(p0.x, a.x, b.x, p3.x);
    return -std::atan(dz / dx);
}

// Unlike WrapIndex this lets index == count through, which means appending: with 4 points 4 stays
// 4, 5 becomes 1 and -1 becomes 3. The count must be positive.
static int WrapInsertIndex(int index, int count) {
    while (index < 0)
        index += count;
    while (index > count)
        index -= count;
    return index;
}

void CPolygon::InsertPoint(int index, const CGeoPoint& point) {
    if (m_vOutline.empty()) {
        m_vOutline.push_back(point);
        return;
    }
    // On a smoothed body the index counts control points, not curve vertices. The curve is
    // recomputed, so a change to m_vOutline alone would be lost at the next smoothing.
    if (IsSplinePolygon()) {
        const int c = WrapInsertIndex(index, int(m_vSplinePoints.size()));
        m_vSplinePoints.insert(m_vSplinePoints.begin() + c, point);
        ApplySplineSmoothing(0);
        return;
    }
    const int k = WrapInsertIndex(index, int(m_vOutline.size()));
    m_vOutline.insert(m_vOutline.begin() + k, point);
}

void CPolygon::SetPoint(int i, const CGeoPoint& p) {
    if (IsSplinePolygon()) {
        const int c = int(m_vSplinePoints.size());
        while (i < 0)
            i += c;
        while (i > c - 1)
            i -= c;
        m_vSplinePoints[i] = p;
        ApplySplineSmoothing(0);
        return;
    }
    const int n = int(m_vOutline.size());
    if (n == 0) return;
    while (i < 0)
        i += n;
    while (i > n - 1)
        i -= n;
    m_vOutline[i] = p;
}

bool CPolygon::RestoreFromSplines(double) {
    if (!IsSplinePolygon()) return false;
    m_vOutline = m_vSplinePoints;
    // Emptying the list makes IsSplinePolygon false, so the outline is again what InsertPoint and
    // SetPoint edit.
    m_vSplinePoints.clear();
    return true;
}

static double Dist2(const CGeoPoint& a, const CGeoPoint& b) {
    const double dx = double(a.x) - b.x, dz = double(a.z) - b.z;
    return dx * dx + dz * dz;
}

// Tangent at pt from its next point a and previous point b, each pulled in
// towards pt where it lies much farther than the other, so that an uneven
// spacing of control points does not make the curve overshoot.
static void Tangent(const CGeoPoint& pt, const CGeoPoint& a, const CGeoPoint& b, double& tx, double& tz) {
    const double dA = std::sqrt(Dist2(a, pt));
    const double dB = std::sqrt(Dist2(b, pt));
    double ax = a.x, az = a.z, bx = b.x, bz = b.z;
    double t = 1.5 * dB;
    if (dA > t) {
        // Between 1.5 and 6 times dB the reach first grows and then returns to 1.5 dB, with no
        // jump at either limit. For dB = 10 and dA = 30 it is 30 - 225 / 45 = 25; from dA = 60 on
        // it is 15.
        if (dA < 6 * dB && dB != 0) t = dA - (dA - 1.5 * dB) * (dA - 1.5 * dB) / (6 * dB - 1.5 * dB);
        ax = float(pt.x + (double(a.x) - pt.x) * t / dA);
        az = float(pt.z + (double(a.z) - pt.z) * t / dA);
    }
    // The previous point is simply held to 1.5 times the distance of the next: with dA = 10 and dB
    // = 40 it moves to 15.
    if (dB >= 1.5 * dA && dB != 0) {
        bx = pt.x + (double(b.x) - pt.x) * 1.5 * dA / dB;
        bz = pt.z + (double(b.z) - pt.z) * 1.5 * dA / dB;
    }
    tx = (ax - bx) / 2;
    tz = (az - bz) / 2;
}

bool CPolygon::ApplySplineSmoothing(double) {
    // Goes back to the control points first, so that repeated smoothing starts from the same
    // points and not from the last curve.
    if (IsSplinePolygon()) RestoreFromSplines(0);
    std::vector<CGeoPoint> p = m_vOutline;
    const int n = int(p.size());
    const double h = m_dSplineStep;
    if (n < 3 || !(h > 0)) return false;
    // Repeats the first vertex at the end unless the outline already closes within 0.01, so that
    // the loop also covers the closing edge.
    if (!(Dist2(p[0], p[n - 1]) < 1e-4)) p.push_back(p[0]);
    const int last = int(p.size()) - 1;

    std::vector<CGeoPoint> out;
    double t0x, t0z;
    Tangent(p[0], p[1], p[last - 1], t0x, t0z);
    for (int i = 0; i < last; i++) {
        const CGeoPoint& a = p[i];
        const CGeoPoint& b = p[i + 1];
        const double len = std::sqrt(Dist2(a, b));
        // Rounds to the nearest number of steps: with a step of 10 a length of 47 gives 5 and one
        // of 14 gives 1. An edge with fewer than 2 adds no points, not even its start.
        const int m = int(std::floor(len / h + 0.5));
        if (m < 2) continue; // the end tangent stays the start tangent
        double t1x, t1z;
        // After the last edge the next point is p[1], because p[last] and p[0] are the same place.
        // The tangents thus agree where the curve closes.
        Tangent(b, p[i + 1 == last ? 1 : i + 2], a, t1x, t1z);
        const double dx = double(b.x) - a.x, dz = double(b.z) - a.z;
        // Coefficients of the cubic that leaves a with tangent t0 and reaches b with tangent t1.
        // Handing t1 on as the next t0 keeps the joint smooth.
        const double cx2 = 3 * dx - 2 * t0x - t1x, cx3 = t0x - 2 * dx + t1x;
        const double cz2 = 3 * dz - 2 * t0z - t1z, cz3 = t0z - 2 * dz + t1z;
        // The parameter runs from the edge number upwards so that its rounding
        // is the same on every edge of a long outline.
        const double step = 1.0 / m;
        for (double s = i + 1; s < i + 2; s += step) {
            const double u = s - (i + 1);
            out.push_back(CGeoPoint(float(a.x + (t0x + (cx2 + cx3 * u) * u) * u),
                                    float(a.z + (t0z + (cz2 + cz3 * u) * u) * u)));
        }
        t0x = t1x;
        t0z = t1z;
    }
    // The closing edge is implied, so a last point that repeats the first is dropped.
    if (out.size() > 1 && Dist2(out.front(), out.back()) < 1e-4) out.pop_back();
    if (out.empty()) return false; // every edge shorter than 1.5 steps: keep the outline
    // The control points must be saved before the outline is replaced. They come from m_vOutline
    // and not from p, which may hold the added closing point.
    m_vSplinePoints = m_vOutline;
    m_vOutline = out;
    return true;
}

// Works on the polygon passed in, not on this body. The default values are completed only when
// there are no base points.
bool CPolygon::UpdateBasePoints(CPolygon& polygon, const CDocHeader& header) {
    const CGeoPointInfoAproximator& table = header.m_Aproximator;
    auto complete = [&table](CGeoPointInfo& info) {
        double filled[3] = {0, 0, 0};
        for (int s = 0; s < 3; s++) {
            if (!info.m_bPresent[s]) continue;
            for (int t = 0; t < 3; t++) {
                // A computed value stays unless it is 0, so the first present source in index
                // order wins. As its flag stays unset, it does not serve as a source itself.
                if (info.m_bPresent[t] || filled[t] != 0) continue;
                info.m_dValue[t] = table.Interpolate(s, t, info.m_dValue[s]);
                filled[t] = info.m_dValue[t];
            }
        }
    };
    if (polygon.m_vBasePoints.empty())
        complete(polygon.m_Info);
    else
        for (CBasePoint& b : polygon.m_vBasePoints)
            complete(b);
    return true;
}

// Differs from UpdateBasePoints in completing the base points as well as the default values, and
// in choosing the source by a preference for each value.
void CPolygon::FillAutoValues(CDocHeader* header) {
    if (header == nullptr) return;
    const CGeoPointInfoAproximator& table = header->m_Aproximator;
    // Sources of each missing value, in order of preference.
    static const int kSources[3][2] = {{GPI_DENS, GPI_SV}, {GPI_CV, GPI_SV}, {GPI_CV, GPI_DENS}};
    auto complete = [&table](CGeoPointInfo& info) {
        for (int t = 0; t < 3; t++) {
            if (info.m_bPresent[t]) continue;
            // Row t lists the sources for value t, and the first one present is used. With density
            // and S velocity given, the P velocity comes from density.
            for (int s : kSources[t])
                if (info.m_bPresent[s]) {
                    info.m_dValue[t] = table.Interpolate(s, t, info.m_dValue[s]);
                    break;
                }
        }
    };
    for (CBasePoint& b : m_vBasePoints)
        complete(b);
    complete(m_Info);
}
