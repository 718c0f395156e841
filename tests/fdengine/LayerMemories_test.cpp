// The layer memories that the general stress update feeds: each of the twelve
// stress memories of the split scheme and each memory of an averaged term of
// the convolutional scheme takes its own value with the coefficient pair of its
// strip and staggered position. Every coefficient array holds its own constant,
// so a memory fed from the wrong value or with the wrong pair fails.
#include <gtest/gtest.h>

#include <complex>

#include "AnisoMedium.h"
#include "KernelTestPlane.h"

namespace {

using cd = std::complex<double>;

constexpr int kN = 16, kW = 5;

// Uniform velocity gradients (cells): v1 = a x + c z, v2 = d x + e z,
// v3 = g x + b z, so the plain differences are D1 = a, D3 = b, D4 = e, D5 = g,
// D6 = c, D7 = d everywhere.
const cd kA{0.30, -0.10}, kB{-0.20, 0.40}, kC{0.15, 0.05}, kD{-0.35, 0.20}, kE{0.25, 0.30}, kG{0.10, -0.45};

// A plane with the layer strips of the anisotropic layout (their averaged-term
// memories included), distinct coefficients, distinct moduli with couplings in
// every cell (full formulas) and the uniform gradients above.
struct LayerPlane {
    explicit LayerPlane(bool split) : p(kN, kN, kW) {
        p.calc.m_bAniso = true;
        EXPECT_TRUE(p.calc.AllocateMemory());
        g_bUsePML_N = split;
        coefficients.Fill();
        const Stiffness c =
            Rotate(Orthorhombic(30e9, 22e9, 18e9, 9e9, 6e9, 7.5e9, 4e9, 9e9, 6.5e9), 40.0, 30.0);
        for (int iz = 0; iz < kN; ++iz)
            for (int ix = 0; ix < kN; ++ix) {
                p.Model(ix, iz)[0] = 1.0f;
                for (int i = 0; i < 6; ++i)
                    for (int j = i; j < 6; ++j)
                        p.Modulus(ix, iz, i + 1, j + 1) = static_cast<float>(c[i][j] / 1e10);
                p.Field(kV1, ix, iz) = std::complex<float>(kA * double(ix) + kC * double(iz));
                p.Field(kV2, ix, iz) = std::complex<float>(kD * double(ix) + kE * double(iz));
                p.Field(kV3, ix, iz) = std::complex<float>(kG * double(ix) + kB * double(iz));
            }
        p.SetWindow(1, 1, kN - 2, kN - 2);
    }
    KernelTestPlane p;
    LayerCoefficients coefficients;
};

enum Side { kTop, kBottom, kLeft, kRight };

// A probe cell two cells deep in the strip of `side`, in no other strip, and
// its index in that strip's arrays.
struct Probe {
    int ix, iz;
    size_t j;
};
Probe ProbeOf(Side side) {
    const int mid = kN / 2, depth = 2;
    switch (side) {
    case kTop:
        return {mid, depth, pml.Index(CPml25D::kTop, mid, depth)};
    case kBottom:
        return {mid, kN - 1 - depth, pml.Index(CPml25D::kBottom, mid, kN - 1 - depth)};
    case kLeft:
        return {depth, mid, pml.Index(CPml25D::kLeft, depth, mid)};
    default:
        return {kN - 1 - depth, mid, pml.Index(CPml25D::kRight, kN - 1 - depth, mid)};
    }
}

// Distinct old memory values, so that a wrong decay factor B shows too.
std::complex<float> OldMemory(int k) {
    return std::complex<float>(0.05f * (k + 1), -0.03f * (k + 2));
}

using Memory = std::complex<float>* CPml25D::*;

struct FeedCase {
    const char* name;
    Side side;
    Memory memory;
    int stress; // wavefield component fed
    float LayerCoefficients::*a, LayerCoefficients::*b;
};

// The stress memories that the velocity update differences across each strip:
// t33, t13, t23 across the top and bottom strips, t11, t13, t12 across the side
// strips, each with the pair of the stress's own position (h: half a cell
// further in).
const FeedCase kFeedCases[] = {
    {"TopT33", kTop, &CPml25D::pmlT33T, kT33, &LayerCoefficients::azht, &LayerCoefficients::bzht},
    {"TopT13", kTop, &CPml25D::pmlT13T, kT13, &LayerCoefficients::azt, &LayerCoefficients::bzt},
    {"TopT23", kTop, &CPml25D::pmlT23T, kT23, &LayerCoefficients::azt, &LayerCoefficients::bzt},
    {"BottomT33", kBottom, &CPml25D::pmlT33B, kT33, &LayerCoefficients::azb, &LayerCoefficients::bzb},
    {"BottomT13", kBottom, &CPml25D::pmlT13B, kT13, &LayerCoefficients::azhb, &LayerCoefficients::bzhb},
    {"BottomT23", kBottom, &CPml25D::pmlT23B, kT23, &LayerCoefficients::azhb, &LayerCoefficients::bzhb},
    {"LeftT11", kLeft, &CPml25D::pmlT11L, kT11, &LayerCoefficients::axl, &LayerCoefficients::bxl},
    {"LeftT13", kLeft, &CPml25D::pmlT13L, kT13, &LayerCoefficients::axhl, &LayerCoefficients::bxhl},
    {"LeftT12", kLeft, &CPml25D::pmlT12L, kT12, &LayerCoefficients::axhl, &LayerCoefficients::bxhl},
    {"RightT11", kRight, &CPml25D::pmlT11R, kT11, &LayerCoefficients::axhr, &LayerCoefficients::bxhr},
    {"RightT13", kRight, &CPml25D::pmlT13R, kT13, &LayerCoefficients::axr, &LayerCoefficients::bxr},
    {"RightT12", kRight, &CPml25D::pmlT12R, kT12, &LayerCoefficients::axr, &LayerCoefficients::bxr},
};

// Split scheme: m := B m + A t with the cell's final stress t.
TEST(LayerMemories, SplitSchemeFeedsEveryStressMemory) {
    LayerPlane plane(true);
    for (int k = 0; k < 12; ++k) {
        const FeedCase& f = kFeedCases[k];
        (pml.*f.memory)[ProbeOf(f.side).j] = OldMemory(k);
    }
    UpdateTau(0, 1);
    for (int k = 0; k < 12; ++k) {
        const FeedCase& f = kFeedCases[k];
        SCOPED_TRACE(f.name);
        const Probe probe = ProbeOf(f.side);
        const cd t(plane.p.Field(f.stress, probe.ix, probe.iz));
        const cd expected =
            double(plane.coefficients.*f.b) * cd(OldMemory(k)) + double(plane.coefficients.*f.a) * t;
        const cd got((pml.*f.memory)[probe.j]);
        EXPECT_NEAR(got.real(), expected.real(), 1e-5);
        EXPECT_NEAR(got.imag(), expected.imag(), 1e-5);
    }
}

struct AverageCase {
    const char* name;
    Side side;
    bool sideSet; // the memory is in pmlX8 (side strips), else in pmlZ8
    int entry;
    // The averaged term at the cell is formed from `corrected`, the difference
    // that the strip corrects, and `other`: N5 averages G13 = D5 + D6, Q1 E11 =
    // D1, Q3 E33 = D3.
    cd corrected, other;
    // Pair of the corrected difference in this strip, which its memory shares.
    float LayerCoefficients::*a, LayerCoefficients::*b;
};

const AverageCase kAverageCases[] = {
    {"TopN5", kTop, false, 0, kC, kG, &LayerCoefficients::azt, &LayerCoefficients::bzt},
    {"TopQ3", kTop, false, 2, kB, 0.0, &LayerCoefficients::azht, &LayerCoefficients::bzht},
    {"BottomN5", kBottom, false, 1, kC, kG, &LayerCoefficients::azhb, &LayerCoefficients::bzhb},
    {"BottomQ3", kBottom, false, 3, kB, 0.0, &LayerCoefficients::azb, &LayerCoefficients::bzb},
    {"LeftN5", kLeft, true, 2, kG, kC, &LayerCoefficients::axl, &LayerCoefficients::bxl},
    {"LeftQ1", kLeft, true, 0, kA, 0.0, &LayerCoefficients::axhl, &LayerCoefficients::bxhl},
    {"RightN5", kRight, true, 3, kG, kC, &LayerCoefficients::axhr, &LayerCoefficients::bxhr},
    {"RightQ1", kRight, true, 1, kA, 0.0, &LayerCoefficients::axr, &LayerCoefficients::bxr},
};

// Convolutional scheme, cells with couplings: the averages N5, Q1 and Q3 get
// m := B m + A X. Of the four points of X only the cell's own takes the
// strip's correction; with its memory starting at 0 that is (1 + A) D, so
// X = D + other + A D / 4.
TEST(LayerMemories, ConvolutionalSchemeFiltersTheAveragedTerms) {
    LayerPlane plane(false);
    auto memory = [](const AverageCase& c) { return c.sideSet ? pml.pmlX8[c.entry] : pml.pmlZ8[c.entry]; };
    for (int k = 0; k < 8; ++k)
        memory(kAverageCases[k])[ProbeOf(kAverageCases[k].side).j] = OldMemory(k);
    UpdateTau(0, 1);
    for (int k = 0; k < 8; ++k) {
        const AverageCase& c = kAverageCases[k];
        SCOPED_TRACE(c.name);
        const double a = plane.coefficients.*c.a, b = plane.coefficients.*c.b;
        const cd average = c.corrected + c.other + 0.25 * a * c.corrected;
        const cd expected = b * cd(OldMemory(k)) + a * average;
        const cd got(memory(c)[ProbeOf(c.side).j]);
        EXPECT_NEAR(got.real(), expected.real(), 1e-6);
        EXPECT_NEAR(got.imag(), expected.imag(), 1e-6);
    }
}

} // namespace
