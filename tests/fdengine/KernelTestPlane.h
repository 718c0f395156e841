// A small allocated plane for the kernel tests, with the process-wide values it
// touches saved on entry and restored on exit.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <initializer_list>

#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "fdengine/Kernels.h"

// Wavefield component numbers in cell order.
enum FieldComponent { kV1 = 0, kV2, kV3, kT11, kT22, kT33, kT23, kT13, kT12 };

// Saves the run-control and kernel values a test may change; restores them on exit.
class KernelGlobalsGuard {
  public:
    KernelGlobalsGuard()
        : usePml_(g_bUsePML), usePmlN_(g_bUsePML_N), threads_(g_nNumThreads), gpu_(g_nGPU),
          exit_(threads_exit.load()), dempf_(dempf), ik2_(CompIk2), window_{ix1, iz1, ix2, iz2}, lp_(LP),
          ls_(LS) {}
    ~KernelGlobalsGuard() {
        g_bUsePML = usePml_;
        g_bUsePML_N = usePmlN_;
        g_nNumThreads = threads_;
        g_nGPU = gpu_;
        threads_exit.store(exit_);
        dempf = dempf_;
        CompIk2 = ik2_;
        ix1 = window_[0];
        iz1 = window_[1];
        ix2 = window_[2];
        iz2 = window_[3];
        LP = lp_;
        LS = ls_;
    }

  private:
    bool usePml_, usePmlN_;
    int threads_, gpu_, exit_;
    float dempf_;
    std::complex<float> ik2_;
    int window_[4];
    float *lp_, *ls_;
};

// An allocated nx x nz plane with every cell a medium cell (slot 0 = -1) unless
// the test changes it; optionally with layer strips of the given width, and
// with the strips' memories of the averaged strains (aniso).
class KernelTestPlane {
  public:
    KernelTestPlane(int gridX, int gridZ, int pmlWidth = 0, bool aniso = false)
        : calc(gridX, gridZ, 0.001f, 10.0f, 10.0f) {
        g_bUsePML = pmlWidth > 0;
        g_bUsePML_N = false;
        calc.m_nPmlWidth = pmlWidth;
        calc.m_bAniso = aniso;
        calc.m_bAttenuation = false;
        calc.m_nL = 0;
        const bool allocated = calc.AllocateMemory();
        EXPECT_TRUE(allocated);
        for (int iz = 0; iz < gridZ; ++iz)
            for (int ix = 0; ix < gridX; ++ix)
                Model(ix, iz)[0] = -1.0f;
        dempf = 1.0f;
        CompIk2 = std::complex<float>(0.0f, 0.0f);
        threads_exit.store(0);
        Umin = Umax = Tmin = Tmax = 0.0f;
    }

    float* Model(int ix, int iz) { return calc.m_pModel + 22 * (iz * calc.m_nx + ix); }
    // Scaled modulus C_IJ of a cell.
    float& Modulus(int ix, int iz, int i, int j) { return Model(ix, iz)[1 + CCalc25D::pos6x6[i - 1][j - 1]]; }
    std::complex<float>& Field(int component, int ix, int iz) {
        return calc.m_pField[9 * (iz * calc.m_nx + ix) + component];
    }
    void SetWindow(int x1, int z1, int x2, int z2) {
        ix1 = x1;
        iz1 = z1;
        ix2 = x2;
        iz2 = z2;
    }

    KernelGlobalsGuard guard;
    CCalc25D calc;
};

// Compares a complex value exactly with its expected real and imaginary parts.
inline void ExpectComplexEq(std::complex<float> actual, double re, double im, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(actual.real(), static_cast<float>(re));
    EXPECT_EQ(actual.imag(), static_cast<float>(im));
}

// Layer strips with every coefficient array set to its own constant, so any
// wrong pairing of difference, memory and coefficients changes the result.
struct LayerCoefficients {
    float azt = 0.5f, azht = 0.25f, azb = 2.0f, azhb = -0.5f, axl = 1.0f, axhl = -0.25f, axr = 3.0f,
          axhr = 0.125f;
    float bzt = 0.75f, bzht = 0.375f, bzb = 0.5f, bzhb = 0.25f, bxl = 0.625f, bxhl = 0.125f, bxr = 0.875f,
          bxhr = 0.0625f;
    void Fill() const {
        const int side = pml.width * pml.nz, topBottom = pml.width * pml.nx;
        std::fill(pml.pmlAZT, pml.pmlAZT + topBottom, azt);
        std::fill(pml.pmlAZhT, pml.pmlAZhT + topBottom, azht);
        std::fill(pml.pmlAZB, pml.pmlAZB + topBottom, azb);
        std::fill(pml.pmlAZhB, pml.pmlAZhB + topBottom, azhb);
        std::fill(pml.pmlBZT, pml.pmlBZT + topBottom, bzt);
        std::fill(pml.pmlBZhT, pml.pmlBZhT + topBottom, bzht);
        std::fill(pml.pmlBZB, pml.pmlBZB + topBottom, bzb);
        std::fill(pml.pmlBZhB, pml.pmlBZhB + topBottom, bzhb);
        std::fill(pml.pmlAXL, pml.pmlAXL + side, axl);
        std::fill(pml.pmlAXhL, pml.pmlAXhL + side, axhl);
        std::fill(pml.pmlAXR, pml.pmlAXR + side, axr);
        std::fill(pml.pmlAXhR, pml.pmlAXhR + side, axhr);
        std::fill(pml.pmlBXL, pml.pmlBXL + side, bxl);
        std::fill(pml.pmlBXhL, pml.pmlBXhL + side, bxhl);
        std::fill(pml.pmlBXR, pml.pmlBXR + side, bxr);
        std::fill(pml.pmlBXhR, pml.pmlBXhR + side, bxhr);
    }
};

// Value of layer memory `a` of strip s at cell (ix, iz).
inline std::complex<float>* StripCell(std::complex<float>* a, CPml25D::Strip s, int ix, int iz) {
    return a + pml.Index(s, ix, iz);
}

// One expected complex value of a table of checks.
struct Expected {
    const char* name;
    std::complex<float>* value;
    double re, im;
};

inline void ExpectAll(std::initializer_list<Expected> rows) {
    for (const Expected& e : rows)
        ExpectComplexEq(*e.value, e.re, e.im, e.name);
}
