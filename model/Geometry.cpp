// Work-area geometry: working rectangle, node intervals and membership.
#include "model/Geometry.h"

#include <algorithm>
#include <cmath>

// Turns two points, a margin rectangle and a base choice into a working rectangle, then into
// ranges of grid nodes. Base decides the mode: with a base the area is tied to one point,
// otherwise it follows the segment between the two. GetWorkRect, Interval and IsInSubfield all
// start from that decision, and the last two reject by the working rectangle before any finer
// test. Nothing is cached, so a change to the points, the margins, the grid or the static settings
// shows in the next call.
int CGeometry::m_nBasType = 0;
double CGeometry::m_rBasMargins = 0;
int CGeometry::m_nCleanEdges = 0;

double CGeometry::Distance() const {
    return std::hypot(m_P1.x - m_P2.x, m_P1.y - m_P2.y);
}

// Compares exactly, and only the coordinate that the type decides on. Interval uses this to tell a
// tie, which it rejects, from a type outside 1..4, which it handles as a band.
bool CGeometry::BaseTied() const {
    switch (m_nBasType) {
    case 1:
    case 2:
        return m_P1.x == m_P2.x;
    case 3:
    case 4:
        return m_P1.y == m_P2.y;
    default:
        return false;
    }
}

// Leaves both outputs untouched on false. Type 2 with P1.x = 100 and P2.x = 400 gives P2 as base.
bool CGeometry::Base(CPointR& base, CPointR& other) const {
    if (m_nBasType < 1 || m_nBasType > 4 || BaseTied()) return false;
    bool first;
    switch (m_nBasType) {
    case 1:
        first = m_P1.x < m_P2.x;
        break;
    case 2:
        first = m_P1.x > m_P2.x;
        break;
    case 3:
        first = m_P1.y < m_P2.y;
        break;
    default:
        first = m_P1.y > m_P2.y;
        break;
    }
    base = first ? m_P1 : m_P2;
    other = first ? m_P2 : m_P1;
    return true;
}

CRectR CGeometry::GetWorkRect() const {
    const CRectR& M = m_rcMargins;
    CPointR B, Q;
    if (Base(B, Q))
        return CRectR(std::min(B.x + M.left, Q.x), std::min(B.y + M.top, Q.y), std::max(B.x + M.right, Q.x),
                      std::max(B.y + M.bottom, Q.y));
    // Margins are signed offsets, so left is normally negative: x of 100 and 400 with margins -50
    // and 50 give 50..450.
    return CRectR(std::min(m_P1.x, m_P2.x) + M.left, std::min(m_P1.y, m_P2.y) + M.top,
                  std::max(m_P1.x, m_P2.x) + M.right, std::max(m_P1.y, m_P2.y) + M.bottom);
}

CRectR CGeometry::GetExternalRect() const {
    CRectR r = GetWorkRect();
    r.InflateRect(m_rBasMargins, m_rBasMargins);
    return r;
}

CRectN CGeometry::GetExternalRectN() const {
    const CRectR r = GetExternalRect();
    const CRectR& G = m_rcGrid;
    // Adding 0.5 before truncation picks the nearest node: on 0..1000 with 101 nodes, x = 247
    // gives 25.2, so 25. The grid rectangle must have nonzero width and height.
    auto col = [&](double x) { return int((x - G.left) * (m_nNodesX - 1) / (G.right - G.left) + 0.5); };
    auto row = [&](double y) { return int((y - G.top) * (m_nNodesY - 1) / (G.bottom - G.top) + 0.5); };
    // Each side is limited in one direction only, so a rectangle wholly right of the grid passes a
    // left index greater than the right one.
    return CRectN(std::max(0, col(r.left)), std::max(0, row(r.top)), std::min(m_nNodesX - 1, col(r.right)),
                  std::min(m_nNodesY - 1, row(r.bottom)));
}

bool CGeometry::Interval(bool columnQuery, int index, int& first, int& last) const {
    const CRectR& G = m_rcGrid;
    // Axis a is the queried one, axis b the one the answer runs along.
    const int na = columnQuery ? m_nNodesX : m_nNodesY;
    const int nb = columnQuery ? m_nNodesY : m_nNodesX;
    const double a0 = columnQuery ? G.left : G.top, a1 = columnQuery ? G.right : G.bottom;
    const double b0 = columnQuery ? G.top : G.left, b1 = columnQuery ? G.bottom : G.right;
    // Presets an empty range, first above last, which the later false returns leave in place.
    first = nb - 1;
    last = 0;
    if (na < 2 || nb < 2 || a1 == a0 || b1 == b0) return false;
    const double a = index * (a1 - a0) / (na - 1) + a0;
    const CRectR w = GetWorkRect();
    const double wa0 = columnQuery ? w.left : w.top, wa1 = columnQuery ? w.right : w.bottom;
    const double wb0 = columnQuery ? w.top : w.left, wb1 = columnQuery ? w.bottom : w.right;
    // Strict test: a column or row lying exactly on the rectangle's edge is a miss.
    if (!(wa0 < a && a < wa1)) return false;
    if (BaseTied()) return false;

    const CRectR& M = m_rcMargins;
    const double ma0 = columnQuery ? M.left : M.top, ma1 = columnQuery ? M.right : M.bottom;
    const double mb0 = columnQuery ? M.top : M.left, mb1 = columnQuery ? M.bottom : M.right;
    auto node = [&](double b) { return (b - b0) * (nb - 1) / (b1 - b0); };
    CPointR B, Q;
    // Row queries use the base rectangle for types 1 to 4; column queries do so only for 1 and 2,
    // and otherwise take the band.
    const bool rectangleBase = columnQuery ? (m_nBasType == 1 || m_nBasType == 2) : true;
    if (rectangleBase && Base(B, Q)) {
        const double Ba = columnQuery ? B.x : B.y, Bb = columnQuery ? B.y : B.x;
        // The working rectangle may stretch to the other point, so the base's own margins are
        // tested again.
        if (!(Ba + ma0 < a && a < Ba + ma1)) return false;
        first = std::clamp(int(node(Bb + mb0) + 0.5), 0, nb - 1);
        last = std::clamp(int(node(Bb + mb1) + 0.5), 0, nb - 1);
        return true;
    }

    // A band along the segment P1-P2 between its two margin-shifted copies;
    // near the working rectangle's ends the whole rectangle is taken.
    double lo = wb0, hi = wb1;
    const double p1a = columnQuery ? m_P1.x : m_P1.y, p2a = columnQuery ? m_P2.x : m_P2.y;
    const double p1b = columnQuery ? m_P1.y : m_P1.x, p2b = columnQuery ? m_P2.y : m_P2.x;
    const double width = ma1 - ma0;
    const bool nearEdge = a - wa0 < width || wa1 - a < width;
    if (!nearEdge && p1a != p2a) {
        // Points (100, 0) and (400, 300) at a = 250 give s = 150; margins of -20 and 20 make the
        // band 130..170.
        const double s = p1b + (a - p1a) * (p2b - p1b) / (p2a - p1a);
        lo = std::max(wb0, s + mb0);
        hi = std::min(wb1, s + mb1);
    }
    // Rounds inward, with a small tolerance that keeps a node lying on the band's edge despite
    // rounding error.
    first = std::max(0, int(std::ceil(node(lo) - 1e-9)));
    last = std::min(nb - 1, int(std::floor(node(hi) + 1e-9)));
    // A band that fits between two nodes, say 3.2 to 3.8, gives 4 and 3, hence no node.
    if (first > last) {
        first = nb - 1;
        last = 0;
        return false;
    }
    return true;
}

bool CGeometry::IntervalYN(int column, int& first, int& last) const {
    return Interval(true, column, first, last);
}

bool CGeometry::GetSubfieldN(int row, int& first, int& last) const {
    return Interval(false, row, first, last);
}

bool CGeometry::IsInSubfield(double x, double y) const {
    if (!GetWorkRect().PtInRect(x, y)) return false;
    const CRectR& M = m_rcMargins;
    CPointR B, Q;
    if (Base(B, Q)) return B.x + M.left <= x && x <= B.x + M.right && B.y + M.top <= y && y <= B.y + M.bottom;
    const double dx = m_P2.x - m_P1.x, dy = m_P2.y - m_P1.y;
    // Measures the offset across the longer direction, so the division never uses the smaller
    // difference. A steep segment is tested against left and right, a flat one against top and
    // bottom.
    if (std::fabs(dy) > std::fabs(dx)) {
        const double u = m_P1.x + (y - m_P1.y) * dx / dy;
        return u + M.left < x && x < u + M.right;
    }
    // Here dx is zero only when both points coincide, and the band is then centred on P1.
    const double u = dx != 0 ? m_P1.y + (x - m_P1.x) * dy / dx : m_P1.y;
    return u + M.top < y && y < u + M.bottom;
}
