// Body scalars reached through the flat access functions on the process-wide
// document, read from the hand-written full.vek fixture (body 0 "Water"
// without flags, body 1 "Rock" with anisotropy on and two fracture sets).
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "ModelTestSupport.h"
#include "model/ModelGlobals.h"

namespace {

// Each test loads the fixture into the shared document and clears it afterwards, so the flags and
// counts a test changes do not reach the next one.
class FullModel : public testing::Test {
  protected:
    // As a member it is built before SetUp and destroyed after TearDown, so it spans loading, the
    // test body and clearing.
    COrientationGuard orientation;
    // A fatal failure here keeps the test body from running on a document that did not load.
    void SetUp() override { ASSERT_TRUE(LoadEngineFixture(g_Doc, "full.vek")); }
    void TearDown() override {
        g_Doc.Clear();
        g_Doc.m_ExplPoints.Clear();
        g_Doc.m_Receivers.Clear();
    }
};

TEST_F(FullModel, AnisotropyAndAttenuationFollowTheirBits) {
    EXPECT_FLOAT_EQ(float(s_ModelAnisotropy(1, 0)), 0.2f);
    EXPECT_FLOAT_EQ(float(s_ModelAnisotropy(1, 1)), 0.1f);
    EXPECT_EQ(s_ModelAnisotropy(1, 2), 0);
    EXPECT_EQ(s_ModelAnisotropy(0, 0), 0) << "anisotropy bit clear";
    EXPECT_FLOAT_EQ(float(s_GetGamma(1)), 0.05f);
    EXPECT_FLOAT_EQ(float(s_GetPhiMedia(1)), 15);
    EXPECT_EQ(s_ModelAttenuation(1, 2), 0) << "attenuation bit clear";
    // The same query gave 0 just before. The bit only gates the reading; the value 80 was already
    // loaded from the file.
    g_Doc.m_Polygons[1].m_nState |= POLY_ATTENUATION;
    EXPECT_FLOAT_EQ(float(s_ModelAttenuation(1, 2)), 80);
    EXPECT_FLOAT_EQ(float(s_ModelAttenuation(1, 3)), 40);
    EXPECT_EQ(s_ModelAnisotropy(7, 0), 0) << "no such body";
}

TEST_F(FullModel, FractureSets) {
    // The 9s show which slots get written: the unused third slot must come back as 0, not stay at
    // 9.
    double dn[3] = {9, 9, 9}, dt[3] = {9, 9, 9}, tilt[3] = {9, 9, 9};
    ASSERT_EQ(s_GetFract(1, dn, dt, tilt), 2);
    const double wantDn[3] = {0.1, 0.2, 0}, wantDt[3] = {0.3, 0.4, 0}, wantTilt[3] = {10, 20, 0};
    for (int j = 0; j < 3; j++) {
        EXPECT_FLOAT_EQ(float(dn[j]), float(wantDn[j])) << j;
        EXPECT_FLOAT_EQ(float(dt[j]), float(wantDt[j])) << j;
        EXPECT_FLOAT_EQ(float(tilt[j]), float(wantTilt[j])) << j;
    }
    // For a missing body the result is 0 and the arrays keep their contents, so callers must check
    // the count before using them.
    EXPECT_EQ(s_GetFract(5, dn, dt, tilt), 0);
    EXPECT_FLOAT_EQ(float(dn[0]), 0.1f) << "left untouched";

    // The order of the steps matters: the result drops from 2 to 1 when the fracture sets go, and
    // to 0 only once the tilt is zero too.
    EXPECT_EQ(s_GetPhiFract(), 2);
    g_Doc.m_Polygons[1].SetNumFract(0);
    EXPECT_EQ(s_GetPhiFract(), 1);
    g_Doc.m_Polygons[1].m_fTilt = 0;
    EXPECT_EQ(s_GetPhiFract(), 0);
}

TEST_F(FullModel, FlagWordsAndName) {
    // The mode sits above the two lowest bits and is reported plus one, so a stored 5 reads as 6.
    g_Doc.m_Header.m_Gcr[5] = 0x1 | 0x2 | (5 << 2) | 0x80;
    EXPECT_EQ(s_GetTimeFieldB(0), 1);
    EXPECT_EQ(s_GetSupprSV(0), 1);
    EXPECT_EQ(s_GetTimeFieldEMode(0), 6);
    EXPECT_EQ(s_GetDirectSrc(0), 1);
    // Only the lowest mode bit is set here, which must not leak into the three flags.
    g_Doc.m_Header.m_Gcr[5] = 0x4;
    EXPECT_EQ(s_GetTimeFieldB(0) + s_GetSupprSV(0) + s_GetDirectSrc(0), 0);
    char name[64] = "";
    s_ModelGetName(0, name);
    EXPECT_STREQ(name, "Two Layers");
    s_ModelGetName(0, nullptr);
    EXPECT_FLOAT_EQ(s_GridAnisotropy_GetEpsilon(100, 100), -3.4e38f) << "no epsilon grid";
}

} // namespace
