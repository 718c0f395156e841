// Three-dimensional boxes of inclusive cell indexes (CCubeN) and of real coordinates (CCubeR).
#pragma once

#include "foundation/Rect.h"

// Box of inclusive cell indexes. Fields are stored min corner then max corner,
// each z, y, x; every six-value argument list is x1, y1, z1, x2, y2, z2.
class CCubeN {
  public:
    int z1, y1, x1, z2, y2, x2;

    CCubeN() { Empty(); }
    CCubeN(int nx1, int ny1, int nz1, int nx2, int ny2, int nz2) { SetCube(nx1, ny1, nz1, nx2, ny2, nz2); }
    CCubeN(const CRectN& rc, int nz1, int nz2) { SetCube(rc, nz1, nz2); }
    // The whole grid of the given size: (0, 0, 0) to (cx - 1, cy - 1, cz - 1).
    explicit CCubeN(const C3DSizeN& size) { SetCube(0, 0, 0, size.cx - 1, size.cy - 1, size.cz - 1); }
    // Componentwise minimum and maximum of two corners.
    CCubeN(const C3DSizeN& a, const C3DSizeN& b) { SetCube(a, b); }
    CCubeN(const CCubeN&) = default;
    CCubeN& operator=(const CCubeN&) = default;
    virtual ~CCubeN() {}

    void SetCube(int nx1, int ny1, int nz1, int nx2, int ny2, int nz2) {
        x1 = nx1;
        y1 = ny1;
        z1 = nz1;
        x2 = nx2;
        y2 = ny2;
        z2 = nz2;
    }
    void SetCube(const CCubeN& cube) { *this = cube; }
    void SetCube(const CRectN& rc, int nz1, int nz2) {
        SetCube(rc.left, rc.top, nz1, rc.right, rc.bottom, nz2);
    }
    void SetCube(const C3DSizeN& a, const C3DSizeN& b);
    void Empty() { SetCube(GEO_EMPTY_N, GEO_EMPTY_N, GEO_EMPTY_N, GEO_EMPTY_N, GEO_EMPTY_N, GEO_EMPTY_N); }
    // Empty only when both corners carry a sentinel.
    bool IsEmpty() const {
        return (x1 == GEO_EMPTY_N || y1 == GEO_EMPTY_N || z1 == GEO_EMPTY_N) &&
               (x2 == GEO_EMPTY_N || y2 == GEO_EMPTY_N || z2 == GEO_EMPTY_N);
    }
    bool operator==(const CCubeN& c) const {
        return x1 == c.x1 && y1 == c.y1 && z1 == c.z1 && x2 == c.x2 && y2 == c.y2 && z2 == c.z2;
    }

    int Length() const { return x2 - x1 + 1; }
    int Width() const { return y2 - y1 + 1; }
    int Height() const { return z2 - z1 + 1; }
    C3DSizeN PointMin() const { return C3DSizeN(x1, y1, z1); }
    C3DSizeN PointMax() const { return C3DSizeN(x2, y2, z2); }
    C3DSizeN CenterPoint() const { return C3DSizeN((x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2); }
    C3DSizeN Size() const { return C3DSizeN(Length(), Width(), Height()); }
    CRectN XY() const { return CRectN(x1, y1, x2, y2); }
};

// Box of real coordinates from (x1, y1, z1) to (x2, y2, z2).
class CCubeR {
  public:
    double x1, y1, z1, x2, y2, z2;

    CCubeR() { Empty(); }
    CCubeR(double dx1, double dy1, double dz1, double dx2, double dy2, double dz2) {
        SetCube(dx1, dy1, dz1, dx2, dy2, dz2);
    }
    CCubeR(const CRectR& rc, double dz1, double dz2) { SetCube(rc, dz1, dz2); }
    // Componentwise minimum and maximum of two corners.
    CCubeR(const C3DPointR& a, const C3DPointR& b) { SetCube(a, b); }
    CCubeR(const CCubeR&) = default;
    CCubeR& operator=(const CCubeR&) = default;
    virtual ~CCubeR() {}

    void SetCube(double dx1, double dy1, double dz1, double dx2, double dy2, double dz2) {
        x1 = dx1;
        y1 = dy1;
        z1 = dz1;
        x2 = dx2;
        y2 = dy2;
        z2 = dz2;
    }
    void SetCube(const CCubeR& cube) { *this = cube; }
    void SetCube(const CRectR& rc, double dz1, double dz2) {
        SetCube(rc.left, rc.top, dz1, rc.right, rc.bottom, dz2);
    }
    void SetCube(const C3DPointR& a, const C3DPointR& b);
    void Empty() { SetCube(GEO_EMPTY_R, GEO_EMPTY_R, GEO_EMPTY_R, GEO_EMPTY_R, GEO_EMPTY_R, GEO_EMPTY_R); }
    // Empty only when both corners carry a sentinel.
    bool IsEmpty() const {
        return (x1 == GEO_EMPTY_R || y1 == GEO_EMPTY_R || z1 == GEO_EMPTY_R) &&
               (x2 == GEO_EMPTY_R || y2 == GEO_EMPTY_R || z2 == GEO_EMPTY_R);
    }
    bool operator==(const CCubeR& c) const {
        return x1 == c.x1 && y1 == c.y1 && z1 == c.z1 && x2 == c.x2 && y2 == c.y2 && z2 == c.z2;
    }

    double Length() const { return x2 - x1; }
    double Width() const { return y2 - y1; }
    double Height() const { return z2 - z1; }
    C3DPointR PointMin() const { return C3DPointR(x1, y1, z1); }
    C3DPointR PointMax() const { return C3DPointR(x2, y2, z2); }
    C3DPointR CenterPoint() const { return C3DPointR((x1 + x2) * 0.5, (y1 + y2) * 0.5, (z1 + z2) * 0.5); }
    C3DPointR Size() const { return C3DPointR(Length(), Width(), Height()); }
    CRectR XY() const { return CRectR(x1, y1, x2, y2); }
};
