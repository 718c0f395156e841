// Cell material set-up: moduli, cache, attenuation factors, relaxation records,
// and the scaling and classification of the block before stepping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "KernelTestPlane.h"
#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kDt = 1e-3f, kDx = 10.0f;
// Kernel units: moduli times (dt/dx)/15000, buoyancy (dt/dx)*15000/rho.
constexpr double kModulusScale = 1e-4 / 15000.0;

// A 4 x 3 calculator without layer strips, allocated for filling.
struct SetupPlane {
    explicit SetupPlane(int L = 0, bool attenuation = false) : calc(4, 3, kDt, kDx, kDx) {
        g_bUsePML = false;
        calc.m_nL = L;
        calc.m_dF0 = 25.0;
        calc.m_bAttenuation = attenuation;
        EXPECT_TRUE(calc.AllocateMemory());
    }
    int Fill(int ix, int iz, float ro, float vp, float vs, float qp = 0.0f, float qs = 0.0f,
             const char* name = nullptr) {
        calc.SetPos(ix, iz);
        return calc.InitCurrent(name, ro, vp, vs, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, qp,
                                qs);
    }
    void FillAll(float ro, float vp, float vs) {
        for (int iz = 0; iz < 3; ++iz)
            for (int ix = 0; ix < 4; ++ix)
                Fill(ix, iz, ro, vp, vs);
    }
    float* Cell(int ix, int iz) { return calc.m_pModel + 22 * (iz * 4 + ix); }
    float Modulus(int ix, int iz, int i, int j) { return Cell(ix, iz)[1 + CCalc25D::pos6x6[i - 1][j - 1]]; }

    KernelGlobalsGuard guard;
    CCalc25D calc;
};

// (1 - pi/q)^(2 f0 dt): the stress factor whose product over one period is the
// amplitude loss exp(-pi/Q) of a wave of quality factor q, to first order.
double Factor(double q, double f0, double dt) {
    return std::pow(1.0 - kPi / q, 2.0 * f0 * dt);
}

TEST(CellSetup, IsotropicCellsAreScaledAndVoidCellsStayEmpty) {
    SetupPlane p;
    p.FillAll(2000.0f, 3000.0f, 1200.0f);
    p.Fill(1, 0, 0.0f, 0.0f, 0.0f);
    p.calc.Prepare(0.0, 0.0);

    EXPECT_TRUE(p.calc.m_bOrtho);
    const double rho = 2000.0, mu = rho * 1200.0 * 1200.0, m = rho * 3000.0 * 3000.0;
    struct Row {
        int i, j;
        double pascal;
    } rows[] = {{1, 1, m},          {2, 2, m},   {3, 3, m},          {4, 4, mu},
                {5, 5, mu},         {6, 6, mu},  {1, 2, m - 2 * mu}, {1, 3, m - 2 * mu},
                {2, 3, m - 2 * mu}, {1, 5, 0.0}, {4, 6, 0.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE("C" + std::to_string(r.i) + std::to_string(r.j));
        EXPECT_NEAR(p.Modulus(2, 1, r.i, r.j), r.pascal * kModulusScale, 1e-5 * m * kModulusScale);
    }
    EXPECT_FLOAT_EQ(p.Cell(2, 1)[0], static_cast<float>(-1e-4 * 15000.0 / rho));
    EXPECT_FLOAT_EQ(PVelocity[6], 3000.0f);
    EXPECT_FLOAT_EQ(SVelocity[6], 1200.0f);
    EXPECT_FLOAT_EQ(Density[6], 2000.0f);
    for (int k = 0; k < 22; ++k)
        EXPECT_EQ(p.Cell(1, 0)[k], 0.0f) << "slot " << k;
}

// Any one coupling modulus in one cell makes the plane general and only that
// cell takes the full stencil; C14, C24 and C34 count like the other nine.
TEST(CellSetup, OneCouplingMakesThePlaneGeneralAndItsCellPositive) {
    const int couplings[12][2] = {{1, 4}, {2, 4}, {3, 4}, {1, 5}, {2, 5}, {3, 5},
                                  {4, 5}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}};
    for (const auto& cij : couplings) {
        SCOPED_TRACE("C" + std::to_string(cij[0]) + std::to_string(cij[1]));
        SetupPlane p;
        p.FillAll(2200.0f, 2800.0f, 1500.0f);
        p.Fill(0, 0, 0.0f, 0.0f, 0.0f);
        p.calc.SetPos(2, 1);
        *p.calc.Ai(cij[0], cij[1]) = 1.5e9f;
        p.calc.Prepare(0.0, 0.0);

        EXPECT_FALSE(p.calc.m_bOrtho);
        EXPECT_GT(p.Cell(2, 1)[0], 0.0f);
        EXPECT_LT(p.Cell(3, 2)[0], 0.0f);
        EXPECT_LT(p.Cell(1, 0)[0], 0.0f);
        EXPECT_EQ(p.Cell(0, 0)[0], 0.0f);
        EXPECT_NEAR(p.Modulus(2, 1, cij[0], cij[1]), 1.5e9 * kModulusScale, 1e-6);
    }
}

TEST(CellSetup, PrepareScalesOnlyOncePerFilling) {
    SetupPlane p;
    p.FillAll(2000.0f, 3000.0f, 1200.0f);
    p.calc.Prepare(0.0, 0.0);
    const float c33 = p.Modulus(1, 1, 3, 3), ro = p.Cell(1, 1)[0];
    p.calc.Prepare(0.0, 0.0);
    EXPECT_EQ(p.Modulus(1, 1, 3, 3), c33);
    EXPECT_EQ(p.Cell(1, 1)[0], ro);

    // A new filling is scaled again.
    p.FillAll(2000.0f, 3000.0f, 1200.0f);
    p.calc.Prepare(0.0, 0.0);
    EXPECT_EQ(p.Modulus(1, 1, 3, 3), c33);
}

TEST(CellSetup, CacheServesRepeatedInputsAndNeverFourFractureSets) {
    SetupPlane p;
    const long long start = CellModuliComputations();
    p.Fill(0, 0, 2100.0f, 3100.0f, 1700.0f);
    p.Fill(1, 0, 2100.0f, 3100.0f, 1700.0f);
    EXPECT_EQ(CellModuliComputations() - start, 1);
    for (int k = 1; k <= 21; ++k)
        EXPECT_EQ(p.Cell(1, 0)[k], p.Cell(0, 0)[k]) << "slot " << k;

    p.Fill(2, 0, 2100.0f, 3101.0f, 1700.0f);
    EXPECT_EQ(CellModuliComputations() - start, 2);

    // Four fracture sets (weakness 0, so the moduli stay those of the background).
    const float zeros[4] = {0, 0, 0, 0};
    for (int ix = 0; ix < 2; ++ix) {
        p.calc.SetPos(ix, 1);
        p.calc.InitCurrent(nullptr, 2100.0f, 3100.0f, 1700.0f, 0, 0, 0, 0, 0, 4, zeros, zeros, zeros, zeros,
                           0, 0);
    }
    EXPECT_EQ(CellModuliComputations() - start, 4);
}

// Attenuation factors of the elastic kernels: the S factor takes Qp when Qs is 4
// or less, factors below 0.01 count as absent, and factors between 0.01 and pi
// (a negative base) are refused.
TEST(CellSetup, ElasticAttenuationFactorsFollowTheQualityFactors) {
    const double f0 = 25.0, dt = kDt;
    struct Row {
        const char* name;
        float qp, qs;
        int result;
        double lp, ls;
    } rows[] = {
        {"both", 50.0f, 20.0f, 1, Factor(50, f0, dt), Factor(20, f0, dt)},
        {"small Qs takes Qp", 50.0f, 3.0f, 1, Factor(50, f0, dt), Factor(50, f0, dt)},
        {"S only", 0.0f, 20.0f, 1, 1.0, Factor(20, f0, dt)},
        {"absent", 0.005f, 0.0f, 1, 1.0, 1.0},
        {"negative base refused", 2.0f, 30.0f, 0, 1.0, 1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetupPlane p(0, true);
        EXPECT_EQ(p.Fill(1, 1, 2000.0f, 3000.0f, 1500.0f, r.qp, r.qs), r.result);
        EXPECT_FLOAT_EQ(p.calc.m_pAttsP[5], static_cast<float>(r.lp));
        EXPECT_FLOAT_EQ(p.calc.m_pAttsS[5], static_cast<float>(r.ls));
    }
}

// Cells whose moduli come from the named-stiffness dictionary keep their own
// attenuation factors, not those of the cell computed before them.
TEST(CellSetup, NamedCellsGetTheirOwnAttenuation) {
    SetupPlane p(0, true);
    std::vector<double> moduli(21, 0.0);
    moduli[0] = moduli[1] = moduli[2] = 20.0;  // C11 C22 C33, GPa
    moduli[3] = moduli[4] = moduli[5] = 5.0;   // C44 C55 C66
    moduli[6] = moduli[7] = moduli[11] = 10.0; // C12 C13 C23
    moduli[18] = 0.75;                         // C45
    p.calc.m_mapFormUpr["Shale"] = moduli;

    p.Fill(0, 0, 2000.0f, 3000.0f, 1500.0f, 20.0f, 10.0f);
    p.Fill(1, 0, 2400.0f, 3000.0f, 1500.0f, 100.0f, 60.0f, "Shale");
    EXPECT_FLOAT_EQ(p.calc.m_pAttsP[1], static_cast<float>(Factor(100, 25.0, kDt)));
    EXPECT_FLOAT_EQ(p.calc.m_pAttsS[1], static_cast<float>(Factor(60, 25.0, kDt)));
    EXPECT_FLOAT_EQ(p.Modulus(1, 0, 3, 3), 20e9f);
    EXPECT_FLOAT_EQ(p.Modulus(1, 0, 4, 5), 0.75e9f);
    EXPECT_EQ(p.Cell(1, 0)[0], 2400.0f);
}

TEST(CellSetup, RelaxationRecordsAndCorrectedVelocities) {
    SetupPlane p(3);
    p.calc.m_bApparentVelocity = true;
    p.Fill(2, 1, 2000.0f, 3000.0f, 1500.0f, 50.0f, 30.0f);
    p.Fill(3, 1, 2000.0f, 3000.0f, 1500.0f);

    EXPECT_TRUE(p.calc.m_bQFound);
    // Relaxed velocities of vp = 3000, vs = 1500 m/s at 25 Hz with Qp = 50, Qs = 30.
    EXPECT_NEAR(PVelocity[6], 2937.0, 1.0);
    EXPECT_NEAR(SVelocity[6], 1447.0, 1.0);
    const TViscoM_GPU* rec = p.calc.m_pViscoM + 6 * 3;
    // Mechanisms span f0/8 .. 8 f0; the middle one has its own quality factor.
    EXPECT_NEAR(rec[0].kd / rec[2].kd, 64.0, 1e-3);
    EXPECT_GT(rec[0].kp, 0.0f);
    EXPECT_EQ(rec[0].kp, rec[2].kp);
    EXPECT_NE(rec[1].kp, rec[0].kp);
    for (int l = 0; l < 3; ++l) {
        const TViscoM_GPU& none = p.calc.m_pViscoM[7 * 3 + l];
        EXPECT_EQ(none.kp, 0.0f);
        EXPECT_EQ(none.ks, 0.0f);
        EXPECT_EQ(none.kd, 1.0f);
    }
    EXPECT_EQ(PVelocity[7], 3000.0f);
}

// Method and source lines; an acoustic plane turns its source into one it can drive.
TEST(CellSetup, PrepareNamesTheMethodAndTheSource) {
    struct Row {
        const char* name;
        bool shear, aniso, coupled;
        int L, type, typeAfter;
        const char* lines;
    } rows[] = {
        {"elastic isotropic dipole", true, false, false, 0, 2, 2,
         "METHOD: 2.5D isotropic modeling.\nSOURCE: crossline horizontal dipole (along Y).\n"},
        {"acoustic dipole becomes a monopole", false, true, false, 0, 2, 5,
         "METHOD: 2.5D acoustic orthorombic anisotropic modeling.\n"
         "SOURCE: crossline horizontal monopole (along Y).\n"},
        {"visco-acoustic couple becomes an explosion", false, true, true, 3, 8, 0,
         "METHOD: 2.5D visco-acoustic anisotropic modeling.\nSOURCE: omnidirectional.\n"},
        {"forbidden anisotropy", true, false, true, 0, 10, 10,
         "WARNING! Anisotropy detected while running isptropic simulation!"
         "SOURCE: fault slip (passive seismic source).\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetupPlane p(r.L);
        p.calc.m_bShear = r.shear;
        p.calc.m_bAniso = r.aniso;
        p.calc.m_nSourceType = r.type;
        p.FillAll(2000.0f, 2500.0f, r.shear ? 1000.0f : 0.0f);
        if (r.coupled) {
            p.calc.SetPos(1, 1);
            *p.calc.Ai(3, 5) = 1e8f;
        }
        testing::internal::CaptureStdout();
        p.calc.Prepare(0.0, 0.0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(r.lines), std::string::npos) << out;
        EXPECT_EQ(p.calc.m_nSourceType, r.typeAfter);
    }
}

} // namespace
