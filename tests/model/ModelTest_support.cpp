// Helpers of the model tests.
#include "ModelTestSupport.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Archive.h"
#include "model/ModelGlobals.h"

// Moves model documents between text and memory through CVekDoc::Serialize and compares two of
// them. Loading hands the archive either a text buffer or an open file; SaveVekText sets
// m_bStoring on the archive and gets the text back from a temporary file. A test can thus save a
// document, load the result and pass both to ExpectSameDocument, whose helpers report each
// difference as a test failure with a label saying where it is.
bool LoadVekText(CVekDoc& doc, const std::string& text, const char* name) {
    std::vector<char> buffer(text.begin(), text.end());
    // The archive gets a bare pointer without a length, so the text needs a terminating zero.
    buffer.push_back(0);
    CArchive ar;
    ar.m_lpszText = buffer.data();
    doc.SetSourceName(name);
    return doc.Serialize(ar);
}

std::string FixturePath(const char* file) {
    return std::string(SIM25D_FIXTURE_DIR) + "/model/" + file;
}

bool LoadVekFixture(CVekDoc& doc, const char* file) {
    const std::string path = FixturePath(file);
    FILE* fp = std::fopen(path.c_str(), "rt");
    if (fp == nullptr) {
        // Records the path as a test failure as well as returning false, so a missing fixture is
        // not mistaken for a model that was refused.
        ADD_FAILURE() << "cannot open " << path;
        return false;
    }
    CArchive ar;
    ar.m_fp = fp;
    doc.SetSourceName(path.c_str());
    const bool ok = doc.Serialize(ar);
    // The file is closed here whether or not the document could be read.
    std::fclose(fp);
    return ok;
}

std::string SaveVekText(CVekDoc& doc) {
    FILE* fp = std::tmpfile();
    CArchive ar;
    ar.m_fp = fp;
    ar.m_bStoring = true;
    doc.Serialize(ar);
    std::string text;
    // The stream stands at its end after writing. C also requires a repositioning call between
    // writing and reading the same stream.
    std::rewind(fp);
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(fp)) != EOF;)
        text += char(c);
    std::fclose(fp);
    return text;
}

// Takes the switches as they are on construction, so the guard must be created before the load
// that may change them.
COrientationGuard::COrientationGuard() : m_bAnis(g_AnisOrientation), m_bFract(g_FractOrientation) {}

COrientationGuard::~COrientationGuard() {
    g_AnisOrientation = m_bAnis;
    g_FractOrientation = m_bFract;
}

namespace {

// The writer prints reals with six significant digits ("%lg") or six
// decimals ("%f"): a value read back agrees within that precision.
void ExpectClose(double a, double b, const std::string& where) {
    // The tolerance is relative to a, with a floor for small values: 0.01 for a = 2000, but 5e-6
    // for anything up to 1 in size. Rounding to six significant digits changes a value by at most
    // 5e-6 of itself.
    const double tol = 5e-6 * std::fmax(1.0, std::fabs(a));
    EXPECT_NEAR(a, b, tol) << where;
}

// The presence flags are compared besides the values, since a value that was given and an equal
// one that was not are different documents.
void ExpectSameInfo(const CGeoPointInfo& a, const CGeoPointInfo& b, const std::string& where) {
    for (int i = 0; i < GPI_COUNT; i++) {
        ExpectClose(a.m_dValue[i], b.m_dValue[i], where + " value " + std::to_string(i));
        EXPECT_EQ(a.m_bPresent[i], b.m_bPresent[i]) << where << " flag " << i;
    }
}

template <class TPoint>
void ExpectSamePoints(const std::vector<TPoint>& a, const std::vector<TPoint>& b, const std::string& where) {
    // Stops before the loop could index past the shorter list. The assertion leaves only this
    // function, so the caller goes on with its other fields.
    ASSERT_EQ(a.size(), b.size()) << where;
    for (size_t i = 0; i < a.size(); i++) {
        ExpectClose(a[i].x, b[i].x, where + " point x " + std::to_string(i));
        ExpectClose(a[i].z, b[i].z, where + " point z " + std::to_string(i));
    }
}

void ExpectSamePolygon(const CPolygon& a, const CPolygon& b, const std::string& where) {
    EXPECT_STREQ(a.m_strName.GetString(), b.m_strName.GetString()) << where;
    EXPECT_STREQ(a.m_strLabel.GetString(), b.m_strLabel.GetString()) << where;
    ExpectSamePoints(a.m_vOutline, b.m_vOutline, where + " outline");
    ExpectSamePoints(a.m_vSplinePoints, b.m_vSplinePoints, where + " control points");
    ExpectSamePoints(a.m_vBasePoints, b.m_vBasePoints, where + " base points");
    // Needs both bounds because a size mismatch, already reported by ExpectSamePoints, does not
    // stop this function.
    for (size_t i = 0; i < a.m_vBasePoints.size() && i < b.m_vBasePoints.size(); i++)
        ExpectSameInfo(a.m_vBasePoints[i], b.m_vBasePoints[i], where + " base point " + std::to_string(i));
    ExpectSameInfo(a.m_Info, b.m_Info, where + " defaults");
    EXPECT_EQ(a.m_nState, b.m_nState) << where;
    // Both tables must list the same members in the same order, and the loop below must match
    // their length. A failure gives the index, so "scalar 2" is Qp.
    const float* fa[] = {&a.m_fEpsilon, &a.m_fDelta, &a.m_fQp,      &a.m_fQs,
                         &a.m_fTilt,    &a.m_fGamma, &a.m_f3DAlpha, &a.m_f3DAzimuth};
    const float* fb[] = {&b.m_fEpsilon, &b.m_fDelta, &b.m_fQp,      &b.m_fQs,
                         &b.m_fTilt,    &b.m_fGamma, &b.m_f3DAlpha, &b.m_f3DAzimuth};
    for (int i = 0; i < 8; i++)
        ExpectClose(*fa[i], *fb[i], where + " scalar " + std::to_string(i));
    // All three fracture rows are compared, whatever m_nFractBits holds.
    for (int i = 0; i < 3; i++) {
        ExpectClose(a.m_fFractTilt[i], b.m_fFractTilt[i], where);
        ExpectClose(a.m_fFractDN[i], b.m_fFractDN[i], where);
        ExpectClose(a.m_fFractDT[i], b.m_fFractDT[i], where);
        ExpectClose(a.m_fFract3DAlpha[i], b.m_fFract3DAlpha[i], where);
        ExpectClose(a.m_fFract3DAzimuth[i], b.m_fFract3DAzimuth[i], where);
    }
    EXPECT_EQ(a.m_nFractBits, b.m_nFractBits) << where;
    EXPECT_EQ(a.m_nTag, b.m_nTag) << where;
    ExpectClose(a.m_dSplineStep, b.m_dSplineStep, where);
}

void ExpectSameRange(const CDiapazon& a, const CDiapazon& b, const char* where) {
    ExpectClose(a.min, b.min, where);
    ExpectClose(a.max, b.max, where);
    ExpectClose(a.step, b.step, where);
}

} // namespace

// Pass the original as a and the document read back as b: the tolerances are taken from a, and the
// plane count check at the end depends on a. Counts and switches must match exactly, while most
// reals may differ by the rounding of the text.
void ExpectSameDocument(const CVekDoc& a, const CVekDoc& b) {
    const CDocHeader& ha = a.m_Header;
    const CDocHeader& hb = b.m_Header;
    EXPECT_STREQ(ha.m_strName.GetString(), hb.m_strName.GetString());
    ExpectSameRange(ha.m_X, hb.m_X, "lbx");
    ExpectSameRange(ha.m_Y, hb.m_Y, "lby");
    ExpectSameRange(ha.m_Z, hb.m_Z, "lbz");
    ExpectSameRange(ha.m_T, hb.m_T, "lbt");
    EXPECT_EQ(ha.m_nLbs, hb.m_nLbs);
    for (int g = 0; g < RG_COUNT; g++)
        for (int x = 0; x < RA_COUNT; x++) {
            // The label gives group and axis as indices, such as "range 1,2" for m_Ranges[1][2].
            const std::string where = "range " + std::to_string(g) + "," + std::to_string(x);
            ExpectClose(ha.m_Ranges[g][x].min, hb.m_Ranges[g][x].min, where);
            ExpectClose(ha.m_Ranges[g][x].max, hb.m_Ranges[g][x].max, where);
            ExpectClose(ha.m_Ranges[g][x].step, hb.m_Ranges[g][x].step, where);
        }
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(ha.m_Gcn[i], hb.m_Gcn[i]) << "gcn " << i;
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(ha.m_Gcr[i], hb.m_Gcr[i]) << "gcr " << i;
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(ha.m_Gst[i], hb.m_Gst[i]) << "gst " << i;

    ExpectSamePoints(a.m_Receivers.m_vPoints, b.m_Receivers.m_vPoints, "receivers");
    ExpectSamePolygon(a.m_Receivers.m_RefPolyline, b.m_Receivers.m_RefPolyline, "receiver polyline");
    EXPECT_EQ(a.m_Receivers.m_nKind, b.m_Receivers.m_nKind);
    ExpectSamePoints(a.m_ExplPoints.m_vPoints, b.m_ExplPoints.m_vPoints, "shots");
    ExpectSamePolygon(a.m_ExplPoints.m_RefPolyline, b.m_ExplPoints.m_RefPolyline, "shot polyline");
    EXPECT_EQ(a.m_ExplPoints.m_nKind, b.m_ExplPoints.m_nKind);
    // A different number of bodies ends the whole comparison here, so the settings below are then
    // not checked.
    ASSERT_EQ(a.m_Polygons.size(), b.m_Polygons.size());
    for (size_t i = 0; i < a.m_Polygons.size(); i++)
        ExpectSamePolygon(a.m_Polygons[i], b.m_Polygons[i], "body " + std::to_string(i));

    EXPECT_EQ(a.m_fVersion, b.m_fVersion);
    EXPECT_EQ(a.m_nPrSig, b.m_nPrSig);
    // The signal tables are bare pointers, so their lengths must agree before the loop reads both.
    ASSERT_EQ(a.m_nSignTbl, b.m_nSignTbl);
    for (int i = 0; i < a.m_nSignTbl; i++)
        ExpectClose(a.m_pSignTbl[i], b.m_pSignTbl[i], "signal " + std::to_string(i));
    // From here on the reals are compared exactly. Documents used in a round trip need values the
    // text can carry without rounding.
    EXPECT_EQ(a.m_dSignDT, b.m_dSignDT);
    EXPECT_EQ(a.m_dSignT1, b.m_dSignT1);
    EXPECT_EQ(a.m_nSignMinPhase, b.m_nSignMinPhase);
    EXPECT_EQ(a.m_dFi0, b.m_dFi0);
    EXPECT_EQ(a.m_dSuprCoef, b.m_dSuprCoef);
    EXPECT_EQ(a.m_nViscoLevel, b.m_nViscoLevel);
    EXPECT_EQ(a.m_Data2D.Order, b.m_Data2D.Order);
    EXPECT_EQ(a.m_Data2D.PML, b.m_Data2D.PML);
    EXPECT_EQ(a.m_DataRT.maxSlope, b.m_DataRT.maxSlope);
    EXPECT_EQ(a.m_DataRT.dz, b.m_DataRT.dz);
    EXPECT_EQ(a.m_DataRT.ThinLayers, b.m_DataRT.ThinLayers);
    EXPECT_EQ(a.m_DataHT.Ystart, b.m_DataHT.Ystart);
    EXPECT_EQ(a.m_DataHT.numDTs, b.m_DataHT.numDTs);
    EXPECT_EQ(a.m_DataHT.SourseType, b.m_DataHT.SourseType);
    EXPECT_EQ(a.m_Data25D.K2max, b.m_Data25D.K2max);
    // An even plane count (the default 0 of a file without settings) is made
    // odd when read.
    if (a.m_Data25D.K2num % 2 == 1) {
        // An odd count such as 21 must come back unchanged. For an even count in a, the count in b
        // is not checked at all.
        EXPECT_EQ(a.m_Data25D.K2num, b.m_Data25D.K2num);
    }
    EXPECT_EQ(a.m_Data25D.dt, b.m_Data25D.dt);
    EXPECT_EQ(a.m_Data25D.DirStressType, b.m_Data25D.DirStressType);
    EXPECT_EQ(a.m_Data25D.TrueSpreding, b.m_Data25D.TrueSpreding);
}
