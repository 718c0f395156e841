// Tests of the line archive: line ends from a stream and from memory, long
// lines, and writing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/CString.h"

namespace {

using Lines = std::vector<std::string>;

// Drains the archive until ReadString reports the end. Each line is copied with its explicit
// length, so a stray NUL inside a line would show up in the comparison instead of cutting it
// short.
Lines ReadAll(CArchive& ar) {
    Lines lines;
    CString line;
    while (ar.ReadString(line)) {
        lines.emplace_back(line.GetString(), line.GetLength());
        if (lines.size() > 100) break; // an archive that never ends
    }
    return lines;
}

Lines ReadStream(const std::string& content) {
    // tmpfile opens in binary update mode, so CR and LF reach the archive untranslated.
    FILE* f = tmpfile();
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return {};
    fwrite(content.data(), 1, content.size(), f);
    // Switching from writing to reading needs a reposition, which also takes the archive back to
    // the first byte.
    rewind(f);
    CArchive ar;
    ar.m_fp = f;
    Lines lines = ReadAll(ar);
    fclose(f);
    return lines;
}

// Works on a private, NUL-terminated copy because reading overwrites line ends in the text. The
// copy must outlive the archive, which keeps only a pointer into it.
Lines ReadMemory(const std::string& content) {
    std::vector<char> text(content.begin(), content.end());
    text.push_back('\0');
    CArchive ar;
    ar.m_lpszText = text.data();
    return ReadAll(ar);
}

// The two expectations differ where the text ends: after a final LF, memory reading yields one
// more, empty line, and it drops a lone trailing CR that a stream keeps.
struct LineCase {
    const char* name;
    std::string content;
    Lines fromStream;
    Lines fromMemory;
};

// For "a\nb\n" the memory pointer rests on the terminating NUL after "b", so one more call
// succeeds with "" before the end is reported. Only one CR before an LF is removed: "q\r\r\n"
// gives "q\r".
const LineCase kLineCases[] = {
    {"CrLf", "abc\r\ndef\r\n", {"abc", "def"}, {"abc", "def", ""}},
    {"LfEndsWithEmptyLineInMemory", "a\nb\n", {"a", "b"}, {"a", "b", ""}},
    {"NoFinalLineEnd", "a\nlast", {"a", "last"}, {"a", "last"}},
    {"EmptyLineInside", "a\n\nb\n", {"a", "", "b"}, {"a", "", "b", ""}},
    {"TrailingCrWithoutLf", "abc\r", {"abc\r"}, {"abc"}},
    {"CrInsideLine", "x\ry\n", {"x\ry"}, {"x\ry", ""}},
    {"CrCrLf", "q\r\r\n", {"q\r"}, {"q\r", ""}},
    {"Empty", "", {}, {""}},
    {"BlanksAndTabsKept", " \ta b\t\r\n", {" \ta b\t"}, {" \ta b\t", ""}},
};

class ArchiveLines : public testing::TestWithParam<LineCase> {};

TEST_P(ArchiveLines, StreamAndMemoryReading) {
    const LineCase& c = GetParam();
    EXPECT_EQ(ReadStream(c.content), c.fromStream);
    EXPECT_EQ(ReadMemory(c.content), c.fromMemory);
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiveLines, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Archive, LongStreamLineArrivesIn31999CharacterPieces) {
    const std::string longLine(40000, 'p');
    const Lines lines = ReadStream(longLine + "\r\nnext\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(31999, 'p'));
    // The remaining 8001 characters, without the CR LF; the two pieces add up to 40000, so none is
    // lost at the split.
    EXPECT_EQ(lines[1], std::string(40000 - 31999, 'p'));
    EXPECT_EQ(lines[2], "next");

    // Memory texts have no line buffer and no limit.
    const Lines memory = ReadMemory(longLine + "\nnext");
    ASSERT_EQ(memory.size(), 2u);
    EXPECT_EQ(memory[0], longLine);
}

TEST(Archive, InMemoryReadingSplitsTheCallersText) {
    char text[] = "r1\r\nr2";
    CArchive ar;
    ar.m_lpszText = text;
    CString line;
    ASSERT_TRUE(ar.ReadString(line));
    EXPECT_TRUE(line == "r1");
    // Both line-end characters, at indices 2 and 3, become NUL and the pointer moves to index 4,
    // the start of "r2".
    EXPECT_EQ(text[2], '\0');
    EXPECT_EQ(text[3], '\0');
    EXPECT_EQ(ar.m_lpszText, text + 4);
    ASSERT_TRUE(ar.ReadString(line));
    EXPECT_TRUE(line == "r2");
    // A null pointer marks the end, which is how the next call knows to fail.
    EXPECT_EQ(ar.m_lpszText, nullptr);
    EXPECT_FALSE(ar.ReadString(line));
}

TEST(Archive, WithoutStreamOrTextNothingIsReadOrWritten) {
    CArchive ar;
    CString line("untouched");
    EXPECT_FALSE(ar.ReadString(line));
    EXPECT_TRUE(line == "untouched");
    // With the direction set to storing, only the missing stream can make the write fail.
    ar.m_bStoring = true;
    EXPECT_FALSE(ar.WriteString("x\r\n"));
}

TEST(Archive, WriteStringWritesTheTextUnchangedWhateverTheDirection) {
    for (bool storing : {true, false}) {
        SCOPED_TRACE(storing);
        FILE* f = tmpfile();
        ASSERT_NE(f, nullptr);
        CArchive ar;
        ar.m_fp = f;
        ar.m_bStoring = storing;
        EXPECT_TRUE(ar.WriteString("gx=1 2\r\n"));
        EXPECT_TRUE(ar.WriteString("tail"));
        // An empty text counts as success and adds no bytes.
        EXPECT_TRUE(ar.WriteString(""));
        rewind(f);
        char buf[64] = {};
        const size_t n = fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        EXPECT_EQ(std::string(buf, n), "gx=1 2\r\ntail");
    }
}

} // namespace
