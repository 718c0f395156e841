// Conversion of a plane's complex wavefield (or one material slot) into a real
// float grid over the model area, resampled to a step that is a multiple of 5 m.
#include <cmath>
#include <new>

#include "fdengine/Calc25D.h"
#include "foundation/ReformatGrid.h"

namespace {

// Smallest multiple of 5 m not below a node spacing of extent/(count - 1).
int FiveMetreStep(double extent, int count) {
    return static_cast<int>(5.0 * std::ceil(0.2 * extent / (count - 1)) + 0.1);
}

// Odd node count of step `step` that covers `extent`, or 2 without a step.
int CoveringCount(double extent, int step) {
    if (step < 1) return 2;
    return static_cast<int>(2.0 * std::ceil(0.5 * extent / step) + 1.1);
}

} // namespace

void CCalc25D::FitStepSize(CSizeN& size, CRectR& rect) {
    const double width = rect.right - rect.left;
    const double height = rect.bottom - rect.top;
    int sx = 1, sz = 1;
    if (size.cx >= 2) {
        sx = FiveMetreStep(width, size.cx);
        sz = size.cy >= 2 ? FiveMetreStep(height, size.cy) : 1;
    }
    int cx = CoveringCount(width, sx);
    const int cy = CoveringCount(height, sz);
    if (cx > m_nx - 2) cx = m_nx;
    size.cx = cx;
    size.cy = cy;
    rect.right = rect.left + static_cast<double>(sx) * (cx - 1);
    rect.bottom = rect.top + static_cast<double>(sz) * (cy - 1);
}

// Builds the grid of the kept cells (the whole plane, or the model area when
// cutBorder) with value(ix, iz) per cell, then fits and resamples it.
template <class ValueFn>
static float* ConvertPlane(CCalc25D& calc, CSizeN& size, CRectR& rect, bool cutBorder, ValueFn value) {
    const int b = cutBorder ? calc.m_nBorder : 0;
    const int gx = calc.m_nx, gz = calc.m_nz;
    const int width = gx - 2 * b, height = gz - 2 * b;
    if (width < 1 || height < 1) return nullptr;
    float* grid = new (std::nothrow) float[static_cast<size_t>(width) * height];
    if (!grid) return nullptr;
    for (int iz = b; iz < gz - b; ++iz) {
        float* row = grid + static_cast<size_t>(iz - b) * width;
        for (int ix = b; ix < gx - b; ++ix)
            row[ix - b] = value(ix, iz);
    }

    // The kept cells are the nodes of the model area moved outward by the border
    // cells that were kept.
    const int kept = calc.m_nBorder - b;
    const double mx = static_cast<float>(kept) * calc.m_fDx;
    const double mz = static_cast<float>(kept) * calc.m_fDz;
    const CRectR source(calc.m_rcArea.left - mx, calc.m_rcArea.top - mz, calc.m_rcArea.right + mx,
                        calc.m_rcArea.bottom + mz);
    const CSizeN sourceSize(width, height);
    size = sourceSize;
    rect = source;
    calc.FitStepSize(size, rect);
    if (size.cx == width && size.cy == height) return grid;
    float* fitted = reformat_grid(grid, source, sourceSize, rect, size);
    delete[] grid;
    if (!fitted) u_Print("!! Memory allocation error in ToFloat !!\n");
    return fitted;
}

namespace {

// Sum of f(c) over cell (ix, iz) and its in-grid neighbours along x and z, with
// the number of cells summed.
template <class CellFn>
inline std::complex<float> NeighbourSum(int ix, int iz, int gx, int gz, CellFn f, int& n) {
    const int64_t c = static_cast<int64_t>(iz) * gx + ix;
    std::complex<float> s = f(c);
    n = 1;
    if (ix > 0) {
        s += f(c - 1);
        ++n;
    }
    if (ix < gx - 1) {
        s += f(c + 1);
        ++n;
    }
    if (iz > 0) {
        s += f(c - gx);
        ++n;
    }
    if (iz < gz - 1) {
        s += f(c + gx);
        ++n;
    }
    return s;
}

} // namespace

// Whether cell (ix, iz) lies in the air above the free surface of its column.
static bool InAir(const CCalc25D& calc, int ix, int iz) {
    return calc.m_nSurfaceType != 2 && static_cast<size_t>(ix) < calc.m_vSurfaceRow.size() &&
           iz < calc.m_vSurfaceRow[ix];
}

float* CCalc25D::ToFloat(std::complex<float>* component, CSizeN& size, CRectR& rect,
                         const std::complex<float>& w, bool cutBorder) {
    const int gx = m_nx, gz = m_nz;
    const float wr = w.real(), wi = w.imag();
    auto at = [component](int64_t c) { return component[9 * c]; };
    return ConvertPlane(*this, size, rect, cutBorder, [&](int ix, int iz) {
        if (InAir(*this, ix, iz)) return 0.0f;
        int n = 0;
        const std::complex<float> s = NeighbourSum(ix, iz, gx, gz, at, n);
        return (wr * s.real() - wi * s.imag()) / static_cast<float>(n);
    });
}

float* CCalc25D::ToFloatTauNorm(CSizeN& size, CRectR& rect, const std::complex<float>& w, bool cutBorder) {
    const int gx = m_nx, gz = m_nz;
    const float wr = w.real(), wi = w.imag();
    const std::complex<float>* s11 = m_pTau[0];
    const std::complex<float>* s22 = m_pTau[1];
    const std::complex<float>* s33 = m_pTau[2];
    auto at = [=](int64_t c) { return s11[9 * c] + s22[9 * c] + s33[9 * c]; };
    return ConvertPlane(*this, size, rect, cutBorder, [&](int ix, int iz) {
        if (InAir(*this, ix, iz)) return 0.0f;
        int n = 0;
        const std::complex<float> s = NeighbourSum(ix, iz, gx, gz, at, n);
        const float re = wr * s.real() - wi * s.imag();
        return static_cast<float>(static_cast<double>(re) / (3.0 * n));
    });
}

float* CCalc25D::ToFloat(float* slot, CSizeN& size, CRectR& rect, const float& w, bool cutBorder) {
    const int gx = m_nx;
    const float weight = w;
    return ConvertPlane(*this, size, rect, cutBorder, [&](int ix, int iz) {
        return weight * slot[22 * (static_cast<int64_t>(iz) * gx + ix)];
    });
}
