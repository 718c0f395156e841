// Grid sizes in cells: two-dimensional (CSizeN) and three-dimensional (C3DSizeN).
#pragma once

#include "foundation/GeometryEmpty.h"

// Columns cx, rows cy and their product cxy, kept by the setters.
class CSizeN {
  public:
    int cx, cy, cxy;

    CSizeN() : cx(GEO_EMPTY_N), cy(GEO_EMPTY_N), cxy(GEO_EMPTY_N) {}
    CSizeN(int ncx, int ncy) : cx(ncx), cy(ncy), cxy(ncx * ncy) {}

    void SetSize(int ncx, int ncy) {
        cx = ncx;
        cy = ncy;
        cxy = ncx * ncy;
    }
    void SetSize(const CSizeN& sz) { *this = sz; }
    void Empty() { cx = cy = cxy = GEO_EMPTY_N; }
    bool IsEmpty() const { return cx == GEO_EMPTY_N || cy == GEO_EMPTY_N; }
    // cxy is derived and not compared.
    bool operator==(const CSizeN& sz) const { return cx == sz.cx && cy == sz.cy; }
};

// Three cell counts; cxy = cx * cy is the area of one xy layer, recomputed on
// every copy and assignment.
class C3DSizeN {
  public:
    int cx, cy, cz, cxy;

    C3DSizeN() : cx(GEO_EMPTY_N), cy(GEO_EMPTY_N), cz(GEO_EMPTY_N), cxy(GEO_EMPTY_N) {}
    C3DSizeN(int ncx, int ncy, int ncz) : cx(ncx), cy(ncy), cz(ncz), cxy(ncx * ncy) {}
    C3DSizeN(const C3DSizeN& sz) : cx(sz.cx), cy(sz.cy), cz(sz.cz), cxy(sz.cx * sz.cy) {}
    C3DSizeN& operator=(const C3DSizeN& sz) {
        SetSize(sz.cx, sz.cy, sz.cz);
        return *this;
    }

    void SetSize(int ncx, int ncy, int ncz) {
        cx = ncx;
        cy = ncy;
        cz = ncz;
        cxy = ncx * ncy;
    }
    void SetSize(const C3DSizeN& sz) { SetSize(sz.cx, sz.cy, sz.cz); }
    void Empty() { cx = cy = cz = cxy = GEO_EMPTY_N; }
    bool IsEmpty() const { return cx == GEO_EMPTY_N || cy == GEO_EMPTY_N || cz == GEO_EMPTY_N; }
    bool operator==(const C3DSizeN& sz) const { return cx == sz.cx && cy == sz.cy && cz == sz.cz; }
    // Number of cells, in 32 bits.
    int Volume() const { return cx * cy * cz; }
    CSizeN XY() const { return CSizeN(cx, cy); }
};
