// The task file's line table and key lookups: which lines enter the table,
// which line a key finds, typed values and what is printed when a key is absent.
#include <gtest/gtest.h>

#include <string>

#include "RunTestSupport.h"
#include "run/TaskLookup.h"

namespace {

// Writes runtask.ini by its bare name, so the caller needs its CScratchFolder first. The check is
// an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
CTaskLines Load(const std::string& text) {
    WriteTextFile("runtask.ini", text);
    CTaskLines lines;
    EXPECT_EQ(LoadTaskLines("runtask.ini", lines), TaskFileRead::kLoaded);
    return lines;
}

std::string StringOf(const CTaskLines& lines, const char* section, const char* key, int* result = nullptr) {
    // The marker survives if the lookup leaves its output alone, which lets a caller tell "not
    // written" from "written as empty".
    std::string value = "<unset>";
    const int r = get_parameter_string(lines, section, key, &value);
    if (result) *result = r;
    return value;
}

} // namespace

TEST(TaskLines, CommentsBlankEndsAndLineEndsAreCutButLeadingBlanksStay) {
    CScratchFolder folder;
    const CTaskLines lines = Load("# a comment line\r\n"
                                  "[modeling]\r\n"
                                  "Model Name = m1 ;first model\r\n"
                                  "   ; only a comment after blanks\n"
                                  "\t\n"
                                  "; whole-line comment\n"
                                  "Debug = 1   \t\n");
    // Seven lines shrink to four. Blanks at the end of the raw line go, as after "Debug = 1", but
    // blanks in front of a cut comment stay, as in "m1 " and in the line of three blanks. Lines
    // with nothing left are dropped.
    const CTaskLines expected = {"[modeling]", "Model Name = m1 ", "   ", "Debug = 1"};
    EXPECT_EQ(lines, expected);
}

TEST(TaskLines, AnOverlongLineRejectsTheFileNamingTheLine) {
    CScratchFolder folder;
    // The key and "=" add 13 characters to a value that already has the maximum length, so the
    // line is too long whatever the limit is.
    WriteTextFile("runtask.ini", "[modeling]\nModel Name = " + std::string(kMaxTaskLineLength, 'm') + "\n");
    CTaskLines lines;
    TaskFileRead result = TaskFileRead::kLoaded;
    const std::string printed = Printed([&] { result = LoadTaskLines("runtask.ini", lines); });
    EXPECT_EQ(result, TaskFileRead::kRejected);
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(printed.find("Line 2 of 'runtask.ini'"), std::string::npos) << printed;
}

TEST(TaskLines, AMissingFileIsReportedAsMissing) {
    CScratchFolder folder;
    // The table starts with an old entry to show that it is emptied even when there is no file to
    // read.
    CTaskLines lines{"stale"};
    EXPECT_EQ(LoadTaskLines("runtask.ini", lines), TaskFileRead::kMissing);
    EXPECT_TRUE(lines.empty());
}

TEST(TaskLookup, WhichLineAKeyFinds) {
    CScratchFolder folder;
    // The text is full of near misses. "dx = 100" stands before any section, so finding it would
    // give 100 instead of 1. "azimuth from" comes before "azimuth" and must not be taken for it.
    // The last [2.5D] block holds a well-formed dz and Y offset that must stay unfound.
    const CTaskLines lines = Load("dx = 100\n"
                                  "[2.5D]\n"
                                  "dxx = 2\n"
                                  "dx = 1\n"
                                  " dz = 7\n"
                                  "dt\t=\t 0.001\n"
                                  "[2.5D] second block of the same section\n"
                                  "[3dRotation]\n"
                                  "azimuth from = -30\n"
                                  "azimuth = 30\n"
                                  "[2.5D]\n"
                                  "dz = 9\n"
                                  "Y offset = 5\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value; // nullptr: not found
    };
    const Case cases[] = {
        {"[2.5D]", "dx", "1"},           // a longer key is not a match of a shorter one
        {"[2.5D]", "dz", nullptr},       // a key line that starts with a blank is not a key line
        {"[2.5D]", "dt", "0.001"},       // blanks and tabs around '='
        {"[2.5D]", "Y offset", nullptr}, // only the first block of a section is searched
        {"[3dRotation]", "azimuth", "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + c.key);
        int result = -1;
        const std::string value = StringOf(lines, c.section, c.key, &result);
        if (c.value) {
            EXPECT_EQ(result, kTaskKeyFound);
            EXPECT_EQ(value, c.value);
        } else {
            EXPECT_EQ(result, kTaskKeyMissing);
            // A key that isn't found must leave the caller's value as it was, so callers can set a
            // default before the lookup.
            EXPECT_EQ(value, "<unset>");
        }
    }
}

TEST(TaskLookup, MissingKeysAndSectionsPrintTheirLine) {
    CScratchFolder folder;
    const CTaskLines lines = Load("[2.5D]\ndx = 1\n");
    int value = 42;
    // The plain numbers pin down the result codes: 1 for a missing key in a section that exists, 2
    // for a missing section.
    std::string printed = Printed([&] { EXPECT_EQ(get_parameter_int(lines, "[2.5D]", "dz", &value), 1); });
    EXPECT_EQ(printed, "Parameter '[2.5D]\\dz' isn't found in the 'runtask.ini' file.\n");
    printed = Printed([&] { EXPECT_EQ(get_parameter_int(lines, "[VSP]", "Radial Shots", &value), 2); });
    EXPECT_EQ(printed, "Section '[VSP]\\Radial Shots' isn't found in the 'runtask.ini' file.\n");
    // Neither failed lookup has touched the value.
    EXPECT_EQ(value, 42);
}

TEST(TaskLookup, TypedValuesAreTakenWholeOrRefused) {
    CScratchFolder folder;
    const CTaskLines lines = Load("[k]\n"
                                  "int = -12 \n"
                                  "intWithText = 12abc\n"
                                  "intFraction = 1.5\n"
                                  "empty =\n"
                                  "on = 1\n"
                                  "off = 0\n"
                                  "word = true\n"
                                  "real = -2.5e-3\n"
                                  "huge = 1e300\n"
                                  "text = a b ;c\n");
    int i = 7;
    EXPECT_EQ(get_parameter_int(lines, "[k]", "int", &i), kTaskKeyFound);
    EXPECT_EQ(i, -12);
    // Each of these is refused as a whole: "12abc" must not be read as 12, nor "1.5" as 1, and an
    // empty value is not 0.
    for (const char* key : {"intWithText", "intFraction", "empty"}) {
        SCOPED_TRACE(key);
        // Set again for each key, so that a write by an earlier lookup can't hide or cause a
        // failure here.
        i = 7;
        const std::string printed = Printed([&] { EXPECT_EQ(get_parameter_int(lines, "[k]", key, &i), 3); });
        EXPECT_EQ(i, 7);
        EXPECT_NE(printed.find(std::string("Key '[k]\\") + key + "'"), std::string::npos) << printed;
    }
    bool b = false;
    EXPECT_EQ(get_parameter_bool(lines, "[k]", "on", &b), kTaskKeyFound);
    EXPECT_TRUE(b);
    EXPECT_EQ(get_parameter_bool(lines, "[k]", "off", &b), kTaskKeyFound);
    EXPECT_FALSE(b);
    // With b true beforehand, a refused word that still wrote false would be noticed.
    b = true;
    Printed([&] { EXPECT_EQ(get_parameter_bool(lines, "[k]", "word", &b), kTaskValueInvalid); });
    EXPECT_TRUE(b);
    double d = 0;
    EXPECT_EQ(get_parameter_double(lines, "[k]", "real", &d), kTaskKeyFound);
    // Compared without a tolerance: the text has to convert to exactly the value of the literal.
    EXPECT_EQ(d, -2.5e-3);
    float f = 3.0f;
    EXPECT_EQ(get_parameter_float(lines, "[k]", "real", &f), kTaskKeyFound);
    EXPECT_EQ(f, -2.5e-3f);
    // 1e300 is a valid double but far above the largest float, about 3.4e38. It must be refused
    // and not stored as infinity.
    f = 3.0f;
    Printed([&] { EXPECT_EQ(get_parameter_REALNUM(lines, "[k]", "huge", &f), kTaskValueInvalid); });
    EXPECT_EQ(f, 3.0f);

    EXPECT_EQ(StringOf(lines, "[k]", "text"), "a b ");
    // For a string an empty value counts as found, whereas the integer lookup above refuses the
    // same key.
    EXPECT_EQ(StringOf(lines, "[k]", "empty"), "");
    char small[5] = "keep";
    // "a b " has four characters and needs a fifth for the terminator. A size of 4 is therefore
    // refused with the buffer unchanged, not cut short, while 5 is just enough.
    Printed([&] { EXPECT_EQ(get_parameter_string(lines, "[k]", "text", small, 4), kTaskValueInvalid); });
    EXPECT_STREQ(small, "keep");
    EXPECT_EQ(get_parameter_string(lines, "[k]", "text", small, 5), kTaskKeyFound);
    EXPECT_STREQ(small, "a b ");
}
