// Receivers and shot points: records, regular lines, projection onto a
// reference polyline, and moving the current shot and receiver spread.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "model/TextScan.h"

namespace {

// Exercises receivers and shots at three levels: text records that are saved and read back, point
// lists generated or projected from the header ranges, and document calls that move a shot or the
// receiver spread. The header steers most of it: ranges give positions and spacing, while words of
// m_Gcn and m_Gcr switch between regular, vertical and explicit layouts. Steps within a test build
// on each other, because a call often writes results back into the header that the next call
// reads. Joined turns a saved multi-line record into the single line the readers are given.
std::string Joined(const CString& record) {
    // The model reader joins continuation lines with a blank.
    std::string s = record.GetString();
    // Each pass swaps one two-character line end for one blank and searches again from the start,
    // so the loop ends once no pair is left.
    for (size_t at; (at = s.find("\r\n")) != std::string::npos;)
        s.replace(at, 2, " ");
    return s;
}

TEST(AcquisitionRecords, ReceiverRecordBreaksEvery65Characters) {
    CReceivers r;
    for (int i = 0; i < 20; i++)
        r.m_vPoints.push_back(CGeoPoint(1000 + 100 * i, 5));
    CString text;
    ASSERT_EQ(r.SaveReceivers(text), 1);
    // "afx= afz=" and 7 characters per point: the record passes 65 characters
    // after the 9th point and 130 (with the first line end) after the 18th.
    std::string expected = "afx= afz=";
    // The limit is strict: 9 + 8 * 7 = 65 characters after the 8th point do not break the line,
    // the 72 after the 9th do. With the line end counted, the 17th point reaches exactly 130 and
    // the 18th passes it.
    for (int i = 0; i < 20; i++) {
        expected += " " + std::to_string(1000 + 100 * i) + " 5";
        if (i == 8 || i == 17) expected += "\r\n";
    }
    EXPECT_EQ(std::string(text.GetString()), expected);

    CReceivers back;
    // The saved text holds two line ends, so it is joined before reading. The null second argument
    // means that no notes are collected.
    ASSERT_TRUE(back.ReadReceivers(CString(Joined(text).c_str()), nullptr));
    ASSERT_EQ(back.m_vPoints.size(), 20u);
    EXPECT_EQ(back.m_vPoints[19].x, 2900);
    EXPECT_EQ(back.m_vPoints[19].z, 5);
}

// Pairs are read up to the first text that is not a number; a lone last x is
// dropped and the record still counts as read.
TEST(AcquisitionRecords, PointRecordsKeepThePairsBeforeWhatTheyDrop) {
    CReceivers r;
    // Five numbers make the pairs (100, 0) and (200, 0); the 300 has no z and adds no point.
    CString record("afx= afz= 100 0 200 0 300");
    EXPECT_EQ(r.LoadReceivers(record), 1);
    ASSERT_EQ(r.m_vPoints.size(), 2u);
    EXPECT_EQ(r.m_vPoints[1].x, 200);
    EXPECT_EQ(r.m_vPoints[1].z, 0);
    CReadNotes notes;
    // Reading replaces the two points of the previous record. Only (1, 2) is complete: 3 loses its
    // z because 'four' stops the scan, and the valid numbers 5 and 6 behind it are dropped too.
    // The lone x is noted before the rejected text.
    ASSERT_TRUE(r.ReadReceivers(CString("afx= afz= 1 2 3 four 5 6"), &notes));
    ASSERT_EQ(r.m_vPoints.size(), 1u);
    ASSERT_EQ(notes.m_vItems.size(), 2u);
    EXPECT_STREQ(notes.m_vItems[0].GetString(), "ends with an x that has no z: drops 3");
    EXPECT_STREQ(notes.m_vItems[1].GetString(), "drops 'four 5 6', which is not a number");
    CString empty("  ");
    EXPECT_EQ(r.LoadReceivers(empty), 0);
    // A blank record returns 0, but a record with the shot keys returns 1 although it yields no
    // receivers. The return value alone therefore does not tell that points were read.
    CString other("asx= asz= 1 2");
    EXPECT_EQ(r.LoadReceivers(other), 1);
    EXPECT_TRUE(r.m_vPoints.empty());

    CExplodingPoints e;
    // Numbers may carry an exponent or an explicit plus sign: 1.5e3 reads as 1500 and +4 as 4.
    CString shots("asx= asz= 1.5e3 -2 2000 +4");
    ASSERT_EQ(e.LoadExplPoints(shots), 1);
    ASSERT_EQ(e.m_vPoints.size(), 2u);
    EXPECT_EQ(e.m_vPoints[0].x, 1500);
    EXPECT_EQ(e.m_vPoints[1].z, 4);
}

TEST(AcquisitionRecords, ReferencePolylines) {
    CExplodingPoints e;
    CString text;
    // A single vertex makes no line, so nothing is saved and the result is 0.
    e.m_RefPolyline.m_vOutline = {CGeoPoint(0, 5)};
    EXPECT_EQ(e.SaveReferencePolyline(text), 0);
    e.m_RefPolyline.m_strName = "line";
    e.m_RefPolyline.m_vOutline = {CGeoPoint(0, 5), CGeoPoint(500, 15.5f), CGeoPoint(1000, 5)};
    ASSERT_EQ(e.SaveReferencePolyline(text), 1);
    const std::string s = text.GetString();
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(s.rfind("rsx= rsz= 'line' ls* 0 lac* 0.000000", 0), 0u) << s;
    // "rsx= rsz=" takes up the first 9 characters. Behind it no further '=' may occur; the
    // attributes in the record are marked with '*' instead.
    EXPECT_EQ(s.find('=', 9), std::string::npos);
    CExplodingPoints back;
    ASSERT_TRUE(back.ReadReferencePolyline(CString(Joined(text).c_str()), nullptr, nullptr));
    ASSERT_EQ(back.m_RefPolyline.m_vOutline.size(), 3u);
    EXPECT_EQ(back.m_RefPolyline.m_vOutline[1].z, 15.5f);
    EXPECT_STREQ(back.m_RefPolyline.m_strName.GetString(), "line");
}

// Gives each test a fresh document with the correlation table loaded. Changes made through h are
// seen by calls that receive &doc, since h refers to the document's own header.
class Acquisition : public testing::Test {
  protected:
    CTestDoc doc;
    CDocHeader& h = doc.m_Header;
};

TEST_F(Acquisition, RegularReceiverLine) {
    h.m_X.min = 250;
    h.m_X.max = 1000;
    // DOC_RANGE lists min, max, step and cur. Positions 0, 100, 200 and so on are cut to the model
    // extent 250 to 1000, which leaves 300 to 1000, or 8 receivers. The clipped start 300 is
    // written back to the range.
    h.Range(RG_F, RA_X) = DOC_RANGE{0, 1000, 100, 0};
    h.Range(RG_F, RA_Z) = DOC_RANGE{7, 0, 0, 0};
    h.Range(RG_F, RA_Y) = DOC_RANGE{3, 4, 5, 6};
    doc.m_Receivers.PrepareBeforeProjection(&doc, 1);
    // A reference, so the later checks see the list as each further call leaves it.
    const std::vector<CGeoPoint>& pts = doc.m_Receivers.m_vPoints;
    ASSERT_EQ(pts.size(), 8u);
    EXPECT_EQ(pts.front().x, 300);
    EXPECT_EQ(pts.back().x, 1000);
    EXPECT_EQ(pts.front().z, 7);
    EXPECT_EQ(h.Range(RG_F, RA_X).min, 300);
    EXPECT_EQ(h.Range(RG_F, RA_Z).step, 5); // fz takes fy
    EXPECT_EQ(h.Range(RG_F, RA_Z).cur, 6);

    // Vertical: depths from fy within the depth extent, at x = fx min.
    h.m_Y.min = 15;
    h.m_Y.max = 1000;
    // Depths 0 to 50 by 10 are cut at 15, leaving 20, 30, 40 and 50. The common x is 300, not the
    // original 0, because the horizontal call above changed the fx minimum.
    h.Range(RG_F, RA_Y) = DOC_RANGE{0, 50, 10, 0};
    doc.m_Receivers.PrepareBeforeProjection(&doc, 0);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[0].z, 20);
    EXPECT_EQ(pts[0].x, 300);
    EXPECT_EQ(h.Range(RG_F, RA_Y).min, 20);

    // An explicit list is left alone.
    h.m_Gcr[4] = int32_t(GCR4_RECV_EXPLICIT);
    doc.m_Receivers.PrepareBeforeProjection(&doc, 1);
    EXPECT_EQ(pts.size(), 4u);
    EXPECT_EQ(h.Range(RG_F, RA_Y).min, 20);
}

TEST_F(Acquisition, RegularShotLine) {
    // The shot count comes from this word, not from the range maximum, which stays 0 here.
    // Horizontally the third shot is at 100 + 2 * 50 = 200; vertically it is at depth 20 + 2 * 15
    // = 50 with x fixed at 100.
    h.m_Gcn[0] = 3;
    h.Range(RG_S, RA_X) = DOC_RANGE{100, 0, 50, 0};
    h.Range(RG_S, RA_Z) = DOC_RANGE{7, 0, 0, 0};
    h.Range(RG_S, RA_Y) = DOC_RANGE{20, 0, 15, 0};
    doc.m_ExplPoints.PrepareBeforeProjection(&doc, 1);
    ASSERT_EQ(doc.m_ExplPoints.m_vPoints.size(), 3u);
    EXPECT_EQ(doc.m_ExplPoints.m_vPoints[2].x, 200);
    EXPECT_EQ(doc.m_ExplPoints.m_vPoints[2].z, 7);
    doc.m_ExplPoints.PrepareBeforeProjection(&doc, 0);
    EXPECT_EQ(doc.m_ExplPoints.m_vPoints[2].x, 100);
    EXPECT_EQ(doc.m_ExplPoints.m_vPoints[2].z, 50);
    h.m_Gcn[2] = 1; // exploding surface: no shot line
    // Emptied first, so that an empty list afterwards shows that the call generated nothing.
    doc.m_ExplPoints.m_vPoints.clear();
    doc.m_ExplPoints.PrepareBeforeProjection(&doc, 1);
    EXPECT_TRUE(doc.m_ExplPoints.m_vPoints.empty());
}

TEST_F(Acquisition, ProjectionOntoAPolyline) {
    CPolygon line;
    line.m_vOutline = {CGeoPoint(0, 0), CGeoPoint(100, 0), CGeoPoint(300, 0), CGeoPoint(300, 500)};
    h.Range(RG_F, RA_X).step = 100;
    std::vector<CGeoPoint> pts = {CGeoPoint(150, 9), CGeoPoint(250, 9), CGeoPoint(350, 9), CGeoPoint(450, 9)};
    ASSERT_EQ(doc.m_Receivers.ProjectOnPolygon(&line, 1, 1, CGeoPoint(100, 0), &pts, 0), 1);
    // The first receiver lies inside the second segment: its first vertex moves there.
    EXPECT_EQ(doc.m_Receivers.m_RefPolyline.m_vOutline[1].x, 150);
    // Every 100 m along the line from x = 150, then on down the line while the
    // spread has not reached its far end x = 450.
    const float expected[][2] = {{150, 0},   {250, 0},   {300, 50}, {300, 150},
                                 {300, 250}, {300, 350}, {300, 450}};
    // From (250, 0) the next 100 m use 50 m to the corner at x = 300 and 50 m downwards, giving
    // (300, 50). After (300, 450) another step would reach depth 550, past the last vertex at 500.
    ASSERT_EQ(pts.size(), 7u);
    for (size_t i = 0; i < pts.size(); i++) {
        EXPECT_FLOAT_EQ(pts[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(pts[i].z, expected[i][1]) << i;
    }

    // A zero receiver spacing places every receiver at the start and does not
    // extend the spread (the walk along the line would stand still).
    h.Range(RG_F, RA_X).step = 0;
    std::vector<CGeoPoint> still = {CGeoPoint(150, 9), CGeoPoint(450, 9)};
    ASSERT_EQ(doc.m_Receivers.ProjectOnPolygon(&line, 1, 1, CGeoPoint(100, 0), &still, 0), 1);
    ASSERT_EQ(still.size(), 2u);
    EXPECT_EQ(still[1].x, 150);

    // Without distance mode the receivers drop onto the line.
    CPolygon ramp;
    // The ramp falls 0.5 m per metre, so x = 20 gives depth 10 and x = 60 gives 30. The old depth
    // 99 has no influence.
    ramp.m_vOutline = {CGeoPoint(0, 0), CGeoPoint(100, 50)};
    std::vector<CGeoPoint> drop = {CGeoPoint(20, 0), CGeoPoint(60, 99)};
    ASSERT_EQ(doc.m_Receivers.ProjectOnPolygon(&ramp, 1, 0, CGeoPoint(0, 0), &drop, 0), 1);
    EXPECT_EQ(drop[0].z, 10);
    EXPECT_EQ(drop[1].z, 30);
    CPolygon dot;
    dot.m_vOutline = {CGeoPoint(0, 0)};
    EXPECT_EQ(doc.m_Receivers.ProjectOnPolygon(&dot, 1, 0, CGeoPoint(0, 0), &drop, 0), 0);

    // Shots projected by distance mark the header.
    doc.m_ExplPoints.m_vPoints = {CGeoPoint(50, 0), CGeoPoint(99, 0)};
    // The first shot stays at x = 50. The second lies 300 m further along the line: 250 m to the
    // corner, then 50 m down.
    h.Range(RG_S, RA_X).step = 300;
    ASSERT_EQ(doc.m_ExplPoints.ProjectOnPolygon(&line, 1, 1, CGeoPoint(0, 0), nullptr), 1);
    EXPECT_FLOAT_EQ(doc.m_ExplPoints.m_vPoints[1].x, 300);
    EXPECT_FLOAT_EQ(doc.m_ExplPoints.m_vPoints[1].z, 50);
    EXPECT_NE(uint32_t(h.m_Gcr[4]) & GCR4_SHOTS_ON_LINE, 0u);
}

// One move of the shot to p = (250, 40). The current shot is counted from 1, whereas movedShot is
// an index from 0.
struct ShotMoveCase {
    const char* name;
    std::vector<CGeoPoint> shots;
    int current;
    bool explicitList;
    double shift;  // expected change of sx min and max
    int movedShot; // index of the shot moved to p, -1 for none
    int currentAfter;
};

// The shift is 250 minus the x of a reference shot: the current one (250 - 200 = 50), the first
// when none is current (150), the last when the number is beyond the list (-50). An explicit list
// drops its current shot after the move; a regular one keeps even the number 9.
const ShotMoveCase kShotMoves[] = {
    {"ShiftFromCurrent", {CGeoPoint(100, 0), CGeoPoint(200, 0), CGeoPoint(300, 0)}, 2, false, 50, -1, 2},
    {"ExplicitMovesCurrent", {CGeoPoint(100, 0), CGeoPoint(200, 0), CGeoPoint(300, 0)}, 2, true, 50, 1, -1},
    {"NoCurrentUsesFirst", {CGeoPoint(100, 0), CGeoPoint(200, 0), CGeoPoint(300, 0)}, -1, true, 150, -1, -1},
    {"BeyondListUsesLast", {CGeoPoint(100, 0), CGeoPoint(200, 0), CGeoPoint(300, 0)}, 9, false, -50, -1, 9},
    {"EmptyList", {}, 1, true, 0, -1, -1},
};

TEST(ShotMoves, SetExplodingPoint) {
    for (const ShotMoveCase& c : kShotMoves) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_ExplPoints.m_vPoints = c.shots;
        doc.m_ExplPoints.SetCurPoint(c.current);
        doc.m_Header.Range(RG_S, RA_X) = DOC_RANGE{1000, 2000, 10, 0};
        if (c.explicitList) doc.m_Header.m_Gcr[4] = int32_t(GCR4_SHOTS_EXPLICIT);
        doc.SetExplodingPoint(CGeoPoint(250, 40));
        EXPECT_DOUBLE_EQ(doc.m_Header.Range(RG_S, RA_X).min, 1000 + c.shift);
        EXPECT_DOUBLE_EQ(doc.m_Header.Range(RG_S, RA_X).max, 2000 + c.shift);
        for (size_t i = 0; i < c.shots.size(); i++)
            EXPECT_EQ(doc.m_ExplPoints.m_vPoints[i].x, int(i) == c.movedShot ? 250 : c.shots[i].x) << i;
        EXPECT_EQ(doc.m_ExplPoints.GetCurPoint(), c.currentAfter);
        // The new position is recorded in every case, also for the empty list where the ranges do
        // not shift.
        EXPECT_EQ(doc.m_Header.Range(RG_S, RA_X).cur, 250);
        EXPECT_EQ(doc.m_Header.Range(RG_S, RA_Y).cur, 40);
        EXPECT_EQ(doc.m_Header.Range(RG_M, RA_X).min, 250);
        EXPECT_EQ(doc.m_Header.Range(RG_M, RA_Y).min, 40);
    }
}

TEST(ShotMoves, VerticalShotLineShiftsDepth) {
    CTestDoc doc;
    // Makes the shot line vertical, so the shift is taken in depth: 230 - 200 = 30 moves both ends
    // of the sy range.
    doc.m_Header.m_Gcn[3] = 1;
    doc.m_ExplPoints.m_vPoints = {CGeoPoint(0, 100), CGeoPoint(0, 200)};
    doc.m_ExplPoints.SetCurPoint(2);
    doc.m_Header.Range(RG_S, RA_Y) = DOC_RANGE{100, 200, 100, 0};
    doc.SetExplodingPoint(CGeoPoint(0, 230));
    EXPECT_EQ(doc.m_Header.Range(RG_S, RA_Y).min, 130);
    EXPECT_EQ(doc.m_Header.Range(RG_S, RA_Y).max, 230);
    CGeoPoint p;
    bool pointSource = false;
    // The point is read from the minima of sx and sz, not from the sy range or the position just
    // set.
    doc.m_Header.Range(RG_S, RA_X).min = 12;
    doc.m_Header.Range(RG_S, RA_Z).min = 34;
    doc.GetExplodingPoint(p, &pointSource);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.z, 34);
    EXPECT_TRUE(pointSource);
}

TEST(ShotMoves, MoveShotgather) {
    CTestDoc doc;
    CReceivers& r = doc.m_Receivers;
    r.m_vPoints = {CGeoPoint(100, 0), CGeoPoint(200, 0)};
    doc.m_Header.Range(RG_F, RA_X) = DOC_RANGE{100, 200, 100, 0};
    // Counted from 0, unlike the current shot. The selected receiver goes from x = 200 to 260, so
    // the whole fx range shifts by 60. The receiver position goes to the maxima of the RG_M
    // ranges; a shot move fills the minima.
    r.m_nSelected = 1;
    doc.MoveShotgather(CGeoPoint(260, 5));
    EXPECT_EQ(doc.m_Header.Range(RG_F, RA_X).min, 160);
    EXPECT_EQ(doc.m_Header.Range(RG_F, RA_X).max, 260);
    EXPECT_EQ(doc.m_Header.Range(RG_M, RA_X).max, 260);
    EXPECT_EQ(doc.m_Header.Range(RG_M, RA_Y).max, 5);

    // In an explicit layout the selected receiver itself is moved and then deselected, which is
    // why the next call finds none selected.
    r.m_nKind = LAYOUT_EXPLICIT;
    doc.MoveShotgather(CGeoPoint(7, 8));
    EXPECT_EQ(r.m_vPoints[1].x, 7);
    EXPECT_EQ(r.m_nSelected, -1);
    // No selected receiver: only the positions are kept.
    doc.MoveShotgather(CGeoPoint(9, 10));
    EXPECT_EQ(r.m_vPoints[1].x, 7);
    EXPECT_EQ(doc.m_Header.Range(RG_F, RA_X).cur, 9);
}

TEST(ShotSet, RadialListsPositionsAndReset) {
    CExplodingPoints e;
    e.m_vPoints = {CGeoPoint(1, 1), CGeoPoint(2, 2), CGeoPoint(3, 3)};
    // Two radii for three shots: a list whose length differs from the shot count yields 0, even
    // for a shot that has an entry.
    e.m_vRadVSPRadius = {10, 20};
    EXPECT_EQ(e.GetPointRadVSPRadius(1), 0);
    e.m_vRadVSPRadius.push_back(30);
    e.m_vRadVSPAngle = {0.1f, 0.2f, 0.3f};
    EXPECT_EQ(e.GetPointRadVSPRadius(0), 0);
    EXPECT_EQ(e.GetPointRadVSPRadius(3), 30);
    EXPECT_EQ(e.GetPointRadVSPRadius(4), 0);
    EXPECT_EQ(e.GetPointRadVSPAngle(2), 0.2f);
    // SetPosition counts from 0, so 3 is past the end and ignored, while the radius and angle
    // getters count from 1 and accept 3.
    e.SetPosition(3, CGeoPoint(9, 9));
    e.SetPosition(0, CGeoPoint(9, 9));
    EXPECT_EQ(e.m_vPoints[0].x, 9);
    EXPECT_EQ(e.m_vPoints[2].x, 3);

    e.SetPointsRange(2, 5);
    e.m_nKind = LAYOUT_EXPLICIT;
    e.SetCurPoint(2);
    e.Clear();
    EXPECT_TRUE(e.m_vPoints.empty());
    EXPECT_EQ(e.m_nKind, LAYOUT_HORIZONTAL);
    EXPECT_EQ(e.GetCurPoint(), -1);
    // The shot range survives Clear, unlike the points, the layout kind and the current shot.
    EXPECT_EQ(e.m_nFirstInRange, 2);
    EXPECT_EQ(e.m_nLastInRange, 5);

    CReceivers r;
    r.m_nKind = LAYOUT_VERTICAL;
    r.m_bHorizontal = 1;
    r.m_vPoints = {CGeoPoint(1, 1)};
    r.m_nSelected = 0;
    r.Clear();
    // Receivers keep their layout kind on Clear, whereas the shots above fall back to horizontal.
    EXPECT_EQ(r.m_nKind, LAYOUT_VERTICAL);
    EXPECT_EQ(r.m_bHorizontal, 1);
    EXPECT_EQ(r.m_nSelected, -1);
    EXPECT_TRUE(r.m_vPoints.empty());
}

TEST(DocumentObject, ClearKeepsSettingsAndRestrictsShotRange) {
    CTestDoc doc;
    doc.m_nPrSig = 2;
    doc.m_fVersion = 5.1f;
    doc.m_Data2D.Order = 6;
    // The array is handed over to the document: the test keeps no pointer of its own, and Clear
    // must leave a null pointer and a zero count.
    doc.m_pSignTbl = new double[3]{1, 2, 3};
    doc.m_nSignTbl = 3;
    doc.m_Header.m_X.step = 7;
    doc.m_Header.Range(RG_M, RA_Y).step = 4;
    doc.m_Header.Range(RG_S, RA_X).max = 4;
    doc.Clear();
    EXPECT_EQ(doc.m_nPrSig, 2);
    EXPECT_EQ(doc.m_fVersion, 5.1f);
    EXPECT_EQ(doc.m_Data2D.Order, 6);
    EXPECT_EQ(doc.m_nSignTbl, 0);
    EXPECT_EQ(doc.m_pSignTbl, nullptr);
    EXPECT_EQ(doc.m_Header.m_X.step, 7);
    // Only the x step was set to 7, yet the time step must read 7 as well after Clear.
    EXPECT_EQ(doc.m_Header.m_T.step, 7);
    EXPECT_EQ(doc.m_Header.Range(RG_M, RA_Y).step, 4);
    EXPECT_EQ(doc.m_Header.Range(RG_S, RA_X).max, 0);

    // Starting with all bits set shows exactly which ones the call clears: bits 22 and 23. The
    // first shot goes to m_Gcn[4] and the last to m_Gcr[3].
    doc.m_Header.m_Gcr[4] = int32_t(0xFFFFFFFFu);
    doc.RestrictExplPointsRange(3, 8);
    EXPECT_EQ(doc.m_Header.m_Gcn[4], 3);
    EXPECT_EQ(doc.m_Header.m_Gcr[3], 8);
    EXPECT_EQ(uint32_t(doc.m_Header.m_Gcr[4]), 0xFF3FFFFFu);
}

} // namespace
