// Receiver extent, local coordinate frame, grid snapping and trace lookup over
// the trace table of a trace-file object.
#include "tracefiles/SdsPC.h"

#include <climits>
#include <cmath>

namespace {
// Whether record r belongs to the source position src (1 m across, 1 m along Y).
bool MatchesSource(const SDS_TRACEINFO& r, const CPointR& src) {
    // The two limits differ at the edge: a distance of exactly 1 is refused along X and accepted
    // along Y.
    return std::fabs(src.x - r.srcX) < 1.0 && std::fabs(src.y - r.srcY) <= 1.0;
}

// Grows the rectangle to take in a point. GEO_EMPTY_R marks a side not yet set, so the first point
// sets all four. top holds the smallest Y and bottom the largest.
void Widen(CRectR& rect, double x, double y) {
    if (rect.left == GEO_EMPTY_R || x < rect.left) rect.left = x;
    if (rect.right == GEO_EMPTY_R || x > rect.right) rect.right = x;
    if (rect.top == GEO_EMPTY_R || y < rect.top) rect.top = y;
    if (rect.bottom == GEO_EMPTY_R || y > rect.bottom) rect.bottom = y;
}

// Returns the larger argument and takes no absolute value itself; callers pass values that went
// through fabs or an earlier MaxAbs.
double MaxAbs(double a, double b) {
    return a > b ? a : b;
}
} // namespace

// Extent of the receivers, with the sources added when mode is 0. A non-empty src limits it to the
// traces of that source. Without a trace table the rectangle stays empty.
CRectR CSdsPC::GetXYRect(int mode, CPointR src) const {
    CRectR rect;
    const bool bBySource = !src.IsEmpty();
    for (int i = 0; m_pSR && i < m_nTraceCount; ++i) {
        const SDS_TRACEINFO& r = m_pSR[i];
        if (bBySource && !MatchesSource(r, src)) continue;
        Widen(rect, r.recX, r.recY);
        if (mode == 0) Widen(rect, r.srcX, r.srcY);
    }
    // No trace matched the source, so the extent of the whole table is returned instead. The
    // second call gets an empty point and cannot fall back again.
    if (rect.IsEmpty() && bBySource) return GetXYRect(mode, CPointR());
    return rect;
}

// Estimates the nodes of a receiver grid by dividing the receiver extent by the smallest spacing
// seen between successive receivers in the table. The order of the table matters, since the
// spacing comes from neighbours in it and not from all pairs. A result of (0, 0) means that no
// grid could be formed.
CSizeN CSdsPC::GetXYSize(CPointR src) const {
    const CRectR rect = GetXYRect(1, src);
    const bool bBySource = !src.IsEmpty();
    double dx = 0.0, dy = 0.0;
    int kept = 0;
    if (m_pSR && m_nTraceCount >= 2) {
        const SDS_TRACEINFO* prev = nullptr;
        for (int i = 0; i < m_nTraceCount - 1; ++i) {
            const SDS_TRACEINFO& r = m_pSR[i];
            if (bBySource && !MatchesSource(r, src)) continue;
            ++kept;
            if (prev) {
                const double d = std::fabs(double(r.recX) - prev->recX);
                const double e = std::fabs(double(r.recY) - prev->recY);
                // Differences up to 1 m count as the same coordinate. Without this, small position
                // noise would become the spacing and inflate the number of nodes.
                if (d > 1.0 && (dx == 0.0 || d < dx)) dx = d;
                if (e > 1.0 && (dy == 0.0 || e < dy)) dy = e;
            }
            prev = &r;
        }
    }
    // Fewer than four traces of the source give no usable spacing, so the estimate is repeated
    // over all sources.
    if (kept < 4 && bBySource) return GetXYSize(CPointR());
    // One is added because n intervals have n + 1 nodes, and another 0.1 keeps rounding errors
    // from losing a node in the later truncation. An extent of 99.9 with a spacing of 25 gives
    // 3.996 + 1.1 = 5.096, hence 5 nodes. A direction without a spacing counts as one node.
    const double nodesX = (dx != 0.0) ? (rect.right - rect.left) / dx + 1.1 : 1.0;
    const double nodesY = (dy != 0.0) ? (rect.bottom - rect.top) / dy + 1.1 : 1.0;
    // The condition is written as a negation so that a NaN also ends here. The product is tested
    // in double, which makes the casts and the int product nx * ny below free of overflow.
    if (!(nodesX >= 1 && nodesY >= 1 && std::trunc(nodesX) * std::trunc(nodesY) <= INT_MAX)) {
        u_Print("Error! %s: the receivers span %.0f x %.0f grid nodes (spacing %g x %g m); no receiver grid "
                "is formed\n",
                m_szFileName, std::trunc(nodesX), std::trunc(nodesY), dx, dy);
        return CSizeN(0, 0);
    }
    const int nx = static_cast<int>(nodesX), ny = static_cast<int>(nodesY);
    CSizeN size(nx, ny);
    // Far fewer nodes than traces mean that one direction was not resolved, so its size is derived
    // from the trace count. With 5 x 1 nodes and 40 traces, 5 is below 20 and cy becomes 40 / 5 =
    // 8.
    if (nx * ny < kept / 2) {
        if (nx > 1)
            size.cy = (kept / nx > 1) ? kept / nx : 1;
        else
            size.cx = (kept / ny > 1) ? kept / ny : 1;
    }
    return size;
}

// Changes the trace table in place: first into the local frame, then onto grid nodes. The frame
// has its origin at (rX00, rY00) and its X axis towards (rXx0, rYx0); depths are not touched. Each
// call starts from the stored coordinates, so calling it again on a rotated table turns it once
// more.
void CSdsPC::Rotate() {
    if (bRotate) {
        if (!m_pSR) {
            u_Print("Rotate: coordinates were not rotated because of m_pSR=NULL.");
            return;
        }
        const double dX = rXx0 - rX00;
        const double dY = rYx0 - rY00;
        const double d = std::sqrt(dX * dX + dY * dY);
        // Two nearly equal points define no direction, and the division below would be
        // meaningless. This return, like the one for a missing table, also skips the snapping.
        if (d < 0.001) {
            u_Print("Rotate: distance between points (X00,Y00) and (Xx0,Yx0) is too small.");
            return;
        }
        const double c = dX / d;
        const double s = dY / d;
        for (int i = 0; i < m_nTraceCount; ++i) {
            SDS_TRACEINFO& r = m_pSR[i];
            // Both old values are held before the record is overwritten, since each new coordinate
            // needs both. With an axis direction of (3, 4), c is 0.6 and s is 0.8, and a point 3
            // and 4 away from the origin becomes (5, 0).
            double x = r.srcX - rX00, y = r.srcY - rY00;
            r.srcX = static_cast<float>(x * c + y * s);
            r.srcY = static_cast<float>(y * c - x * s);
            x = r.recX - rX00;
            y = r.recY - rY00;
            r.recX = static_cast<float>(x * c + y * s);
            r.recY = static_cast<float>(y * c - x * s);
        }
        u_Print("Rotate: coordinates have been converted.");
    }
    // Runs after the rotation so that the nodes lie in the local frame; it also works with the
    // rotation switched off. With a step of 25, 37 goes to 25 and 37.5 goes to 50.
    if (nGridStep >= 2) {
        const double step = nGridStep;
        auto snap = [step](float v) { return static_cast<float>(std::floor(v / step + 0.5) * step); };
        for (int i = 0; m_pSR && i < m_nTraceCount; ++i) {
            SDS_TRACEINFO& r = m_pSR[i];
            r.srcX = snap(r.srcX);
            r.srcY = snap(r.srcY);
            r.recX = snap(r.recX);
            r.recY = snap(r.recY);
        }
        u_Print("Rotate: coordinates have been fitted to the regular grid nodes (with step=%d).", nGridStep);
    }
}

// Inverse of the rotation in Rotate: with c = 0.6 and s = 0.8, local (5, 0) comes back as the
// origin plus (3, 4). The point is returned unchanged under the same conditions in which Rotate
// does not turn, rotation off or axis points too close. The shift caused by snapping is not
// undone.
CPointR CSdsPC::UnRotate(double x, double y) {
    const double dX = rXx0 - rX00;
    const double dY = rYx0 - rY00;
    const double d = std::sqrt(dX * dX + dY * dY);
    if (!bRotate || d < 0.001) return CPointR(x, y);
    const double c = dX / d;
    const double s = dY / d;
    return CPointR(rX00 + x * c - y * s, rY00 + x * s + y * c);
}

namespace {
// Walks the table: the first trace closer than the tolerance wins at once,
// otherwise the first nearest one (or -1 when bNearest is false).
template <typename Distance>
int Lookup(const SDS_TRACEINFO* table, int count, double tolerance, bool bNearest, Distance dist) {
    if (!table || count <= 0) return -1;
    int best = -1;
    double bestDist = 0.0;
    for (int i = 0; i < count; ++i) {
        const double d = dist(table[i]);
        // Strictly below the tolerance, so a tolerance of 0 gives no early hit. The walk stops
        // here even if a later trace lies closer.
        if (d < tolerance) return i;
        if (best < 0 || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return bNearest ? best : -1;
}
} // namespace

// The distance is the largest of the four coordinate differences, so each of them has to be within
// the tolerance for an early hit. Otherwise the nearest trace is returned however far away it is,
// and the caller must check the distance if that matters. An empty table gives -1.
int CSdsPC::FindTraceXY(const CPointR& src, const CPointR& rec, double tolerance) const {
    return Lookup(m_pSR, m_nTraceCount, tolerance, true, [&](const SDS_TRACEINFO& r) {
        return MaxAbs(MaxAbs(std::fabs(src.x - r.srcX), std::fabs(src.y - r.srcY)),
                      MaxAbs(std::fabs(rec.x - r.recX), std::fabs(rec.y - r.recY)));
    });
}

// Compares receivers alone, so with several sources over one receiver the first such trace in the
// table is returned.
int CSdsPC::FindTraceXYr(const CPointR& rec, double tolerance) const {
    return Lookup(m_pSR, m_nTraceCount, tolerance, true, [&](const SDS_TRACEINFO& r) {
        return MaxAbs(std::fabs(rec.x - r.recX), std::fabs(rec.y - r.recY));
    });
}

// The y members of both points carry depths here and are compared with srcZ and recZ; Y
// coordinates play no part. Unlike FindTraceXY it returns -1 when nothing lies within the
// tolerance.
int CSdsPC::FindTraceXZ(const CPointR& src, const CPointR& rec, double tolerance) const {
    return Lookup(m_pSR, m_nTraceCount, tolerance, false, [&](const SDS_TRACEINFO& r) {
        return MaxAbs(MaxAbs(std::fabs(src.x - r.srcX), std::fabs(src.y - r.srcZ)),
                      MaxAbs(std::fabs(rec.x - r.recX), std::fabs(rec.y - r.recZ)));
    });
}

// The sign of the tolerance selects the mode. With 5, a trace closer than 5 is taken or else the
// nearest one; with -5, the same limit applies but a miss gives -1. Six coordinate differences
// enter the distance.
int CSdsPC::FindTrace(const C3DPointR& src, const C3DPointR& rec, double tolerance) const {
    return Lookup(m_pSR, m_nTraceCount, std::fabs(tolerance), tolerance >= 0.0, [&](const SDS_TRACEINFO& r) {
        const double a = MaxAbs(std::fabs(src.x - r.srcX), std::fabs(src.y - r.srcY));
        const double b = MaxAbs(std::fabs(src.z - r.srcZ), std::fabs(rec.x - r.recX));
        const double c = MaxAbs(std::fabs(rec.y - r.recY), std::fabs(rec.z - r.recZ));
        return MaxAbs(a, MaxAbs(b, c));
    });
}
