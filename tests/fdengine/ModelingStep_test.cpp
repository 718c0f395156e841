// Time step on thread 0: damping factors, border damping, the source taper,
// window growth, the exit check and the order of the source passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KernelTestPlane.h"

namespace {

// exp(-0.06 dt (56 - d)^2) rounded to float, d the distance to the nearest edge
// (values from an independent double-precision evaluation).
TEST(GetK, FactorByDistanceToTheNearestEdge) {
    struct Case {
        const char* name;
        int iz, ix, gz, gx;
        float dt, expected;
    } cases[] = {
        {"top edge", 0, 100, 200, 300, 0.001f, 0.82848215f},
        {"25 from the left", 100, 25, 200, 300, 0.001f, 0.94397086f},
        {"50 from the bottom", 149, 100, 200, 300, 0.001f, 0.9978423f},
        {"10 from the right", 100, 289, 200, 300, 0.0005f, 0.9384929f},
        {"55 from the top", 55, 100, 200, 300, 0.002f, 0.99988f},
        {"56 from every edge", 56, 56, 113, 113, 0.001f, 1.0f},
        {"deep inside", 100, 150, 200, 300, 0.001f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetK(c.iz, c.ix, c.gz, c.gx, c.dt), c.expected);
    }
}

TEST(GetK, ConstructorFillsTheTableForItsGrid) {
    KernelGlobalsGuard guard;
    CCalc25D calc(400, 340, 0.001f, 10.0f, 10.0f);
    EXPECT_EQ(_K[0], 0.82848215f);
    EXPECT_EQ(_K[25], 0.94397086f);
    EXPECT_EQ(_K[56], 1.0f);
}

// Sets every field value of the plane to (1, 1).
void FillOnes(KernelTestPlane& p, int gridX, int gridZ) {
    for (int iz = 0; iz < gridZ; ++iz)
        for (int ix = 0; ix < gridX; ++ix)
            for (int k = kV1; k <= kT12; ++k)
                p.Field(k, ix, iz) = {1, 1};
}

// A 200 x 200 plane of ones and the table of dt = 1 ms. No side of any window of
// such a plane lies 224 cells from the opposite edge, so the offset is always 25.
struct BorderDamping : ::testing::Test {
    KernelTestPlane p{200, 200};
    void SetUp() override {
        FillOnes(p, 200, 200);
        for (int d = 0; d < kDampTableSize; ++d)
            _K[d] = GetK(d, d, 200, 200, 0.001f);
    }
    float Re(int k, int ix, int iz) { return p.Field(k, ix, iz).real(); }
};

// A window of one cell in the middle gives the largest offset, 25: the factor
// index runs to 25 + 56 = 81, past the 57 entries; those distances are >= 56
// cells in effect and keep factor 1.
TEST_F(BorderDamping, SmallWindowOffsetsTheTableAndIndicesPastItKeepFactorOne) {
    p.SetWindow(100, 100, 100, 100);
    Supress(0, 1, 0);
    EXPECT_EQ(Re(kV1, 100, 0), _K[25]);
    EXPECT_EQ(Re(kT33, 100, 199), _K[25]);
    EXPECT_EQ(Re(kV2, 100, 31), _K[56]);
    EXPECT_EQ(Re(kV2, 100, 56), 1.0f);
    EXPECT_EQ(Re(kT12, 10, 100), _K[35]);
    EXPECT_EQ(Re(kT12, 189, 100), _K[35]);
    EXPECT_EQ(Re(kV3, 40, 100), 1.0f);
    EXPECT_EQ(p.Field(kT13, 100, 0).imag(), _K[25]);
    // Within the top band the distance to the side edges counts too.
    EXPECT_EQ(Re(kV1, 3, 20), _K[28]);
}

// With a side 224 or more cells from the opposite edge the offset is 0.
TEST(BorderDampingWide, WholeWindowOfAWidePlaneUsesTheTableAsItIs) {
    KernelTestPlane p{240, 120};
    FillOnes(p, 240, 120);
    for (int d = 0; d < kDampTableSize; ++d)
        _K[d] = GetK(d, d, 120, 240, 0.001f);
    p.SetWindow(1, 1, 238, 118);
    Supress(0, 1, 0);
    EXPECT_EQ(p.Field(kV1, 120, 0).real(), _K[0]);
    EXPECT_EQ(p.Field(kV1, 120, 56).real(), _K[56]);
    EXPECT_EQ(p.Field(kV1, 120, 57).real(), 1.0f);
    EXPECT_EQ(p.Field(kT11, 0, 60).real(), _K[0]);
    EXPECT_EQ(p.Field(kT11, 239, 60).real(), _K[0]);
    EXPECT_EQ(p.Field(kT11, 56, 60).real(), _K[56]);
}

TEST_F(BorderDamping, WhatSelectsStressesOrVelocities) {
    p.SetWindow(1, 1, 198, 198);
    Supress(0, 1, 1);
    EXPECT_EQ(Re(kV3, 100, 0), 1.0f);
    EXPECT_EQ(Re(kT23, 100, 0), _K[25]);
    Supress(0, 1, 2);
    EXPECT_EQ(Re(kV3, 100, 0), _K[25]);
    EXPECT_EQ(Re(kT23, 100, 0), _K[25]);
}

// Shares of three threads damp the same cells as one thread, apart from the
// outermost columns of the top and bottom bands, which only the shares include
// (no kernel ever writes them, so they hold 0 in a real plane).
TEST_F(BorderDamping, ThreadSharesMatchOneThread) {
    p.SetWindow(60, 70, 90, 80);
    Supress(0, 1, 0);
    const std::vector<std::complex<float>> one(p.calc.m_pField, p.calc.m_pField + 9 * 200 * 200);
    FillOnes(p, 200, 200);
    for (int t = 0; t < 3; ++t)
        Supress(t, 3, 0);
    for (int iz = 0; iz < 200; ++iz)
        for (int ix = 1; ix < 199; ++ix)
            ASSERT_EQ(p.Field(kV1, ix, iz), one[9 * (iz * 200 + ix)]) << ix << "," << iz;
}

TEST(BorderDampingSmallGrid, BandsStayInsideAGridNarrowerThanTheBands) {
    KernelTestPlane p{30, 20};
    for (int iz = 0; iz < 20; ++iz)
        for (int ix = 0; ix < 30; ++ix)
            p.Field(kV1, ix, iz) = {1, 0};
    p.SetWindow(1, 1, 28, 18);
    Supress(0, 1, 0);
    Supress(1, 2, 0);
    EXPECT_LT(p.Field(kV1, 15, 10).real(), 1.0f);
}

// A plane of 12 x 12 medium cells with buoyancy 0.5; orthorhombic kernels.
struct StepPlane : ::testing::Test {
    KernelTestPlane p{12, 12};
    void SetUp() override {
        p.calc.m_bOrtho = true;
        g_nNumThreads = 1;
        for (int iz = 0; iz < 12; ++iz)
            for (int ix = 0; ix < 12; ++ix) {
                p.Model(ix, iz)[0] = -0.5f;
                p.Modulus(ix, iz, 1, 1) = 0.25f;
                p.Modulus(ix, iz, 3, 3) = 0.5f;
                p.Modulus(ix, iz, 5, 5) = 0.125f;
            }
        p.SetWindow(5, 5, 5, 5);
        // The whole plane lies in the damping bands; factor 1 keeps the hand values.
        std::fill(_K, _K + kDampTableSize, 1.0f);
    }
};

TEST_F(StepPlane, TaperRisesFromT0PlusOnePeriodToT0PlusFourPeriods) {
    struct Case {
        const char* name;
        double f, t0, t;
        float expected;
    } cases[] = {
        {"no taper", 0.0, 0.0, 0.05, 1.0f},  {"before", 10.0, 0.0, 0.05, 0.0f},
        {"at t0+1/f", 10.0, 0.0, 0.1, 0.0f}, {"middle", 10.0, 0.0, 0.25, 0.5f},
        {"shifted", 10.0, 0.2, 0.45, 0.5f},  {"at t0+4/f", 10.0, 0.0, 0.4, 1.0f},
        {"after", 10.0, 0.0, 0.7, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.calc.m_dSuppressFreq = c.f;
        p.calc.m_dT0 = c.t0;
        double t = c.t;
        p.calc.ModelingStep(t, 0.0);
        // sin is rounded to float before squaring, so the middle is 0.5 to a float ulp.
        EXPECT_NEAR(dempf, c.expected, 1e-7);
    }
}

TEST_F(StepPlane, ZeroSignalStillGrowsTheWindowTwiceAndAdvancesTime) {
    double t = 0.25;
    p.calc.ModelingStep(t, 0.0);
    EXPECT_EQ(t, 0.25 + static_cast<double>(0.001f));
    EXPECT_EQ(ix1, 3);
    EXPECT_EQ(iz1, 3);
    EXPECT_EQ(ix2, 7);
    EXPECT_EQ(iz2, 7);
    p.SetWindow(1, 2, 10, 10);
    p.calc.ModelingStep(t, 0.0);
    EXPECT_EQ(ix1, 1);
    EXPECT_EQ(iz1, 1);
    EXPECT_EQ(ix2, 10);
    EXPECT_EQ(iz2, 10);
}

TEST_F(StepPlane, ExitFlagEndsTheStepBeforeAnyKernel) {
    threads_exit.store(1);
    p.Field(kV1, 6, 5) = {1, 0};
    double t = 0.5;
    testing::internal::CaptureStdout();
    p.calc.ModelingStep(t, 0.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(t, 0.5);
    EXPECT_NE(out.find("FD-simulation failed!\n"), std::string::npos);
    EXPECT_NE(out.find("Thread 0 passed last barrier.\n"), std::string::npos);
    ExpectComplexEq(p.Field(kT11, 5, 5), 0, 0, "no stress update ran");
}

// Force sources go in before the stress update, weighted by the impedance
// weight only when there is exactly one weight per source. For a vertical
// monopole of value s at cell c the step gives v3(c) = s (1 - 2 r (C55 + C33))
// = 0.375 s, since the stress update already sees the injected velocity.
TEST_F(StepPlane, ForcePassPrecedesTheStressUpdate) {
    struct Case {
        const char* name;
        bool impedance;
        std::vector<float> weights;
        double expected;
    } cases[] = {
        {"unweighted", false, {0.5f}, 0.375 * 2},
        {"weighted", true, {0.5f}, 0.375 * 2 * 0.5},
        {"weight list of the wrong length", true, {0.5f, 0.25f}, 0.375 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int iz = 0; iz < 12; ++iz)
            for (int ix = 0; ix < 12; ++ix)
                for (int k = kV1; k <= kT12; ++k)
                    p.Field(k, ix, iz) = 0.0f;
        p.SetWindow(5, 5, 5, 5);
        p.calc.m_nSourceType = 6;
        p.calc.m_vSources = {5, 5};
        p.calc.m_bUseImpedance = c.impedance;
        p.calc.m_vSourceWeights = c.weights;
        double t = 0.0;
        p.calc.ModelingStep(t, 2.0);
        ExpectComplexEq(p.Field(kV3, 5, 5), c.expected, 0, "v3 at the source");
        EXPECT_EQ(p.calc.m_nCurX, 5);
        EXPECT_EQ(p.calc.m_nCurZ, 5);
    }
}

// Stress sources go in after the stress update and before the velocity update:
// an explosion of 2 at c gives v1(c) = -r 2, v1(c+1) = r 2, v3(c) = -r 2.
TEST_F(StepPlane, StressPassFeedsTheVelocityUpdateOfTheSameStep) {
    p.calc.m_nSourceType = 0;
    p.calc.m_vSources = {5, 5};
    double t = 0.0;
    p.calc.ModelingStep(t, 2.0);
    ExpectComplexEq(p.Field(kV1, 5, 5), -1, 0, "v1 at the source");
    ExpectComplexEq(p.Field(kV1, 6, 5), 1, 0, "v1 right of it");
    ExpectComplexEq(p.Field(kV3, 5, 5), -1, 0, "v3 at the source");
    ExpectComplexEq(p.Field(kV3, 5, 6), 1, 0, "v3 below it");
    EXPECT_EQ(Umin, -1.0f);
    EXPECT_EQ(Umax, 1.0f);
}

// The damping border runs only without the layer: once on the stresses after the
// stress update and once on the velocities after the velocity update. On this
// 12-row plane the top and bottom bands overlap, so row 2 is damped twice.
TEST_F(StepPlane, BorderDampingOnlyWithoutTheLayer) {
    struct Case {
        const char* name;
        bool usePml;
        float v1, t11;
    } cases[] = {{"layer", true, 1.0f, 1.0f}, {"damping border", false, 0.25f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(_K, _K + kDampTableSize, 0.5f);
        g_bUsePML = c.usePml;
        p.SetWindow(5, 5, 5, 5); // the kernels stay away from row 2
        p.Field(kV1, 5, 2) = {1, 0};
        p.Field(kT11, 6, 2) = {1, 0};
        double t = 0.0;
        p.calc.ModelingStep(t, 0.0);
        EXPECT_EQ(p.Field(kV1, 5, 2).real(), c.v1);
        EXPECT_EQ(p.Field(kT11, 6, 2).real(), c.t11);
    }
}

// Whether a rectangle still carries more than 1e-5 of the step's largest value.
TEST_F(StepPlane, HasUAndHasTauCompareWithTheStepExtremes) {
    p.Field(kV2, 4, 4) = {-3e-5f, 0};
    p.Field(kT13, 4, 4) = {1e-5f, 0};
    Umin = -2.0f;
    Umax = 1.0f;
    Tmin = 0.0f;
    Tmax = 2.0f;
    EXPECT_TRUE(HasU(3, 5, 3, 5));
    EXPECT_FALSE(HasU(5, 8, 3, 5)) << "the value lies outside the rectangle";
    EXPECT_FALSE(HasTau(3, 5, 3, 5)) << "1e-5 is not above 2e-5";
    Umin = Umax = 0.0f;
    EXPECT_FALSE(HasU(3, 5, 3, 5)) << "no extremes yet";
}

} // namespace
