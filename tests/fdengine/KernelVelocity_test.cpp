// Single-cell checks of the velocity update against increments worked out by
// hand from dv/dt = b div(tau) with the crossline derivative i*k2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "KernelTestPlane.h"

namespace {

// Stresses around cell (cx, cz) with distinct values, so a wrong neighbour or a
// swapped component changes the result: D11x = (2,-1), D12x = (4,-1),
// D13x = (1,4), D33z = (3,1), D23z = (-1,1), D13z = (2,4); t22 = (2,-3).
void SetStressNeighbourhood(KernelTestPlane& p, int cx, int cz) {
    p.Field(kT11, cx, cz) = {3, 1};
    p.Field(kT11, cx - 1, cz) = {1, 2};
    p.Field(kT12, cx + 1, cz) = {5, 0};
    p.Field(kT12, cx, cz) = {1, 1};
    p.Field(kT13, cx + 1, cz) = {2, 3};
    p.Field(kT13, cx, cz) = {1, -1};
    p.Field(kT33, cx, cz) = {4, 2};
    p.Field(kT33, cx, cz - 1) = {1, 1};
    p.Field(kT23, cx, cz + 1) = {0, 2};
    p.Field(kT23, cx, cz) = {1, 1};
    p.Field(kT13, cx, cz + 1) = {3, 3};
    p.Field(kT22, cx, cz) = {2, -3};
}

// Cell (2, 2) of a 5 x 5 plane with buoyancy 0.5 and k2*dx = 0.25.
struct VelocityCell : ::testing::Test {
    KernelTestPlane p{5, 5};
    void SetUp() override {
        p.Model(2, 2)[0] = -0.5f; // the sign is not the velocity kernel's business
        p.Modulus(2, 2, 3, 3) = 7.0f;
        CompIk2 = {0.0f, 0.25f};
        SetStressNeighbourhood(p, 2, 2);
        p.SetWindow(2, 2, 2, 2);
    }
};

TEST_F(VelocityCell, AddsBuoyancyTimesStressDivergenceAndCrosslineTerm) {
    p.Field(kV1, 2, 2) = {1, 0};
    p.Field(kV3, 2, 2) = {0, -1};
    UpdateU(0, 1);
    // v1 += r (D11x + D13z) + i r k2dx t12, and likewise for v2, v3.
    ExpectComplexEq(p.Field(kV1, 2, 2), 2.875, 1.625, "v1");
    ExpectComplexEq(p.Field(kV2, 2, 2), 1.875, 0.25, "v2");
    ExpectComplexEq(p.Field(kV3, 2, 2), 1.875, 1.625, "v3");
    // Only the cell of the window moves.
    ExpectComplexEq(p.Field(kV1, 1, 2), 0, 0, "left neighbour");
    ExpectComplexEq(p.Field(kV3, 2, 3), 0, 0, "cell below");
    EXPECT_EQ(Umin, 0.0f);
    EXPECT_EQ(Umax, 2.875f);
    EXPECT_EQ(threads_exit.load(), 0);
}

TEST_F(VelocityCell, FreeSurfaceUnderVoidCellUsesTwiceTau33Only) {
    p.Model(2, 1)[0] = 0.0f; // void cell above
    UpdateU(0, 1);
    ExpectComplexEq(p.Field(kV3, 2, 2), 4, 2, "v3 = 2 r t33");
    ExpectComplexEq(p.Field(kV1, 2, 2), 1.875, 1.625, "v1 unchanged rule");
}

TEST_F(VelocityCell, ZeroCrosslineWaveNumberDropsCrosslineTerms) {
    CompIk2 = {0.0f, 0.0f};
    UpdateU(0, 1);
    ExpectComplexEq(p.Field(kV1, 2, 2), 2, 1.5, "v1");
    ExpectComplexEq(p.Field(kV2, 2, 2), 1.5, 0, "v2 from t12, t23 differences only");
    ExpectComplexEq(p.Field(kV3, 2, 2), 2, 2.5, "v3");
}

TEST_F(VelocityCell, VoidCellIsSkippedEntirely) {
    p.Modulus(2, 2, 3, 3) = 0.0f;
    p.Field(kV2, 2, 2) = {9, 9};
    UpdateU(0, 1);
    ExpectComplexEq(p.Field(kV1, 2, 2), 0, 0, "v1");
    ExpectComplexEq(p.Field(kV2, 2, 2), 9, 9, "v2");
    EXPECT_EQ(Umax, 0.0f);
}

TEST_F(VelocityCell, NegativeVelocitiesLeaveMaximumAtZero) {
    for (int k = kT11; k <= kT12; ++k)
        for (int iz = 0; iz < 5; ++iz)
            for (int ix = 0; ix < 5; ++ix)
                p.Field(k, ix, iz) = -p.Field(k, ix, iz);
    UpdateU(0, 1);
    EXPECT_EQ(Umax, 0.0f);
    EXPECT_EQ(Umin, -1.875f);
}

// The blow-up test looks at both parts of v3: an imaginary v3 (the parity of a
// crossline couple source) must stop the plane as well as a real one.
TEST_F(VelocityCell, InstabilityFlagFollowsEitherPartOfV3) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::complex<float> v3;
        int expected;
    } cases[] = {
        {"tame", {1e16f, -1e16f}, 0},        {"real above", {2e17f, 0}, 1},
        {"real below", {-2e17f, 0}, 1},      {"imaginary above", {0, 2e17f}, 1},
        {"imaginary below", {0, -2e17f}, 1}, {"real NaN", {nan, 0}, 1},
        {"imaginary NaN", {0, nan}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        threads_exit.store(0);
        p.Field(kV3, 2, 2) = c.v3;
        UpdateU(0, 1);
        EXPECT_EQ(threads_exit.load(), c.expected);
    }
}

// Corner cells of a 7 x 7 plane with strips of width 3: (1, 1) lies in the top
// and left strips (index 4 in both), (5, 5) in the bottom and right strips
// (index 16). Velocities after one call; memories after two calls, which hold
// (B A + A) D as the stresses do not change in between.
TEST(VelocityLayer, ConvolutionalSchemeCorrectsEachDifferenceWithItsStrip) {
    KernelTestPlane p(7, 7, 3);
    LayerCoefficients().Fill();
    CompIk2 = {0.0f, 0.25f};
    for (int c : {1, 5}) {
        p.Model(c, c)[0] = -0.5f;
        p.Modulus(c, c, 3, 3) = 7.0f;
        SetStressNeighbourhood(p, c, c);
    }
    // Every other cell of the window has C33 = 0 and is skipped.
    p.SetWindow(1, 1, 5, 5);
    UpdateU(0, 1);
    ExpectAll({{"TL v1", &p.Field(kV1, 1, 1), 3.125, 1.625},
               {"TL v2", &p.Field(kV2, 1, 1), 1.25, 0.5},
               {"TL v3", &p.Field(kV3, 1, 1), 2.5, 2.375},
               {"BR v1", &p.Field(kV1, 5, 5), 4, 5.5625},
               {"BR v2", &p.Field(kV2, 5, 5), 6.875, -0.25},
               {"BR v3", &p.Field(kV3, 5, 5), 2.625, 8.375}});

    for (int k : {kV1, kV2, kV3}) {
        p.Field(k, 1, 1) = 0.0f;
        p.Field(k, 5, 5) = 0.0f;
    }
    UpdateU(0, 1);
    ExpectAll({{"T11L", StripCell(pml.pmlT11L, CPml25D::kLeft, 1, 1), 3.25, -1.625},
               {"T13L", StripCell(pml.pmlT13L, CPml25D::kLeft, 1, 1), -0.28125, -1.125},
               {"T12L", StripCell(pml.pmlT12L, CPml25D::kLeft, 1, 1), -1.125, 0.28125},
               {"T33T", StripCell(pml.pmlT33T, CPml25D::kTop, 1, 1), 2.625, 0.875},
               {"T13T", StripCell(pml.pmlT13T, CPml25D::kTop, 1, 1), 0.6875, 1.375},
               {"T23T", StripCell(pml.pmlT23T, CPml25D::kTop, 1, 1), -0.34375, 0.34375},
               {"T11R", StripCell(pml.pmlT11R, CPml25D::kRight, 5, 5), 0.265625, -0.1328125},
               {"T13R", StripCell(pml.pmlT13R, CPml25D::kRight, 5, 5), 5.625, 22.5},
               {"T12R", StripCell(pml.pmlT12R, CPml25D::kRight, 5, 5), 22.5, -5.625},
               {"T33B", StripCell(pml.pmlT33B, CPml25D::kBottom, 5, 5), -1.875, -0.625},
               {"T13B", StripCell(pml.pmlT13B, CPml25D::kBottom, 5, 5), 6, 12},
               {"T23B", StripCell(pml.pmlT23B, CPml25D::kBottom, 5, 5), -3, 3}});
    // The velocity memories belong to the split scheme and stay untouched.
    ExpectComplexEq(*StripCell(pml.pmlU1L, CPml25D::kLeft, 1, 1), 0, 0, "U1L");
}

// Split scheme: each difference gains the difference of the stress memory of
// the general stencil across the same pair of cells, and the new velocities
// feed the velocity memories. Cell (3, 2) of a 9 x 9 plane with strips of
// width 5 lies in the top strip (index 17) and the left strip (index 13).
TEST(VelocityLayer, SplitSchemeDifferencesTheStressMemories) {
    KernelTestPlane p(9, 9, 5);
    LayerCoefficients().Fill();
    g_bUsePML_N = true;
    p.Model(3, 2)[0] = -1.0f;
    p.Modulus(3, 2, 3, 3) = 7.0f;
    p.SetWindow(3, 2, 3, 2);
    *StripCell(pml.pmlT33T, CPml25D::kTop, 3, 2) = {5, 1};
    *StripCell(pml.pmlT33T, CPml25D::kTop, 3, 1) = {2, 3}; // D33z = (3, -2)
    *StripCell(pml.pmlT23T, CPml25D::kTop, 3, 3) = {1, 1};
    *StripCell(pml.pmlT23T, CPml25D::kTop, 3, 2) = {4, -1}; // D23z = (-3, 2)
    *StripCell(pml.pmlT13T, CPml25D::kTop, 3, 3) = {0, 2};
    *StripCell(pml.pmlT13T, CPml25D::kTop, 3, 2) = {1, 0}; // D13z = (-1, 2)
    *StripCell(pml.pmlT11L, CPml25D::kLeft, 3, 2) = {6, 0};
    *StripCell(pml.pmlT11L, CPml25D::kLeft, 2, 2) = {1, 4}; // D11x = (5, -4)
    *StripCell(pml.pmlT12L, CPml25D::kLeft, 4, 2) = {2, 2};
    *StripCell(pml.pmlT12L, CPml25D::kLeft, 3, 2) = {0, 1}; // D12x = (2, 1)
    *StripCell(pml.pmlT13L, CPml25D::kLeft, 4, 2) = {3, -3};
    *StripCell(pml.pmlT13L, CPml25D::kLeft, 3, 2) = {1, -1}; // D13x = (2, -2)
    UpdateU(0, 1);
    ExpectAll({{"v1", &p.Field(kV1, 3, 2), 4, -2},
               {"v2", &p.Field(kV2, 3, 2), -1, 3},
               {"v3", &p.Field(kV3, 3, 2), 5, -4},
               // U := B*0 + A*v with the coefficients of the velocity's own position.
               {"U1T", StripCell(pml.pmlU1T, CPml25D::kTop, 3, 2), 2, -1},
               {"U2T", StripCell(pml.pmlU2T, CPml25D::kTop, 3, 2), -0.5, 1.5},
               {"U3T", StripCell(pml.pmlU3T, CPml25D::kTop, 3, 2), 1.25, -1},
               {"U1L", StripCell(pml.pmlU1L, CPml25D::kLeft, 3, 2), -1, 0.5},
               {"U2L", StripCell(pml.pmlU2L, CPml25D::kLeft, 3, 2), -1, 3},
               {"U3L", StripCell(pml.pmlU3L, CPml25D::kLeft, 3, 2), 5, -4}});
}

TEST(VelocityLayer, NoLayerWorkWithoutThePerfectlyMatchedLayer) {
    KernelTestPlane p(7, 7, 3);
    LayerCoefficients().Fill();
    g_bUsePML = false; // strips from the allocation remain but must be ignored
    p.Modulus(1, 1, 3, 3) = 7.0f;
    SetStressNeighbourhood(p, 1, 1);
    p.SetWindow(1, 1, 1, 1);
    UpdateU(0, 1);
    ExpectComplexEq(p.Field(kV3, 1, 1), 4, 5, "v3 = 1 (D13x + D33z) with r = 1, k2 = 0");
    ExpectComplexEq(*StripCell(pml.pmlT33T, CPml25D::kTop, 1, 1), 0, 0, "T33T");
    ExpectComplexEq(*StripCell(pml.pmlT11L, CPml25D::kLeft, 1, 1), 0, 0, "T11L");
}

} // namespace
