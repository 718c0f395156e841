// Body state word, orientation, value queries, and the polygon and 3-D records.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Polygon.h"
#include "model/TextScan.h"

namespace {

TEST(PolygonState, GroupsAndBits) {
    CPolygon p;
    p.m_nState = 0x123;
    // A refused group leaves the state word unchanged.
    EXPECT_FALSE(p.SetGroup(5));
    EXPECT_EQ(p.m_nState, 0x123u);
    // Group 1 is bit 11 and group 3 is bit 13. With both set the lower group is reported, and
    // SetGroup(3) must clear bit 11 without touching the low bits 0x123.
    p.m_nState |= (1u << 11) | (1u << 13);
    EXPECT_EQ(p.GetGroup(), 1);
    EXPECT_TRUE(p.SetGroup(3));
    EXPECT_EQ(p.m_nState, 0x123u | (1u << 13));
    // Setting -1 removes the group bits, and GetGroup then answers -1 for no group.
    EXPECT_TRUE(p.SetGroup(-1));
    EXPECT_EQ(p.GetGroup(), -1);
    EXPECT_EQ(p.m_nState, 0x123u);
    p.SetStateBit(37, true);
    EXPECT_TRUE(p.GetStateBit(5));
    p.SetStateBit(31, true);
    EXPECT_TRUE(p.GetStateBit(31));
    // The count comes back as 3, the number of fracture sets a record has keys for (tf1 to tf3).
    p.SetNumFract(7);
    EXPECT_EQ(p.GetNumFract(), 3);
}

// Inputs and stored angles are separate because the setter wraps whole turns: azimuth 450 is kept
// as 90 and alpha -180 as 180, while -90 stays as it is. For the oblique row, tan 45 * cos 60 =
// 0.5, whose arctangent is 26.565 degrees. At alpha 90 or -90 the tangent has no finite value, so
// the signs of alpha and of the cosine decide between 90 and -90, and an axis across the section
// gives 0.
struct TiltCase {
    const char* name;
    double azimuth, alpha;
    float storedAzimuth, storedAlpha, tilt;
};

// Apparent tilt atan(tan(alpha) cos(azimuth)) of an axis in the section plane.
const TiltCase kTilts[] = {
    {"Oblique", 60, 45, 60, 45, 26.5650512f},          {"AcrossSection", 450, 30, 90, 30, 0},
    {"AcrossSectionNegative", -90, 60, -90, 60, 0},    {"HorizontalAxisInSection", 0, 90, 0, 90, 90},
    {"HorizontalAxisReversed", 180, 90, 180, 90, -90}, {"HorizontalAxisOblique", 30, -90, 30, -90, -90},
    {"HorizontalAxisAcross", 90, 90, 90, 90, 0},       {"WrappedAlpha", 0, -180, 0, 180, 0},
};

// Carries the parameter type only; each test builds its own polygon.
class SectionTilt : public testing::TestWithParam<TiltCase> {};

TEST_P(SectionTilt, FollowsTheAxisProjection) {
    const TiltCase& c = GetParam();
    CPolygon p;
    p.Set3DAzimuthAlpha(c.azimuth, c.alpha);
    EXPECT_EQ(p.m_f3DAzimuth, c.storedAzimuth);
    EXPECT_EQ(p.m_f3DAlpha, c.storedAlpha);
    EXPECT_NEAR(p.m_fTilt, c.tilt, 1e-4);
    // The fracture setter must apply the same projection as the body setter; index 2 is the last
    // set.
    p.Set3DFractAzimuthAlpha(2, c.azimuth, c.alpha);
    EXPECT_NEAR(p.m_fFractTilt[2], c.tilt, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Polygon, SectionTilt, testing::ValuesIn(kTilts),
                         [](const testing::TestParamInfo<TiltCase>& info) { return info.param.name; });

TEST(PolygonState, OrientationGettersFollowBit21) {
    CPolygon p;
    p.m_fTilt = 12;
    p.m_f3DAlpha = 30;
    p.m_f3DAzimuth = 40;
    p.m_fFractTilt[1] = 5;
    p.m_fFract3DAlpha[1] = 6;
    p.m_fFract3DAzimuth[1] = 7;
    p.m_fFract3DAlpha[2] = 8;
    p.SetNumFract(2);
    EXPECT_EQ(p.Get3DAlpha(), 12);
    // The stored azimuth 40 is hidden while bit 21 is clear: the alpha getter then answers with
    // the section tilt and the azimuth getter with 0.
    EXPECT_EQ(p.Get3DAzimuth(), 0);
    EXPECT_EQ(p.Get3DFractAlpha(1), 5);
    EXPECT_EQ(p.Get3DFractAzimuth(1), 0);
    EXPECT_EQ(p.Get3DFractAlpha(2), 0); // only two sets
    // Setting the bit changes only which fields the getters read; the angles stored above were
    // there all along.
    p.SetStateBit(21, true);
    EXPECT_EQ(p.Get3DAlpha(), 30);
    EXPECT_EQ(p.Get3DAzimuth(), 40);
    EXPECT_EQ(p.Get3DFractAlpha(1), 6);
    EXPECT_EQ(p.Get3DFractAzimuth(1), 7);
}

// Both values are marked present even when they are 0, so a point made here differs from a bare
// CBasePoint, which has no values at all.
CBasePoint Base(float x, float z, double cv, double sv = 0) {
    CBasePoint b(x, z);
    b.SetValue(GPI_CV, cv, true);
    b.SetValue(GPI_SV, sv, true);
    return b;
}

TEST(PolygonValues, ExtremesLiquidAndBasePointsAtNodes) {
    CPolygon p;
    p.m_Info.SetValue(GPI_CV, 1234, true);
    p.m_vBasePoints = {Base(0, 0, 0), Base(1, 0, 2500), Base(2, 0, 1800)};
    // A zero velocity is ignored in the search, so the minimum is 1800, not 0.
    EXPECT_EQ(p.GetMinValue(GPI_CV), 1800);
    EXPECT_EQ(p.GetMaxValue(GPI_CV), 2500);
    p.m_vBasePoints = {Base(0, 0, 0), Base(1, 0, 0), Base(2, 0, 0)};
    // When no base point has a value other than zero, both extremes fall back to the body's own
    // value.
    EXPECT_EQ(p.GetMinValue(GPI_CV), 1234);
    EXPECT_EQ(p.GetMaxValue(GPI_CV), 1234);

    p.m_Info.SetValue(GPI_SV, 500, true);
    // A body is liquid only if its own value and those of its base points are all zero. Here the
    // body's 500 rules it out, and further down the 300 of a single base point does.
    EXPECT_FALSE(p.IsLiquid());
    p.m_Info.SetValue(GPI_SV, 0, true);
    EXPECT_TRUE(p.IsLiquid());
    p.m_vBasePoints[1].m_dValue[GPI_SV] = 300;
    EXPECT_FALSE(p.IsLiquid());

    CPolygon q;
    q.m_vOutline = {CGeoPoint(0, 0), CGeoPoint(100, 0), CGeoPoint(100, 100)};
    // Base points match vertices within a small tolerance: a difference of 0.0005 passes and one
    // of 0.002 does not.
    q.m_vBasePoints = {CBasePoint(100.0005f, 99.9995f)};
    EXPECT_TRUE(q.AreBasePointsAtNodes());
    q.m_vBasePoints = {CBasePoint(100.002f, 100)};
    EXPECT_FALSE(q.AreBasePointsAtNodes());
}

TEST(PolygonValues, ValueSetFlags) {
    CGeoPointInfo info;
    double v = -1;
    // With the flag false the call succeeds but stores 0 instead of 2.5, and the value counts as
    // missing.
    EXPECT_TRUE(info.SetValue(3, 2.5, false));
    EXPECT_EQ(info.m_dValue[3], 0);
    EXPECT_FALSE(info.GetValue(3, v));
    // Reading a missing value must leave the caller's variable alone.
    EXPECT_EQ(v, -1);
    // An index past the end of the value table is refused, not wrapped.
    EXPECT_FALSE(info.SetValue(10, 1, true));
    EXPECT_TRUE(info.SetValue(2, 7, true));
    EXPECT_TRUE(info.GetValue(2, v));
    EXPECT_EQ(v, 7);
}

TEST(PolygonRecord, WriterBreaksLinesByRecordLength) {
    CPolygon p;
    p.m_strName = "Layer1";
    p.m_vOutline = {CGeoPoint(0, 0), CGeoPoint(100, 0), CGeoPoint(100, 50), CGeoPoint(0, 50)};
    CString text;
    ASSERT_TRUE(p.SaveToString(text, 0));
    const std::string s = text.GetString();
    const std::string header =
        "lh= 'Layer1' ls= 0 lac= 0.000000 las= 0.000000 laa= 0.000000 lab=0.000000 tf=0.000000 tg=0.000000"
        " tf1=0.000000 tf2=0.000000 tf3=0.000000 tdn1=0.000000 tdn2=0.000000 tdn3=0.000000 tdt1=0.000000"
        " tdt2=0.000000 tdt3=0.000000 tfb=0 ";
    // The line breaks depend on the running length, so this length is pinned first. A break is
    // added when the text exceeds 65 times the lines so far, counting the CR LF pairs: 227 exceeds
    // 65, 240 exceeds 130 and 248 exceeds 195, but 257 stays below 260, so two points share a line
    // until 262.
    ASSERT_EQ(header.size(), 227u);
    EXPECT_EQ(s, header + "\r\nlx= lz= 0 0\r\n 100 0\r\n 100 50 0 50\r\n lpgr=10 lxp= lzp= lg= '' lt= 0"
                          " llp= 0 llq= 0 llr= 0 lls= 0 llt= 0 llu= 0");
}

TEST(PolygonRecord, ValueListsStopAtTheFirstMissingValue) {
    CPolygon p;
    // The middle point has no values, so the velocity list ends after 2000 and the 2200 of the
    // third point is not written.
    p.m_vBasePoints = {Base(0, 0, 2000), CBasePoint(10, 0), Base(20, 0, 2200)};
    p.m_vBasePoints[0].SetValue(4, 0.25, true);
    p.m_vBasePoints[0].SetValuePresent(GPI_EXTRA_USED, true);
    CString text;
    p.SaveToString(text, 0);
    const std::string s = text.GetString();
    // Base-point lists break with a lone LF, once per item while the record is
    // longer than 65 characters per line so far.
    EXPECT_NE(s.find(" li= lk= 0 0\n 10 0\n 20 0\n lp= 2000 lr= 0 lg="), std::string::npos) << s;
    // Lists of the extra values behave differently: they do not stop at a gap but write 0 for each
    // point without a value, hence three numbers.
    EXPECT_NE(s.find(" llq= 0.25 0 0"), std::string::npos) << s;
}

TEST(PolygonRecord, ReadsBasePointsAndDefaults) {
    CPolygon p;
    ASSERT_TRUE(p.LoadFromString(
        CString("lh= 'A' ls= 5 li= lk= 0 0 10 0 lp= 2000 2100 lt= 12 llp= 0.1 0 llu= 0 3"), nullptr));
    EXPECT_STREQ(p.m_strName.GetString(), "A");
    EXPECT_EQ(p.m_nState, 5u);
    ASSERT_EQ(p.m_vBasePoints.size(), 2u);
    EXPECT_EQ(p.m_vBasePoints[1].m_dValue[GPI_CV], 2100);
    EXPECT_TRUE(p.m_vBasePoints[1].m_bPresent[GPI_CV]);
    // The body's own value is taken from the first base point.
    EXPECT_EQ(p.m_Info.m_dValue[GPI_CV], 2000);
    EXPECT_EQ(p.m_nTag, 12);
    EXPECT_EQ(p.m_Info.m_dValue[3], 0.1);
    EXPECT_TRUE(p.m_Info.m_bPresent[3]);
    // A 0 in an extra list is read as no value, so the second point has none at index 3.
    EXPECT_FALSE(p.m_vBasePoints[1].m_bPresent[3]);
    EXPECT_FALSE(p.m_Info.m_bPresent[8]);
    // Only a point with an extra value gets this mark. The body's values follow the first point,
    // whose llu is 0, and so the body stays unmarked although its llp is set; the second point,
    // with llu 3, is marked.
    EXPECT_FALSE(p.m_Info.m_bPresent[GPI_EXTRA_USED]);
    EXPECT_TRUE(p.m_vBasePoints[1].m_bPresent[GPI_EXTRA_USED]);
    EXPECT_EQ(p.m_vBasePoints[1].m_dValue[8], 3);
}

TEST(PolygonRecord, StateWordKeepsBit31) {
    CPolygon p;
    p.m_strName = "S";
    // Bits 31, 21 and 8. In decimal this is 2149581056, above the signed 32-bit range, so the word
    // must be written and read as unsigned.
    p.m_nState = 0x80200100u;
    p.m_nFractBits = 0xFFFFFFFEu;
    CString text;
    p.SaveToString(text, 0);
    EXPECT_NE(std::string(text.GetString()).find("ls= 2149581056 "), std::string::npos);
    CPolygon q;
    ASSERT_TRUE(q.LoadFromString(text, nullptr));
    EXPECT_EQ(q.m_nState, 0x80200100u);
    EXPECT_EQ(q.m_nFractBits, 0xFFFFFFFEu);
    // A word written signed reads the same.
    ASSERT_TRUE(q.LoadFromString(CString("lh= 'S' ls= -2145386240"), nullptr));
    EXPECT_EQ(q.m_nState, 0x80200100u);
}

TEST(PolygonRecord, KeysOutOfOrderAreLeftUnread) {
    CPolygon p;
    CString rest;
    // Keys are matched in one fixed order. Absent ones may be skipped, but there is no going back:
    // once tf= is read, an earlier key such as lac= ends the reading. The call still succeeds and
    // hands back the remainder, including the outline that follows.
    ASSERT_TRUE(p.LoadFromString(CString("lh= 'B' tf= 5 lac= 0.1 lx= lz= 0 0"), &rest));
    EXPECT_EQ(p.m_fTilt, 5);
    EXPECT_EQ(p.m_fEpsilon, 0);
    EXPECT_STREQ(rest.GetString(), "lac= 0.1 lx= lz= 0 0");
}

// What an accepted record drops is noted: a key glued to a number goes with
// it (the spline step stays 10), a lone x and values beyond the base points.
TEST(PolygonRecord, NotesWhatItDrops) {
    CPolygon p;
    CReadNotes notes;
    CString rest, why;
    ASSERT_TRUE(p.ReadRecord(CString("lh= 'G' lx= lz= 0 0 10 0 10 5lpgr=4 lxp= lzp= 1 2 3 li= lk= 0 0 "
                                     "lp= 2000 2100 2200 2300 2400 2500 2600 lt= 1.5 extra"),
                             &rest, &why, &notes));
    ASSERT_EQ(p.m_vOutline.size(), 3u);
    // The number in front of the glued key is still used; only the key and its value are lost.
    EXPECT_EQ(p.m_vOutline[2].z, 5);
    EXPECT_EQ(p.m_dSplineStep, 10);
    EXPECT_EQ(p.m_vSplinePoints.size(), 1u);
    EXPECT_EQ(p.m_vBasePoints.at(0).m_dValue[GPI_CV], 2000);
    // The tag is a whole number, so 1.5 is read as 1 and the remaining '.5' is noted as dropped.
    EXPECT_EQ(p.m_nTag, 1);
    // Text after the last key is not a dropped item: it goes back to the caller and gets no note.
    EXPECT_STREQ(rest.GetString(), "extra");
    const std::vector<std::string> expected = {
        "drops 'lpgr=4' glued to the number 5",
        "'lxp= lzp=' ends with an x that has no z: drops 3",
        "'lp=' lists 7 values for 1 base points: drops 2100 2200 2300 2400 2500 ...",
        "drops '.5' glued to the number 1",
    };
    // Fatal on purpose, since the loop indexes both lists by the expected count.
    ASSERT_EQ(notes.m_vItems.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(std::string(notes.m_vItems[i].GetString()), expected[i]);
}

// The reason is only a fragment looked up in the message, so the wording around it may change.
struct BadRecord {
    const char* name;
    const char* text;
    const char* reason;
};

// 4294967296 is 2^32, one more than a 32-bit state word can hold. The text 'inf' is a number to
// the C library's parser but is refused here, since scalars must be finite.
const BadRecord kBadRecords[] = {
    {"Empty", "   ", "empty"},
    {"NameWithoutQuotes", "lh= A ls= 0", "body name"},
    {"NameUnclosed", "lh= 'A ls= 0", "body name"},
    {"StateNotANumber", "lh= 'A' ls= x5", "'ls='"},
    {"StateTooLarge", "lh= 'A' ls= 4294967296", "'ls='"},
    {"ScalarNotANumber", "lh= 'A' laa= ,5", "'laa='"},
    {"ScalarNotFinite", "lh= 'A' laa= inf", "'laa='"},
    {"FractureWordNotANumber", "lh= 'A' tfb= -", "'tfb='"},
    {"LabelUnquoted", "lh= 'A' lg= label", "label"},
    {"TagNotAnInteger", "lh= 'A' lt= x1", "'lt='"},
};

class PolygonBadRecord : public testing::TestWithParam<BadRecord> {};

TEST_P(PolygonBadRecord, FailsAndLeavesThePolygonCleared) {
    CPolygon p;
    // The old name and vertex make the clearing visible; on an empty polygon the checks below
    // would pass even if nothing were reset.
    p.m_strName = "old";
    p.m_vOutline.push_back(CGeoPoint(1, 1));
    CString why;
    EXPECT_FALSE(p.ReadRecord(CString(GetParam().text), nullptr, &why, nullptr));
    EXPECT_NE(std::string(why.GetString()).find(GetParam().reason), std::string::npos) << why.GetString();
    EXPECT_TRUE(p.m_strName.IsEmpty());
    EXPECT_TRUE(p.m_vOutline.empty());
    EXPECT_EQ(p.m_dSplineStep, 10);
}

INSTANTIATE_TEST_SUITE_P(Polygon, PolygonBadRecord, testing::ValuesIn(kBadRecords),
                         [](const testing::TestParamInfo<BadRecord>& info) { return info.param.name; });

TEST(Polygon3dRecord, RoundTripAndRejectedValue) {
    CPolygon p;
    p.m_strName = "Q";
    p.m_f3DAlpha = 30;
    p.m_f3DAzimuth = 45;
    p.m_fFract3DAzimuth[2] = -12.5f;
    CString text;
    p.Save3dToString(text, 0);
    EXPECT_STREQ(text.GetString(), " ta=30.000000 tz=45.000000 tfa1=0.000000 tfz1=0.000000 tfa2=0.000000 "
                                   "tfz2=0.000000 tfa3=0.000000 tfz3=-12.500000 ");
    CPolygon q;
    q.m_strName = "kept";
    q.m_fFract3DAlpha[0] = 3;
    // Keys missing from an accepted 3-D record leave their fields unchanged, so the earlier 3
    // survives this short one.
    ASSERT_TRUE(q.Load3dFromString(CString("ta=10 tz=20"), nullptr));
    EXPECT_EQ(q.m_f3DAlpha, 10);
    EXPECT_EQ(q.m_f3DAzimuth, 20);
    EXPECT_EQ(q.m_fFract3DAlpha[0], 3);
    ASSERT_TRUE(q.Load3dFromString(text, nullptr));
    EXPECT_EQ(q.m_fFract3DAzimuth[2], -12.5f);

    // A value that cannot be read clears the whole body, polygon record included.
    q.m_vOutline = {CGeoPoint(0, 0), CGeoPoint(1, 0), CGeoPoint(1, 1)};
    CString why;
    // The value before the faulty one is readable, yet alpha ends at 0, not 99: nothing from a
    // half-read record remains.
    EXPECT_FALSE(q.Read3dRecord(CString("ta=99 tz=abc"), nullptr, &why, nullptr));
    EXPECT_NE(std::string(why.GetString()).find("'tz='"), std::string::npos);
    EXPECT_TRUE(q.m_strName.IsEmpty());
    EXPECT_TRUE(q.m_vOutline.empty());
    EXPECT_EQ(q.m_f3DAlpha, 0);
    EXPECT_EQ(q.m_fFract3DAzimuth[2], 0);
}

TEST(PolygonRecord, LayerDescription) {
    CPolygon p;
    p.m_Info.SetValue(GPI_DENS, 2200, true);
    p.m_Info.SetValue(GPI_CV, 3000, true);
    p.m_Info.SetValue(GPI_SV, 1700, true);
    // The layer's thickness comes from the outline as the largest depth minus the smallest, 250 -
    // 100 = 150, and is printed second.
    p.m_vOutline = {CGeoPoint(0, 100), CGeoPoint(10, 250), CGeoPoint(20, 180)};
    p.m_fQp = 90;
    p.SetNumFract(1);
    p.m_fFractDN[0] = 0.4f;
    p.m_fFractTilt[0] = 33;
    CString text;
    p.Get3DAVOString(text, 0);
    // Numbers are right-aligned in five characters without decimals, so the 0.4 set above does not
    // show. The first line ends with the fracture count 1, and the line after it carries that
    // set's tilt, 33.
    EXPECT_STREQ(text.GetString(),
                 " 2200  150 3000 1700    0    0    0    0    0   90    0    1\n    0    0   33    0");
}

} // namespace
