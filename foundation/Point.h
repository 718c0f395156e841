// Two- and three-dimensional points with integer (grid index) and real (metre or second) coordinates.
#pragma once

#include "foundation/GeometryEmpty.h"

// Point of two grid indexes; empty when a coordinate is GEO_EMPTY_N.
class CPointN {
  public:
    int x, y;

    CPointN() : x(GEO_EMPTY_N), y(GEO_EMPTY_N) {}
    CPointN(int nx, int ny) : x(nx), y(ny) {}

    void SetPoint(int nx, int ny) {
        x = nx;
        y = ny;
    }
    void SetPoint(const CPointN& pt) {
        x = pt.x;
        y = pt.y;
    }
    void Empty() { x = y = GEO_EMPTY_N; }
    bool IsEmpty() const { return x == GEO_EMPTY_N || y == GEO_EMPTY_N; }
    bool operator==(const CPointN& pt) const { return x == pt.x && y == pt.y; }
};

// Point of two real coordinates; empty when a coordinate equals GEO_EMPTY_R exactly.
// Integer arguments convert through the double forms with the same result.
class CPointR {
  public:
    double x, y;

    CPointR() : x(GEO_EMPTY_R), y(GEO_EMPTY_R) {}
    CPointR(double dx, double dy) : x(dx), y(dy) {}
    CPointR(const CPointR&) = default;
    CPointR& operator=(const CPointR&) = default;
    virtual ~CPointR() {}

    void SetPoint(double dx, double dy) {
        x = dx;
        y = dy;
    }
    void SetPoint(const CPointR& pt) {
        x = pt.x;
        y = pt.y;
    }
    void SetPoint(const CPointN& pt) {
        x = pt.x;
        y = pt.y;
    }
    void Empty() { x = y = GEO_EMPTY_R; }
    bool IsEmpty() const { return x == GEO_EMPTY_R || y == GEO_EMPTY_R; }
    bool operator==(const CPointR& pt) const { return x == pt.x && y == pt.y; }
    bool operator!=(const CPointR& pt) const { return !(*this == pt); }
    // Orders by x, then by y.
    bool operator<(const CPointR& pt) const { return x < pt.x || (x == pt.x && y < pt.y); }
};

// Point of three real coordinates; empty when any coordinate equals GEO_EMPTY_R.
class C3DPointR {
  public:
    double x, y, z;

    C3DPointR() : x(GEO_EMPTY_R), y(GEO_EMPTY_R), z(GEO_EMPTY_R) {}
    C3DPointR(double dx, double dy, double dz) : x(dx), y(dy), z(dz) {}
    explicit C3DPointR(const CPointR& pt) : x(pt.x), y(pt.y), z(0.0) {}
    C3DPointR(const C3DPointR&) = default;
    C3DPointR& operator=(const C3DPointR&) = default;
    virtual ~C3DPointR() {}

    void SetPoint(double dx, double dy, double dz) {
        x = dx;
        y = dy;
        z = dz;
    }
    void SetPoint(const C3DPointR& pt) {
        x = pt.x;
        y = pt.y;
        z = pt.z;
    }
    void Empty() { x = y = z = GEO_EMPTY_R; }
    bool IsEmpty() const { return x == GEO_EMPTY_R || y == GEO_EMPTY_R || z == GEO_EMPTY_R; }
    bool operator==(const C3DPointR& pt) const { return x == pt.x && y == pt.y && z == pt.z; }
    bool operator!=(const C3DPointR& pt) const { return !(*this == pt); }
    CPointR XY() const { return CPointR(x, y); }
};
