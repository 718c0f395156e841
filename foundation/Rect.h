// Rectangles of inclusive grid cell indexes (CRectN) and of real coordinates (CRectR).
#pragma once

#include "foundation/Point.h"
#include "foundation/Size.h"

namespace geo_detail {
// Union of two rectangles of either family; an empty operand leaves the other.
template <class TRect> void IncludeRect(TRect& r, const TRect& other) {
    // Both emptiness tests must come before the comparisons, or the marker value would be taken
    // for a real edge. When both operands are empty, r stays as it was.
    if (other.IsEmpty()) return;
    if (r.IsEmpty()) {
        r = other;
        return;
    }
    // Each edge moves outward on its own: (0, 0, 4, 4) with (3, -2, 9, 1) becomes (0, -2, 9, 4).
    if (other.left < r.left) r.left = other.left;
    if (other.top < r.top) r.top = other.top;
    if (other.right > r.right) r.right = other.right;
    if (other.bottom > r.bottom) r.bottom = other.bottom;
}

// Intersection; emptiness is not tested first, so sentinels take part as numbers.
template <class TRect> bool IntersectRect(TRect& r, const TRect& other) {
    // The tests include equality, so touching edges count as overlap: columns 0..4 and 4..8 share
    // cell 4, a width of 1 in CRectN, while the same edges in CRectR leave a width of 0.
    if (other.left <= r.right && r.left <= other.right && other.top <= r.bottom && r.top <= other.bottom) {
        if (other.left > r.left) r.left = other.left;
        if (other.top > r.top) r.top = other.top;
        if (other.right < r.right) r.right = other.right;
        if (other.bottom < r.bottom) r.bottom = other.bottom;
        return true;
    }
    // The old contents of r are lost on a miss, so a caller that still needs them must keep a
    // copy.
    r.Empty();
    return false;
}
} // namespace geo_detail

// Rectangle of inclusive cell indexes: Width and Height count cells.
class CRectN {
  public:
    int left, top, right, bottom;

    CRectN() : left(GEO_EMPTY_N), top(GEO_EMPTY_N), right(GEO_EMPTY_N), bottom(GEO_EMPTY_N) {}
    CRectN(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    CRectN(const CRectN&) = default;
    CRectN& operator=(const CRectN&) = default;
    virtual ~CRectN() {}

    void SetRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRect(const CRectN& rc) { *this = rc; }
    void Empty() { left = top = right = bottom = GEO_EMPTY_N; }
    bool IsEmpty() const {
        // One marked coordinate is enough to make the rectangle empty. Crossed edges are not
        // tested: left 4 and right 3 is a zero-width rectangle, yet not empty.
        return left == GEO_EMPTY_N || top == GEO_EMPTY_N || right == GEO_EMPTY_N || bottom == GEO_EMPTY_N;
    }
    bool operator==(const CRectN& rc) const {
        return left == rc.left && top == rc.top && right == rc.right && bottom == rc.bottom;
    }

    // Both end columns count, hence the + 1: left 2 and right 5 give 4 cells.
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    CSizeN Size() const { return CSizeN(Width(), Height()); }
    // Each side moves, so the width grows by 2 * dx: 2..5 with dx = 1 becomes 1..6. Emptiness is
    // not checked; non-zero amounts shift the marker values of an empty rectangle, so test IsEmpty
    // first.
    void InflateRect(int dx, int dy) {
        left -= dx;
        top -= dy;
        right += dx;
        bottom += dy;
    }
    // Nothing stops the edges from crossing: 2..5 with dx = 2 becomes 4..3, whose Width is 0.
    void DeflateRect(int dx, int dy) {
        left += dx;
        top += dy;
        right -= dx;
        bottom -= dy;
    }
    void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    bool PtInRect(int x, int y) const { return left <= x && x <= right && top <= y && y <= bottom; }
    // With an even count the centre is the later of the two middle cells: 2..5 gives 2 + 4 / 2 =
    // 4.
    CPointN CenterPoint() const { return CPointN(left + Width() / 2, top + Height() / 2); }
    void IncludeRect(const CRectN& other) { geo_detail::IncludeRect(*this, other); }
    bool IntersectRect(const CRectN& other) { return geo_detail::IntersectRect(*this, other); }
};

// Rectangle of real coordinates; top is the smaller second coordinate (depth or
// time grows downward), Width = right - left, Height = bottom - top.
class CRectR {
  public:
    double left, top, right, bottom;

    CRectR() : left(GEO_EMPTY_R), top(GEO_EMPTY_R), right(GEO_EMPTY_R), bottom(GEO_EMPTY_R) {}
    CRectR(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    CRectR(const CRectR&) = default;
    CRectR& operator=(const CRectR&) = default;
    virtual ~CRectR() {}

    void SetRect(double l, double t, double r, double b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRect(const CRectR& rc) { *this = rc; }
    void Empty() { left = top = right = bottom = GEO_EMPTY_R; }
    bool IsEmpty() const {
        // Exact comparison works because the marker is assigned by Empty and the default
        // constructor, not computed.
        return left == GEO_EMPTY_R || top == GEO_EMPTY_R || right == GEO_EMPTY_R || bottom == GEO_EMPTY_R;
    }
    bool operator==(const CRectR& rc) const {
        // There is no tolerance, so edges that differ only by rounding make the rectangles
        // unequal.
        return left == rc.left && top == rc.top && right == rc.right && bottom == rc.bottom;
    }

    // A distance, not a count, so there is no + 1: 2.0 to 5.0 gives 3.0. reformat_grid divides by
    // the source's Width and Height, so both must be non-zero there.
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    void InflateRect(double dx, double dy) {
        left -= dx;
        top -= dy;
        right += dx;
        bottom += dy;
    }
    void DeflateRect(double dx, double dy) {
        left += dx;
        top += dy;
        right -= dx;
        bottom -= dy;
    }
    void OffsetRect(double dx, double dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // All four edges belong to the rectangle, so a point on an edge shared by two neighbours lies
    // in both.
    bool PtInRect(double x, double y) const { return left <= x && x <= right && top <= y && y <= bottom; }
    // The midpoint, each coordinate truncated toward zero to a whole number.
    CPointR CenterPoint() const;
    void IncludeRect(const CRectR& other) { geo_detail::IncludeRect(*this, other); }
    bool IntersectRect(const CRectR& other) { return geo_detail::IntersectRect(*this, other); }
};
