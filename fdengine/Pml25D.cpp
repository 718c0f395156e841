// Allocation of the absorbing strips and the per-cell recursion coefficients of the layer.
#include "fdengine/Pml25D.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

using Cf = std::complex<float>;

// The members grouped by the length of their arrays, so allocation and release
// walk one list instead of naming forty pointers twice.
float* CPml25D::*const kSideCoefficients[] = {&CPml25D::pmlAXL,  &CPml25D::pmlAXR,  &CPml25D::pmlBXL,
                                              &CPml25D::pmlBXR,  &CPml25D::pmlAXhL, &CPml25D::pmlAXhR,
                                              &CPml25D::pmlBXhL, &CPml25D::pmlBXhR};
// A new array member must be entered in the list of its length. Otherwise the constructor would
// not null it and it would be neither allocated nor released.
float* CPml25D::*const kTopBottomCoefficients[] = {&CPml25D::pmlAZT,  &CPml25D::pmlAZB,  &CPml25D::pmlBZT,
                                                   &CPml25D::pmlBZB,  &CPml25D::pmlAZhT, &CPml25D::pmlAZhB,
                                                   &CPml25D::pmlBZhT, &CPml25D::pmlBZhB};
Cf* CPml25D::*const kSideMemories[] = {&CPml25D::pmlU1L,  &CPml25D::pmlU2R,  &CPml25D::pmlU2L,
                                       &CPml25D::pmlU1R,  &CPml25D::pmlU3L,  &CPml25D::pmlU3R,
                                       &CPml25D::pmlT11L, &CPml25D::pmlT11R, &CPml25D::pmlT13L,
                                       &CPml25D::pmlT13R, &CPml25D::pmlT12L, &CPml25D::pmlT12R};
Cf* CPml25D::*const kTopBottomMemories[] = {&CPml25D::pmlU1T,  &CPml25D::pmlU2B,  &CPml25D::pmlU2T,
                                            &CPml25D::pmlU1B,  &CPml25D::pmlU3T,  &CPml25D::pmlU3B,
                                            &CPml25D::pmlT33T, &CPml25D::pmlT33B, &CPml25D::pmlT13T,
                                            &CPml25D::pmlT13B, &CPml25D::pmlT23T, &CPml25D::pmlT23B};

// Overwrites p without freeing it, so the caller releases the old array first. If new throws, p
// keeps its previous value.
template <class T> void Obtain(T*& p, std::size_t n) {
    p = new T[n](); // value-initialised: zero
}

// Nulling the pointer makes a second release harmless, as delete[] accepts null.
template <class T> void Release(T*& p) {
    delete[] p;
    p = nullptr;
}

// One coefficient pair of the recursion psi := B*psi + A*D for a point at
// relative depth q into the layer (q = 1 + 1/W at the outer edge).
void Coefficients(double q, double d0, double f0, double dt, float& a, float& b) {
    const double d = d0 * q * q;                      // damping profile, 1/s
    // The shift grows toward the inner edge while the damping falls: with f0 = 10, q = 0.5 gives
    // about 18.8 and q = 0.1 about 31.4.
    const double alpha = (1.1 - q) * 3.14159265 * f0; // frequency shift, 1/s
    // A is computed from this rounded value, so the stored pair agrees. With d = 90, alpha = 10
    // and dt = 0.001, B is about 0.905 and A about -0.086.
    const float bf = static_cast<float>(std::exp(-(d + alpha) * dt));
    b = bf;
    // d + alpha vanishes only where both vp and f0 are 0: nothing is damped or
    // shifted there, so the memory receives nothing (A = 0, B = 1).
    a = (d + alpha == 0.0) ? 0.0f : static_cast<float>(d * (static_cast<double>(bf) - 1.0) / (d + alpha));
}

} // namespace

// All pointers must start null, because the first AllocateMemory releases them before it obtains
// anything.
CPml25D::CPml25D() : width(0), nx(0), nz(0), aniso(false) {
    for (auto m : kSideCoefficients)
        this->*m = nullptr;
    for (auto m : kTopBottomCoefficients)
        this->*m = nullptr;
    for (auto m : kSideMemories)
        this->*m = nullptr;
    for (auto m : kTopBottomMemories)
        this->*m = nullptr;
    for (int k = 0; k < 8; ++k)
        pmlX8[k] = pmlZ8[k] = nullptr;
}

CPml25D::~CPml25D() {
    FreeMemory();
}

void CPml25D::FreeMemory() {
    for (auto m : kSideCoefficients)
        Release(this->*m);
    for (auto m : kTopBottomCoefficients)
        Release(this->*m);
    for (auto m : kSideMemories)
        Release(this->*m);
    for (auto m : kTopBottomMemories)
        Release(this->*m);
    // Released without asking aniso: AllocateMemory has already stored the new plane's flag by
    // then, while the arrays still belong to the old one.
    for (int k = 0; k < 8; ++k) {
        Release(pmlX8[k]);
        Release(pmlZ8[k]);
    }
}

void CPml25D::AllocateMemory(int nxIn, int nzIn, int widthIn, bool anisoIn) {
    nx = nxIn;
    nz = nzIn;
    width = widthIn;
    aniso = anisoIn;
    FreeMemory();
    // Sizes below zero count as 0, and the product is formed in size_t. W = 32 and nz = 1000 give
    // 32000 values per array.
    const std::size_t side = static_cast<std::size_t>(width > 0 ? width : 0) * (nz > 0 ? nz : 0);
    const std::size_t topBottom = static_cast<std::size_t>(width > 0 ? width : 0) * (nx > 0 ? nx : 0);
    for (auto m : kSideCoefficients)
        Obtain(this->*m, side);
    for (auto m : kTopBottomCoefficients)
        Obtain(this->*m, topBottom);
    for (auto m : kSideMemories)
        Obtain(this->*m, side);
    for (auto m : kTopBottomMemories)
        Obtain(this->*m, topBottom);
    // Without aniso these pointers stay null from the release above, which the other methods allow
    // for.
    if (aniso) {
        for (int k = 0; k < 8; ++k) {
            Obtain(pmlX8[k], side);
            Obtain(pmlZ8[k], topBottom);
        }
    }
}

void CPml25D::ClearMemories() {
    const std::size_t side = static_cast<std::size_t>(width > 0 ? width : 0) * (nz > 0 ? nz : 0);
    const std::size_t topBottom = static_cast<std::size_t>(width > 0 ? width : 0) * (nx > 0 ? nx : 0);
    // Null pointers occur for the aniso sets of a plain layout, and for all arrays after
    // FreeMemory, which keeps the sizes.
    auto zero = [](Cf* p, std::size_t n) {
        if (p) std::fill(p, p + n, Cf(0.0f, 0.0f));
    };
    for (auto m : kSideMemories)
        zero(this->*m, side);
    for (auto m : kTopBottomMemories)
        zero(this->*m, topBottom);
    for (int k = 0; k < 8; ++k) {
        zero(pmlX8[k], side);
        zero(pmlZ8[k], topBottom);
    }
}

// Static, so the need can be estimated before anything is allocated.
double CPml25D::GetRequiredMemory(int nxIn, int nzIn, int widthIn, bool anisoIn) {
    // Per strip cell: 8 floats and 12 complex values, 8 complex values more with aniso.
    const double bytesPerCell = anisoIn ? 192.0 : 128.0;
    // Corner cells count twice because two strips store them. For 1000 by 500 cells and W = 32
    // this is 48000, or about 5.9 MB without aniso.
    const double cells = static_cast<double>(nxIn) * widthIn + static_cast<double>(nzIn) * widthIn;
    return cells * bytesPerCell / (1024.0 * 1024.0);
}

void CPml25D::InitPoint(int ix, int iz, double f0, float vp, double dx, double dt) {
    // A cell outside the grid, an empty layer or a missing allocation is ignored without a
    // message.
    if (width <= 0 || ix < 0 || ix >= nx || iz < 0 || iz >= nz || pmlAXL == nullptr) return;
    // Held as a double so that the divisions by it below are not integer divisions.
    const double W = width;
    // Peak damping for the target reflection R over a layer W cells thick (1/s).
    const double d0 = -1.5 * vp * std::log(TargetReflection(aniso)) / (W * dx);

    // a: distance of the cell from the strip's outer edge; j: strip index.
    auto fill = [&](int a, std::size_t j, float* A, float* B, float* Ah, float* Bh) {
        // With W = 32, the outermost cell (a = 0) gets q = 33/32 and the innermost (a = 31) gets
        // 2/32.
        Coefficients((1.0 - a + W) / W, d0, f0, dt, A[j], B[j]);
        // Half a cell further inward the depth is smaller by 0.5/W: 32.5/32 at the outermost cell.
        Coefficients((0.5 - a + W) / W, d0, f0, dt, Ah[j], Bh[j]);
    };
    // Independent tests rather than a chain, since a corner cell lies in two strips and needs
    // coefficients in both.
    if (Holds(kLeft, ix, iz)) fill(ix, Index(kLeft, ix, iz), pmlAXL, pmlBXL, pmlAXhL, pmlBXhL);
    // The distance is counted from the far edge, which mirrors the profile, while the index stays
    // in memory order.
    if (Holds(kRight, ix, iz)) fill(nx - 1 - ix, Index(kRight, ix, iz), pmlAXR, pmlBXR, pmlAXhR, pmlBXhR);
    if (Holds(kTop, ix, iz)) fill(iz, Index(kTop, ix, iz), pmlAZT, pmlBZT, pmlAZhT, pmlBZhT);
    if (Holds(kBottom, ix, iz)) fill(nz - 1 - iz, Index(kBottom, ix, iz), pmlAZB, pmlBZB, pmlAZhB, pmlBZhB);
}

// Compares against one edge only and does not check that the cell is on the grid. With width 0 no
// grid cell is held.
bool CPml25D::Holds(Strip s, int ix, int iz) const {
    switch (s) {
    case kLeft:
        return ix < width;
    case kRight:
        return nx - 1 - ix < width;
    case kTop:
        return iz < width;
    case kBottom:
        return nz - 1 - iz < width;
    }
    return false;
}

// Valid only for a cell that the strip holds. With nx = 100, nz = 50 and W = 32, right cell (70,
// 2) gives 64 + 2 = 66 and bottom cell (10, 20) gives 2 * 100 + 10 = 210.
std::size_t CPml25D::Index(Strip s, int ix, int iz) const {
    // The wide signed type keeps the products from overflowing int and lets the differences be
    // taken before the conversion to unsigned.
    const std::ptrdiff_t w = width, x = ix, z = iz;
    switch (s) {
    case kLeft:
        return static_cast<std::size_t>(z * w + x);
    case kRight:
        return static_cast<std::size_t>(z * w + (x - (nx - w)));
    case kTop:
        return static_cast<std::size_t>(z * nx + x);
    case kBottom:
        return static_cast<std::size_t>((z - (nz - w)) * nx + x);
    }
    return 0;
}

// Same precondition as Index. On that grid, right cell (70, 2) gives 64 + 29 = 93, and bottom cell
// (10, 20) gives 10 * 32 + 29 = 349.
std::size_t CPml25D::EdgeIndex(Strip s, int ix, int iz) const {
    const std::ptrdiff_t w = width, x = ix, z = iz;
    switch (s) {
    case kLeft:
        return static_cast<std::size_t>(z * w + x);
    case kRight:
        return static_cast<std::size_t>(z * w + (nx - 1 - x));
    case kTop:
        return static_cast<std::size_t>(x * w + z);
    case kBottom:
        return static_cast<std::size_t>(x * w + (nz - 1 - z));
    }
    return 0;
}

std::size_t CPml25D::Length(Strip s) const {
    // Clamped just as in AllocateMemory, so the result matches the allocated length: W = 32 and nz
    // = 50 give 1600 for a side strip.
    const std::size_t w = width > 0 ? width : 0;
    const int n = (s == kLeft || s == kRight) ? nz : nx;
    return w * static_cast<std::size_t>(n > 0 ? n : 0);
}
