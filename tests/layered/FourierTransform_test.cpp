// The radix-4 transform against a direct DFT summed in long double, its
// inverse, the bit reversal and the twiddle table against their definitions.
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "layered/Haskel.h"

namespace {

typedef std::complex<long double> cld;

const long double kPi = 3.141592653589793238462643383279502884L;

// sum_j x[j] exp(sign 2 pi i j k / M), the definition.
std::vector<cld> DirectDft(const std::vector<cld>& x, int sign) {
    const size_t M = x.size();
    std::vector<cld> root(M);
    for (size_t m = 0; m < M; m++) {
        const long double angle = sign * 2 * kPi * (long double)m / (long double)M;
        root[m] = cld(std::cos(angle), std::sin(angle));
    }
    std::vector<cld> X(M);
    for (size_t k = 0; k < M; k++) {
        cld sum = 0;
        for (size_t j = 0; j < M; j++)
            sum += x[j] * root[(j * k) % M];
        X[k] = sum;
    }
    return X;
}

std::vector<complex_f> RandomSignal(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<complex_f> x(static_cast<size_t>(n));
    for (complex_f& v : x)
        v = complex_f(u(gen), u(gen));
    return x;
}

// Work arrays of cdft for n doubles.
struct CdftWork {
    explicit CdftWork(int n) : ip(size_t(4 + int(std::sqrt(double(n)))), 0), w(size_t(n / 4 + 2), 0) {}
    std::vector<int> ip;
    std::vector<double> w;
};

// Every length from 1 to 4096, several above the old 16384-value limit of the
// stack arrays (a record of more than 4096 samples needs one of them).
class TransformLength : public testing::TestWithParam<int> {};

TEST_P(TransformLength, MatchesDirectDft) {
    const int n = GetParam();
    const std::vector<complex_f> x = RandomSignal(n, unsigned(n));
    std::vector<complex_f> out(static_cast<size_t>(n), complex_f(-7, -7));
    ASSERT_TRUE(FourierTransform(n, x.data(), out.data()));

    std::vector<cld> xl(x.begin(), x.end());
    if (n <= 4096) {
        const std::vector<cld> X = DirectDft(xl, +1);
        // Single-precision output of sums of n terms of size 1.
        const long double tol = 4e-7L * std::sqrt((long double)n) * 8;
        for (int k = 0; k < n; k++)
            ASSERT_LT(std::abs(cld(out[size_t(k)]) - X[size_t(k)]), tol) << "bin " << k;
        return;
    }
    // Long transforms: a spread of bins by the definition.
    for (int k : {0, 1, 2, 3, 5, n / 3, n / 2 - 1, n / 2, n / 2 + 1, n - 2, n - 1}) {
        cld sum = 0;
        for (int j = 0; j < n; j++) {
            const long double angle = 2 * kPi * (long double)((long long)j * k % n) / n;
            sum += xl[size_t(j)] * cld(std::cos(angle), std::sin(angle));
        }
        ASSERT_LT(std::abs(cld(out[size_t(k)]) - sum), 4e-7L * std::sqrt((long double)n) * 8) << "bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, TransformLength,
                         testing::Values(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384,
                                         32768, 65536),
                         [](const testing::TestParamInfo<int>& info) {
                             return "n" + std::to_string(info.param);
                         });

TEST(Transform, SmallCasesByHand) {
    const complex_f i(0, 1);
    const complex_f two[2] = {complex_f(1, 2), complex_f(-3, 0.5f)};
    complex_f out2[2];
    ASSERT_TRUE(FourierTransform(2, two, out2));
    EXPECT_EQ(out2[0], two[0] + two[1]);
    EXPECT_EQ(out2[1], two[0] - two[1]);

    const complex_f x[4] = {complex_f(1, 0), complex_f(2, -1), complex_f(0.5f, 3), complex_f(-4, 1)};
    complex_f out[4];
    ASSERT_TRUE(FourierTransform(4, x, out));
    const complex_f expected[4] = {x[0] + x[1] + x[2] + x[3], x[0] + i * x[1] - x[2] - i * x[3],
                                   x[0] - x[1] + x[2] - x[3], x[0] - i * x[1] - x[2] + i * x[3]};
    for (int k = 0; k < 4; k++)
        EXPECT_LT(std::abs(out[k] - expected[k]), 1e-6f) << k;
}

TEST(Transform, RefusesLengthsOutsideContract) {
    const std::vector<complex_f> x(12, complex_f(1, 0));
    std::vector<complex_f> out(12, complex_f(5, 5));
    for (int n : {0, -4, 3, 12}) {
        SCOPED_TRACE(n);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(FourierTransform(n, x.data(), out.data()));
        testing::internal::GetCapturedStdout();
        for (const complex_f& v : out)
            EXPECT_EQ(v, complex_f(5, 5)) << "nothing written";
    }
}

TEST(Transform, InPlace) {
    std::vector<complex_f> x = RandomSignal(64, 3);
    std::vector<complex_f> separate(64);
    ASSERT_TRUE(FourierTransform(64, x.data(), separate.data()));
    ASSERT_TRUE(FourierTransform(64, x.data(), x.data()));
    EXPECT_EQ(x, separate);
}

// cdft forward then backward returns the input times the number of complex
// values, at every length the driver takes.
TEST(Cdft, BackwardUndoesForward) {
    for (int n = 2; n <= 8192; n *= 2) {
        SCOPED_TRACE(n);
        const std::vector<complex_f> x = RandomSignal(n / 2, unsigned(n) + 1);
        std::vector<double> a(static_cast<size_t>(n));
        for (int j = 0; j < n / 2; j++) {
            a[size_t(2 * j)] = x[size_t(j)].real();
            a[size_t(2 * j + 1)] = x[size_t(j)].imag();
        }
        CdftWork work(n);
        // The backward kernel on its own is the conjugate definition.
        std::vector<double> b = a;
        cdft(n, -1, b.data(), work.ip.data(), work.w.data());
        const std::vector<cld> X = DirectDft(std::vector<cld>(x.begin(), x.end()), -1);
        for (int k = 0; k < n / 2; k++)
            ASSERT_LT(std::abs(cld(b[size_t(2 * k)], b[size_t(2 * k + 1)]) - X[size_t(k)]), 1e-9L * n) << k;

        cdft(n, 1, a.data(), work.ip.data(), work.w.data());
        cdft(n, -1, a.data(), work.ip.data(), work.w.data());
        for (int j = 0; j < n / 2; j++) {
            ASSERT_NEAR(a[size_t(2 * j)], x[size_t(j)].real() * n / 2, 1e-12 * n * n);
            ASSERT_NEAR(a[size_t(2 * j + 1)], x[size_t(j)].imag() * n / 2, 1e-12 * n * n);
        }
    }
}

// bitrv2 moves complex value j to the position of j with its bits reversed.
TEST(BitReversal, PermutesByReversedIndex) {
    for (int M = 1; M <= 1 << 14; M *= 2) {
        SCOPED_TRACE(M);
        int bits = 0;
        while ((1 << bits) < M)
            bits++;
        std::vector<double> a(static_cast<size_t>(2 * M));
        for (int j = 0; j < M; j++) {
            a[size_t(2 * j)] = j;
            a[size_t(2 * j + 1)] = -j;
        }
        std::vector<int> ip(static_cast<size_t>(4 + int(std::sqrt(2.0 * M))));
        bitrv2(2 * M, ip.data(), a.data());
        for (int j = 0; j < M; j++) {
            int reversed = 0;
            for (int b = 0; b < bits; b++)
                if (j & (1 << b)) reversed |= 1 << (bits - 1 - b);
            ASSERT_EQ(a[size_t(2 * reversed)], j) << j;
            ASSERT_EQ(a[size_t(2 * reversed + 1)], -j) << j;
        }
    }
}

// makewt(nw) holds exp(i 2 pi c / (2 nw)) for c < nw/2 at the bit-reversed
// position of c.
TEST(TwiddleTable, RootsInBitReversedOrder) {
    const int nw = 64;
    std::vector<int> ip(16);
    std::vector<double> w(static_cast<size_t>(nw));
    makewt(nw, ip.data(), w.data());
    EXPECT_EQ(ip[0], nw);
    const int count = nw / 2, bits = 5;
    for (int c = 0; c < count; c++) {
        int reversed = 0;
        for (int b = 0; b < bits; b++)
            if (c & (1 << b)) reversed |= 1 << (bits - 1 - b);
        const double angle = 2 * M_PI * c / (2 * nw);
        EXPECT_NEAR(w[size_t(2 * reversed)], std::cos(angle), 1e-15) << c;
        EXPECT_NEAR(w[size_t(2 * reversed + 1)], std::sin(angle), 1e-15) << c;
    }
}

} // namespace
