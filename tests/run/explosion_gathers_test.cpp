// The level of the program's gathers: an explosion in a homogeneous full
// space against the closed-form P wave of a 3-D point moment, worked out here
// from the wavelet table written into the model. The mean stress and the
// particle velocity must reach the closed form's peak within a few per cent
// on the source plane and on a line across it, and the mean-stress pulse must
// pass at its travel time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "SegyReadback.h"
#include "foundation/Size.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kVp = 3000, kVs = 1700, kRho = 2200; // m/s, m/s, kg/m^3
constexpr double kDx = 10, kDt = 0.001;               // m, s
constexpr double kFreq = 12;                          // Ricker peak frequency, Hz ("st" step)
constexpr double kSourceX = 200, kSourceZ = 200;      // m
constexpr double kLineY = 100;                        // m, the second receiver line

double Ricker(double t) {
    const double a = kPi * kFreq * t;
    return (1 - 2 * a * a) * std::exp(-a * a);
}
double RickerRate(double t) {
    const double a = kPi * kFreq * t;
    return 2 * a * (2 * a * a - 3) * std::exp(-a * a) * kPi * kFreq;
}

// The wavelet table of the model: the Ricker pulse every 1 ms, peak in the middle.
constexpr int kTableHalf = 100;
std::string WaveletTable() {
    std::string text = "signtbl=";
    char value[32];
    for (int i = -kTableHalf; i <= kTableHalf; ++i) {
        std::snprintf(value, sizeof(value), "%.9f;", Ricker(i * kDt));
        text += value;
    }
    return text + "\n";
}

struct Point {
    int x, z; // m
};
// Receivers below the source (where Uz is the radial velocity) and off it.
const Point kReceivers[] = {{200, 300}, {200, 350}, {320, 290}, {40, 200}, {80, 80}};
constexpr int kCount = sizeof(kReceivers) / sizeof(kReceivers[0]);

std::string Model() {
    std::string text = "lbh= 'Explosion'\nlbx= 0 400 10\nlby= 0 400 10\nlbt= 0 0.18 0.001\ngx= 0 400 10\n"
                       "gy= 0 400 10\ngt= 0 0.18 0.001\nfx= 0 400 40\nfz= 0 0 0\nfy= 0 0 100\n"
                       "ft= 0 0.18 0.001\nsx= 200 200 10\nsy= 0 0 40\nst= 0 30 12\nmx= 0 0 1000\n"
                       "gcn= 1 0 0 0 1\ngcr= -1 0 0 1 525312 96\nafx= afz=";
    for (const Point& p : kReceivers)
        text += " " + std::to_string(p.x) + " " + std::to_string(p.z);
    text += "\nasx= asz= 200 200\nlh= 'Rock' lx= lz= -10 -10 410 -10 410 410 -10 410 lp= 3000 lq= 2200 "
            "lr= 1700\nver5.0\nPrSig=3\nSignDT=0.001\n";
    return text + WaveletTable();
}

std::string Task(double k2Max, int nK2, const std::string& extra = "") {
    char k2[160];
    std::snprintf(k2, sizeof(k2), "First k2 = %g\nLast k2 = %g\nNumber of k2 = %d\n", -k2Max, k2Max, nK2);
    return std::string("[TASK]\ntaskType = all\n[modeling]\nModel Name = explosion.vek\n[2.5D]\ndx = 10\n"
                       "dz = 10\ndt = 0.001\n") +
           k2 +
           "First line Y = 0\nLast line Y = 100\nNumber of lines = 2\n[optimization]\n"
           "threads per process = 4\n" +
           extra;
}

// The source: the table is normalised to a peak of -1e6 and step i adds
// table values i and i - 1 to each normal stress (a stored stress is Pa /
// 15000 over one cell), so the moment rate is -1e6 * 15000 dx^2 (R(t') +
// R(t' - dt)) / dt; an explosion starts a quarter period before the table's
// peak reaches the field: t' = t - 1/(4 f).
double MomentRate(double t) {
    const double tq = t - 0.25 / kFreq;
    return -1e6 * 15000 * kDx * kDx * (Ricker(tq) + Ricker(tq - kDt)) / kDt;
}
double MomentAcceleration(double t) {
    const double tq = t - 0.25 / kFreq;
    return -1e6 * 15000 * kDx * kDx * (RickerRate(tq) + RickerRate(tq - kDt)) / kDt;
}

// Closed form of an isotropic moment M(t): u = grad phi with phi =
// -M(t - r/a) / (4 pi rho a^2 r). Radial velocity (dM/dt / r^2 + d2M/dt2 /
// (a r)) / (4 pi rho a^2); mean stress K lap(phi) = -K d2M/dt2 / (4 pi rho
// a^4 r), K = rho (a^2 - 4 b^2 / 3).
double VelocityComponent(double t, double x, double y, double z, int axis) {
    const double r = std::sqrt(x * x + y * y + z * z);
    const double tau = t - r / kVp;
    const double vr =
        (MomentRate(tau) / (r * r) + MomentAcceleration(tau) / (kVp * r)) / (4 * kPi * kRho * kVp * kVp);
    return vr * (axis == 0 ? x : axis == 1 ? y : z) / r;
}
double MeanStress(double t, double r) {
    const double K = kRho * (kVp * kVp - 4 * kVs * kVs / 3);
    return -K * MomentAcceleration(t - r / kVp) / (4 * kPi * kRho * kVp * kVp * kVp * kVp * r);
}

// Largest magnitude of f over the record, sampled finely.
template <class F> double PeakOf(F f) {
    double peak = 0;
    for (double t = 0; t < 0.18; t += 1e-5)
        peak = std::max(peak, std::fabs(f(t)));
    return peak;
}

double Peak(const std::vector<float>& trace) {
    double peak = 0;
    for (float v : trace)
        peak = std::max(peak, std::fabs(static_cast<double>(v)));
    return peak;
}

} // namespace

TEST(ExplosionGathers, PeaksAndArrivalsFollowTheClosedFormPWaveOfThePointMoment) {
    CScratchFolder folder;
    WriteTextFile("explosion.vek", Model());
    // k2 up to 0.12 1/m: the taper is 1 within 1 % up to 0.084 1/m, the P wave
    // number at 40 Hz, above which the pulse holds under 1e-3 of its energy;
    // steps of 0.0075 1/m put the first image line 838 m away, beyond the record.
    WriteTextFile("runtask.ini", Task(0.12, 33));
    const ProgramRun run = RunProgram({}, 0, 120);
    ASSERT_EQ(run.code, 0);
    SegyReadback uz, uc;
    ASSERT_TRUE(ReadWithSegyio("explosion+GathUz.sgy", uz));
    ASSERT_TRUE(ReadWithSegyio("explosion+GathUc.sgy", uc));
    ASSERT_EQ(uc.traces, 2 * kCount);
    ASSERT_EQ(uc.intervalMicro, 1000);

    for (int t = 0; t < uc.traces; ++t) {
        const SegyTraceHeader& h = uc.headers[static_cast<size_t>(t)];
        const Point& p = kReceivers[t % kCount];
        const double x = p.x - kSourceX, z = p.z - kSourceZ, y = t < kCount ? 0 : kLineY;
        ASSERT_EQ(h.receiverX, p.x);
        ASSERT_EQ(h.receiverY, y);
        const double r = std::sqrt(x * x + y * y + z * z);
        SCOPED_TRACE(testing::Message()
                     << "receiver (" << p.x << ", " << y << ", " << p.z << "), " << r << " m from the shot");

        // Mean stress, read at the cell (stored stress times 0.01).
        const std::vector<float>& c = uc.data[static_cast<size_t>(t)];
        const double expected = 0.01 / 15000 * PeakOf([&](double s) { return MeanStress(s, r); });
        EXPECT_NEAR(Peak(c) / expected, 1.0, 0.04) << "peak " << Peak(c) << ", closed form " << expected;
        // The pulse is the time derivative of the moment rate, two lobes of one
        // size either side of the passing of the table's peak at r/a + 1/(4 f)
        // + dt/2; there the trace changes sign.
        const auto hi = std::max_element(c.begin(), c.end()), lo = std::min_element(c.begin(), c.end());
        size_t k = static_cast<size_t>(std::min(hi, lo) - c.begin());
        const size_t b = static_cast<size_t>(std::max(hi, lo) - c.begin());
        while (k < b && (c[k] > 0) == (c[k + 1] > 0))
            ++k;
        const double zero = (k + c[k] / (c[k] - c[k + 1])) * kDt;
        EXPECT_NEAR(zero, r / kVp + 0.25 / kFreq + kDt / 2, 1.5 * kDt);

        // The z velocity below the source is the radial velocity, averaged
        // over the receiver cell and its four neighbours, each read where the
        // staggered grid keeps it (half a cell above the cell centre); times 1000.
        if (p.x == kSourceX) {
            auto reading = [&](double s) {
                double sum = 0;
                const double at[5][2] = {{0, 0}, {-kDx, 0}, {kDx, 0}, {0, -kDx}, {0, kDx}};
                for (const auto& d : at)
                    sum += VelocityComponent(s, x + d[0], y, z + d[1] - kDx / 2, 2);
                return 1000 * sum / 5;
            };
            const double v = PeakOf(reading);
            const std::vector<float>& u = uz.data[static_cast<size_t>(t)];
            EXPECT_NEAR(Peak(u) / v, 1.0, 0.04) << "peak " << Peak(u) << ", closed form " << v;
        }
    }
}

// A k2 range cut short of the pulse's wave numbers (0.04 1/m, the P wave
// number at 19 Hz): the gather is no longer the 3-D wave, but still the sum
// over the planes the run kept of Re(U exp(i k2 y)) dk2 / (2 pi), each plane
// weighted by the taper 1/sqrt(1 + (c1 tan(c2 k2))^8), c1 = 1/tan(0.4 pi),
// c2 = 0.49 pi / 0.04; a plane's files hold 1000 Re U and -1000 Im U (0.01
// for the mean stress) of |k2|, whose field at -|k2| is the conjugate.
TEST(ExplosionGathers, AK2RangeCutShortIsTheTaperedSumOfItsPlanes) {
    CScratchFolder folder;
    WriteTextFile("explosion.vek", Model());
    const double kmax = 0.04;
    const int n = 11;
    WriteTextFile("runtask.ini", Task(kmax, n, "[Merge]\nDelete Temporary = 0\n"));
    const ProgramRun run = RunProgram({}, 0, 120);
    ASSERT_EQ(run.code, 0);
    SegyReadback uc;
    ASSERT_TRUE(ReadWithSegyio("explosion+GathUc.sgy", uc));
    ASSERT_EQ(uc.traces, 2 * kCount);

    const double dk = 2 * kmax / (n - 1);
    std::vector<std::vector<double>> expected(static_cast<size_t>(uc.traces),
                                              std::vector<double>(static_cast<size_t>(uc.samples), 0.0));
    for (int i = 0; i < n; ++i) {
        const double k2 = -kmax + i * dk, k = std::fabs(k2);
        char number[32];
        std::snprintf(number, sizeof(number), "%.5f", k);
        std::string text = number;
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.') text.pop_back();
        CSizeN reSize, imSize;
        const std::vector<float> re = ReadTraceFile("explosion/1/reUc-1(k2=" + text + ").rec", reSize);
        const std::vector<float> im = ReadTraceFile("explosion/1/imUc-1(k2=" + text + ").rec", imSize);
        ASSERT_EQ(reSize.cx, kCount) << "plane k2=" << text;
        ASSERT_EQ(imSize.cx, kCount) << "plane k2=" << text;
        ASSERT_EQ(reSize.cy, uc.samples);
        const double c = std::tan(0.49 * kPi * k2 / kmax) / std::tan(0.4 * kPi);
        const double w = dk / (2 * kPi) / std::sqrt(1 + std::pow(c, 8));
        for (int t = 0; t < uc.traces; ++t) {
            const double y = t < kCount ? 0 : kLineY;
            for (int s = 0; s < uc.samples; ++s) {
                const size_t at = static_cast<size_t>(s) * kCount + t % kCount;
                expected[static_cast<size_t>(t)][static_cast<size_t>(s)] +=
                    w * (re[at] * std::cos(k * y) + im[at] * std::sin(k * y));
            }
        }
    }
    double scale = 0;
    for (const auto& trace : expected)
        for (double v : trace)
            scale = std::max(scale, std::fabs(v));
    ASSERT_GT(scale, 0);
    for (int t = 0; t < uc.traces; ++t)
        for (int s = 0; s < uc.samples; ++s)
            ASSERT_NEAR(uc.data[static_cast<size_t>(t)][static_cast<size_t>(s)],
                        expected[static_cast<size_t>(t)][static_cast<size_t>(s)], 1e-5 * scale)
                << "trace " << t << " sample " << s;
}
