// Tests of the double-precision helpers and the vector and matrix text files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "elastic/NumericUtils.h"

namespace {

// Text written by f into a temporary stream.
template <class F> std::string WrittenText(F f, int& result) {
    FILE* tmp = std::tmpfile();
    // The return value is the text, so the status code of f travels back through the reference.
    result = f(tmp);
    std::string text;
    // A stream opened for update needs a repositioning call between writing and reading; this one
    // also moves back to the first byte.
    std::rewind(tmp);
    // c stays an int so that EOF remains distinct from every byte value.
    for (int c = std::fgetc(tmp); c != EOF; c = std::fgetc(tmp))
        text += static_cast<char>(c);
    std::fclose(tmp);
    return text;
}

// A temporary stream holding text, positioned at its start.
FILE* StreamOf(const char* text) {
    // The caller owns the stream and must close it, which also deletes the temporary file.
    FILE* tmp = std::tmpfile();
    std::fputs(text, tmp);
    std::rewind(tmp);
    return tmp;
}

} // namespace

TEST(NumericUtils, MachineConstants) {
    // The second pass checks that a repeated call returns the same values as the first.
    for (int call = 0; call < 2; ++call) {
        // The three values are exact powers of two, 2^-104, 2^-26 and 2^512, so exact comparison
        // is fair.
        EXPECT_EQ(4.930380657631324e-32, epsquad());
        EXPECT_EQ(1.4901161193847656e-08, epsroot());
        EXPECT_EQ(1.3407807929942597e+154, maxroot());
    }
    EXPECT_EQ(3.141592653589793, pi());
    EXPECT_EQ(6.25, sqr(-2.5));
}

TEST(NumericUtils, ComplexModulus) {
    struct Row {
        double ar, ai, want;
    };
    // The last two rows rule out a plain sqrt(ar^2 + ai^2): 3e300 squared overflows to infinity
    // and 3e-300 squared underflows to zero.
    const Row table[] = {{3, 4, 5},
                         {4, 3, 5},
                         {0, 0, 0},
                         {-5, 12, 13},
                         {0, -7, 7},
                         {2.5, 0, 2.5},
                         {3e300, 4e300, 5e300},
                         {3e-300, -4e-300, 5e-300}};
    for (const Row& r : table) {
        SCOPED_TRACE(std::to_string(r.ar) + " " + std::to_string(r.ai));
        // The tolerance is relative, so the row of zeros demands exactly 0.
        EXPECT_NEAR(r.want, comabs(r.ar, r.ai), 1e-15 * r.want);
    }
}

TEST(NumericUtils, ComplexDivision) {
    struct Row {
        const char* name;
        double ar, ai, br, bi, cr, ci;
    };
    // (1 + 2i) / (3 + 4i) = (11 + 2i) / 25; (1 + 2i) / (4 + 3i) = (10 + 5i) / 25.
    const Row table[] = {{"|br| < |bi|", 1, 2, 3, 4, 0.44, 0.08},
                         {"|br| > |bi|", 1, 2, 4, 3, 0.4, 0.2},
                         {"imaginary divisor", 3, -6, 0, 3, -2, -1},
                         {"huge divisor", 1e300, 1e300, 1e300, 0, 1, 1}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        double cr = 0.0, ci = 0.0;
        EXPECT_EQ(0, comdiv(r.ar, r.ai, r.br, r.bi, &cr, &ci));
        EXPECT_NEAR(r.cr, cr, 1e-15);
        EXPECT_NEAR(r.ci, ci, 1e-15);
    }
    // A zero divisor must return 1 and leave both outputs as they were, which these start values
    // reveal.
    double cr = 7.0, ci = -7.0;
    EXPECT_EQ(1, comdiv(1, 2, 0, 0, &cr, &ci));
    EXPECT_EQ(7.0, cr);
    EXPECT_EQ(-7.0, ci);
}

TEST(NumericUtils, QuadraticRootOfSmallerModulus) {
    struct Row {
        const char* name;
        double ar, ai, br, bi, cr, ci;
        double tr, ti;
    };
    // Each row holds the coefficients a, b, c of ax^2 + bx + c, then the expected root. With a = 0
    // the single root -c/b is wanted, and with all three zero the result is 0.
    const Row table[] = {
        {"x^2 - 3x + 2", 1, 0, -3, 0, 2, 0, 1, 0},
        {"linear 2x - 4", 0, 0, 2, 0, -4, 0, 2, 0},
        // (x - 1)(x - (3 + 4i)) = x^2 - (4 + 4i) x + (3 + 4i).
        {"complex roots 1 and 3 + 4i", 1, 0, -4, -4, 3, 4, 1, 0},
        // (x - (1 - i))(x - 10i) = x^2 - (1 + 9i) x + (10 + 10i).
        {"complex roots 1 - i and 10i", 1, 0, -1, -9, 10, 10, 1, -1},
        // 2x^2 + 1e8 x + 1: the small root -1e-8 without cancellation.
        {"widely spread roots", 2, 0, 1e8, 0, 1, 0, -1e-8, 0},
        {"all zero", 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        // Starting at 9 shows that the outputs are written even where the expected root is 0.
        double tr = 9.0, ti = 9.0;
        quadsolv(r.ar, r.ai, r.br, r.bi, r.cr, r.ci, &tr, &ti);
        // For the root -1e-8 the tolerance is 1e-14 + 1e-15 = 1.1e-14. The textbook formula fails
        // it: near 1e8 doubles are about 1.5e-8 apart, so -b + sqrt(b^2 - 4ac) comes out near
        // -4.5e-8 instead of -4e-8, and the root near -1.1e-8.
        const double scale = std::max(1e-300, std::hypot(r.tr, r.ti));
        EXPECT_NEAR(r.tr, tr, 1e-14 * std::max(1.0, scale) + 1e-7 * scale);
        EXPECT_NEAR(r.ti, ti, 1e-14 * std::max(1.0, scale) + 1e-7 * scale);
    }
}

TEST(NumericUtils, VectorAndMatrixHelpers) {
    const double v[4] = {1.5, -7.25, 3.0, 7.0};
    EXPECT_EQ(7.25, norm_max(v, 4));
    EXPECT_EQ(0.0, norm_max(v, 0));
    EXPECT_EQ(0.0, norm_max(v, -2));

    double w[4] = {0, 0, 0, 9};
    // The target comes first here, whereas CopyMat below takes the source first. The 9 in w[3]
    // shows that just three elements are copied.
    copy_vector(w, v, 3);
    EXPECT_EQ(-7.25, w[1]);
    EXPECT_EQ(9.0, w[3]);
    SetVec(2, w, 4.0);
    EXPECT_EQ(4.0, w[1]);
    EXPECT_EQ(3.0, w[2]);

    // A 3 x 2 block with distinct values, copied into a larger target.
    double s0[2] = {1, 2}, s1[2] = {3, 4}, s2[2] = {5, 6};
    // The -1 in the third column would expose a copy running past the two requested columns.
    double d0[3] = {0, 0, -1}, d1[3] = {0, 0, -1}, d2[3] = {0, 0, -1};
    double* src[3] = {s0, s1, s2};
    double* dst[3] = {d0, d1, d2};
    CopyMat(3, 2, src, dst);
    EXPECT_EQ(6.0, d2[1]);
    EXPECT_EQ(3.0, d1[0]);
    EXPECT_EQ(-1.0, d0[2]);
    // Two rows and one column are set, so d1[1] and d2[0] must keep their copied values.
    SetMat(2, 1, dst, 0.5);
    EXPECT_EQ(0.5, d1[0]);
    EXPECT_EQ(4.0, d1[1]);
    EXPECT_EQ(5.0, d2[0]);
}

TEST(NumericUtils, WritersLayOutTheirText) {
    const double v[4] = {0.0, 1.5, -2.25, 1234.5678901};
    // The 9s fill row 0 and column 0, which WriteMat1 must skip because it starts at a[1][1];
    // WriteMat prints them.
    double r0[3] = {9, 9, 9}, r1[3] = {9, 1, -2}, r2[3] = {9, 3.5, 4};
    double* a[3] = {r0, r1, r2};
    const std::string sep(68, '-');
    struct Row {
        const char* name;
        std::function<int(FILE*)> write;
        std::string text;
        int result;
    };
    // Each number takes 12 characters with six decimals, then a space. A matrix has a newline
    // before its rows and another after them, so an empty one still gives two newlines.
    const Row table[] = {
        {"WriteVec", [&](FILE* f) { return WriteVec(f, 3, v); }, "    0.000000     1.500000    -2.250000 \n",
         0},
        {"WriteVec1", [&](FILE* f) { return WriteVec1(f, 3, v); },
         "    1.500000    -2.250000  1234.567890 \n", 0},
        {"WriteVec empty", [&](FILE* f) { return WriteVec(f, 0, v); }, "\n", 0},
        {"WriteMat", [&](FILE* f) { return WriteMat(f, 2, 3, a); },
         "\n    9.000000     9.000000     9.000000 \n    9.000000     1.000000    -2.000000 \n\n", 0},
        {"WriteMat1", [&](FILE* f) { return WriteMat1(f, 2, 2, a); },
         "\n    1.000000    -2.000000 \n    3.500000     4.000000 \n\n", 0},
        {"WriteMat empty", [&](FILE* f) { return WriteMat(f, 0, 3, a); }, "\n\n", 0},
        {"WriteHead", [&](FILE* f) { return WriteHead(f, "Title"); }, "\n" + sep + "\nTitle\n" + sep + "\n\n",
         0},
        {"WriteHead null", [&](FILE* f) { return WriteHead(f, nullptr); }, "", -2},
        {"WriteEnd", [&](FILE* f) { return WriteEnd(f); }, "\n" + sep + "\n\n", 0},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        // No row expects 99, so a status that was never assigned cannot pass.
        int result = 99;
        EXPECT_EQ(r.text, WrittenText(r.write, result));
        EXPECT_EQ(r.result, result);
    }
}

TEST(NumericUtils, WritesToAReadOnlyStreamFail) {
    // The stream is open for reading only, so each write to it fails.
    FILE* f = std::fopen("/dev/null", "r");
    ASSERT_NE(nullptr, f);
    const double v[2] = {1, 2};
    double r1[3] = {0, 1, 2};
    double* a[2] = {r1, r1};
    EXPECT_EQ(-1, WriteVec(f, 2, v));
    // Even an empty vector writes its newline, so the failure must be reported here too.
    EXPECT_EQ(-1, WriteVec(f, 0, v));
    EXPECT_EQ(-1, WriteMat1(f, 1, 2, a));
    EXPECT_EQ(-1, WriteHead(f, "t"));
    EXPECT_EQ(-1, WriteEnd(f));
    std::fclose(f);
}

TEST(NumericUtils, ReadersTakeNumbersAcrossWhiteSpace) {
    FILE* f = StreamOf("  1.25\n-3e2\t7 \n 0.5 8 9");
    double v[4] = {-1, -1, -1, -1};
    // Reading is 1-based and stops after the third number, leaving 0.5, 8 and 9 for the matrix
    // read below.
    EXPECT_EQ(0, ReadVec1(f, 3, v));
    EXPECT_EQ(-1.0, v[0]);
    EXPECT_EQ(1.25, v[1]);
    EXPECT_EQ(-300.0, v[2]);
    EXPECT_EQ(7.0, v[3]);
    // Three numbers left: a 2 x 2 read stores them and fails at the end.
    double r0[2] = {0, 0}, r1[2] = {0, -4};
    double* a[2] = {r0, r1};
    EXPECT_EQ(-1, ReadMat(f, 2, 2, a));
    EXPECT_EQ(0.5, r0[0]);
    EXPECT_EQ(8.0, r0[1]);
    EXPECT_EQ(9.0, r1[0]);
    EXPECT_EQ(-4.0, r1[1]);
    std::fclose(f);

    FILE* g = StreamOf("4 abc 5");
    double w[3] = {0, 0, 0};
    // Conversion stops at "abc": the 4 is already stored, and the 5 behind it is never reached.
    EXPECT_EQ(-1, ReadVec(g, 3, w));
    EXPECT_EQ(4.0, w[0]);
    EXPECT_EQ(0.0, w[1]);
    std::fclose(g);

    // A matrix written here reads back 1-based, leaving row and column 0.
    double s1[3] = {0, 0.125, -6.5}, s2[3] = {0, 100.75, 3};
    // Row 0 is null, so the writer must not touch it.
    double* src[3] = {nullptr, s1, s2};
    FILE* h = std::tmpfile();
    // The elements are exact in binary and need at most six decimals, so they survive the trip
    // through text and can be compared exactly.
    ASSERT_EQ(0, WriteMat1(h, 2, 2, src));
    std::rewind(h);
    double t0[3] = {-9, -9, -9}, t1[3] = {-9, -9, -9}, t2[3] = {-9, -9, -9};
    double* dst[3] = {t0, t1, t2};
    EXPECT_EQ(0, ReadMat1(h, 2, 2, dst));
    EXPECT_EQ(-9.0, t0[1]);
    EXPECT_EQ(-9.0, t1[0]);
    EXPECT_EQ(0.125, t1[1]);
    EXPECT_EQ(-6.5, t1[2]);
    EXPECT_EQ(100.75, t2[1]);
    EXPECT_EQ(3.0, t2[2]);
    std::fclose(h);
}

TEST(NumericUtils, PrintersOnStandardOutput) {
    const double v[8] = {0, 1, 2, 3, 4, 5, 6, -7.5};
    double r1[3] = {0, 1, 2}, r2[3] = {0, 3, 4};
    double* a[3] = {nullptr, r1, r2};
    struct Row {
        const char* name;
        std::function<void()> print;
        std::string text;
    };
    const Row table[] = {
        {"VPRINT of 7", [&] { VPRINT(7, "v", v); },
         "\nv\n    1.000000    2.000000    3.000000    4.000000    5.000000\n"
         "    6.000000   -7.500000"},
        {"MPRINT", [&] { MPRINT(2, 0, 0, "M", a); },
         "\nM\n    1.000000    2.000000\n    3.000000    4.000000\n"},
        {"MTPRINT", [&] { MTPRINT(2, 5, 5, "M", a); },
         "\nM\n    1.000000    3.000000\n    2.000000    4.000000\n"},
        {"WriteHead1", [] { WriteHead1("H"); },
         "\n" + std::string(68, '-') + "\nH\n" + std::string(68, '-') + "\n\n"},
        {"WriteEnd1", [] { WriteEnd1(); }, "\n" + std::string(68, '-') + "\n\n"},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        testing::internal::CaptureStdout();
        r.print();
        // Text still buffered in stdout has to reach the redirected output before the capture is
        // read.
        std::fflush(stdout);
        EXPECT_EQ(r.text, testing::internal::GetCapturedStdout());
    }
    EXPECT_EQ(-2, WriteHead1(nullptr));
}
