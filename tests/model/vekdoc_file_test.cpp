// Model files: hand-written fixtures read with their values, written and read
// back unchanged; forms the format tolerates read with a warning for what they
// drop; input that would leave the document incomplete rejected with the file,
// line and reason.
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "model/ModelGlobals.h"

namespace {

void CheckFull(const CVekDoc& d) {
    const CDocHeader& h = d.m_Header;
    EXPECT_STREQ(h.m_strName.GetString(), "Two Layers");
    EXPECT_EQ(h.m_nLbs, 7);
    EXPECT_EQ(h.m_X.max, 5000);
    EXPECT_EQ(h.m_X.step, 14.5);
    EXPECT_EQ(h.m_Y.step, 10);
    EXPECT_EQ(h.m_Z.min, 5);
    // lbt min is replaced by the smaller of ft min and ht min.
    EXPECT_EQ(h.m_T.min, 0.001);
    EXPECT_EQ(h.m_T.max, 2.4); // gt max
    // File order x, z, y, t of every group against memory order x, y, z, t.
    EXPECT_EQ(h.Range(RG_G, RA_Z).step, 3);
    EXPECT_EQ(h.Range(RG_G, RA_Y).step, 11);
    EXPECT_EQ(h.Range(RG_F, RA_Z).max, 5);
    EXPECT_EQ(h.Range(RG_F, RA_Y).min, 10);
    EXPECT_EQ(h.Range(RG_S, RA_Z).min, 7);
    EXPECT_EQ(h.Range(RG_S, RA_Y).step, 17);
    EXPECT_EQ(h.Range(RG_S, RA_T).step, 30);
    EXPECT_EQ(h.Range(RG_H, RA_Y).max, 2900);
    EXPECT_EQ(h.Range(RG_M, RA_X).step, 250);
    EXPECT_EQ(h.Range(RG_M, RA_T).max, 42);
    // gcn[0] counts the shot record; the last shot is clamped to it.
    EXPECT_EQ(h.m_Gcn[0], 3);
    EXPECT_EQ(h.m_Gcn[1], 2);
    EXPECT_EQ(h.m_Gcn[4], 2);
    EXPECT_EQ(h.m_Gcr[3], 3);
    EXPECT_EQ(h.m_Gcr[4], 1049600);
    EXPECT_EQ(h.m_Gcr[5], 129); // 225 with bits 5 and 6 inverted
    EXPECT_EQ(h.m_Gst[0], -1);
    EXPECT_EQ(uint32_t(h.m_Gst[7]), 2147483648u);
    EXPECT_EQ(h.m_Gst[6], 6);

    ASSERT_EQ(d.m_Receivers.m_vPoints.size(), 5u);
    EXPECT_EQ(d.m_Receivers.m_vPoints[4].x, 500);
    EXPECT_EQ(d.m_Receivers.m_nKind, LAYOUT_EXPLICIT); // gcr[4] bit 10
    ASSERT_EQ(d.m_Receivers.m_RefPolyline.m_vOutline.size(), 3u);
    EXPECT_EQ(d.m_Receivers.m_RefPolyline.m_vOutline[1].z, 10);
    ASSERT_EQ(d.m_ExplPoints.m_vPoints.size(), 3u);
    EXPECT_EQ(d.m_ExplPoints.m_vPoints[2].x, 3000);
    // The shot polyline is held within 30 % beyond the computation window.
    ASSERT_EQ(d.m_ExplPoints.m_RefPolyline.m_vOutline.size(), 2u);
    EXPECT_EQ(d.m_ExplPoints.m_RefPolyline.m_vOutline[0].x, -1340);
    EXPECT_EQ(d.m_ExplPoints.m_RefPolyline.m_vOutline[1].x, 6340);

    ASSERT_EQ(d.m_Polygons.size(), 2u);
    const CPolygon& water = d.m_Polygons[0];
    EXPECT_STREQ(water.m_strName.GetString(), "Water");
    EXPECT_EQ(water.m_vOutline.size(), 4u);
    EXPECT_EQ(water.m_fQp, 100);
    EXPECT_EQ(water.m_fQs, 50);
    EXPECT_EQ(water.m_Info.m_dValue[GPI_CV], 1500);
    EXPECT_EQ(water.m_Info.m_dValue[GPI_DENS], 1000);
    EXPECT_TRUE(water.m_Info.m_bPresent[GPI_SV]);
    EXPECT_STREQ(water.m_strLabel.GetString(), "sea");
    EXPECT_EQ(water.m_nTag, 3);

    const CPolygon& rock = d.m_Polygons[1];
    EXPECT_EQ(rock.m_nState, 0x80010000u);
    EXPECT_FLOAT_EQ(rock.m_fEpsilon, 0.2f);
    EXPECT_FLOAT_EQ(rock.m_fDelta, 0.1f);
    EXPECT_EQ(rock.m_fTilt, 15);
    EXPECT_FLOAT_EQ(rock.m_fFractDT[1], 0.4f);
    EXPECT_EQ(rock.GetNumFract(), 2);
    EXPECT_EQ(rock.m_dSplineStep, 20);
    ASSERT_EQ(rock.m_vBasePoints.size(), 4u);
    EXPECT_EQ(rock.m_vBasePoints[3].m_dValue[GPI_CV], 3500);
    EXPECT_EQ(rock.m_vBasePoints[2].m_dValue[GPI_DENS], 2200);
    EXPECT_EQ(rock.m_vBasePoints[1].m_dValue[GPI_SV], 1700);
    EXPECT_EQ(rock.m_vBasePoints[0].m_dValue[3], 0.5);
    EXPECT_TRUE(rock.m_vBasePoints[0].m_bPresent[GPI_EXTRA_USED]);
    EXPECT_FALSE(rock.m_vBasePoints[1].m_bPresent[GPI_EXTRA_USED]);
    EXPECT_EQ(rock.m_nTag, -7);
    EXPECT_EQ(rock.m_f3DAlpha, 30);
    EXPECT_EQ(rock.m_f3DAzimuth, 45);
    EXPECT_EQ(rock.m_fFract3DAzimuth[0], 6);
    EXPECT_EQ(rock.m_fFract3DAlpha[1], 0);

    EXPECT_EQ(d.m_fVersion, 8.0f);
    EXPECT_EQ(d.m_nPrSig, 3);
    EXPECT_EQ(d.m_dFi0, 0.25);
    EXPECT_EQ(d.m_dSuprCoef, 0.75);
    EXPECT_EQ(d.m_dSignDT, 0.001);
    ASSERT_EQ(d.m_nSignTbl, 4);
    EXPECT_EQ(d.m_pSignTbl[2], -1);
    // A tabulated pulse of version 8.0 starts the record at its peak: 2 samples.
    EXPECT_DOUBLE_EQ(h.Range(RG_G, RA_T).min, -0.002);
    EXPECT_EQ(d.m_nSignMinPhase, 1);
    EXPECT_TRUE(g_AnisOrientation);
    EXPECT_FALSE(g_FractOrientation);
    EXPECT_EQ(d.m_nViscoLevel, 2);
    EXPECT_EQ(d.m_Data2D.Order, 8);
    EXPECT_EQ(d.m_Data2D.PML, 0);
    EXPECT_EQ(d.m_DataRT.maxAngleDifference, 5.5);
    EXPECT_EQ(d.m_DataRT.ThinLayers, 0);
    EXPECT_EQ(d.m_DataHT.numDTs, 6);
    EXPECT_EQ(d.m_DataHT.SourseType, 2);
    EXPECT_EQ(d.m_Data25D.K2max, 0.05);
    EXPECT_EQ(d.m_Data25D.K2min, -0.05);
    EXPECT_EQ(d.m_Data25D.K2num, 11);
    EXPECT_EQ(d.m_Data25D.DirStressType, 1);
    EXPECT_EQ(d.m_Data25D.dz2, 7.5);
    EXPECT_DOUBLE_EQ(d.m_Data25D.dt, 0.002);
}

void CheckBodiesCrlf(const CVekDoc& d) {
    const CDocHeader& h = d.m_Header;
    EXPECT_STREQ(h.m_strName.GetString(), "");
    // No lby=: the depth extent comes from lbz=; the x step follows from it.
    EXPECT_EQ(h.m_Y.max, 400);
    EXPECT_EQ(h.m_Y.step, 8);
    EXPECT_NEAR(h.m_X.step, 8 * std::sqrt(2.0), 1e-5); // written with six digits
    EXPECT_EQ(h.Range(RG_G, RA_X).min, -100);
    EXPECT_EQ(h.Range(RG_G, RA_T).step, 0.001);
    // Exploding surface: one shot.
    EXPECT_EQ(h.m_Gcn[4], 1);
    EXPECT_EQ(h.m_Gcr[3], 1);
    EXPECT_EQ(d.m_Receivers.m_nKind, LAYOUT_VERTICAL);
    EXPECT_TRUE(d.m_Receivers.m_vPoints.empty());

    ASSERT_EQ(d.m_Polygons.size(), 2u);
    const CPolygon& lens = d.m_Polygons[0];
    EXPECT_TRUE(lens.GetMuted());
    EXPECT_EQ(lens.GetGroup(), 0);
    EXPECT_TRUE(lens.IsSplinePolygon());
    EXPECT_EQ(lens.m_dSplineStep, 25);
    EXPECT_EQ(lens.m_Info.m_dValue[GPI_CV], 2400);
    const CPolygon& top = d.m_Polygons[1];
    EXPECT_EQ(top.m_vOutline.size(), 3u);
    EXPECT_EQ(top.m_Info.m_dValue[GPI_DENS], 2000);
    EXPECT_FALSE(top.m_Info.m_bPresent[GPI_CV]);

    // The only section, whatever its label, holds the signal settings.
    EXPECT_EQ(d.m_fVersion, 8.0f);
    EXPECT_EQ(d.m_nPrSig, 2);
    EXPECT_EQ(d.m_dSignDT, 0.0005);
    EXPECT_EQ(d.m_Data2D.Order, 4);
    EXPECT_EQ(d.m_nViscoLevel, 1);
}

struct FixtureCase {
    const char* name;
    const char* file;
    std::function<void(const CVekDoc&)> check;
};

const FixtureCase kFixtures[] = {
    {"Full", "full.vek", CheckFull},
    {"BodiesCrlf", "bodies_crlf.vek", CheckBodiesCrlf},
};

class VekFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(VekFixture, ReadsTheValuesWritten) {
    COrientationGuard guard;
    CTestDoc doc;
    ASSERT_TRUE(LoadVekFixture(doc, GetParam().file));
    GetParam().check(doc);
}

TEST_P(VekFixture, WritingThenReadingGivesTheSameModel) {
    COrientationGuard guard;
    CTestDoc first;
    ASSERT_TRUE(LoadVekFixture(first, GetParam().file));
    const std::string text = SaveVekText(first);
    CTestDoc second;
    ASSERT_TRUE(LoadVekText(second, text));
    ExpectSameDocument(first, second);
    GetParam().check(second);
    // Written again, the text is the same, except that a plane count of 0 (no
    // settings section in the fixture) has become odd on reading.
    std::string expected = text;
    const std::string even = "2.5D::K2num=0\r\n";
    if (expected.find(even) != std::string::npos)
        expected.replace(expected.find(even), even.size(), "2.5D::K2num=1\r\n");
    EXPECT_EQ(SaveVekText(second), expected);
}

INSTANTIATE_TEST_SUITE_P(Model, VekFixture, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<FixtureCase>& info) { return info.param.name; });

// The writer's text follows the file format: checked line by line against
// what the format prescribes for the full fixture.
TEST(VekWriter, WritesFlagWordsStateWordsAndSectionsInFileForm) {
    COrientationGuard guard;
    CTestDoc doc;
    ASSERT_TRUE(LoadVekFixture(doc, "full.vek"));
    const std::string text = SaveVekText(doc);
    const char* expected[] = {
        "\r\nlbs= 7\r\nlbh= 'Two Layers'\r\nlbx= 0 5000 14.5\r\n",
        "\r\ngx= 100 4900 12\r\ngz= 1 2 3\r\ngy= 50 2950 11\r\n",
        "\r\ngcn= 3 2 0 0 2\r\ngcr= 3 0 1 3 1049600 225\r\ngst= 4294967295 1 2 3 4 5 6 2147483648\r\n",
        "\r\nafx= afz= 100 0 200 0 300 0 400 0 500 0\r\nrfx= rfz= 'R' ls* 0 lac* 0.000000",
        "lh= 'Rock' ls= 2147549184 lac= 0.200000",
        "\r\nver5.0\r\nPrSig=3\r\nFi0=0.250000\r\nSuprCoef=0.750000\r\nSignDT=0.001000\r\nSignT1=0.000000\r\n"
        "signtbl=0.000000;0.500000;-1.000000;0.300000;\r\nver5.1\r\n3D:\r\n ta=0.000000 ",
        "\r\nSignMinPhase=1\r\n\r\nAnisOrientation=vert\r\n\r\nFractOrientation=horz\r\nViscoLevel="
        "2\r\n\r\nver8.0\r\n"
        "2D::Order=8\r\n2D::PML=0\r\nRT::maxSlope=55\r\n",
        "2.5D::K2max=0.05\r\n2.5D::K2num=11\r\n2.5D::Yoffset=12.5\r\n2.5D::TrueSpreding=0\r\n"
        "2.5D::DirStressType=Y\r\n2.5D::dz=7.5\r\n2.5D::dt=2\r\n",
    };
    for (const char* piece : expected)
        EXPECT_NE(text.find(piece), std::string::npos) << "missing: " << piece;
    EXPECT_EQ(text.rfind("2.5D::dt=2\r\n"), text.size() - 12);
}

// A minimal header that the bad-input cases extend.
const char kHeader[] = "lbx= 0 1000 10\nlby= 0 500 5\nlbt= 0 1 0.001\n";
const char kBody[] = "lh= 'B' lx= lz= 0 0 100 0 100 100 lp= 2000\n";

struct BadCase {
    const char* name;
    std::string text;
    int line;
    const char* reason;
};

// Files the reader refuses: taking them as the format reads them would leave
// the document short of what the file holds.
const BadCase kBadInput[] = {
    {"EmptyFile", "", 1, "ends inside the header"},
    {"EndInsideHeader", "lbx= 0 1000 10\nlby= 0 500 5", 2, "ends inside the header"},
    {"HeaderValueNotANumber", "lbx= 0 1,000 10\n", 1, "'lbx='"},
    {"FlagWordTooLarge", std::string(kHeader) + "gst= 4294967296 0 0 0 0 0 0 0\n" + kBody, 4, "'gst='"},
    // Reading stops at a line that is no record, losing the body after it.
    {"UnknownLineAfterHeader", std::string(kHeader) + "xyz 1 2\n" + kBody, 4,
     "unexpected line 'xyz 1 2'; expected a receiver, shot or body record"},
    // Trimmed, an indented comment is kept and ends the header like any
    // unknown line, so the header key after it would be lost.
    {"IndentedCommentInHeader", "lbx= 0 1000 10\n  || note\nlby= 0 500 5\n" + std::string(kBody), 2,
     "losing line 3"},
    {"BodyStateNotANumber", std::string(kHeader) + "lh= 'B' ls= five lx= lz= 0 0 1 0 1 1\n", 4, "'ls='"},
    {"BodyNameUnclosed", std::string(kHeader) + "lh= 'B lx= lz= 0 0 1 0 1 1\n", 4, "body name"},
    {"FileEndsInsideBody", std::string(kHeader) + kBody + "lh= 'C' ls= 0 lac=", 5, "cannot read body 2"},
    {"PolylineNameUnclosed", std::string(kHeader) + "rfx= rfz= 'R ls* 0\n" + kBody, 4,
     "receivers' reference polyline"},
    {"VersionNotANumber", std::string(kHeader) + kBody + "version\n", 5, "version number"},
    {"PulseKindNotANumber", std::string(kHeader) + kBody + "ver5.0\nPrSig=abc\n", 6, "pulse kind"},
    {"SignalValueBad", std::string(kHeader) + kBody + "ver5.0\nsigntbl=0.1;x;0.3;\n", 6, "signal value 2"},
    {"SwitchValueBad", std::string(kHeader) + kBody + "ver5.0\nver5.1\nViscoLevel=high\n", 7,
     "'ViscoLevel='"},
    {"SettingBad", std::string(kHeader) + kBody + "ver5.0\nver5.1\nver8.0\n2.5D::K2num=ten\n", 8, "K2num"},
};

class VekBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(VekBadInput, FailsNamingFileLineAndReason) {
    COrientationGuard guard;
    const BadCase& c = GetParam();
    CTestDoc doc;
    bool ok = true;
    const std::string printed = CapturePrinted([&] { ok = LoadVekText(doc, c.text, "bad.vek"); });
    EXPECT_FALSE(ok);
    const std::string where = "Error! Model file 'bad.vek', line " + std::to_string(c.line) + ":";
    EXPECT_NE(printed.find(where), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
    // Nothing of a rejected file stays behind.
    EXPECT_TRUE(doc.m_Polygons.empty());
    EXPECT_FALSE(doc.m_bLoaded);
}

INSTANTIATE_TEST_SUITE_P(Model, VekBadInput, testing::ValuesIn(kBadInput),
                         [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// Header of the cases below: an exploding surface has one shot whatever the
// file lists, so that a document without shots completes the same way each
// time it is read.
const std::string kSurfaceHeader = std::string(kHeader) + "gcn= 0 0 1 0 0\n";

// Forms the format accepts although it drops or ignores part of them. Each
// file loads; the document holds what the format reads, and every dropped
// piece is named by one warning with the file and line.
struct ToleratedCase {
    const char* name;
    std::string text;
    std::function<void(const CVekDoc&)> check;
    std::vector<std::string> warnings; // "line N: ..." of each warning, in order
};

const std::string kTwoBodies = kSurfaceHeader + kBody + "lh= 'C' lx= lz= 0 100 100 100 100 200 lp= 3000\n";

std::vector<double> SignalTable(const CVekDoc& d) {
    return std::vector<double>(d.m_pSignTbl, d.m_pSignTbl + d.m_nSignTbl);
}

const ToleratedCase kTolerated[] = {
    // A record that ends before all its values sets those it has; a key's
    // other values stay as an earlier record of the same key left them.
    {"HeaderFlagWordsShort",
     kSurfaceHeader + "gst= 9 9 9 9 9 9 9 9\ngst= 1 2 3 4\n" + kBody,
     [](const CVekDoc& d) {
         const int32_t expected[8] = {1, 2, 3, 4, 9, 9, 9, 9};
         for (int i = 0; i < 8; i++)
             EXPECT_EQ(d.m_Header.m_Gst[i], expected[i]) << i;
     },
     {"line 6: 'gst=' has 4 of its 8 values; the others keep their values"}},
    // The sixth word is stored inverted only when the file gives it.
    {"HeaderModeWordsShort",
     kSurfaceHeader + "gcr= 5 1 0 1 0 0\ngcr= 0 0 || two\n" + kBody,
     [](const CVekDoc& d) {
         EXPECT_EQ(d.m_Header.m_Gcr[0], 0);
         EXPECT_EQ(d.m_Header.m_Gcr[1], 0);
         EXPECT_EQ(d.m_Header.m_Gcr[5], 0x60);
     },
     {"line 6: 'gcr=' has 2 of its 6 values; the others keep their values"}},
    {"HeaderExtentShort",
     kSurfaceHeader + "lbx= 0 5000\n" + kBody,
     [](const CVekDoc& d) {
         EXPECT_EQ(d.m_Header.m_X.min, 0);
         EXPECT_EQ(d.m_Header.m_X.max, 5000);
         EXPECT_EQ(d.m_Header.m_X.step, 10);
         EXPECT_EQ(d.m_Polygons.size(), 1u);
     },
     {"line 5: 'lbx=' has 2 of its 3 values; the other keeps its value"}},
    {"HeaderRangeShort",
     kSurfaceHeader + "gx= 0 100 10\ngx= 20\n" + kBody,
     [](const CVekDoc& d) {
         EXPECT_EQ(d.m_Header.Range(RG_G, RA_X).min, 20);
         EXPECT_EQ(d.m_Header.Range(RG_G, RA_X).max, 100);
         EXPECT_EQ(d.m_Header.Range(RG_G, RA_X).step, 10);
     },
     {"line 6: 'gx=' has 1 of its 3 values; the others keep their values"}},
    {"HeaderTextAfterValues",
     kSurfaceHeader + "gx= 0 100 10 extra\n" + kBody,
     [](const CVekDoc& d) { EXPECT_EQ(d.m_Header.Range(RG_G, RA_X).max, 100); },
     {"line 5: ignores 'extra' after the values of 'gx='"}},
    {"HeaderShortLine",
     kSurfaceHeader + "ab\n" + kBody,
     [](const CVekDoc& d) { EXPECT_EQ(d.m_Polygons.size(), 1u); },
     {"line 5: ignores the line 'ab', too short for a header key"}},
    {"ModelNameWithoutQuotes",
     "lbh= Model A\n" + kSurfaceHeader + kBody,
     [](const CVekDoc& d) { EXPECT_STREQ(d.m_Header.m_strName.GetString(), "lbh= Model A"); },
     {"line 1: the model name is not between single quotes"}},
    {"ModelNameUnclosed",
     "lbh= 'Model A\n" + kSurfaceHeader + kBody,
     [](const CVekDoc& d) { EXPECT_STREQ(d.m_Header.m_strName.GetString(), "Model A"); },
     {"line 1: the model name has no closing quote"}},
    {"ReceiverLoneX",
     kSurfaceHeader + "afx= afz= 100 0 200 0 300\n" + kBody,
     [](const CVekDoc& d) {
         ASSERT_EQ(d.m_Receivers.m_vPoints.size(), 2u);
         EXPECT_EQ(d.m_Receivers.m_vPoints[1].x, 200);
         EXPECT_EQ(d.m_Polygons.size(), 1u);
     },
     {"line 5: the receiver record ends with an x that has no z: drops 300"}},
    // A number token runs to the next blank: "2,5" is 2 with ",5" dropped.
    {"ShotTokenWithComma",
     kSurfaceHeader + "asx= asz= 1e3 0\n2,5 7 x\n" + kBody,
     [](const CVekDoc& d) {
         ASSERT_EQ(d.m_ExplPoints.m_vPoints.size(), 2u);
         EXPECT_EQ(d.m_ExplPoints.m_vPoints[0].x, 1000);
         EXPECT_EQ(d.m_ExplPoints.m_vPoints[1].x, 2);
         EXPECT_EQ(d.m_ExplPoints.m_vPoints[1].z, 7);
         EXPECT_EQ(d.m_Header.m_Gcn[0], 2);
     },
     {"line 5: the shot-point record drops ',5' glued to the number 2",
      "line 5: the shot-point record drops 'x', which is not a number"}},
    {"ValuesBeyondBasePoints",
     kSurfaceHeader + "lh= 'A' ls= 5 lx= lz= 0 0 10 0 10 10 li= lk= 0 0 10 0 lp= 2000 2100 2200\n",
     [](const CVekDoc& d) {
         const CPolygon& a = d.m_Polygons.at(0);
         ASSERT_EQ(a.m_vBasePoints.size(), 2u);
         EXPECT_EQ(a.m_vBasePoints[0].m_dValue[GPI_CV], 2000);
         EXPECT_EQ(a.m_vBasePoints[1].m_dValue[GPI_CV], 2100);
         EXPECT_TRUE(a.m_vBasePoints[1].m_bPresent[GPI_CV]);
         EXPECT_EQ(a.m_Info.m_dValue[GPI_CV], 2000);
     },
     {"line 5: body 1 'lp=' lists 3 values for 2 base points: drops 2200"}},
    {"ValuesWithoutBasePoints",
     kSurfaceHeader + "lh= 'A' lx= lz= 0 0 10 0 10 10 lq= 2100 2200\n",
     [](const CVekDoc& d) { EXPECT_EQ(d.m_Polygons.at(0).m_Info.m_dValue[GPI_DENS], 2100); },
     {"line 5: body 1 'lq=' lists 2 values for 0 base points: drops 2200"}},
    {"OutlineLoneX",
     kSurfaceHeader + "lh= 'B' lx= lz= 0 0 100 0\n100 100 5 lp= 2000\n",
     [](const CVekDoc& d) {
         const CPolygon& b = d.m_Polygons.at(0);
         ASSERT_EQ(b.m_vOutline.size(), 3u);
         EXPECT_EQ(b.m_vOutline[2].z, 100);
         EXPECT_EQ(b.m_Info.m_dValue[GPI_CV], 2000);
     },
     {"line 5: body 1 'lx= lz=' ends with an x that has no z: drops 5"}},
    // A key glued to the number before it goes with that number.
    {"KeyGluedToNumber",
     kSurfaceHeader + "lh= 'B' lx= lz= 0 0 100 0 100 50lpgr=7 lxp= lzp= lp= 2000\n",
     [](const CVekDoc& d) {
         const CPolygon& b = d.m_Polygons.at(0);
         ASSERT_EQ(b.m_vOutline.size(), 3u);
         EXPECT_EQ(b.m_vOutline[2].z, 50);
         EXPECT_EQ(b.m_dSplineStep, 10);
         EXPECT_EQ(b.m_Info.m_dValue[GPI_CV], 2000);
     },
     {"line 5: body 1 drops 'lpgr=7' glued to the number 50"}},
    {"BodyKeysOutOfOrder",
     kSurfaceHeader + "lh= 'B' tf= 5 lac= 0.1 lx= lz= 0 0 1 0 1 1\n",
     [](const CVekDoc& d) {
         const CPolygon& b = d.m_Polygons.at(0);
         EXPECT_EQ(b.m_fTilt, 5);
         EXPECT_EQ(b.m_fEpsilon, 0);
         EXPECT_TRUE(b.m_vOutline.empty());
     },
     {"line 5: body 1 drops 'lac= 0.1 lx= lz= 0 0 1 0 1 1' (keys out of order or unknown)"}},
    // A line without a key after a body continues that body's record.
    {"LineBetweenBodies",
     kSurfaceHeader + kBody + "\n@\n" + "lh= 'C' lx= lz= 0 0 1 0 1 1\n",
     [](const CVekDoc& d) {
         ASSERT_EQ(d.m_Polygons.size(), 2u);
         EXPECT_EQ(d.m_Polygons[0].m_Info.m_dValue[GPI_CV], 2000);
         EXPECT_STREQ(d.m_Polygons[1].m_strName.GetString(), "C");
     },
     {"line 5: body 1 drops '@'"}},
    {"UnknownLineAtTheEnd",
     kSurfaceHeader + "afx= afz= 100 0\nxyz=1\n\n|| end\n",
     [](const CVekDoc& d) {
         EXPECT_EQ(d.m_Receivers.m_vPoints.size(), 1u);
         EXPECT_TRUE(d.m_Polygons.empty());
     },
     {"line 6: ignores the line 'xyz=1', which is no record and no section"}},
    {"SignalTableWithoutLastSemicolon",
     kSurfaceHeader + kBody + "ver5.0\nsigntbl=0.1;0.2;0.3\n",
     [](const CVekDoc& d) {
         EXPECT_EQ(SignalTable(d), std::vector<double>({0.1, 0.2}));
     },
     {"line 7: the signal table drops '0.3' after value 2"}},
    {"SignalTableWithLastSemicolon",
     kSurfaceHeader + kBody + "ver5.0\nsigntbl=0.1;0.2;0.3;\n",
     [](const CVekDoc& d) {
         EXPECT_EQ(SignalTable(d), std::vector<double>({0.1, 0.2, 0.3}));
     },
     {}},
    {"SignalTableEmptyValue",
     kSurfaceHeader + kBody + "ver5.0\nsigntbl=0.1;;0.2;\n",
     [](const CVekDoc& d) { EXPECT_EQ(SignalTable(d), std::vector<double>({0.1})); },
     {"line 7: the signal table drops ';0.2;' after value 1 (a value ends with ';' and an empty one ends"}},
    // The only section holds signal settings, whatever its label says.
    {"OnlySectionLabelledVer8",
     kSurfaceHeader + kBody + "ver8.0\nPrSig=2\n2D::Order=8\n",
     [](const CVekDoc& d) {
         EXPECT_EQ(d.m_fVersion, 8.0f);
         EXPECT_EQ(d.m_nPrSig, 2);
         EXPECT_EQ(d.m_Data2D.Order, 4);
     },
     {"line 8: ignores '2D::Order=8', which is none of the signal settings"}},
    {"OrientationInUpperCase",
     kSurfaceHeader + kBody + "ver5.0\nver5.1\nAnisOrientation=VERT\n",
     [](const CVekDoc&) { EXPECT_TRUE(g_AnisOrientation); },
     {}},
    {"OrientationWithTrailingBlank",
     kSurfaceHeader + kBody + "ver5.0\nver5.1\nAnisOrientation=vert \nFractOrientation=vertical\n",
     [](const CVekDoc&) {
         EXPECT_FALSE(g_AnisOrientation);
         EXPECT_FALSE(g_FractOrientation);
     },
     {"line 8: 'AnisOrientation=vert ' is neither 'vert' nor 'horz': taken as horizontal",
      "line 9: 'FractOrientation=vertical' is neither"}},
    // A 3-D value that is not a number empties its body and ends the list; the
    // next body's line is then an unknown line of the section.
    {"OrientationValueBad",
     kTwoBodies + "ver5.0\nver5.1\n3D:\nta=abc\nta=30 tz=45\nViscoLevel=2\n",
     [](const CVekDoc& d) {
         ASSERT_EQ(d.m_Polygons.size(), 2u);
         EXPECT_TRUE(d.m_Polygons[0].m_strName.IsEmpty());
         EXPECT_TRUE(d.m_Polygons[0].m_vOutline.empty());
         EXPECT_FALSE(d.m_Polygons[0].m_Info.m_bPresent[GPI_CV]);
         EXPECT_EQ(d.m_Polygons[1].m_f3DAlpha, 0);
         EXPECT_EQ(d.m_Polygons[1].m_vOutline.size(), 3u);
         EXPECT_EQ(d.m_nViscoLevel, 2);
     },
     {"line 10: the 3-D orientation of body 1 cannot be read (expected a number after 'ta=', found 'abc'): "
      "body 1 is emptied",
      "line 11: ignores 'ta=30 tz=45', which is none of the 3-D orientations or model switches"}},
    // With a line missing, the list takes the next line for the last body.
    {"OrientationLineMissing",
     kTwoBodies + "ver5.0\nver5.1\n3D:\n ta=30 tz=45\nViscoLevel=2\n",
     [](const CVekDoc& d) {
         EXPECT_EQ(d.m_Polygons.at(0).m_f3DAlpha, 30);
         EXPECT_EQ(d.m_Polygons.at(0).m_f3DAzimuth, 45);
         EXPECT_EQ(d.m_Polygons.at(1).m_f3DAlpha, 0);
         EXPECT_EQ(d.m_nViscoLevel, 1);
     },
     {"line 11: the 3-D orientation of body 2 drops 'ViscoLevel=2'"}},
    {"FourthSection",
     kSurfaceHeader + kBody + "ver5.0\nver5.1\nver8.0\n2D::Order=6\nver9.0\n2D::Order=8\n",
     [](const CVekDoc& d) {
         EXPECT_EQ(d.m_Data2D.Order, 6);
         EXPECT_EQ(d.m_fVersion, 8.0f);
     },
     {"line 10: a model file has three sections: ignores 'ver9.0' and the rest of the file"}},
    // Settings values are read as the C library reads them: the leading number.
    {"SettingsValueWithText",
     kSurfaceHeader + kBody + "ver5.0\nver5.1\nver8.0\n2D::Order=6x\nRT::maxSlope=55 deg\n",
     [](const CVekDoc& d) {
         EXPECT_EQ(d.m_Data2D.Order, 6);
         EXPECT_EQ(d.m_DataRT.maxSlope, 55);
     },
     {"line 9: the settings line drops 'x' glued to the number 6",
      "line 10: the settings line drops 'deg' after the value"}},
};

void PrintTo(const ToleratedCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> WarningLines(const std::string& printed) {
    std::vector<std::string> lines;
    for (size_t at = 0; (at = printed.find("Warning! ", at)) != std::string::npos; at++)
        lines.push_back(printed.substr(at, printed.find('\n', at) - at));
    return lines;
}

class VekTolerated : public testing::TestWithParam<ToleratedCase> {};

TEST_P(VekTolerated, ReadsWhatTheFormatReadsAndWarnsOfTheRest) {
    COrientationGuard guard;
    const ToleratedCase& c = GetParam();
    CTestDoc doc;
    bool ok = false;
    const std::string printed = CapturePrinted([&] { ok = LoadVekText(doc, c.text, "odd.vek"); });
    ASSERT_TRUE(ok) << printed;
    EXPECT_TRUE(doc.m_bLoaded);
    c.check(doc);
    const std::vector<std::string> warnings = WarningLines(printed);
    ASSERT_EQ(warnings.size(), c.warnings.size()) << printed;
    for (size_t i = 0; i < warnings.size(); i++)
        EXPECT_EQ(warnings[i].rfind("Warning! Model file 'odd.vek', " + c.warnings[i], 0), 0u) << warnings[i];
}

// Written and read back, the document is the same and its file is clean.
TEST_P(VekTolerated, RoundTripKeepsTheDocumentRead) {
    COrientationGuard guard;
    const ToleratedCase& c = GetParam();
    CTestDoc first;
    CapturePrinted([&] { ASSERT_TRUE(LoadVekText(first, c.text)); });
    CTestDoc second;
    bool ok = false;
    const std::string printed = CapturePrinted([&] { ok = LoadVekText(second, SaveVekText(first)); });
    ASSERT_TRUE(ok) << printed;
    EXPECT_EQ(printed, "");
    c.check(second);
    // The writer labels its last section ver8.0, whatever version was read.
    EXPECT_EQ(second.m_fVersion, 8.0f);
    second.m_fVersion = first.m_fVersion;
    ExpectSameDocument(first, second);
}

INSTANTIATE_TEST_SUITE_P(Model, VekTolerated, testing::ValuesIn(kTolerated),
                         [](const testing::TestParamInfo<ToleratedCase>& info) { return info.param.name; });

// What the reader tolerates: comments, line numbers, blank lines, header key
// order and repeats (the last wins), correlation rows in the header.
TEST(VekReader, ToleratesLayoutVariants) {
    const std::string text =
        "\n|| comment\n  \n002|lby= 0 500 5\n___|lbx= 0 1000 10\n\nlbx= 0 2000 20 || note\n"
        "dq= 1 2 3\nlbt= 0 1 0.001\n\n\nlh= 'B' lx= lz= 0 0 100 0 100 100 lp= 2000\n\n";
    CTestDoc doc;
    ASSERT_TRUE(LoadVekText(doc, text));
    EXPECT_EQ(doc.m_Header.m_X.max, 2000);
    EXPECT_EQ(doc.m_Header.m_X.step, 20);
    EXPECT_EQ(doc.m_Header.m_Y.max, 500);
    ASSERT_EQ(doc.m_Polygons.size(), 1u);
}

// Without bodies the first section follows the shot record on the next line;
// it must not be taken for more shot coordinates.
TEST(VekReader, DocumentWithoutBodiesKeepsItsSections) {
    CTestDoc doc;
    ASSERT_TRUE(LoadVekText(doc, std::string(kHeader) + "asx= asz= 100 0\n"));
    doc.m_nPrSig = 2;
    doc.m_Data2D.Order = 8;
    const std::string text = SaveVekText(doc);
    ASSERT_NE(text.find("asx= asz= 100 0\r\nver5.0\r\n"), std::string::npos) << text;
    CTestDoc back;
    const std::string printed = CapturePrinted([&] { EXPECT_TRUE(LoadVekText(back, text)); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(back.m_ExplPoints.m_vPoints.size(), 1u);
    EXPECT_EQ(back.m_nPrSig, 2);
    EXPECT_EQ(back.m_Data2D.Order, 8);
}

TEST(VekReader, ReadsSignalTablesLongerThanTheArchiveLinePieces) {
    std::string text = std::string(kHeader) + kBody + "ver5.0\nsigntbl=";
    const int count = 5000;
    for (int i = 0; i < count; i++)
        text += "0.123456;";
    text += "\n";
    FILE* fp = std::tmpfile();
    std::fputs(text.c_str(), fp);
    std::rewind(fp);
    CTestDoc doc;
    CArchive ar;
    ar.m_fp = fp;
    ASSERT_TRUE(doc.Serialize(ar));
    std::fclose(fp);
    ASSERT_EQ(doc.m_nSignTbl, count);
    EXPECT_EQ(doc.m_pSignTbl[count - 1], 0.123456);
}

struct NormalizeCase {
    const char* in;
    const char* out;
    int result;
};

TEST(VekReader, NormalizesLines) {
    const NormalizeCase cases[] = {
        {"001|lbx= 0 5000 10", "lbx= 0 5000 10", 1},
        {"___|lbx= 0 5000 10", "lbx= 0 5000 10", 0},
        {"  lbx= 0 5000 10  ", "lbx= 0 5000 10", 0},
        {"123| dp= 300 ", "dp= 300", 123},
        {"|| comment", "", 0},
        {"  || kept", "|| kept", 0},
        {"", "", -1},
    };
    CTestDoc doc;
    for (const NormalizeCase& c : cases) {
        SCOPED_TRACE(c.in);
        CString line(c.in);
        EXPECT_EQ(doc.NormalizeInputStr(line), c.result);
        EXPECT_STREQ(line.GetString(), c.out);
    }
}

TEST(VekReader, HeaderDefaultsAndInvertedBits) {
    CTestDoc doc;
    ASSERT_TRUE(LoadVekText(doc, "lbx= 0 1000 10\nlby= 0 0 5\ngcr= 0 0 0 0 0 96\n" + std::string(kBody)));
    EXPECT_EQ(doc.m_Header.m_Y.max, 1000); // an unset depth extent is 1 km
    EXPECT_EQ(doc.m_Header.m_Gcr[5], 0);
    EXPECT_NE(SaveVekText(doc).find("gcr= 0 0 0 1 0 96\r\n"), std::string::npos);
}

TEST(VekReader, FailedLoadCanBeFollowedByAGoodOne) {
    CTestDoc doc;
    CapturePrinted([&] { EXPECT_FALSE(LoadVekText(doc, std::string(kHeader) + "junk\n" + kBody)); });
    ASSERT_TRUE(LoadVekText(doc, std::string(kHeader) + kBody));
    EXPECT_EQ(doc.m_Polygons.size(), 1u);
    EXPECT_TRUE(doc.m_bLoaded);
}

} // namespace

namespace {

TEST(SettingsRecords, KeysValuesAndLinesPassedOn) {
    CModelingData_25D d;
    const struct {
        const char* line;
        int dir, k2num;
    } cases[] = {{"2.5D::DirStressType=z", -1, 0}, {"2.5D::DirStressType=Z", 2, 0},
                 {"2.5D::DirStressType=", -1, 0},  {"2.5D::K2num=11", -1, 11},
                 {"2.5D::K2num=10", -1, 11},       {"2.5D::K2num=-3", -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CString line(c.line);
        ASSERT_TRUE(d.FromString(line));
        EXPECT_TRUE(line.IsEmpty());
        EXPECT_EQ(d.DirStressType, c.dir);
        if (c.k2num != 0) {
            EXPECT_EQ(d.K2num, c.k2num);
        }
    }
    // A line for another record is left for it.
    CString other("RT::dz=4");
    ASSERT_TRUE(d.FromString(other));
    EXPECT_STREQ(other.GetString(), "RT::dz=4");
    CModelingData_RT rt;
    ASSERT_TRUE(rt.FromString(other));
    EXPECT_EQ(rt.dz, 4);
    EXPECT_TRUE(other.IsEmpty());
    // A value without a number is refused and leaves the field alone.
    CString bad("RT::dz=m4");
    EXPECT_FALSE(rt.FromString(bad));
    EXPECT_EQ(rt.dz, 4);
}

} // namespace
