// Source type codes, placement of sources on the plane and the injection of one sample.
#include "fdengine/Calc25D.h"
#include "PmlFlagGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

using Cf = std::complex<float>;

// A 7 x 8 plane (nx != nz so a transposed index fails) with three void rows on
// top, allocated without layer strips.
class SourcePlane : public testing::Test {
  protected:
    static constexpr int kNx = 7;
    static constexpr int kNz = 8;
    static constexpr int kFirstMediumRow = 3;

    PmlFlagGuard pmlOff{false};
    CCalc25D calc{kNx, kNz, 1e-3f, 10.0f, 12.0f};

    void SetUp() override {
        calc.m_nBorder = 1;
        ASSERT_TRUE(calc.AllocateMemory());
    }

    // Slot 0 as Prepare leaves it: 0 in void cells, `medium` elsewhere.
    void FillSlot0(float medium) {
        for (int iz = 0; iz < kNz; ++iz)
            for (int ix = 0; ix < kNx; ++ix) {
                calc.SetPos(ix, iz);
                *calc.Ri() = iz < kFirstMediumRow ? 0.0f : medium;
            }
    }

    int Cell(int ix, int iz) const { return iz * kNx + ix; }
};

TEST(SetStressType, CodesFromFlagsAndDirection) {
    struct Row {
        bool monopole, sliding, couple;
        eDirection direction;
        int expected;
    } const rows[] = {
        {true, false, false, eDirY, 5}, {false, false, false, eDirNone, 0}, {false, true, true, eDirZ, 10},
        {false, false, true, eDirY, 7}, {false, false, true, eDirNone, 7},  {false, false, true, eDirX, 8},
        {false, false, true, eDirZ, 9}, {false, false, false, eDirX, 1},    {false, false, false, eDirZ, 3},
        {true, false, false, eDirX, 4}, {true, false, false, eDirZ, 6},     {true, false, false, eDirNone, 0},
    };
    CCalc25D calc(5, 4, 1e-3f, 10.0f, 10.0f);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.monopole << r.sliding << r.couple << " dir " << r.direction);
        calc.SetStressType(r.monopole, r.sliding, r.couple, r.direction);
        EXPECT_EQ(calc.m_nSourceType, r.expected);
    }
}

// The nine field values of a cell before injection: distinct real and imaginary parts.
Cf Before(int k) {
    return Cf(1.0f + k, -0.5f - 0.25f * k);
}

struct InjectionCase {
    const char* name;
    int type;
    // Change of the real parts v1 v2 v3 t11 t22 t33 t23 t13 t12 per unit sample,
    // in the force pass and in the stress pass.
    float force[9];
    float stress[9];
};

const InjectionCase kInjectionCases[] = {
    {"Omnidirectional", 0, {}, {0, 0, 0, -1, -1, -1, 0, 0, 0}},
    {"DipoleX", 1, {}, {0, 0, 0, -1, 0, 0, 0, 0, 0}},
    {"DipoleY", 2, {}, {0, 0, 0, 0, -1, 0, 0, 0, 0}},
    {"DipoleZ", 3, {}, {0, 0, 0, 0, 0, -1, 0, 0, 0}},
    {"MonopoleX", 4, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
    {"MonopoleY", 5, {0, 1, 0, 0, 0, 0, 0, 0, 0}, {}},
    {"MonopoleZ", 6, {0, 0, 1, 0, 0, 0, 0, 0, 0}, {}},
    {"CoupleY", 7, {}, {0, 0, 0, 0, 0, 0, 0, -1, 0}},
    {"CoupleX", 8, {}, {0, 0, 0, 0, 0, 0, -1, 0, 0}},
    {"CoupleZ", 9, {}, {0, 0, 0, 0, 0, 0, 0, 0, -1}},
    {"SlipWithoutAngles", 10, {}, {}},
};

class Injection : public SourcePlane, public testing::WithParamInterface<InjectionCase> {};

TEST_P(Injection, ChangesOnlyItsComponentsOfTheCurrentCell) {
    const InjectionCase& c = GetParam();
    calc.m_nSourceType = c.type;
    const int cell = Cell(4, 5);
    for (int k = 0; k < 9; ++k)
        calc.m_pField[9 * cell + k] = Before(k);

    const double sample = 0.75;
    calc.SetPos(4, 5);
    for (bool force : {true, false}) {
        SCOPED_TRACE(force ? "force pass" : "stress pass");
        const float* delta = force ? c.force : c.stress;
        std::vector<Cf> start(calc.m_pField + 9 * cell, calc.m_pField + 9 * cell + 9);
        calc.ApplySignal(0, force, sample);
        for (int k = 0; k < 9; ++k) {
            SCOPED_TRACE(k);
            const Cf expected(start[k].real() + static_cast<float>(sample) * delta[k], start[k].imag());
            EXPECT_EQ(calc.m_pField[9 * cell + k], expected);
        }
    }
    // No other cell of the plane was touched.
    for (int other = 0; other < kNx * kNz; ++other) {
        if (other == cell) continue;
        for (int k = 0; k < 9; ++k)
            ASSERT_EQ(calc.m_pField[9 * other + k], Cf(0.0f)) << other;
    }
}

INSTANTIATE_TEST_SUITE_P(SourceTypes, Injection, testing::ValuesIn(kInjectionCases),
                         [](const testing::TestParamInfo<InjectionCase>& info) {
                             return std::string(info.param.name);
                         });

// The slip's source strain (E11, E33, G13) = (-a, a, b), a = 0.005 s sin(theta),
// b = 0.01 s cos(theta), times each stress's own row of moduli.
TEST_F(SourcePlane, FaultSlipInjectsTheMomentOfItsAngle) {
    calc.m_nSourceType = 10;
    calc.SetPos(2, 4);
    // Distinct scaled moduli so that a swapped modulus shows; C12 != C13 and
    // C23 != C13 so that t22 copied from t11 shows too.
    *calc.Ai(1, 1) = 11.0f;
    *calc.Ai(1, 2) = 2.0f;
    *calc.Ai(1, 3) = 3.0f;
    *calc.Ai(1, 5) = 5.0f;
    *calc.Ai(2, 3) = 4.5f;
    *calc.Ai(2, 5) = 1.5f;
    *calc.Ai(3, 3) = 17.0f;
    *calc.Ai(3, 5) = 7.0f;
    *calc.Ai(5, 5) = 13.0f;
    calc.m_vSlipAngles = {0.0, std::asin(0.6)}; // the second: sin 0.6, cos 0.8
    const double sample = 100.0;
    for (int k = 0; k < 9; ++k)
        calc.m_pField[calc.m_nCurField + k] = Before(k);
    auto real = [&](int k) { return calc.m_pField[calc.m_nCurField + k].real(); };

    // theta = 0: a pure shear strain b = 0.01 * sample = 1 along C15, C25, C35, C55.
    calc.ApplySignal(0, false, sample);
    EXPECT_FLOAT_EQ(real(3), Before(3).real() - 5.0f);
    EXPECT_FLOAT_EQ(real(4), Before(4).real() - 1.5f);
    EXPECT_FLOAT_EQ(real(5), Before(5).real() - 7.0f);
    EXPECT_FLOAT_EQ(real(7), Before(7).real() - 13.0f);
    for (int k : {0, 1, 2, 6, 8})
        EXPECT_EQ(calc.m_pField[calc.m_nCurField + k], Before(k)) << k;
    for (int k = 3; k < 9; ++k)
        EXPECT_EQ(calc.m_pField[calc.m_nCurField + k].imag(), Before(k).imag()) << k;

    // sin = 0.6, cos = 0.8: a = 0.005*100*0.6 = 0.3, b = 0.01*100*0.8 = 0.8.
    for (int k = 0; k < 9; ++k)
        calc.m_pField[calc.m_nCurField + k] = Before(k);
    calc.ApplySignal(1, false, sample);
    EXPECT_FLOAT_EQ(real(3), Before(3).real() - ((3.0f - 11.0f) * 0.3f + 5.0f * 0.8f));
    EXPECT_FLOAT_EQ(real(4), Before(4).real() - ((4.5f - 2.0f) * 0.3f + 1.5f * 0.8f));
    EXPECT_FLOAT_EQ(real(5), Before(5).real() - ((17.0f - 3.0f) * 0.3f + 7.0f * 0.8f));
    EXPECT_FLOAT_EQ(real(7), Before(7).real() - ((7.0f - 5.0f) * 0.3f + 13.0f * 0.8f));

    // A source without its own angle injects nothing.
    const Cf t11 = *calc.tau11();
    calc.ApplySignal(2, false, sample);
    EXPECT_EQ(*calc.tau11(), t11);
}

struct SurfaceCase {
    const char* name;
    int surfaceType;
    float medium; // slot 0 of medium cells after Prepare
    int iz;       // given row of the source
    int expectedIz;
};

// Rows 0-2 are void, row 3 is the first medium row.
const SurfaceCase kSurfaceCases[] = {
    {"AirCellMovesDownOrthorhombic", 1, -0.25f, 2, 3}, {"AirCellMovesDownCoupled", 1, 0.25f, 2, 3},
    {"AirCellMovesDownStatic", 3, -0.25f, 2, 3},       {"BelowSurfaceMovesUp", 4, -0.25f, 4, 3},
    {"BelowSurfaceMovesUpCoupled", 1, 0.25f, 4, 3},    {"DeepSourceStays", 1, -0.25f, 5, 5},
    {"SurfaceSourceStays", 1, -0.25f, 3, 3},           {"InvisibleSurfaceNoAdjustment", 2, -0.25f, 2, 2},
    {"UnknownSurfaceNoAdjustment", 0, -0.25f, 4, 4},
};

class SurfaceAdjustment : public SourcePlane, public testing::WithParamInterface<SurfaceCase> {};

TEST_P(SurfaceAdjustment, SourceEndsOnTheFirstMediumRow) {
    const SurfaceCase& c = GetParam();
    calc.m_nSurfaceType = c.surfaceType;
    FillSlot0(c.medium);
    calc.SetShotPos({Cell(3, c.iz)}, 0.0f, 1, CRectR());
    ASSERT_EQ(calc.m_vSources.size(), 2u);
    EXPECT_EQ(calc.m_vSources[0], 3);
    EXPECT_EQ(calc.m_vSources[1], c.expectedIz);
    EXPECT_EQ(ix1, 2);
    EXPECT_EQ(ix2, 4);
    EXPECT_EQ(iz1, c.expectedIz - 1);
    EXPECT_EQ(iz2, c.expectedIz + 1);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, SurfaceAdjustment, testing::ValuesIn(kSurfaceCases),
                         [](const testing::TestParamInfo<SurfaceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SourcePlane, ShotPlacementResetsThePlane) {
    calc.m_nSurfaceType = 2;
    calc.m_vSources = {1, 1, 2, 2, 3, 3}; // a previous plane's sources
    for (int i = 0; i < 9 * kNx * kNz; ++i)
        calc.m_pField[i] = Cf(1.0f, -1.0f);
    const CRectR area(-100.5, 20.25, 300.75, 400.125);

    calc.SetShotPos({Cell(4, 5), Cell(2, 3), Cell(4, 5)}, 0.0125f, 7, area);
    EXPECT_EQ(calc.m_vSources, (std::vector<int>{4, 5, 2, 3, 4, 5}));
    EXPECT_TRUE(calc.m_vSourceWeights.empty());
    // The bounding box of the sources widened by one cell.
    EXPECT_EQ(ix1, 1);
    EXPECT_EQ(ix2, 5);
    EXPECT_EQ(iz1, 2);
    EXPECT_EQ(iz2, 6);
    EXPECT_EQ(calc.m_dK2, static_cast<double>(0.0125f));
    EXPECT_EQ(CompIk2, Cf(0.0f, static_cast<float>(0.0125f * 10.0)));
    for (int i = 0; i < 9 * kNx * kNz; ++i)
        ASSERT_EQ(calc.m_pField[i], Cf(0.0f)) << i;
    EXPECT_EQ(calc.m_rcArea.left, -100.5);
    EXPECT_EQ(calc.m_rcArea.top, 20.25);
    EXPECT_EQ(calc.m_rcArea.right, 300.75);
    EXPECT_EQ(calc.m_rcArea.bottom, 400.125);
}

TEST_F(SourcePlane, SourcesOutsideOrAtTheEdgeKeepTheWindowInsideTheGrid) {
    calc.m_nSurfaceType = 2;
    calc.SetShotPos({-3, Cell(0, 0), kNx * kNz}, 0.0f, 1, CRectR());
    EXPECT_EQ(calc.m_vSources, (std::vector<int>{0, 0}));
    EXPECT_EQ(ix1, 1);
    EXPECT_EQ(iz1, 1);
    EXPECT_EQ(ix2, 1);
    EXPECT_EQ(iz2, 1);
}

TEST_F(SourcePlane, ImpedanceWeightIsTheReflectionCoefficient) {
    calc.m_nSurfaceType = 2;
    calc.m_bUseImpedance = true;
    for (int c = 0; c < kNx * kNz; ++c) {
        PVelocity[c] = 2000.0f;
        Density[c] = 2000.0f;
    }
    // Below (3, 4): vp 3000 m/s, rho 2500 kg/m^3; below (5, 2): rho only.
    PVelocity[Cell(3, 5)] = 3000.0f;
    Density[Cell(3, 5)] = 2500.0f;
    Density[Cell(5, 3)] = 2600.0f;
    calc.SetShotPos({Cell(3, 4), Cell(5, 2), Cell(1, 0)}, 0.0f, 1, CRectR());
    ASSERT_EQ(calc.m_vSourceWeights.size(), 3u);
    // Za = 2*2000*2000 = 8e6, Zb = 2*3000*2500 = 1.5e7: (Zb - Za)/(Za + Zb) = 7/23.
    EXPECT_FLOAT_EQ(calc.m_vSourceWeights[0], 7.0f / 23.0f);
    EXPECT_EQ(calc.m_vSourceWeights[1], 1.0f); // equal velocities, different densities
    EXPECT_EQ(calc.m_vSourceWeights[2], 1.0f); // first row: no cell above
}

TEST_F(SourcePlane, SourcesAtTheFreeSurface) {
    calc.m_vSurfaceRow = {3, 3, 3, 5, 3, 3, 3};
    struct Row {
        int surfaceType;
        std::vector<int> sources;
        bool expected;
    } const rows[] = {
        {1, {1, 4}, true},         // one row below the surface
        {4, {1, 5}, false},        // two rows below
        {1, {1, 6, 3, 6}, true},   // the second lies under a deeper surface
        {3, {1, 3}, false},        // a static surface is never free
        {1, {9, 0, -1, 0}, false}, // columns outside the table
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.surfaceType << " first " << r.sources[0]);
        calc.m_nSurfaceType = r.surfaceType;
        calc.m_vSources = r.sources;
        EXPECT_EQ(calc.AreSourcesAtFreeSurface(), r.expected);
    }
}

TEST_F(SourcePlane, WaveletShiftOfDipoles) {
    float* c33 = calc.m_pC[CCalc25D::pos6x6[2][2]];
    for (int c = 0; c < kNx * kNz; ++c)
        c33[22 * c] = 500.0f;
    c33[22 * Cell(2, 2)] = 50.0f; // soft cell two rows above (2, 4)
    struct Row {
        int type, surface;
        std::vector<int> sources;
        bool expected;
    } const rows[] = {
        {0, 2, {2, 4}, false}, {4, 1, {2, 4}, false}, {1, 2, {2, 4}, true},
        {2, 1, {2, 5}, true},  {3, 1, {2, 4}, false}, {3, 4, {5, 6, 2, 4}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " surface " << r.surface);
        calc.m_nSourceType = r.type;
        calc.m_nSurfaceType = r.surface;
        calc.m_vSources = r.sources;
        EXPECT_EQ(calc.IsWaveletShifted(), r.expected);
    }
}

} // namespace
