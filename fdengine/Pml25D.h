// Perfectly matched layer of one plane: coefficients and memory arrays of the four absorbing strips.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>

// CPml25D owns, for one plane, the per-cell recursion coefficients of the left,
// right, top and bottom strips and the complex memory variables that the update
// kernels advance there. The one object is the kernel global `pml`; it is
// re-allocated on the main thread for every plane, and during stepping each
// worker reads the coefficients and writes the memories of its own cells only.
//
// Each strip is a rectangle of the grid, stored row by row like the wavefield,
// the same in every array of a strip kind, with W = width:
//   left   (ix < W):          iz*W + ix
//   right  (nx-1-ix < W):     iz*W + (ix - (nx-W))
//   top    (iz < W):          iz*nx + ix
//   bottom (nz-1-iz < W):     (iz - (nz-W))*nx + ix
// so a row piece of the grid is a contiguous piece of every strip that holds
// it: a sweep along a row streams through the memories, and threads that
// update different rows never write the same cache line of a strip.
//
// Files and the device keep the edge order, in which the second index is the
// distance in cells from the strip's outer edge:
//   left iz*W + ix, right iz*W + (nx-1-ix), top ix*W + iz, bottom ix*W + (nz-1-iz);
// ToEdgeOrder and FromEdgeOrder convert a whole array between the two.
//
// The recursion is psi := B*psi + A*D with B = exp(-(d+alpha)*dt) and
// A = d*(B-1)/(d+alpha); each strip has a set at the cell position and a set
// half a cell further inward (the "h" arrays), as the staggered grid needs both.
class CPml25D {
  public:
    enum Strip { kLeft, kRight, kTop, kBottom };

    CPml25D();
    ~CPml25D();
    CPml25D(const CPml25D&) = delete;
    CPml25D& operator=(const CPml25D&) = delete;

    // Stores the sizes, releases the previous arrays and allocates zero-filled
    // arrays for the new plane (the pmlX8/pmlZ8 sets only with aniso). Throws
    // std::bad_alloc when memory runs out; arrays obtained before stay owned.
    void AllocateMemory(int nx, int nz, int width, bool aniso);
    // Releases every array and nulls its pointer; the sizes stay.
    void FreeMemory();
    // Zeroes the memory variables (the coefficients stay), so a new plane on
    // the same grid starts from a quiet layer.
    void ClearMemories();
    // Size in MB (bytes / 2^20) of the arrays AllocateMemory would obtain.
    static double GetRequiredMemory(int nx, int nz, int width, bool aniso);
    // Fills the coefficients of cell (ix, iz) in every strip that holds it.
    // f0: reference frequency (Hz); vp: P-velocity of the cell (m/s);
    // dx: cell size (m); dt: time step (s).
    void InitPoint(int ix, int iz, double f0, float vp, double dx, double dt);

    // Whether strip s holds cell (ix, iz), and the cell's index in its arrays,
    // in memory order and in edge order.
    bool Holds(Strip s, int ix, int iz) const;
    std::size_t Index(Strip s, int ix, int iz) const;
    std::size_t EdgeIndex(Strip s, int ix, int iz) const;
    // Values in one array of strip s: W*nz for the sides, W*nx for top and bottom.
    std::size_t Length(Strip s) const;
    // Copies array `from` of strip s into `to` (Length(s) values each, no
    // overlap), reordered from memory order into edge order or back.
    template <class T> void ToEdgeOrder(Strip s, const T* from, T* to) const;
    template <class T> void FromEdgeOrder(Strip s, const T* from, T* to) const;

    int width;  // strip width W in cells
    int nx, nz; // grid size of the plane in cells
    bool aniso; // anisotropic layout: pmlX8/pmlZ8 present, R = 5e-4

    // Coefficients of the side strips, W*nz floats each.
    float *pmlAXL, *pmlAXR, *pmlBXL, *pmlBXR, *pmlAXhL, *pmlAXhR, *pmlBXhL, *pmlBXhR;
    // Coefficients of the top and bottom strips, W*nx floats each.
    float *pmlAZT, *pmlAZB, *pmlBZT, *pmlBZB, *pmlAZhT, *pmlAZhB, *pmlBZhT, *pmlBZhB;

    // Memories of the side strips, W*nz complex values each.
    std::complex<float>*pmlU1L, *pmlU2R, *pmlU2L, *pmlU1R, *pmlU3L, *pmlU3R;
    std::complex<float>*pmlT11L, *pmlT11R, *pmlT13L, *pmlT13R, *pmlT12L, *pmlT12R;
    std::complex<float>* pmlX8[8]; // aniso only, W*nz each

    // Memories of the top and bottom strips, W*nx complex values each.
    std::complex<float>*pmlU1T, *pmlU2B, *pmlU2T, *pmlU1B, *pmlU3T, *pmlU3B;
    std::complex<float>*pmlT33T, *pmlT33B, *pmlT13T, *pmlT13B, *pmlT23T, *pmlT23B;
    std::complex<float>* pmlZ8[8]; // aniso only, W*nx each

    // Target reflection coefficient of the layer for the given layout.
    static double TargetReflection(bool aniso) { return aniso ? 5e-4 : 1e-4; }
};

// Calls slot(memoryIndex, edgeIndex) once for every value of an array of strip
// s: the two orders are permutations of each other.
template <class SlotFn> void ForEachStripSlot(const CPml25D& p, CPml25D::Strip s, SlotFn&& slot) {
    const std::size_t w = p.width > 0 ? p.width : 0;
    const bool side = s == CPml25D::kLeft || s == CPml25D::kRight;
    const std::size_t rows = side ? (p.nz > 0 ? p.nz : 0) : w;
    const std::size_t cols = side ? w : (p.nx > 0 ? p.nx : 0);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            std::size_t edge = 0;
            switch (s) {
            case CPml25D::kLeft:
                edge = r * w + c;
                break;
            case CPml25D::kRight:
                edge = r * w + (w - 1 - c);
                break;
            case CPml25D::kTop:
                edge = c * w + r;
                break;
            case CPml25D::kBottom:
                edge = c * w + (w - 1 - r);
                break;
            }
            slot(r * cols + c, edge);
        }
}

template <class T> void CPml25D::ToEdgeOrder(Strip s, const T* from, T* to) const {
    ForEachStripSlot(*this, s, [&](std::size_t memory, std::size_t edge) { to[edge] = from[memory]; });
}

template <class T> void CPml25D::FromEdgeOrder(Strip s, const T* from, T* to) const {
    ForEachStripSlot(*this, s, [&](std::size_t memory, std::size_t edge) { to[memory] = from[edge]; });
}
