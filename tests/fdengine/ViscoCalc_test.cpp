// Relaxation records of the standard linear solid: fitted Q0, record shape, model Q and velocity correction.
#include "fdengine/ViscoCalc.h"
#include "fdengine/Calc25D.h"
#include "PmlFlagGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Quality factor Re M / Im M at angular frequency w of a generalized standard
// linear solid whose mechanism l has strength k[l] = tau_eps/tau_sigma - 1 and
// relaxation time tau[l]: M = 1 + sum_l k_l i w tau_l / (1 + i w tau_l).
double ModelQ(double w, int L, const float* k, const float* tau) {
    std::complex<double> m(1.0, 0.0);
    for (int l = 0; l < L; ++l) {
        const std::complex<double> iwt(0.0, w * tau[l]);
        m += static_cast<double>(k[l]) * iwt / (1.0 + iwt);
    }
    return m.real() / m.imag();
}

// Output arrays of one cell's L records, filled with a value no record holds.
struct Records {
    int L;
    std::vector<float> kp, ks, kd;
    explicit Records(int mechanisms) : L(mechanisms), kp(L, -7.0f), ks(L, -7.0f), kd(L, -7.0f) {}
    bool Fit(CViscoCalc& visco, double f0, float qp, float qs, bool correct, float& vp, float& vs) {
        return visco.InitViscoParams(f0, L, qp, qs, kp.data(), ks.data(), kd.data(), correct, vp, vs);
    }
};

TEST(GetMinQ0, KnownOptimaInsideTheFirstRange) {
    struct Row {
        int L;
        double expected;
    } const rows[] = {{2, 54.25}, {3, 70.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.L);
        for (double f0 : {1.0, 25.0}) { // the optimum does not depend on f0
            EXPECT_NEAR(CViscoCalc::GetMinQ0(f0, 50.0, r.L, false), r.expected, 1e-9);
            EXPECT_NEAR(CViscoCalc::GetMinQ0(f0, 50.0, r.L, true), r.expected, 1e-9);
        }
    }
}

TEST(GetMinQ0, ManyMechanismsSearchBeyondTwiceQ) {
    // With five or more mechanisms the per-mechanism Q0 must exceed 2 Q; a search
    // capped at 1.985 Q returns the cap (99.25 for Q = 50).
    for (int L = 5; L <= 10; ++L) {
        SCOPED_TRACE(L);
        const double q0 = CViscoCalc::GetMinQ0(25.0, 50.0, L, false);
        EXPECT_GT(q0, 100.0);
        // It stays on the search grid Q/2 + k * 0.015 Q.
        const double k = (q0 - 25.0) / 0.75;
        EXPECT_NEAR(k, std::round(k), 1e-6);
    }
}

// The records must reproduce the requested Qp and Qs over the band around f0.
// The least-squares fit of Q0 leaves a ripple of a few per cent with two or
// more mechanisms (the three-mechanism set with its weakened middle mechanism
// runs up to 14 % high); 15 % separates that from a misfit such as Q0 capped at
// 2 Q, which makes Q come out 25 % to 60 % too low for 5 to 10 mechanisms.
struct BandCase {
    int L;
    float qp, qs;
};

class ViscoBand : public testing::TestWithParam<BandCase> {};

TEST_P(ViscoBand, RecordsReproduceTheTargetQ) {
    const BandCase& c = GetParam();
    const double f0 = 25.0;
    CViscoCalc visco;
    Records r(c.L);
    float vp = 3000.0f, vs = 1500.0f;
    ASSERT_TRUE(r.Fit(visco, f0, c.qp, c.qs, false, vp, vs));
    EXPECT_EQ(vp, 3000.0f); // no correction requested
    EXPECT_EQ(vs, 1500.0f);
    const double w0 = 2.0 * kPi * f0;
    const double ratios[] = {0.5, 1.0, 2.0};
    for (double ratio : ratios) {
        SCOPED_TRACE(ratio);
        const double qp = ModelQ(ratio * w0, c.L, r.kp.data(), r.kd.data());
        const double qs = ModelQ(ratio * w0, c.L, r.ks.data(), r.kd.data());
        if (c.L == 1 && ratio == 1.0) {
            // A single mechanism has exactly the target Q at its own frequency.
            EXPECT_NEAR(qp / c.qp, 1.0, 1e-5);
            EXPECT_NEAR(qs / c.qs, 1.0, 1e-5);
        } else if (c.L >= 2) {
            EXPECT_NEAR(qp / c.qp, 1.0, 0.15);
            EXPECT_NEAR(qs / c.qs, 1.0, 0.15);
        }
    }
}

const BandCase kBandCases[] = {
    {1, 50.0f, 30.0f}, {1, 20.0f, 12.0f},  {2, 50.0f, 30.0f}, {3, 200.0f, 120.0f}, {4, 10.0f, 6.0f},
    {5, 50.0f, 30.0f}, {6, 200.0f, 90.0f}, {8, 50.0f, 30.0f}, {10, 10.0f, 6.0f},   {10, 200.0f, 120.0f},
};

INSTANTIATE_TEST_SUITE_P(Mechanisms, ViscoBand, testing::ValuesIn(kBandCases),
                         [](const testing::TestParamInfo<BandCase>& info) {
                             return "L" + std::to_string(info.param.L) + "Qp" +
                                    std::to_string(static_cast<int>(info.param.qp));
                         });

TEST(InitViscoParams, NoQualityFactorGivesElasticRecords) {
    CViscoCalc visco;
    Records r(3);
    float vp = 3000.0f, vs = 1500.0f;
    EXPECT_FALSE(r.Fit(visco, 25.0, 0.005f, 0.005f, true, vp, vs));
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(r.kp[l], 0.0f);
        EXPECT_EQ(r.ks[l], 0.0f);
        EXPECT_EQ(r.kd[l], 1.0f);
    }
    EXPECT_EQ(vp, 3000.0f);
    EXPECT_EQ(vs, 1500.0f);
}

TEST(InitViscoParams, MechanismSpacingAndStrengths) {
    const double f0 = 25.0;
    const double w = 6.2831853 * f0;
    {
        SCOPED_TRACE("two mechanisms, missing Qs becomes 1000");
        CViscoCalc visco;
        Records r(2);
        float vp = 3000.0f, vs = 1500.0f;
        ASSERT_TRUE(r.Fit(visco, f0, 50.0f, 0.005f, false, vp, vs));
        EXPECT_NEAR(r.kd[0] / r.kd[1], 3.5 / (2.0 / 7.0), 1e-5);
        EXPECT_DOUBLE_EQ(visco.m_dQ0p, 54.25);
        EXPECT_DOUBLE_EQ(visco.m_dQsKey, 1000.0);
        EXPECT_NEAR(ModelQ(w, 2, r.ks.data(), r.kd.data()) / 1000.0, 1.0, 0.15);
    }
    {
        SCOPED_TRACE("three mechanisms, weaker middle one");
        CViscoCalc visco;
        Records r(3);
        float vp = 3000.0f, vs = 1500.0f;
        ASSERT_TRUE(r.Fit(visco, f0, 50.0f, 30.0f, false, vp, vs));
        EXPECT_NEAR(r.kd[0] / r.kd[2], 64.0, 1e-4);
        EXPECT_EQ(r.kp[0], r.kp[2]);
        EXPECT_LT(r.kp[1], r.kp[0]); // a larger Q0 is a weaker mechanism
    }
    for (int L : {4, 7}) {
        SCOPED_TRACE(L);
        CViscoCalc visco;
        Records r(L);
        float vp = 3000.0f, vs = 1500.0f;
        ASSERT_TRUE(r.Fit(visco, f0, 50.0f, 30.0f, false, vp, vs));
        const double ratio = std::pow(8.0, 2.0 / (L - 1));
        for (int l = 1; l < L; ++l) {
            EXPECT_EQ(r.kp[l], r.kp[0]);
            EXPECT_NEAR(r.kd[l - 1] / r.kd[l], ratio, 1e-5 * ratio);
        }
        // The mechanisms span w/8 .. 8w: tau_sigma = s/w_l with s close to 1.
        EXPECT_NEAR(r.kd[0] * w / 8.0, 1.0, 0.01);
    }
}

TEST(InitViscoParams, LowReferenceFrequencyStillAttenuates) {
    // At 1 Hz the slowest of three mechanisms relaxes in about 1.3 s: its record
    // carries a relaxation time above 1 s and still attenuates.
    CViscoCalc visco;
    Records r(3);
    float vp = 3000.0f, vs = 1500.0f;
    ASSERT_TRUE(r.Fit(visco, 1.0, 50.0f, 30.0f, false, vp, vs));
    EXPECT_GT(r.kd[0], 1.0f);
    EXPECT_GT(r.kp[0], 0.0f);
    EXPECT_NEAR(ModelQ(2.0 * kPi, 3, r.kp.data(), r.kd.data()) / 50.0, 1.0, 0.15);
}

TEST(InitViscoParams, FitIsCachedPerQualityFactor) {
    CViscoCalc visco;
    Records r(3);
    float vp = 3000.0f, vs = 1500.0f;
    r.Fit(visco, 25.0, 50.0f, 30.0f, false, vp, vs);
    const double q0s = visco.m_dQ0s;
    // A poisoned cache shows whether the second cell reused it.
    visco.m_dQ0pCache = 123.0;
    r.Fit(visco, 25.0, 50.0f, 30.0f, false, vp, vs);
    EXPECT_EQ(visco.m_dQ0p, 123.0);
    EXPECT_EQ(visco.m_dQ0s, q0s);
    r.Fit(visco, 25.0, 50.5f, 30.0f, false, vp, vs);
    EXPECT_EQ(visco.m_dQ0p, CViscoCalc::GetMinQ0(25.0, 50.5, 3, false));
    EXPECT_EQ(visco.m_dQpKey, 50.5);
}

TEST(GetCorrectedVelocity, RelaxedVelocitiesAndCache) {
    CViscoCalc visco;
    float vp = 0.0f, vs = 0.0f;
    visco.GetCorrectedVelocity(25.0, 3, 50.0f, 30.0f, 3000.0f, 1500.0f, vp, vs);
    EXPECT_NEAR(vp, 2937.0, 0.5);
    EXPECT_NEAR(vs, 1447.0, 0.5);
    // Within 0.001 of the last input the stored result comes back unchanged.
    float vp2 = 0.0f, vs2 = 0.0f;
    visco.GetCorrectedVelocity(25.0, 3, 50.0f, 30.0f, 3000.0005f, 1500.0f, vp2, vs2);
    EXPECT_EQ(vp2, vp);
    EXPECT_EQ(vs2, vs);
    // A shear velocity near vp is held at vp/sqrt(2) after the correction.
    visco.GetCorrectedVelocity(25.0, 3, 50.0f, 30.0f, 3000.0f, 2900.0f, vp2, vs2);
    EXPECT_EQ(vp2, vp);
    EXPECT_FLOAT_EQ(vs2, static_cast<float>(vp / std::sqrt(2.0)));
}

// Phase velocity Re(1/sqrt(M))^-1 times the relaxed velocity, M the modulus
// ratio of the records at angular frequency w.
double PhaseVelocity(double relaxed, double w, int L, const float* k, const float* tau) {
    std::complex<double> m(1.0, 0.0);
    for (int l = 0; l < L; ++l) {
        const std::complex<double> iwt(0.0, w * tau[l]);
        m += static_cast<double>(k[l]) * iwt / (1.0 + iwt);
    }
    return relaxed / (1.0 / std::sqrt(m)).real();
}

TEST(GetCorrectedVelocity, RecordsCarryTheGivenVelocityAtTheReferenceFrequency) {
    // The model velocities are those at f0; after the correction the medium
    // built from the relaxed velocities must travel at them again. The
    // correction uses Re sqrt(M) for 1/Re(1/sqrt(M)), good to (1/Q)^2, and the
    // three-mechanism set's middle mechanism is not in it: 0.3 % covers both.
    const double f0 = 25.0;
    for (int L : {1, 2, 3, 4, 6, 10}) {
        for (float q : {20.0f, 50.0f, 200.0f}) {
            SCOPED_TRACE(testing::Message() << "L " << L << " Q " << q);
            CViscoCalc visco;
            Records r(L);
            float vp = 3000.0f, vs = 1400.0f;
            ASSERT_TRUE(r.Fit(visco, f0, q, 0.6f * q, true, vp, vs));
            EXPECT_LT(vp, 3000.0f); // the relaxed medium is slower
            const double w = 2.0 * kPi * f0;
            EXPECT_NEAR(PhaseVelocity(vp, w, L, r.kp.data(), r.kd.data()) / 3000.0, 1.0, 3e-3);
            EXPECT_NEAR(PhaseVelocity(vs, w, L, r.ks.data(), r.kd.data()) / 1400.0, 1.0, 3e-3);
        }
    }
}

TEST(GetCorrectedVelocity, AppliedThroughInitViscoParams) {
    CViscoCalc visco;
    Records r(3);
    float vp = 3000.0f, vs = 1500.0f;
    ASSERT_TRUE(r.Fit(visco, 25.0, 50.0f, 30.0f, true, vp, vs));
    EXPECT_NEAR(vp, 2937.0, 0.5);
    EXPECT_NEAR(vs, 1447.0, 0.5);
}

TEST(ViscoRecords, AttenuatingCellsAreFlaggedWhateverTheirRelaxationTime) {
    PmlFlagGuard pmlOff(false);
    CCalc25D calc(4, 3, 1e-3f, 10.0f, 10.0f);
    calc.m_nL = 3;
    ASSERT_TRUE(calc.AllocateMemory());

    // A 1 Hz reference frequency: the slowest mechanism's kd is above 1 s.
    Records slow(3), elastic(3);
    float vp = 3000.0f, vs = 1500.0f;
    const bool attenuating = slow.Fit(calc.m_visco, 1.0, 50.0f, 30.0f, false, vp, vs);
    ASSERT_GT(slow.kd[0], 1.0f);
    const bool none = elastic.Fit(calc.m_visco, 1.0, 0.0f, 0.0f, false, vp, vs);
    EXPECT_TRUE(attenuating);
    EXPECT_FALSE(none);
    calc.SetPos(2, 1);
    calc.SetViscoRecords(slow.kp.data(), slow.ks.data(), slow.kd.data());
    calc.SetPos(3, 1);
    calc.SetViscoRecords(elastic.kp.data(), elastic.ks.data(), elastic.kd.data());

    const int cell = 1 * 4 + 2;
    EXPECT_TRUE(calc.IsViscoCell(cell));
    EXPECT_FALSE(calc.IsViscoCell(cell + 1));
    EXPECT_FALSE(calc.IsViscoCell(0));  // never stored
    EXPECT_FALSE(calc.IsViscoCell(12)); // outside the grid
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(calc.m_pViscoM[cell * 3 + l].kp, slow.kp[l]);
        EXPECT_EQ(calc.m_pViscoM[cell * 3 + l].ks, slow.ks[l]);
        EXPECT_EQ(calc.m_pViscoM[cell * 3 + l].kd, slow.kd[l]);
        EXPECT_EQ(calc.m_pViscoM[(cell + 1) * 3 + l].kd, 1.0f);
        EXPECT_EQ(calc.m_pViscoM[(cell - 1) * 3 + l].kd, 1.0f); // neighbours untouched
    }
}

} // namespace
