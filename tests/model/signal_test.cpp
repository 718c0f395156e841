// Source wavelets against their closed forms, the document's wavelet table
// on the computation step, resampling of a tabulated wavelet, and the
// Fourier transforms against a direct double-precision sum.
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "ModelTestSupport.h"
#include "model/Fourier.h"
#include "model/ModelGlobals.h"

namespace {

const double kPi = 3.141592653589793;

double Ricker(double t, double f, double t0) {
    const double c = kPi * f * (t - t0);
    return (1 - 2 * c * c) * std::exp(-c * c);
}

double DampedCosine(double t, double f, double t0, double damping, double phase) {
    const double y = std::sqrt(3.7 * std::log(damping)) * f * (t - t0);
    return std::exp(-y * y) * std::cos(phase + 2 * kPi * f * (t - t0));
}

// The special pulses: a Gaussian times a quadratic in the scaled time
// u = (t f - phase) * pi / sqrt(2), shifted by 0.444.
double SpecialPulse(double t, double f, int k) {
    const double phase[3] = {1.06, 1.13, 1.21};
    const double amplitude[3] = {-0.9, -1.0, 11.0};
    const double root1[3] = {-0.75, -0.04, 0.16};
    const double root2[3] = {10.0, 10.0, 0.0};
    const double u = (t * f - phase[k]) * kPi / std::sqrt(2.0);
    if (std::fabs(u) > 10) return 0;
    const double e = u - 0.444;
    return amplitude[k] / 1.4618326099921428 * std::exp(-e * e) * (e - root1[k]) * (e - root2[k]);
}

struct WaveletCase {
    const char* name;
    int type, kind;
    double f, phase, damping;
    double (*closed)(double t, const WaveletCase& c, double t0);
};

// Generated wavelets: 32000 samples over 8/f seconds, delay T0 = 4/f + 2 ms.
const WaveletCase kWavelets[] = {
    {"Ricker25Hz", 1, 0, 25, 0, 1,
     [](double t, const WaveletCase& c, double t0) { return Ricker(t, c.f, t0); }},
    {"Ricker40Hz", 1, 0, 40, 0, 1,
     [](double t, const WaveletCase& c, double t0) { return Ricker(t, c.f, t0); }},
    {"DampedCosine30Hz", 2, 0, 30, 0.4, 3,
     [](double t, const WaveletCase& c, double t0) { return DampedCosine(t, c.f, t0, c.damping, c.phase); }},
    {"SpecialKind0", 4, 0, 20, 0, 1,
     [](double t, const WaveletCase& c, double) { return SpecialPulse(t, c.f, 0); }},
    {"SpecialKind1", 4, 1, 35, 0, 1,
     [](double t, const WaveletCase& c, double) { return SpecialPulse(t, c.f, 1); }},
    {"SpecialKind7UsesKind2", 4, 7, 20, 0, 1,
     [](double t, const WaveletCase& c, double) { return SpecialPulse(t, c.f, 2); }},
};

class Wavelets : public testing::TestWithParam<WaveletCase> {};

TEST_P(Wavelets, MatchClosedForm) {
    const WaveletCase& c = GetParam();
    CSignal s;
    int count = 0;
    ASSERT_TRUE(s.CreateSignal(c.type, 0, c.kind, 0.001, c.f, c.phase, c.damping, count, nullptr, 0, 0));
    EXPECT_EQ(count, 32000);
    const double t0 = 4 / c.f + 0.002;
    EXPECT_NEAR(s.m_dSignalStep, 8 / c.f / 31999, 1e-12);
    double peak = 0, peakTime = 0;
    for (int i = 0; i <= 400; i++) {
        const double t = i * (8 / c.f) / 400;
        const double want = c.closed(t, c, t0);
        EXPECT_NEAR(s.GetSignal(t), want, 1e-5) << t;
        if (std::fabs(want) > std::fabs(peak)) peak = want, peakTime = t;
    }
    // The peak found on the fine table lies within one coarse test interval.
    EXPECT_NEAR(s.m_dPeakTime, peakTime, 8 / c.f / 400);
    if (c.type == 1) {
        EXPECT_NEAR(s.m_dPeakTime, t0, s.m_dSignalStep / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, Wavelets, testing::ValuesIn(kWavelets),
                         [](const testing::TestParamInfo<WaveletCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Wavelets, FrequencyNotAboveZeroIsRefused) {
    for (double f : {0.0, -10.0}) {
        CSignal s;
        int count = 0;
        bool ok = true;
        const std::string printed =
            CapturePrinted([&] { ok = s.CreateSignal(1, 0, 0, 0.001, f, 0, 1, count, nullptr, 0, 0); });
        EXPECT_FALSE(ok) << f;
        EXPECT_NE(printed.find("frequency"), std::string::npos) << printed;
    }
}

// Sampling and interpolation of the stored samples.
TEST(Wavelets, InterpolationAndLastTime) {
    CSignal s;
    int count = 4;
    const double table[4] = {0, 2, -4, 0};
    ASSERT_TRUE(s.CreateSignal(3, 0, 0, 0.5, 0, 0, 1, count, table, 0.5, 0));
    EXPECT_DOUBLE_EQ(s.GetSignal(0.25), 1);
    EXPECT_DOUBLE_EQ(s.GetSignal(0.75), -1);
    EXPECT_DOUBLE_EQ(s.GetSignal(-0.1), 0);
    EXPECT_DOUBLE_EQ(s.GetMaxTime(), 1.5) << "sample 2 is the last nonzero one";
    int none = 0;
    EXPECT_FALSE(s.CreateSignal(3, 0, 0, 0.5, 0, 0, 1, none, table, 0.5, 0)) << "an empty table";
}

// The document's wavelet on the computation step (1 ms) for a 25 Hz Ricker:
// normalised to -1e6 at the peak (the opposite sign of the generated
// wavelet), trimmed where it falls below 10, the delay moved by the trim and
// by a quarter period when the surface is invisible or the source a monopole.
struct PrepareCase {
    const char* name;
    uint32_t gcr4;
    bool monopole;
    double shift;
};

class PrepareRicker : public testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareRicker, NormalisedTrimmedAndDelayed) {
    const PrepareCase& c = GetParam();
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    doc.m_nPrSig = 1;
    doc.m_Header.m_Gcr[4] = int32_t(c.gcr4);
    ASSERT_TRUE(doc.PrepareSignal(c.monopole));

    const double dt = 0.001, f = 25, t0 = 4 / f + 0.002; // peak at sample 162
    int first = 0;
    while (std::fabs(Ricker(first * dt, f, t0)) * 1e6 < 10)
        first++;
    int last = 2 * 162;
    while (std::fabs(Ricker(last * dt, f, t0)) * 1e6 < 10)
        last--;
    ASSERT_EQ(doc.m_nSignTbl, last - first + 1);
    EXPECT_DOUBLE_EQ(doc.m_dSignDT, dt);
    for (int i = 0; i < doc.m_nSignTbl; i += 7)
        EXPECT_NEAR(doc.m_pSignTbl[i], -1e6 * Ricker((i + first) * dt, f, t0), 2) << i;
    EXPECT_NEAR(doc.m_pSignTbl[162 - first], -1e6, 1e-6);
    const double delay = (162 - first) * dt + c.shift;
    EXPECT_NEAR(doc.m_dSignT1, delay, 1e-12);
    EXPECT_NEAR(doc.m_Header.Range(RG_G, RA_T).min, -delay, 1e-12);
}

const PrepareCase kPrepare[] = {
    {"InvisibleSurface", 0x80000, false, 0.01},
    {"VisibleSurface", 0x80000 | 0x200000, false, 0},
    {"VisibleSurfaceMonopole", 0x80000 | 0x200000, true, 0.01},
};

INSTANTIATE_TEST_SUITE_P(Ricker25Hz, PrepareRicker, testing::ValuesIn(kPrepare),
                         [](const testing::TestParamInfo<PrepareCase>& info) {
                             return std::string(info.param.name);
                         });

// A table on the computation step is taken as it stands: the samples below
// 10 before the first large one are dropped with their time, and the file's
// delay is kept otherwise.
TEST(PrepareSignal, TableTrimsLeadingSamples) {
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    const double table[7] = {0, 1e-6, 0, 0.5, -1, 0.3, 0};
    doc.m_nPrSig = 3;
    doc.m_pSignTbl = new double[7];
    std::copy(table, table + 7, doc.m_pSignTbl);
    doc.m_nSignTbl = 7;
    doc.m_dSignDT = 0.001;
    doc.m_dSignT1 = 0.02;
    ASSERT_TRUE(doc.PrepareSignal(false));
    ASSERT_EQ(doc.m_nSignTbl, 3);
    EXPECT_DOUBLE_EQ(doc.m_pSignTbl[0], -5e5);
    EXPECT_DOUBLE_EQ(doc.m_pSignTbl[1], 1e6);
    EXPECT_DOUBLE_EQ(doc.m_pSignTbl[2], -3e5);
    EXPECT_NEAR(doc.m_dSignT1, 0.017, 1e-12);
    EXPECT_NEAR(doc.m_Header.Range(RG_G, RA_T).min, -0.017, 1e-12);
}

// Every failure leaves no table and a count of 0, so nothing reads samples
// through a null pointer afterwards.
TEST(PrepareSignal, FailuresDropTableAndCount) {
    const struct {
        const char* name;
        int type;
        double f;
        std::vector<double> table;
        bool message;
    } rows[] = {{"ZeroFrequency", 1, 0, {1, 2, 3}, true},
                {"EmptyTable", 3, 25, {}, true},
                {"ZeroWavelet", 3, 25, {0, 0, 0, 0}, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CRudUzadorazDoc doc;
        ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
        doc.m_nPrSig = r.type;
        doc.m_Header.Range(RG_S, RA_T).step = r.f;
        doc.m_pSignTbl = r.table.empty() ? nullptr : new double[r.table.size()];
        std::copy(r.table.begin(), r.table.end(), doc.m_pSignTbl);
        doc.m_nSignTbl = int(r.table.size());
        doc.m_dSignDT = 0.001;
        bool ok = true;
        const std::string printed = CapturePrinted([&] { ok = doc.PrepareSignal(false); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(doc.m_pSignTbl, nullptr);
        EXPECT_EQ(doc.m_nSignTbl, 0);
        EXPECT_EQ(printed.find("Error! Error creating signal!") != std::string::npos, r.message) << printed;
    }
}

// The wavelet file values: the special pulse as stored, every other type
// with the opposite sign; the derivative form gives differences.
TEST(SignalExport, SignConventionAndRange) {
    ASSERT_TRUE(LoadEngineFixture(g_Doc, "three_body.vek"));
    const double table[6] = {3, -7, 11, -13, 17, -19};
    g_Doc.m_pSignTbl = new double[6];
    std::copy(table, table + 6, g_Doc.m_pSignTbl);
    g_Doc.m_nSignTbl = 6;
    g_Doc.m_nPrSig = 4;
    EXPECT_EQ(GetSignalLength(), 6);
    EXPECT_FLOAT_EQ(GetSignalValue(0, false), 3);
    EXPECT_FLOAT_EQ(GetSignalValue(5, false), 17 - (-19));
    EXPECT_FLOAT_EQ(GetSignalValue(5, true), -19);
    EXPECT_FLOAT_EQ(GetSignalValue(6, false), 0);
    EXPECT_FLOAT_EQ(GetSignalValue(-1, false), 0);
    g_Doc.m_nPrSig = 1;
    EXPECT_FLOAT_EQ(GetSignalValue(0, false), -3);
    EXPECT_FLOAT_EQ(GetSignalValue(5, false), 19);
    EXPECT_FLOAT_EQ(GetSignalValue(5, true), 17 - (-19));
    // Traces start at 2.5 ms with 2 ms samples; the wavelet spans 5 ms (1 ms steps).
    g_Doc.m_Header.Range(RG_F, RA_T).min = 0.0025;
    EXPECT_EQ(GetSignalFrom(), -1);
    EXPECT_EQ(GetSignalTo(), 1);
    g_Doc.Clear();
    g_Doc.m_ExplPoints.Clear();
    g_Doc.m_Receivers.Clear();
}

TEST(Resample, CountsAndUnchangedStep) {
    std::vector<double> s(101, 1.0);
    int n = 101;
    double step = 0.001;
    double* out = sign_fill_signal_buffer(s.data(), n, step, 0.002);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(n, 51);
    EXPECT_DOUBLE_EQ(step, 0.002);
    delete[] out;
    n = 101;
    step = 0.001;
    EXPECT_EQ(sign_fill_signal_buffer(s.data(), n, step, 0.001), nullptr);
    EXPECT_EQ(n, 101);
}

// Central-difference slopes make the cubic exact for a quadratic away from
// the ends; a spike next to an interval is pulled in so that the interval
// does not overshoot.
TEST(Resample, QuadraticIsReproducedInside) {
    auto q = [](double k) { return 1 + 0.5 * k + 0.02 * k * k; }; // k in input samples
    std::vector<double> s(21);
    for (int j = 0; j < 21; j++)
        s[size_t(j)] = q(j);
    int n = 21;
    double step = 0.004;
    double* out = sign_fill_signal_buffer(s.data(), n, step, 0.001);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(n, 81);
    for (int i = 4; i <= 76; i++)
        EXPECT_NEAR(out[i], q(i / 4.0), 1e-9) << i;
    delete[] out;

    std::vector<double> spike = {0, 0, 0, 0, 1000, 0, 0};
    int m = 7;
    double st = 1;
    double* r = sign_fill_signal_buffer(spike.data(), m, st, 0.25);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i <= 8; i++) // the flat intervals before the one that rises to the spike
        EXPECT_NEAR(r[i], 0, 1e-9) << i;
    // Midway through the interval before the spike: the spike is pulled in to
    // 1.5 times the interval's length, giving an end slope of 0.75 and a dip of
    // 0.75 / 8; unlimited, the slope of 500 would dip to -62.5.
    EXPECT_NEAR(r[10], -0.09375, 1e-3);
    delete[] r;
}

std::vector<std::complex<double>> DirectDft(const std::vector<std::complex<double>>& x, int sign) {
    const size_t N = x.size();
    std::vector<std::complex<double>> X(N);
    for (size_t k = 0; k < N; k++)
        for (size_t j = 0; j < N; j++)
            X[k] += x[j] * std::polar(1.0, sign * 2 * kPi * double(j * k % N) / double(N));
    return X;
}

TEST(Fourier, FastAndDirectMatchReferenceSum) {
    const int N = 16;
    std::vector<std::complex<double>> x(N);
    std::vector<complex_f> xf(N);
    std::vector<double> re(N), im(N);
    for (int j = 0; j < N; j++) {
        x[size_t(j)] = {std::sin(0.7 * j) + 0.1 * j, std::cos(1.3 * j * j)};
        xf[size_t(j)] = complex_f(float(x[size_t(j)].real()), float(x[size_t(j)].imag()));
        re[size_t(j)] = x[size_t(j)].real();
        im[size_t(j)] = x[size_t(j)].imag();
    }
    const auto forward = DirectDft(x, -1);
    const auto backward = DirectDft(x, +1);
    std::vector<complex_f> direct(N), fast(N), directInv(N), fastInv(N);
    ASSERT_EQ(dft(xf.data(), direct.data(), N), 0);
    ASSERT_EQ(fft(xf.data(), fast.data(), N), 0);
    ASSERT_EQ(idft(xf.data(), directInv.data(), N), 0);
    ASSERT_EQ(ifft(xf.data(), fastInv.data(), N), 0);
    for (int k = 0; k < N; k++) {
        SCOPED_TRACE(k);
        const std::complex<double> want = forward[size_t(k)] / double(N);
        EXPECT_NEAR(direct[size_t(k)].real(), want.real(), 1e-5);
        EXPECT_NEAR(direct[size_t(k)].imag(), want.imag(), 1e-5);
        EXPECT_NEAR(fast[size_t(k)].real(), want.real(), 1e-5);
        EXPECT_NEAR(fast[size_t(k)].imag(), want.imag(), 1e-5);
        EXPECT_NEAR(directInv[size_t(k)].real(), backward[size_t(k)].real(), 1e-4);
        EXPECT_NEAR(directInv[size_t(k)].imag(), backward[size_t(k)].imag(), 1e-4);
        EXPECT_NEAR(fastInv[size_t(k)].real(), backward[size_t(k)].real(), 1e-4);
        EXPECT_NEAR(fastInv[size_t(k)].imag(), backward[size_t(k)].imag(), 1e-4);
    }
    // Forward (which carries 1/n) then inverse gives the input back.
    do_fft(1, 4, re.data(), im.data());
    do_fft(-1, 4, re.data(), im.data());
    for (int j = 0; j < N; j++) {
        EXPECT_NEAR(re[size_t(j)], x[size_t(j)].real(), 1e-12);
        EXPECT_NEAR(im[size_t(j)], x[size_t(j)].imag(), 1e-12);
    }
    EXPECT_EQ(dft(xf.data(), direct.data(), 0), -1);
    EXPECT_EQ(idft(xf.data(), direct.data(), 0), -1);
}

TEST(Fourier, ConstantImpulseAndPowersOfTwo) {
    const int N = 12;
    std::vector<double> constant(N, 2.5);
    std::vector<complex_f> X(N), ones(N), impulse(N, complex_f(0, 0));
    dft(constant.data(), X.data(), N);
    EXPECT_NEAR(X[0].real(), 2.5, 1e-6);
    for (int k = 1; k < N; k++)
        EXPECT_NEAR(std::abs(X[size_t(k)]), 0, 1e-5) << k; // single-precision angles
    impulse[0] = 1;
    idft(impulse.data(), ones.data(), N);
    for (const complex_f& v : ones)
        EXPECT_NEAR(std::abs(v - complex_f(1, 0)), 0, 1e-6);

    const struct {
        int n;
        bool power;
        int log;
    } rows[] = {{1, true, 0}, {2, true, 1},  {5, false, 3}, {6, false, 3},
                {8, true, 3}, {0, false, 0}, {-4, false, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(islog2(r.n), r.power) << r.n;
        EXPECT_EQ(log2(r.n), r.log) << r.n;
    }
}

// A two-term wavelet 0.5, 1 has its zero outside the unit circle; its
// minimum-phase equivalent with the same amplitude spectrum is 1, 0.5. Both
// the fast path (64 samples) and the direct one (60) must find it; a unit
// impulse is already minimum phase.
TEST(Fourier, MinimumPhase) {
    for (int n : {64, 60}) {
        SCOPED_TRACE(n);
        std::vector<double> in(size_t(n), 0.0), out(size_t(n), 9.0);
        in[0] = 0.5;
        in[1] = 1;
        ASSERT_TRUE(get_min_phase(in.data(), out.data(), n));
        EXPECT_NEAR(out[0], 1, 1e-3);
        EXPECT_NEAR(out[1], 0.5, 1e-3);
        for (int k = 2; k < n; k++)
            EXPECT_NEAR(out[size_t(k)], 0, 1e-3) << k;

        std::fill(in.begin(), in.end(), 0.0);
        in[0] = 1;
        ASSERT_TRUE(get_min_phase(in.data(), out.data(), n));
        EXPECT_NEAR(out[0], 1, 1e-4);
        for (int k = 1; k < n; k++)
            EXPECT_NEAR(out[size_t(k)], 0, 1e-4) << k;
    }
}

} // namespace
