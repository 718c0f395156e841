// Work-area geometry: the area spanned by two points (a source and a
// receiver, say) with margins, and the grid nodes that fall inside it.
#pragma once

#include "foundation/CString.h"

// Two points, a margin rectangle (offsets, m) attached to a base point, and a
// regular grid of nx by ny nodes over the grid rectangle. The class-wide
// settings are process-wide and keep their start value unless a caller
// changes them on the main thread.
class CGeometry {
  public:
    CGeometry() : m_nNodesX(0), m_nNodesY(0) {}
    virtual ~CGeometry() {}

    double Distance() const;
    // The margin rectangle at the base point grown to hold the other point,
    // or the points' bounding box widened by the margins when there is no base.
    CRectR GetWorkRect() const;
    CRectR GetExternalRect() const;
    // The external rectangle in node indices, clamped to the grid.
    CRectN GetExternalRectN() const;
    // Rows of the work area on a grid column; false when the column misses it.
    bool IntervalYN(int column, int& first, int& last) const;
    // Columns of the work area on a grid row; false when the row misses it.
    bool GetSubfieldN(int row, int& first, int& last) const;
    bool IsInSubfield(double x, double y) const;

    CPointR m_P1;
    CPointR m_P2;
    CRectR m_rcMargins;
    CRectR m_rcGrid;
    int m_nNodesX;
    int m_nNodesY;

    // 1 the point of smaller x is the base, 2 larger x, 3 smaller y, 4 larger y; other values: none.
    static int m_nBasType;
    static double m_rBasMargins; // widening of the external rectangle, m
    static int m_nCleanEdges;

  private:
    // The base point and the other one; false without a base (type 1..4 with
    // the points tied on the deciding coordinate, or any other type).
    bool Base(CPointR& base, CPointR& other) const;
    bool BaseTied() const;
    // Node intervals along one axis: the query coordinate runs along axis a
    // (x for a column query), the answer along axis b.
    bool Interval(bool columnQuery, int index, int& first, int& last) const;
};
