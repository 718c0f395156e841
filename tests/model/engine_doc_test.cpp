// The engine document: loading single and per-shot model files, the queries
// on the source and surface flag words, and the settings protocol.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "ModelTestSupport.h"
#include "model/ModelGlobals.h"

namespace {

// A per-shot model with a tabulated wavelet of its own; the "ver8.0" section
// makes the reader start the record at minus the file's delay.
std::string ShotModel(double shotX, const char* delay, const char* table) {
    // Delay and table come in as text, so they reach the file exactly as the caller spells them.
    // The shot position goes through std::to_string and gets six decimals, so 300 is written as
    // 300.000000.
    return "lbx= 0 1000 10\nlby= 0 600 10\nlbt= 0 0.5 0.001\ngx= 0 1000 10\ngy= 0 600 10\ngt= 0 0.5 0.001\n"
           "st= 0 0 25\ngcr= -1 0 0 1 524288 96\nasx= asz= " +
           std::to_string(shotX) +
           " 100\n"
           "lh= 'A' lx= lz= 0 0 1000 0 1000 600 0 600 lp= 2000\n"
           "ver5.0\nPrSig=3\nSignDT=0.001000\nSignT1=" +
           delay + "\nsigntbl=" + table + "\nver5.1\nver8.0\n";
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file. A LoadData on the next line therefore reads the complete text.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(LoadData, EmptyPathInSingleFileMode) {
    CModelGlobalsGuard guard;
    // The mode flag is a process-wide global, so the test sets it instead of relying on what an
    // earlier test left there.
    g_bMultiVekFiles = 0;
    CRudUzadorazDoc doc;
    doc.SetPathName("");
    // Starts as true so that the false expected below can only come from LoadData.
    bool ok = true;
    const std::string printed = CapturePrinted([&] { ok = doc.LoadData(0); });
    EXPECT_FALSE(ok);
    EXPECT_NE(printed.find("Error! Model file '' cann't be opened: no file is named."), std::string::npos)
        << printed;
}

TEST(LoadData, SingleFileTakesHorizonAngleFromShotRange) {
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    EXPECT_EQ(doc.m_Polygons.size(), 3u);
    // In single-file mode the last shot is 0. The per-shot test expects the same value after a
    // load that fails.
    EXPECT_EQ(doc.GetLastShot(), 0);
    EXPECT_DOUBLE_EQ(doc.m_dHorizonMaxAngle, 45) << "the maximum of the fixture's st= range";
}

// One document per shot: the first load's prepared wavelet stays for every
// shot, and each shot's record starts at minus that wavelet's delay, not
// shifted again by the delay of the shot file's own (unused) wavelet.
TEST(LoadData, PerShotFilesKeepFirstWaveletAndShiftTimeOnce) {
    CModelGlobalsGuard guard;
    CTempFolder dir;
    WriteText(dir.Path("m1.vek"), ShotModel(300, "0.020000", "0;0.5;-1;0.3;"));
    WriteText(dir.Path("m2.vek"), ShotModel(500, "0.030000", "0;0;0.25;-0.5;0.1;"));
    g_bMultiVekFiles = 1;
    // In per-shot mode this global holds a prefix, not a file name: shot 1 is read from the prefix
    // plus "1.vek", here m1.vek in the temporary folder.
    std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "%s", dir.Path("m").c_str());

    CRudUzadorazDoc doc;
    ASSERT_TRUE(doc.LoadData(1));
    EXPECT_EQ(doc.GetLastShot(), 1);
    EXPECT_DOUBLE_EQ(doc.m_dSignT1, 0.02);
    // The signal has to be prepared before the next shot is loaded, because it is this prepared
    // table that later loads must keep.
    ASSERT_TRUE(doc.PrepareSignal(false));
    // A copy by value, since the document's own buffer is read again after each further load and
    // could not serve as its own reference.
    const std::vector<double> wavelet(doc.m_pSignTbl, doc.m_pSignTbl + doc.m_nSignTbl);
    const double delay = doc.m_dSignT1;
    EXPECT_DOUBLE_EQ(delay, 0.02);
    // gt= starts at 0 and the first wavelet's delay is 0.02 s, so the record starts at 0 - 0.02 =
    // -0.02.
    EXPECT_DOUBLE_EQ(doc.m_Header.Range(RG_G, RA_T).min, -0.02);

    // The second pass reloads the same shot, so a shift that piles up from load to load would
    // show. The start must stay at -0.02 s, neither -0.03 from m2.vek's own delay nor -0.05 from
    // both delays together.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(doc.LoadData(2));
        EXPECT_EQ(doc.GetLastShot(), 2);
        EXPECT_EQ(std::string(doc.m_szPathName), dir.Path("m2.vek"));
        EXPECT_FLOAT_EQ(doc.m_ExplPoints.m_vPoints.at(0).x, 500) << "geometry from the shot's file";
        // Must be an ASSERT: the next line reads m_nSignTbl values through a raw pointer, so a
        // wrong count has to stop the test first.
        ASSERT_EQ(doc.m_nSignTbl, int(wavelet.size()));
        EXPECT_EQ(std::vector<double>(doc.m_pSignTbl, doc.m_pSignTbl + doc.m_nSignTbl), wavelet);
        EXPECT_DOUBLE_EQ(doc.m_dSignT1, delay);
        EXPECT_DOUBLE_EQ(doc.m_Header.Range(RG_G, RA_T).min, -delay);
    }

    bool ok = true;
    // No m3.vek was written. The failed load must also reset the last shot to 0 instead of leaving
    // it at 2 from the load before.
    const std::string printed = CapturePrinted([&] { ok = doc.LoadData(3); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(doc.GetLastShot(), 0);
    EXPECT_NE(printed.find("m3.vek' cann't be opened: No such file or directory."), std::string::npos)
        << printed;
}

// One row of the direction table: the mechanism goes into gcr[2] and the bits into gcr[5], and the
// rest is what the queries must answer.
struct DirectionCase {
    int mechanism;
    uint32_t bits; // gcr[5]
    int code;
    bool monopole, vertical, horizontal, omni;
};

// The code alone does not settle the predicates. With mechanism 0, M and M|H|V both give code 1,
// yet only M alone is omnidirectional; no bits and H|V both give 0, yet H|V satisfies none of the
// four predicates. Mechanism 1 gives 5 with or without H, and mechanism 2 gives 6 even with M set.
TEST(SourceFlags, DirectionCodeAndPredicates) {
    const uint32_t M = 0x400, H = 0x100, V = 0x80;
    const DirectionCase rows[] = {
        {0, 0, 0, false, false, false, true},        {0, M, 1, true, true, false, true},
        {0, M | H | V, 1, true, true, false, false}, {0, M | H, 2, true, false, true, false},
        {0, V, 3, false, true, false, false},        {0, H, 4, false, false, true, false},
        {0, H | V, 0, false, false, false, false},   {1, H, 5, false, false, true, false},
        {1, 0, 5, false, false, false, true},        {2, M, 6, false, false, false, false},
    };
    for (const DirectionCase& r : rows) {
        SCOPED_TRACE(std::to_string(r.mechanism) + " " + std::to_string(r.bits));
        CRudUzadorazDoc doc;
        doc.m_Header.m_Gcr[2] = r.mechanism;
        // The extra 0x2 belongs to none of the three masks. It makes sure that the queries test
        // single bits: in the first row the word is 2, not 0, and the source must still count as
        // omnidirectional.
        doc.m_Header.m_Gcr[5] = int32_t(r.bits | 0x2);
        EXPECT_EQ(doc.GetSourceDirectionType(), r.code);
        EXPECT_EQ(doc.IsSourceMonopole(), r.monopole);
        EXPECT_EQ(doc.IsSourceVertical(), r.vertical);
        EXPECT_EQ(doc.IsSourceHorizontal(), r.horizontal);
        EXPECT_EQ(doc.IsSourceOmnidirectional(), r.omni);
        EXPECT_EQ(doc.IsSourceShear(), r.code >= 5);
        EXPECT_EQ(doc.DoSourceWaveSuppression(), r.code <= 4);
    }
}

TEST(SourceFlags, SetDirectionRoundTripAndRefusal) {
    CRudUzadorazDoc doc;
    for (int code = 0; code <= 6; code++) {
        // Only gcr[5] is reset for each code; gcr[2] keeps what the previous code left there, so
        // the setter has to write the mechanism as well as the bits.
        doc.m_Header.m_Gcr[5] = 0x3;
        ASSERT_TRUE(doc.SetSourceDirectionType(code));
        EXPECT_EQ(doc.GetSourceDirectionType(), code);
        EXPECT_EQ(doc.m_Header.m_Gcr[5] & 0x3, 0x3) << "other bits stay";
    }
    // 0x580 is M|H|V, and with mechanism 2 it reads as code 6. Refusing code 7 must not keep that
    // state: the direction falls back to 0 and the mechanism is cleared too.
    doc.m_Header.m_Gcr[5] = 0x580;
    doc.m_Header.m_Gcr[2] = 2;
    EXPECT_FALSE(doc.SetSourceDirectionType(7));
    EXPECT_EQ(doc.GetSourceDirectionType(), 0);
    EXPECT_EQ(doc.m_Header.m_Gcr[2], 0);
}

TEST(SurfaceFlags, TimeFieldSurfaceAndVsp) {
    CRudUzadorazDoc doc;
    CDocHeader& h = doc.m_Header;
    // Bit 0x4 of gcr[4] switches the time field on, and gcr[5] then selects its type: 0x1C gives 8
    // with the lowest bit set and 0 without it. Once the switch is off the type is -1, whatever
    // gcr[5] still holds.
    h.m_Gcr[4] = 0x4;
    h.m_Gcr[5] = 0x1C | 0x1;
    EXPECT_EQ(doc.GetTimeFieldType(), 8);
    h.m_Gcr[5] = 0x1C;
    EXPECT_EQ(doc.GetTimeFieldType(), 0);
    h.m_Gcr[4] = 0;
    EXPECT_EQ(doc.GetTimeFieldType(), -1);
    EXPECT_FALSE(doc.IsTimeFieldProduced());

    // 0x200000 makes the surface visible, and 0x8000000 only turns a visible surface from static
    // to free. Alone, as in the last row, 0x8000000 leaves it invisible.
    const struct {
        uint32_t bits;
        bool invisible, freeSurface, staticSurface;
    } rows[] = {{0, true, false, false},
                {0x200000, false, false, true},
                {0x8200000, false, true, false},
                {0x8000000, true, false, false}};
    for (const auto& r : rows) {
        h.m_Gcr[4] = int32_t(r.bits);
        EXPECT_EQ(doc.IsSurfaceInvisible(), r.invisible) << r.bits;
        EXPECT_EQ(doc.IsSurfaceFree(), r.freeSurface) << r.bits;
        EXPECT_EQ(doc.IsSurfaceStatic(), r.staticSurface) << r.bits;
    }
    // gcr[1] stays 1 for both checks, so the change of answer comes from gcn[3] alone, which must
    // be 0 for a VSP model.
    h.m_Gcr[1] = 1;
    h.m_Gcn[3] = 1;
    EXPECT_FALSE(doc.IsModelVSP());
    h.m_Gcn[3] = 0;
    EXPECT_TRUE(doc.IsModelVSP());
}

// Right-aligns a number in a 14-character column. The text may be at most 14 characters long,
// because the padding count is unsigned and would wrap round to a huge value.
std::string Pad(const char* text) {
    std::string s(text);
    return std::string(14 - s.size(), ' ') + s;
}

// Takes nine values as first, last and step for x, then z, then time. The result is compared
// character by character, so spaces and bars must match the printed table exactly.
std::string Table(const char* title, const char* const v[9]) {
    return std::string(title) + "\n   First       |    Last       |      Step     |\n" + Pad(v[0]) + " |" +
           Pad(v[1]) + " |" + Pad(v[2]) + " |  x-dimension\n" + Pad(v[3]) + " |" + Pad(v[4]) + " |" +
           Pad(v[5]) + " |  z-dimension\n" + Pad(v[6]) + " |" + Pad(v[7]) + " |" + Pad(v[8]) +
           " |  time\n________________________________________________\n";
}

TEST(Protocol, ThreeBodyModel) {
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    const char* const grid[9] = {"100", "900", "10", "0", "600", "10", "0", "0.5", "0.001"};
    const char* const gather[9] = {"200", "800", "100", "0", "0", "100", "0", "0.5", "0.002"};
    const std::string want =
        "__ Invisible surface\n__ Omnidirectional compressional source\n"
        "__ Special single wavelet signal of frequency 25 Hz\n__ Attenuation is not used\n" +
        Table("_______ Computation Grid Parameters ____________", grid) +
        Table("_______ Shotgather Parameters __________________", gather) +
        "__ Snapshots aren't generated \n__ Time field isn't generated \n";
    // The first check compares the whole output, so an extra or reordered line fails too. The
    // checks after the settings change only search for single passages.
    EXPECT_EQ(CapturePrinted([&] { doc.Protocol(-1, false); }), want);

    // Snapshots every second step, a time field, a free surface and a
    // minimum-phase Ricker signal.
    doc.m_Header.m_Gcr[0] = 1;
    // 0x8200000 is the free-surface pair of bits and 0x4 the time-field switch, both as in the
    // SurfaceFlags test.
    doc.m_Header.m_Gcr[4] = 0x8200000 | 0x4 | 0x4000000;
    doc.m_Header.m_Gcr[5] = 0x1D;
    doc.m_nPrSig = 1;
    doc.m_nSignMinPhase = 1;
    doc.m_Header.Range(RG_F, RA_T).min = 0.1;
    // The time window moves as a whole: 0 to 0.5 s becomes -0.1 to 0.4 s, so its length and step
    // stay the same.
    const char* const gridShifted[9] = {"100", "900", "10", "0", "600", "10", "-0.1", "0.4", "0.001"};
    // The steps of 20 are twice the grid step of 10. Time starts at the 0.1 set above and ends at
    // 0.4, where the shifted computation window ends.
    const char* const snap[9] = {"100", "900", "20", "0", "600", "20", "0.1", "0.4", "0.1"};
    const std::string printed = CapturePrinted([&] { doc.Protocol(-1, false); });
    EXPECT_NE(printed.find("__ Free surface\n"), std::string::npos);
    EXPECT_NE(printed.find("__ Ricker min phase signal of frequency 25 Hz\n"), std::string::npos);
    EXPECT_NE(printed.find("__ Attenuation is used\n"), std::string::npos);
    EXPECT_NE(printed.find(Table("_______ Computation Grid Parameters ____________", gridShifted)),
              std::string::npos);
    EXPECT_NE(printed.find(Table("_______ Snapshot Parameters ____________________", snap)),
              std::string::npos);
    EXPECT_NE(printed.find("__ First energy/divergence time field is generated \n"), std::string::npos);
}

// The kind outranks the mechanism: row two has mechanism 1 and still prints the exploding horizon.
// For dipoles the direction argument names the axis, not the bit: 0x80 with direction 1 is X,
// 0x100 with direction 3 is vertical. With mechanism 1 and no bits, direction -1 gives a double
// couple and 0 a plain rotational source.
TEST(Protocol, SourceLine) {
    const struct {
        int kind, mechanism;
        uint32_t bits;
        int direction;
        const char* line;
    } rows[] = {
        {1, 0, 0, -1, "Exploding surface"},
        {2, 1, 0, 2, "Exploding horizon"},
        {0, 1, 0, -1, "Double couple"},
        {0, 1, 0x100, 2, "Rotational XZ"},
        {0, 2, 0, 1, "Passive (sliding)"},
        {0, 0, 0x500, 0, "Horizontal monopole"},
        {0, 0, 0x80, 1, "X direction dipole"},
        {0, 0, 0x480, -1, "Vertical monopole"},
        {0, 0, 0x100, 3, "Vertical dipole"},
        {0, 1, 0, 0, "Rotational"},
        {0, 0, 0x400, 0, "Omnidirectional compressional"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        CRudUzadorazDoc doc;
        doc.m_Header.m_Gcn[2] = r.kind;
        doc.m_Header.m_Gcr[2] = r.mechanism;
        doc.m_Header.m_Gcr[5] = int32_t(r.bits);
        const std::string printed = CapturePrinted([&] { doc.Protocol(r.direction, false); });
        // The prefix and the " source" ending pin down the whole line, so "Rotational" cannot be
        // satisfied by "Rotational XZ".
        EXPECT_NE(printed.find(std::string("__ ") + r.line + " source\n"), std::string::npos) << printed;
    }
}

} // namespace

namespace {

// An absent text selects all components while an empty one selects none. Letters count in either
// case, and "a" stands for all four.
TEST(RunSwitches, GatherComponentsFromTaskText) {
    const struct {
        const char* text;
        bool x, y, z, c;
    } rows[] = {{nullptr, true, true, true, true},
                {"xa", true, true, true, true},
                {"Xc", true, false, false, true},
                {"yZ", false, true, true, false},
                {"", false, false, false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(absent)");
        CRudUzadorazDoc doc;
        // All flags start opposite to the expected X. For "yZ" they start as true, so X and C must
        // be actively cleared and not merely left alone.
        doc.m_bSgyComponentX = doc.m_bSgyComponentY = doc.m_bSgyComponentZ = doc.m_bSgyComponentC = !r.x;
        doc.SetSgyComponents(r.text);
        EXPECT_EQ(doc.m_bSgyComponentX, r.x);
        EXPECT_EQ(doc.m_bSgyComponentY, r.y);
        EXPECT_EQ(doc.m_bSgyComponentZ, r.z);
        EXPECT_EQ(doc.m_bSgyComponentC, r.c);
    }
}

TEST(RunSwitches, GridFileNames) {
    CRudUzadorazDoc doc;
    EXPECT_TRUE(doc.SetGridFileName(GRID_FILE_EPSILON, "eps.sgy"));
    EXPECT_STREQ(doc.m_GridAnizotropy.m_szFileName[GRID_FILE_EPSILON], "eps.sgy");
    // The answer follows from the file name alone: no grid has been loaded at this point.
    EXPECT_TRUE(doc.m_GridAnizotropy.IsAnisotropyInQvf());
    // A name buffer holds 4096 characters including the terminating zero, so 4095 is the longest
    // name that fits and 4096 is the first one refused.
    const std::string longest(4095, 'n'), tooLong(4096, 'n');
    EXPECT_TRUE(doc.SetGridFileName(GRID_FILE_FORMUPR, longest.c_str()));
    EXPECT_EQ(std::string(doc.m_GridAnizotropy.m_szFileName[GRID_FILE_FORMUPR]), longest);
    bool ok = true;
    const std::string printed =
        CapturePrinted([&] { ok = doc.SetGridFileName(GRID_FILE_QP, tooLong.c_str()); });
    EXPECT_FALSE(ok);
    EXPECT_NE(printed.find("too long"), std::string::npos);
    // A refused name leaves the slot empty; a shortened copy would point to a different file.
    EXPECT_STREQ(doc.m_GridAnizotropy.m_szFileName[GRID_FILE_QP], "");
    // A null name is accepted and clears the slot, which also takes back the anisotropy answer
    // given above.
    EXPECT_TRUE(doc.SetGridFileName(GRID_FILE_EPSILON, nullptr));
    EXPECT_FALSE(doc.m_GridAnizotropy.IsAnisotropyInQvf());
}

} // namespace
