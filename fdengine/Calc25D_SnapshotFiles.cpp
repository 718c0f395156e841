// Grid files of a plane: one float grid (SaveSingleSnapshot) and the
// three-grid model files of P-velocity, density and S-velocity (monitor and
// debug files) through the trace-file object.
#include <algorithm>
#include <new>
#include <vector>

#include "fdengine/Calc25D.h"
#include "tracefiles/SdsPC.h"

namespace {

// The no-value of grid files.
constexpr float kNoValue = -9999.99f;

// Values at or below this count as empty (air, void) and are never blended.
constexpr float kEmpty = 1e-5f;

// Linear blend of two neighbours at fraction f, or the nearer one when either is empty.
inline float Blend(float a, float b, double f) {
    if (a > kEmpty && b > kEmpty) return static_cast<float>(a + (b - a) * f);
    return f > 0.5 ? b : a;
}

// Value of an nx x nz grid at the fractional cell position (x, z).
float Interpolate(const float* grid, int gx, int gz, double x, double z) {
    const int i0 = std::min(std::max(static_cast<int>(x), 0), std::max(gx - 2, 0));
    const int j0 = std::min(std::max(static_cast<int>(z), 0), std::max(gz - 2, 0));
    const double fx = x - i0, fz = z - j0;
    auto row = [&](int j) {
        const float* r = grid + static_cast<size_t>(j) * gx;
        return gx > 1 ? Blend(r[i0], r[i0 + 1], fx) : r[i0];
    };
    return gz > 1 ? Blend(row(j0), row(j0 + 1), fz) : row(j0);
}

} // namespace

// The full-grid rectangle: the model area moved outward by the border cells.
static CRectR FullGridRect(const CCalc25D& calc) {
    const double mx = static_cast<float>(calc.m_nBorder) * calc.m_fDx;
    const double mz = static_cast<float>(calc.m_nBorder) * calc.m_fDz;
    return CRectR(calc.m_rcArea.left - mx, calc.m_rcArea.top - mz, calc.m_rcArea.right + mx,
                  calc.m_rcArea.bottom + mz);
}

bool CCalc25D::SaveSingleSnapshot(float* grid, const char* path, bool withBorder) {
    CSdsPC file;
    bool ok = false;
    if (withBorder) {
        ok = file.OnSave(path, grid, FullGridRect(*this), CSizeN(m_nx, m_nz), 0, 0, false, nullptr,
                         DATAUNIT_NONE);
    } else {
        const int b = m_nBorder;
        const int width = m_nx - 2 * b, height = m_nz - 2 * b;
        float* inner = (width > 0 && height > 0)
                           ? new (std::nothrow) float[static_cast<size_t>(width) * height]
                           : nullptr;
        if (!inner) {
            u_Error("Error! Memory Allocation Error in CCalc2D::SaveSingleSnapshot\n");
            return false;
        }
        for (int j = 0; j < height; ++j)
            std::copy(grid + static_cast<size_t>(b + j) * m_nx + b,
                      grid + static_cast<size_t>(b + j) * m_nx + b + width,
                      inner + static_cast<size_t>(j) * width);
        ok = file.OnSave(path, inner, m_rcArea, CSizeN(width, height), 0, 0, false, nullptr, DATAUNIT_METRE);
        delete[] inner;
    }
    file.Clear();
    return ok;
}

bool CCalc25D::SaveSingleSnapshotQVF(float* a, float* b, float* c, const char* path, double step,
                                     bool withBorder, bool pqrLetters) {
    const CRectR full = FullGridRect(*this);
    const CRectR out = withBorder ? full : m_rcArea;
    const int nX = static_cast<int>((out.right - out.left) / step + 1.5);
    const int nZ = static_cast<int>((out.bottom - out.top) / step + 1.5);
    const size_t nodes = (nX > 0 && nZ > 0) ? static_cast<size_t>(nX) * nZ : 0;
    float* planes = nodes ? new (std::nothrow) float[3 * nodes] : nullptr;
    if (!planes) {
        u_Error("Error! Memory Allocation Error in CCalc2D::SaveSingleSnapshotQVF\n");
        return false;
    }
    float* const p0 = planes;
    float* const p1 = planes + nodes;
    float* const p2 = planes + 2 * nodes;
    const double stepX = nX > 1 ? (out.right - out.left) / (nX - 1) : 0.0;
    const double stepZ = nZ > 1 ? (out.bottom - out.top) / (nZ - 1) : 0.0;
    const double cellsX = (full.right - full.left) != 0.0 ? (m_nx - 1) / (full.right - full.left) : 0.0;
    const double cellsZ = (full.bottom - full.top) != 0.0 ? (m_nz - 1) / (full.bottom - full.top) : 0.0;
    for (int j = 0; j < nZ; ++j)
        for (int i = 0; i < nX; ++i) {
            const size_t k = static_cast<size_t>(j) * nX + i;
            const double x = (out.left - full.left + i * stepX) * cellsX;
            const double z = (out.top - full.top + j * stepZ) * cellsZ;
            if (x < 0.0 || x > m_nx - 1 || z < 0.0 || z > m_nz - 1) {
                p0[k] = p1[k] = p2[k] = kNoValue;
                continue;
            }
            p0[k] = Interpolate(c, m_nx, m_nz, x, z);
            p1[k] = Interpolate(b, m_nx, m_nz, x, z);
            p2[k] = Interpolate(a, m_nx, m_nz, x, z);
        }
    CSdsPC file;
    const bool ok = file.OnSaveModel(path, p1, p2, p0, out, CSizeN(nX, nZ), nullptr,
                                     pqrLetters ? "PQR" : "ZXC", DATAUNIT_METRE);
    file.Clear();
    delete[] planes;
    return ok;
}

// Copies P-velocity, density and S-velocity of every cell and writes them as
// one model file over the model area or the whole grid at the cell size.
static void WriteModelGrids(CCalc25D& calc, const char* path, bool withBorder) {
    const size_t cells = static_cast<size_t>(calc.m_nx) * calc.m_nz;
    std::vector<float> vp(cells), rho(cells), vs(cells);
    for (int iz = 0; iz < calc.m_nz; ++iz)
        for (int ix = 0; ix < calc.m_nx; ++ix) {
            calc.SetPos(ix, iz);
            const size_t c = static_cast<size_t>(calc.CurCell());
            vp[c] = *calc.PVel();
            vs[c] = *calc.SVel();
            rho[c] = *calc.Dens();
        }
    calc.SaveSingleSnapshotQVF(rho.data(), vp.data(), vs.data(), path, calc.m_fDx, withBorder, true);
}

void CCalc25D::WriteMonitorPQR() {
    WriteModelGrids(*this, "MonPQR.qvf", false);
}

void CCalc25D::WriteDebugFiles() {
    CString name;
    name.Format("DebugModel-%d.qvf", m_nShot);
    WriteModelGrids(*this, name.GetString(), true);
}
