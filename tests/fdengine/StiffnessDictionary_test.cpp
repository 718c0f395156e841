// Loading the named-stiffness file and applying a record, with and without an azimuth rotation, to a cell.
#include "fdengine/Calc25D.h"
#include "PmlFlagGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// A file of this test alone: ctest runs the tests of one executable as
// separate processes at the same time.
std::string UniquePath() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& ch : name)
        if (ch == '/') ch = '-';
    return testing::TempDir() + "stiffness-" + name + "-" + std::to_string(getpid()) + ".txt";
}

// The 21 numbers of a record line, the k-th (upper triangle by rows) being v[k].
std::string Numbers(const std::vector<double>& v) {
    std::string s;
    for (double x : v) {
        char buf[40];
        std::snprintf(buf, sizeof buf, " %.17g", x);
        s += buf;
    }
    return s;
}

// 1, 2, ..., 21 in file order: C11 = 1, C12 = 2, ... C16 = 6, C22 = 7, ... C66 = 21.
std::vector<double> Distinct() {
    std::vector<double> v;
    for (int k = 1; k <= 21; ++k)
        v.push_back(k);
    return v;
}

// Modulus C_IJ of a dictionary record (Voigt indices 1 to 6).
double Entry(const std::vector<double>& record, int i, int j) {
    return record[CCalc25D::pos6x6[i - 1][j - 1]];
}

class Dictionary : public testing::Test {
  protected:
    PmlFlagGuard pmlOff{false};
    CCalc25D calc{4, 3, 1e-3f, 10.0f, 10.0f};

    void SetUp() override { ASSERT_TRUE(calc.AllocateMemory()); }

    const std::string path = UniquePath();

    void TearDown() override { std::remove(path.c_str()); }

    // Loads text and returns what was printed.
    std::string Load(const std::string& text, bool expectedResult = true) {
        std::ofstream(path, std::ios::binary) << text;
        testing::internal::CaptureStdout();
        EXPECT_EQ(calc.LoadFormUprFile(path.c_str()), expectedResult);
        return testing::internal::GetCapturedStdout();
    }

    std::string Warning(int line, int count) {
        return path + ":" + std::to_string(line) + ": Unknown syntax: Expected 22 values, got " +
               std::to_string(count) + ".";
    }
};

TEST_F(Dictionary, RecordsCommentsAndMalformedLines) {
    std::vector<double> twenty = Distinct();
    twenty.pop_back();
    std::vector<double> other(21, 0.5);
    const std::string text = "# name c11 c12 ... c66 in GPa\n" // 1 comment
                             "\n"                              // 2 blank: count 0
                             "\"Shale A\"" +
                             Numbers(Distinct()) +
                             "\n" // 3
                             "\"Shale A\"" +
                             Numbers(other) +
                             "\n" // 4 duplicate: ignored
                             "\"\"" +
                             Numbers(other) +
                             "\n" // 5 empty name: silent
                             "\"Short\"" +
                             Numbers(twenty) +
                             "\n" // 6 count 21
                             "  \"Indented\"" +
                             Numbers(other) +
                             "\n" // 7 count 0
                             "\"Open" +
                             Numbers(other) +
                             "\n" // 8 count 1
                             "\"Sand\"" +
                             Numbers(other) + " trailing text"; // 9, no line end
    const std::string printed = Load(text);

    ASSERT_EQ(calc.m_mapFormUpr.size(), 2u);
    const std::vector<double>& shale = calc.m_mapFormUpr.at("Shale A");
    ASSERT_EQ(shale.size(), 21u);
    // Every number lands on the slot of its own modulus.
    int k = 1;
    for (int i = 1; i <= 6; ++i)
        for (int j = i; j <= 6; ++j, ++k) {
            SCOPED_TRACE(testing::Message() << "C" << i << j);
            EXPECT_EQ(Entry(shale, i, j), k);
        }
    EXPECT_EQ(calc.m_mapFormUpr.at("Sand"), other);

    struct Expected {
        int line, count;
    } const warnings[] = {{2, 0}, {6, 21}, {7, 0}, {8, 1}};
    size_t lines = 0;
    for (char ch : printed)
        lines += ch == '\n';
    EXPECT_EQ(lines, 4u) << printed;
    for (const Expected& w : warnings)
        EXPECT_NE(printed.find(Warning(w.line, w.count)), std::string::npos) << printed;
}

TEST_F(Dictionary, LongLineIsReadInPiecesThatCountAsLines) {
    // 600 characters: the first 510 hold the name and a few numbers, the rest is
    // read as a line of its own.
    std::string longLine = "\"Long\" 1 2 3" + std::string(560, ' ') + Numbers(std::vector<double>(18, 4.0));
    ASSERT_GT(longLine.size(), 560u);
    const std::string printed = Load(longLine + "\n\"After\"" + Numbers(Distinct()) + "\n");
    EXPECT_NE(printed.find(Warning(1, 4)), std::string::npos) << printed;
    EXPECT_NE(printed.find(Warning(2, 0)), std::string::npos) << printed;
    ASSERT_EQ(calc.m_mapFormUpr.count("After"), 1u); // line 3 read whole
    EXPECT_EQ(calc.m_mapFormUpr.count("Long"), 0u);
}

TEST_F(Dictionary, UnreadableFileEmptiesTheDictionary) {
    Load("\"Sand\"" + Numbers(Distinct()) + "\n");
    ASSERT_EQ(calc.m_mapFormUpr.size(), 1u);
    EXPECT_FALSE(calc.LoadFormUprFile((testing::TempDir() + "no-such-folder/none.txt").c_str()));
    EXPECT_TRUE(calc.m_mapFormUpr.empty());
}

// Modulus C_IJ of the current cell in GPa.
double CellGPa(CCalc25D& calc, int i, int j) {
    return *calc.Ai(i, j) / 1e9;
}

TEST_F(Dictionary, RecordWithoutRotationFillsTheCellInPascals) {
    Load("\"Sand\"" + Numbers(Distinct()) + "\n");
    calc.SetPos(2, 1);
    EXPECT_FALSE(calc.SetFormUprFromDict("sand")); // names are case-sensitive
    EXPECT_EQ(*calc.Ai(1, 1), 0.0f);
    ASSERT_TRUE(calc.SetFormUprFromDict("Sand"));
    EXPECT_EQ(*calc.Ai(1, 1), 1e9f);
    EXPECT_EQ(*calc.Ai(2, 6), 11e9f);
    EXPECT_EQ(*calc.Ai(6, 6), 21e9f);
    calc.SetPos(1, 1);
    EXPECT_EQ(*calc.Ai(1, 1), 0.0f); // only the current cell
}

struct RotationCase {
    const char* name;
    float azimuth; // degrees
    std::vector<double> record;
    // Expected C_IJ (GPa) of the rotated record, listed as (I, J, value).
    std::vector<std::vector<double>> expected;
};

std::vector<double> Isotropic() {
    // lambda = 10, mu = 6 (GPa): C11 = 22, C12 = 10, C44 = 6.
    std::vector<double> v(21, 0.0);
    const double c11 = 22, c12 = 10, c44 = 6;
    v = {c11, c12, c12, 0, 0, 0, c11, c12, 0, 0, 0, c11, 0, 0, 0, c44, 0, 0, c44, 0, c44};
    return v;
}

std::vector<double> Vti() {
    // C11 = C22 = 30, C12 = 8 (C66 = 11), C13 = C23 = 7, C33 = 20, C44 = C55 = 5.
    return {30, 8, 7, 0, 0, 0, 30, 7, 0, 0, 0, 20, 0, 0, 0, 5, 0, 0, 5, 0, 11};
}

std::vector<double> Orthorhombic() {
    return {30, 8, 7, 0, 0, 0, 25, 6, 0, 0, 0, 20, 0, 0, 0, 4, 0, 0, 5, 0, 9};
}

std::vector<double> OnlyC16() {
    std::vector<double> v(21, 0.0);
    v[5] = 1.0; // sixth number: C16
    return v;
}

const RotationCase kRotationCases[] = {
    {"IsotropicAt37Degrees",
     37.0f,
     Isotropic(),
     {{1, 1, 22}, {2, 2, 22}, {1, 2, 10}, {1, 3, 10}, {4, 4, 6}, {6, 6, 6}, {1, 6, 0}, {4, 5, 0}}},
    {"VtiAt123Degrees",
     123.0f,
     Vti(),
     {{1, 1, 30}, {2, 2, 30}, {1, 2, 8}, {2, 3, 7}, {5, 5, 5}, {6, 6, 11}, {1, 6, 0}, {2, 6, 0}}},
    // A quarter turn exchanges the x and y axes.
    {"OrthorhombicAt90Degrees",
     90.0f,
     Orthorhombic(),
     {{1, 1, 25}, {2, 2, 30}, {1, 3, 6}, {2, 3, 7}, {4, 4, 5}, {5, 5, 4}, {6, 6, 9}, {1, 2, 8}}},
    {"C16At90Degrees", 90.0f, OnlyC16(), {{1, 6, 0}, {2, 6, -1}, {1, 1, 0}, {6, 6, 0}}},
};

class DictionaryRotation : public Dictionary, public testing::WithParamInterface<RotationCase> {};

TEST_P(DictionaryRotation, RotatedAboutTheVerticalAxis) {
    const RotationCase& c = GetParam();
    Load("\"Body\"" + Numbers(c.record) + "\n");
    for (bool horizontalLayers : {true, false}) {
        SCOPED_TRACE(horizontalLayers ? "horizontal layers" : "3-D rotation");
        calc.m_bHorizontalLayers = horizontalLayers;
        calc.m_b3dRotation = !horizontalLayers;
        calc.m_fAzimuth = c.azimuth;
        calc.SetPos(3, 2);
        ASSERT_TRUE(calc.SetFormUprFromDict("Body"));
        for (const auto& e : c.expected) {
            SCOPED_TRACE(testing::Message() << "C" << e[0] << e[1]);
            EXPECT_NEAR(CellGPa(calc, static_cast<int>(e[0]), static_cast<int>(e[1])), e[2], 1e-5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, DictionaryRotation, testing::ValuesIn(kRotationCases),
                         [](const testing::TestParamInfo<RotationCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
