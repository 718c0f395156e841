// Tests of CString storage, editing, formatting and the line-number parsers.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "foundation/CString.h"

namespace {

// The tests pin CString's storage as well as its text, reading its buffer pointer, capacity and
// allocation counter directly. That counter is shared by all strings, so tests compare differences
// rather than absolute counts. Text is compared by stored length and often also as a C string,
// which exposes a length that disagrees with the terminator. The number parsers consume the front
// of the line they receive, so each row checks the remainder along with the value.
std::string Text(const CString& s) {
    return std::string(s.GetString(), s.GetLength());
}

bool IsInline(const CString& s) {
    return s.m_lpszBuf == s.m_szInline;
}

TEST(CStringStorage, InlineUpTo254CharactersThenHeapBlockOf2nPlus1) {
    struct Row {
        size_t length;
        size_t capacity; // 2·(length+1)+1 once on the heap
        bool inlineBuffer;
        int allocations;
    };
    const Row rows[] = {
        {0, 255, true, 0},
        {254, 255, true, 0},
        {255, 513, false, 1},
        {300, 603, false, 1},
    };
    // Construction, assignment from text and assignment from a temporary must all end with the
    // same capacity. 254 characters plus the terminator exactly fill the 255-byte inline array;
    // one more needs 256 bytes and gets 2·256+1 = 513.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string source(row.length, 'q');
        for (int how = 0; how < 3; ++how) {
            SCOPED_TRACE(how);
            const int before = CString::m_nAllocs;
            CString fromText(source.c_str());
            // Read before s exists, so the difference covers fromText alone.
            const int allocations = CString::m_nAllocs - before;
            CString s;
            if (how == 1)
                s = source.c_str();
            else if (how == 2)
                s = CString(fromText);
            else
                s = fromText;
            const CString& built = how == 0 ? fromText : s;
            EXPECT_EQ(built.GetLength(), row.length);
            EXPECT_EQ(built.m_nAllocSize, row.capacity);
            EXPECT_EQ(IsInline(built), row.inlineBuffer);
            EXPECT_EQ(Text(built), source);
            EXPECT_EQ(built.GetString()[row.length], '\0');
            if (how == 0) {
                EXPECT_EQ(allocations, row.allocations);
            }
        }
    }
}

// The count n includes the terminator: Reserve(4) leaves three characters, and 7 is the smallest n
// that keeps all six. Growing to 300 takes 2·300+1 = 601 bytes.
TEST(CStringStorage, ReserveCutsAtNMinusOneAndNeverShrinks) {
    struct Row {
        const char* name;
        size_t n;
        const char* expected;
        size_t capacity;
    };
    const Row rows[] = {
        {"cut to three", 4, "abc", 255},
        {"length equal to n", 6, "abcde", 255},
        {"room already there", 7, "abcdef", 255},
        {"zero empties", 0, "", 255},
        {"grows keeping text", 300, "abcdef", 601},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CString s("abcdef");
        s.Reserve(row.n);
        EXPECT_EQ(Text(s), row.expected);
        EXPECT_STREQ(s.GetString(), row.expected);
        EXPECT_EQ(s.m_nAllocSize, row.capacity);
    }
    // 400 characters take 2·401+1 = 803 bytes. Cutting to nine must keep that block, though nine
    // would fit inline.
    CString big(std::string(400, 'z').c_str());
    const size_t capacity = big.m_nAllocSize;
    big.Reserve(10);
    EXPECT_EQ(Text(big), std::string(9, 'z'));
    EXPECT_EQ(big.m_nAllocSize, capacity);
}

// A 513-byte block holds 512 characters, so the 513th needs 514 bytes and gets 2·514+1 = 1029,
// enough for the rest of the loop. Growth without doubling would raise the counter far more often.
TEST(CStringStorage, AppendingInALoopAllocatesLogarithmically) {
    CString s;
    std::string expected;
    const int before = CString::m_nAllocs;
    for (int i = 0; i < 1000; ++i) {
        const char ch = static_cast<char>('a' + i % 26);
        s += ch;
        expected += ch;
    }
    EXPECT_EQ(Text(s), expected);
    // Blocks of 513 (at 255 characters) and 1029 (at 513).
    EXPECT_EQ(CString::m_nAllocs - before, 2);
    EXPECT_EQ(s.m_nAllocSize, 1029u);
}

TEST(CStringStorage, FailedGrowthReportsAndKeepsTheText) {
    CString s("keep me");
    testing::internal::CaptureStderr();
    // With a 64-bit size_t, 2n+1 wraps round to 19 for this n, so an unchecked size would request
    // a tiny block and succeed. SIZE_MAX / 4 does not wrap; there the allocation itself has to
    // fail.
    EXPECT_THROW(s.Reserve(SIZE_MAX / 2 + 10), std::bad_alloc);
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer an impossible allocation aborts instead of throwing.
    EXPECT_THROW(s.Reserve(SIZE_MAX / 4), std::bad_alloc);
#endif
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("CString: Allocation Error!\n"), std::string::npos);
    EXPECT_EQ(Text(s), "keep me");
    // Shows that the buffer was not swapped before the new block was obtained.
    EXPECT_TRUE(IsInline(s));
}

// The limit is the format's length plus 1022, whichever buffer is in use: "%s" allows 2+1022 =
// 1024 characters.
TEST(CStringFormat, ResultIsCutAt1022CharactersBeyondTheFormat) {
    const std::string t(2000, 'k');
    CString onStack;
    onStack.Format("%s", t.c_str());
    EXPECT_EQ(Text(onStack), t.substr(0, 1024));

    CString onHeap(std::string(300, 'h').c_str());
    onHeap.Format("<%s>", t.c_str());
    // Four format characters allow 1026, so the closing bracket is cut off.
    EXPECT_EQ(Text(onHeap), "<" + t.substr(0, 1025));

    CString appended("ab");
    appended.AppendFormat("%s", t.c_str());
    // Text already present does not count towards the limit.
    EXPECT_EQ(Text(appended), "ab" + t.substr(0, 1024));

    CString heapAppended(std::string(300, 'h').c_str());
    heapAppended.AppendFormat("%s", t.c_str());
    EXPECT_EQ(Text(heapAppended), std::string(300, 'h') + t.substr(0, 1024));
}

TEST(CStringFormat, FormatsAndAppendsAcrossTheInlineLimit) {
    CString s(0, "%d|%s|%.2f", -17, "mid", 2.5);
    EXPECT_EQ(Text(s), "-17|mid|2.50");
    s.AppendFormat("#%03d", 7);
    EXPECT_EQ(Text(s), "-17|mid|2.50#007");

    const std::string wide(600, 'w');
    // 602 characters stay under the 4+1022 limit but exceed the inline array, so the text moves to
    // the heap uncut.
    s.Format("[%s]", wide.c_str());
    EXPECT_EQ(Text(s), "[" + wide + "]");
    EXPECT_FALSE(IsInline(s));
    s.Format("%c", 'z');
    EXPECT_EQ(Text(s), "z");
}

// The arguments point into the buffer being replaced. The first result has 401 characters and
// outgrows it, so the old text must stay readable until formatting is done.
TEST(CStringFormat, ArgumentsMayPointIntoTheStringItself) {
    CString s(std::string(200, 'r').c_str());
    s.Format("%s+%s", s.GetString(), s.GetString());
    EXPECT_EQ(Text(s), std::string(200, 'r') + "+" + std::string(200, 'r'));

    CString t("xy");
    t.AppendFormat("%s%s", t.GetString(), t.GetString());
    EXPECT_EQ(Text(t), "xyxyxy");

    CString u(std::string(200, 'u').c_str());
    u += u;
    EXPECT_EQ(Text(u), std::string(400, 'u'));
    // The ten characters from 390 are appended at 400, where their own terminator stands. Their
    // length must be known before the first write destroys it.
    u += u.GetString() + 390;
    EXPECT_EQ(Text(u), std::string(410, 'u'));
    u = u.GetString() + 405;
    EXPECT_EQ(Text(u), "uuuuu");
}

// The second argument has no effect: Find('c', 5) on "xabcdx" still gives 3, where a search from 5
// would give -1.
TEST(CStringSearch, FindAndReverseFindIgnoreTheirStart) {
    struct Row {
        const char* text;
        char ch;
        int first;
        int last;
    };
    const Row rows[] = {
        {"xabcdx", 'x', 0, 5}, {"xabcdx", 'c', 3, 3},  {"xabcdx", 'q', -1, -1},
        {"", 'x', -1, -1},     {"string2", '2', 6, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const CString s(row.text);
        EXPECT_EQ(s.Find(row.ch), row.first);
        EXPECT_EQ(s.Find(row.ch, 5), row.first);
        EXPECT_EQ(s.ReverseFind(row.ch), row.last);
        EXPECT_EQ(s.ReverseFind(row.ch, 1), row.last);
    }
}

// Captureless lambdas convert to the plain function pointer in edit. They receive a const string,
// so in-place edits work on a copy and return it.
struct EditCase {
    const char* name;
    const char* source;
    CString (*edit)(const CString&);
    const char* expected;
};

// Counts past the end are clamped: Mid(2, 100) of five characters gives the last three. A start at
// or past the end gives an empty string.
const EditCase kEditCases[] = {
    {"MidPastEnd", "abcde", [](const CString& s) { return s.Mid(2, 100); }, "cde"},
    {"MidInside", "abcde", [](const CString& s) { return s.Mid(1, 2); }, "bc"},
    {"MidZeroCount", "abcde", [](const CString& s) { return s.Mid(2, 0); }, ""},
    {"MidAtLength", "abcde", [](const CString& s) { return s.Mid(5); }, ""},
    {"MidFromStart", "abcde", [](const CString& s) { return s.Mid(3); }, "de"},
    {"MidBeyondLength", "abcde", [](const CString& s) { return s.Mid(9, 1); }, ""},
    {"LeftLonger", "abc", [](const CString& s) { return s.Left(10); }, "abc"},
    {"LeftShorter", "abc", [](const CString& s) { return s.Left(2); }, "ab"},
    {"RightLonger", "abc", [](const CString& s) { return s.Right(10); }, "abc"},
    {"RightShorter", "abc", [](const CString& s) { return s.Right(2); }, "bc"},
    {"DeleteToEnd", "abcdef",
     [](const CString& s) {
         CString r(s);
         r.Delete(1, 10);
         return r;
     },
     "a"},
    {"DeleteInside", "abcdef",
     [](const CString& s) {
         CString r(s);
         r.Delete(1, 2);
         return r;
     },
     "adef"},
    {"DeleteReachingEnd", "abcdef",
     [](const CString& s) {
         CString r(s);
         r.Delete(2, 4);
         return r;
     },
     "ab"},
    {"DeleteAtLength", "abcdef",
     [](const CString& s) {
         CString r(s);
         r.Delete(6, 1);
         return r;
     },
     "abcdef"},
    {"DeleteNegativeCount", "abcdef",
     [](const CString& s) {
         CString r(s);
         // A negative count removes nothing; it does not delete backwards.
         r.Delete(1, -3);
         return r;
     },
     "abcdef"},
    {"SetAtNulCuts", "abcdef",
     [](const CString& s) {
         CString r(s);
         // Storing a NUL also shortens the length to 2, so "def" no longer counts.
         r.SetAt(2, '\0');
         return r;
     },
     "ab"},
    {"SetAtCharacter", "abcdef",
     [](const CString& s) {
         CString r(s);
         r.SetAt(2, '*');
         return r;
     },
     "ab*def"},
    {"TrimLeftBlanksOnly", "  \tab  ",
     [](const CString& s) {
         CString r(s);
         // Only spaces are trimmed, so the tab stops it.
         r.TrimLeft();
         return r;
     },
     "\tab  "},
    {"TrimRightBlanksOnly", "  ab\n  ",
     [](const CString& s) {
         CString r(s);
         r.TrimRight();
         return r;
     },
     "  ab\n"},
    {"TrimAllBlanks", "   ",
     [](const CString& s) {
         CString r(s);
         r.TrimLeft();
         r.TrimRight();
         return r;
     },
     ""},
    {"ConcatenateTwo", "ab", [](const CString& s) { return s + CString("cd"); }, "abcd"},
    {"AppendNullAndEmpty", "ab",
     [](const CString& s) {
         CString r(s);
         r += static_cast<const char*>(nullptr);
         r += "";
         r += CString();
         return r;
     },
     "ab"},
    {"AssignNullEmpties", "ab",
     [](const CString& s) {
         CString r(s);
         r = static_cast<const char*>(nullptr);
         return r;
     },
     ""},
};

class CStringEdit : public testing::TestWithParam<EditCase> {};

TEST_P(CStringEdit, GivesTheExpectedTextAndLength) {
    const EditCase& c = GetParam();
    const CString source(c.source);
    const CString result = c.edit(source);
    // Text() follows the stored length and EXPECT_STREQ the terminator, so an edit that updates
    // just one of them fails.
    EXPECT_EQ(Text(result), c.expected);
    EXPECT_STREQ(result.GetString(), c.expected);
    EXPECT_EQ(Text(source), c.source);
}

INSTANTIATE_TEST_SUITE_P(Table, CStringEdit, testing::ValuesIn(kEditCases),
                         [](const testing::TestParamInfo<EditCase>& info) {
                             // GoogleTest needs unique names without spaces or punctuation, which
                             // new rows must respect.
                             return std::string(info.param.name);
                         });

TEST(CStringCompare, LengthAndBytesDecide) {
    const CString ab("ab");
    EXPECT_TRUE(ab == "ab");
    EXPECT_FALSE(ab == "abc");
    EXPECT_FALSE(ab == "a");
    EXPECT_TRUE(ab != "ac");
    EXPECT_TRUE(ab == CString("ab"));
    EXPECT_TRUE(ab != CString("ab "));
    // A null pointer compares as empty text.
    EXPECT_TRUE(CString() == static_cast<const char*>(nullptr));
    EXPECT_FALSE(ab == static_cast<const char*>(nullptr));
    EXPECT_TRUE(CString().IsEmpty());
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_EQ(ab[1], 'b');
    EXPECT_FALSE(ab.IsEmpty());

    CString cut("abcdef");
    cut.SetAt(2, '\0');
    EXPECT_TRUE(cut == CString("ab"));
    // Reading at the index equal to the length is allowed and gives the terminator.
    EXPECT_EQ(cut.GetAt(2), '\0');
}

TEST(CStringBuffer, ReleaseBufferTakesTheLengthFromTheText) {
    CString s("abc");
    char* buf = s.GetBuffer(400);
    EXPECT_GE(s.m_nAllocSize, 400u);
    EXPECT_STREQ(buf, "abc");
    snprintf(buf, 400, "%s", std::string(350, 'm').c_str());
    // The argument is ignored: the length is measured from the text as 350. Taking 0 literally
    // would empty the string.
    s.ReleaseBuffer(0);
    EXPECT_EQ(Text(s), std::string(350, 'm'));
    // Unlike Reserve(0), GetBuffer(0) keeps the text, so one character remains before the new NUL.
    s.GetBuffer(0)[1] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ(Text(s), "m");
}

#ifndef NDEBUG
// The patterns are the text of the failed conditions, so rewording a condition in CString breaks
// this test. Each statement dies in a child process, leaving s as "abc" for the next.
TEST(CStringDeathTest, BrokenPreconditionsStopWithTheirExpression) {
    CString s("abc");
    EXPECT_DEATH(s.GetAt(4), "ind<=m_nStrSize");
    EXPECT_DEATH(s[4], "ind<=m_nStrSize");
    // Index 3 holds the terminator, which may be read but not overwritten, so the bound is one
    // lower here.
    EXPECT_DEATH(s.SetAt(3, 'x'), "nIndex<m_nStrSize");
    EXPECT_DEATH(
        {
            memset(s.GetBuffer(0), 'x', s.m_nAllocSize);
            s.ReleaseBuffer();
        },
        "nNewStrSize<m_nAllocSize");
}
#endif

// Serves real and integer rows alike, since a double holds every 32-bit integer exactly. The rest
// field is the line after the call, whether it succeeded or not.
struct NumberCase {
    const char* name;
    const char* line;
    bool ok;
    double value; // expected when ok; the untouched start value otherwise
    const char* rest;
};

// Only a space ends a token, and a successful read consumes the whole token even if conversion
// stops early: "1.5,2.5" gives 1.5 and an empty rest. A token that fails stays in the line, so it
// can still be read as something else.
TEST(LineNumbers, GetDoubleTakesOneBlankEndedToken) {
    const NumberCase rows[] = {
        {"blanks around", "  12.5   7 x", true, 12.5, "7 x"},
        {"not a number", "abc", false, -1.0, "abc"},
        {"only blanks", "  ", false, -1.0, ""},
        {"empty", "", false, -1.0, ""},
        {"comma does not end token", "1.5,2.5", true, 1.5, ""},
        {"tab does not end token", "3\t4 5", true, 3.0, "5"},
        {"exponent", "-2e3 rest", true, -2000.0, "rest"},
        {"last token", " 0.25", true, 0.25, ""},
        {"leading tab", "\t8 9", true, 8.0, "9"},
    };
    for (const NumberCase& row : rows) {
        SCOPED_TRACE(row.name);
        CString line(row.line);
        double value = -1.0;
        EXPECT_EQ(GetDouble(line, value), row.ok);
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(Text(line), row.rest);
    }
}

// The ".5" of "12.5 x" is dropped with its token, so the next read starts at "x". Values beyond 32
// bits clamp to the nearest limit and still count as success.
TEST(LineNumbers, GetLongReadsDecimalIntegers) {
    const NumberCase rows[] = {
        {"two numbers", "  42 17", true, 42, "17"},
        {"fraction ends conversion", "12.5 x", true, 12, "x"},
        {"negative", "-8", true, -8, ""},
        {"letter first", "x1 2", false, -1, "x1 2"},
        {"saturates high", "99999999999 1", true, 2147483647.0, "1"},
        {"saturates low", "-99999999999", true, -2147483648.0, ""},
    };
    for (const NumberCase& row : rows) {
        SCOPED_TRACE(row.name);
        CString line(row.line);
        int value = -1;
        EXPECT_EQ(GetLong(line, value), row.ok);
        EXPECT_EQ(value, static_cast<int>(row.value));
        EXPECT_EQ(Text(line), row.rest);
    }
}

TEST(LineNumbers, GetFloatRoundsToSinglePrecisionAndKeepsValueOnFailure) {
    CString line("0.1 abc");
    float value = 3.25f;
    EXPECT_TRUE(GetFloat(line, value));
    EXPECT_EQ(value, 0.1f);
    // "abc" fails to convert, so value keeps the 0.1f of the first call and the token stays.
    EXPECT_FALSE(GetFloat(line, value));
    EXPECT_EQ(value, 0.1f);
    EXPECT_EQ(Text(line), "abc");
}

// The self-test must pass silently; capturing stdout turns any printed message into a failure.
TEST(CStringSelfTest, AllChecksPass) {
    testing::internal::CaptureStdout();
    const bool passed = CString_SelfTest();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(passed);
    EXPECT_EQ(printed, "");
}

} // namespace
