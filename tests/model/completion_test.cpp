// Values derived when a model has been read: windows, grid and time steps,
// source frequency, shot range and the start of a tabulated pulse.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "model/ModelFunctions.h"

namespace {

const double kSqrt2 = std::sqrt(2.0);

// A body of P-velocity 1500 m/s and one of 3000 m/s.
const char kBodies[] = "lh= 'Slow' lx= lz= 0 0 10000 0 10000 2000 lp= 1500\n"
                       "lh= 'Fast' lx= lz= 0 2000 10000 2000 10000 4000 lp= 3000\n";

struct StepCase {
    const char* name;
    std::string header;
    double xStep, yStep, timeStep, frequency;
};

// Grid steps with neither step given: twice (1.6 times for pulse kinds below
// 4) the spatial grain of the slowest wave, 1500/sqrt2 m/s, with 19.25 to
// 22.75 points per wavelength; computed independently for these frequencies.
const double kAreaFrequency = 1500 / (21 * std::sqrt(8.0)); // 2000 m of shots by 4000 m depth

const StepCase kSteps[] = {
    {"XStepOnly", "lbx= 0 10000 14.142136\nlby= 0 4000 0\nlbt= 0 2 0.001\n", 14.142136, 10.0000000, 0.001, 0},
    {"YStepOnly", "lbx= 0 10000 0\nlby= 0 4000 10\nlbt= 0 2 0.001\n", 10 * kSqrt2, 10, 0.001, 0},
    {"TimeStepFromGrid", "lbx= 0 10000 20\nlby= 0 4000 10\nlbt= 0 2 0\n", 20, 10,
     20 / 3000.0 / 1.4618326099921428, 0},
    {"FrequencyGiven", "lbx= 0 10000 0\nlby= 0 4000 0\nlbt= 0 2 0.001\nst= 0 0 30\n", 4.881040056343071,
     3.4514165230833536, 0.001, 30},
    {"FrequencyFromShotArea", "lbx= 0 10000 0\nlby= 0 4000 0\nlbt= 0 2 0.001\nsx= 1000 3000 100\n",
     5.798379758780036, 4.1000736473281805, 0.001, kAreaFrequency},
    {"FrequencyWithoutArea", "lbx= 0 10000 0\nlby= 0 4000 0\nlbt= 0 2 0.001\nsx= 1000 1000 100\n",
     3.2540267042287145, 2.300944348722236, 0.001, 45},
    {"TabulatedPulseKind", "lbx= 0 10000 0\nlby= 0 4000 0\nlbt= 0 2 0.001\nst= 0 0 30\n", 2.6032213633829717,
     1.8407554789777887, 0.001, 30},
};

class Completion : public testing::TestWithParam<StepCase> {};

TEST_P(Completion, DerivesGridTimeAndFrequency) {
    const StepCase& c = GetParam();
    CTestDoc doc;
    std::string sections;
    const bool tabulated = std::string(c.name) == "TabulatedPulseKind";
    if (tabulated) sections = "ver5.0\nPrSig=3\n";
    ASSERT_TRUE(LoadVekText(doc, c.header + kBodies + sections));
    const CDocHeader& h = doc.m_Header;
    // Grains are formed from single-precision velocities and frequency.
    EXPECT_NEAR(h.m_X.step, c.xStep, 1e-6 * c.xStep);
    EXPECT_NEAR(h.m_Y.step, c.yStep, 1e-6 * c.yStep);
    EXPECT_NEAR(h.m_T.step, c.timeStep, 1e-12);
    EXPECT_EQ(h.Range(RG_G, RA_T).step, h.m_T.step);
    EXPECT_NEAR(h.Range(RG_S, RA_T).step, c.frequency, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Model, Completion, testing::ValuesIn(kSteps),
                         [](const testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST(Completion, WindowsAndReceiverSteps) {
    CTestDoc doc;
    ASSERT_TRUE(LoadVekText(doc, std::string("lbx= -50 950 10\nlby= 5 405 5\nlbt= 0 1.5 0.001\n"
                                             "hx= 100 200 0\nft= 0.25 0 0\n") +
                                     kBodies));
    const CDocHeader& h = doc.m_Header;
    EXPECT_EQ(h.Range(RG_G, RA_X).min, -50);
    EXPECT_EQ(h.Range(RG_G, RA_Y).max, 405);
    EXPECT_EQ(h.Range(RG_H, RA_X).max, 200); // set in the file
    EXPECT_EQ(h.Range(RG_H, RA_Y).min, 5);
    EXPECT_EQ(h.Range(RG_G, RA_T).max, 1.5);
    EXPECT_EQ(h.Range(RG_F, RA_T).max, 1.5);
    EXPECT_EQ(h.Range(RG_F, RA_T).step, 0.002);
    EXPECT_EQ(h.Range(RG_F, RA_X).step, 5);
    EXPECT_EQ(h.Range(RG_F, RA_Y).step, 5);
    EXPECT_EQ(h.m_T.min, 0); // the smaller of ft min and ht min
}

struct ShotRangeCase {
    const char* name;
    const char* lines;
    int first, last;
};

const ShotRangeCase kShotRanges[] = {
    {"ExplodingSurface", "gcn= 0 0 1 0 4\ngcr= 0 0 0 9 0 0\nasx= asz= 1 0 2 0 3 0\n", 1, 1},
    {"EmptyShotList", "gcn= 0 0 0 0 1\ngcr= 0 0 0 1 0 0\n", 0, 0},
    {"ClampedToFiveShots", "gcn= 0 0 0 0 0\ngcr= 0 0 0 9 0 0\nasx= asz= 1 0 2 0 3 0 4 0 5 0\n", 1, 5},
    {"LastBeforeFirst", "gcn= 0 0 0 0 4\ngcr= 0 0 0 2 0 0\nasx= asz= 1 0 2 0 3 0 4 0 5 0\n", 4, 4},
    {"FirstBeyondList", "gcn= 0 0 0 0 7\ngcr= 0 0 0 8 0 0\nasx= asz= 1 0 2 0 3 0\n", 3, 3},
};

TEST(Completion, ShotRange) {
    for (const ShotRangeCase& c : kShotRanges) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        std::string text = "lbx= 0 1000 10\nlby= 0 500 5\nlbt= 0 1 0.001\n";
        text += c.lines;
        text += kBodies;
        // Flag words belong to the header, the shot record follows it.
        ASSERT_TRUE(LoadVekText(doc, text));
        EXPECT_EQ(doc.m_Header.m_Gcn[4], c.first);
        EXPECT_EQ(doc.m_Header.m_Gcr[3], c.last);
    }
}

TEST(Completion, ShotPolylineBandAndTabulatedPulse) {
    CTestDoc doc;
    const std::string text = "lbx= 0 10000 10\nlby= 0 4000 5\nlbt= 0 1 0.001\n"
                             "rsx= rsz= 'S' lx* lz* -5000 -2000 12000 5500 14000 100\n" +
                             std::string(kBodies) +
                             "ver5.0\nPrSig=3\nSignDT=0.001\nsigntbl=0;0.5;-1;0.3;\nver5.1\nver8.0\n";
    ASSERT_TRUE(LoadVekText(doc, text));
    const std::vector<CGeoPoint>& line = doc.m_ExplPoints.m_RefPolyline.m_vOutline;
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0].x, -3000);
    EXPECT_EQ(line[0].z, -1200);
    EXPECT_EQ(line[1].x, 12000);
    EXPECT_EQ(line[1].z, 5200);
    EXPECT_EQ(line[2].x, 13000);
    EXPECT_DOUBLE_EQ(doc.m_Header.Range(RG_G, RA_T).min, -0.002);

    // Version 8.1: the start moves to the peak only when it lies outside the pulse.
    CTestDoc doc81;
    ASSERT_TRUE(LoadVekText(doc81, "lbx= 0 10000 10\nlby= 0 4000 5\nlbt= 0 1 0.001\ngt= 0 1 0.0005\n" +
                                       std::string(kBodies) +
                                       "ver5.0\nPrSig=3\nsigntbl=0;0.5;-1;0.3;\nver5.1\nver8.1\n"));
    EXPECT_DOUBLE_EQ(doc81.m_Header.Range(RG_G, RA_T).min, -0.001);
    EXPECT_DOUBLE_EQ(doc81.m_dSignT1, 0.001);
}

TEST(StepFormulas, GrainsAndVelocitySearch) {
    EXPECT_NEAR(s_GetAcousticTGrain(10, 3000), 0.00228024, 1e-8);
    EXPECT_EQ(s_GetAcousticTGrain(10, 0), 0);
    EXPECT_NEAR(s_GetAcousticSGrain(1, 1500, 3000, 30), 1500.0 / 30 / 21, 1e-12);
    EXPECT_NEAR(s_GetAcousticSGrain(3, 1500, 3000, 30), 1500.0 / 30 / 21 / 1.5, 1e-12);
    EXPECT_EQ(s_GetAcousticSGrain(1, 1500, 3000, 0), 0);
}

} // namespace
