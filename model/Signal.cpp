// Source wavelet generation and resampling, and the wavelet formula family.
#include "model/Signal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/CString.h"
#include "model/Fourier.h"

namespace {

// Pi and its multiples as the single-precision constants the wavelets are
// defined with.
const double kPi = 3.1415927410125732;
const double kTwoPi = 6.2831854820251465;
const double kQuarterPi = 0.7853981852531433;
const double kSqrtPi = 1.772453875567027;
// Amplitude normalisation of the tabulated pulses.
const double kPulseNorm = 1.4618326099921428;
// Exponents below this give samples of 0.
const double kSmallestExponent = -100;

// This table and the four below are indexed by the wavelet kind, which must pass through LimitKind
// first.
const double kSourPhas[3] = {1.06, 1.13, 1.21};
const double kSourInct[3] = {-0.9, -1.0, 11.0};
const double kSourInctPlane[3] = {-0.9, -1.0, -11.0};
const double kSourArgs[3] = {-0.75, -0.04, 0.16};
const double kSourArgt[3] = {10.0, 10.0, 0.0};

const double* SourPace() {
    static const double pace[3] = {kPi / std::sqrt(2.0), kPi / std::sqrt(2.0), kPi / std::sqrt(2.0)};
    return pace;
}

// Out-of-range kinds take the nearest valid one: -1 becomes 0 and 7 becomes 2.
int LimitKind(int kind) {
    return std::clamp(kind, 0, 2);
}

// Taper of the plane-wave spectrum: raised cosines below E and above G.
double SpectrumTaper(double nu, double E, double G) {
    // Rises from 0 at nu = 0 to 1 at E. The falling side is also E wide, so with the caller's G =
    // 1.8f it reaches 0 at 2f.
    if (nu < E) return 0.5 * (1 - std::cos(kPi * nu / E));
    if (nu <= G) return 1;
    return 0.5 * (1 + std::cos(kPi * (nu - G) / E));
}

// Plane-wave spectrum sum of n frequencies between 0 and 2f, without amplitude.
double PlaneSpectrumSum(double t, int n, double f) {
    const double delta = f / n, E = 0.2 * f, G = 1.8 * f;
    // P damps the sum away from t = -0.003, where it is 1; at t = 0.017 it is 1 + 5000 * 0.0004 =
    // 3.
    const double P = 1 + 5000 * (t + 0.003) * (t + 0.003);
    double sum = 0;
    for (int j = 0; j < 2 * n; j++) {
        const double nu = j * delta;
        const double w = j == 0 ? 0.5 : 1.0;
        sum += w * std::sqrt(nu) * SpectrumTaper(nu, E, G) * std::cos(kTwoPi * nu * t + kQuarterPi) / P;
    }
    return sum;
}

} // namespace

// The peak is 1 at t = 0 and the sign changes where 2 * y * y = 1, about 9 ms from the peak for f
// = 25.
double signal_ricker(double t, double f) {
    const double y = kPi * f * t;
    if (-y * y < kSmallestExponent) return 0;
    return (1 - 2 * y * y) * std::exp(-y * y);
}

// A cosine of frequency f under a Gaussian envelope; a larger v makes the envelope narrower.
double signal_puzirev(double t, double f, double v, double phase) {
    const double y = v * f * t;
    if (-y * y < kSmallestExponent) return 0;
    return std::exp(-y * y) * std::cos(kTwoPi * f * t - phase);
}

double signal_quelvarn(double t, double f, int kind) {
    const int k = LimitKind(kind);
    // The pulse is placed by its phase constant: for kind 0 and f = 50, u is 0 at t = 1.06 / 50 =
    // 0.0212 s.
    const double u = (t * f - kSourPhas[k]) * SourPace()[k];
    if (u > 10 || u < -10) return 0;
    const double e = u - 0.444;
    return (kSourInct[k] / kPulseNorm) * std::exp(-e * e) * (e - kSourArgs[k]) * (e - kSourArgt[k]);
}

double signal_quelvarn_plane_spectrum(double t, double f, double, int n, int kind) {
    return (kSourInctPlane[LimitKind(kind)] / kPulseNorm) * PlaneSpectrumSum(t, n, f);
}

double signal2(double t, int n, double f, double, double) {
    return PlaneSpectrumSum(t, n, f);
}

// Largest at x = f, where a = 1, and cut to 0 beyond ten times f.
double signal_ricker_spectra(double x, double f) {
    const double a = (x / f) * (x / f);
    if (a > 100) return 0;
    return 2 * a * std::exp(-a) / (f * kSqrtPi);
}

double signal_puzirev_spectra(double x, double f, double v, double phase) {
    const double r = (x / f - 1) * kPi / v;
    const double a = r * r;
    if (-a < kSmallestExponent) return 0;
    return (kSqrtPi / (2 * v * f)) * std::exp(-a) * 2 * std::cos(phase);
}

// Adds the Gaussian lobes around -f and +f, where signal_puzirev_spectra takes only the one around
// +f.
double signal_puzirev_spectraa(double x, double f, double v, double phase) {
    const double r = x / f;
    const double g = (kPi / v) * (kPi / v);
    const double a1 = -g * (1 + r) * (1 + r), a2 = -g * (r - 1) * (r - 1);
    const double e1 = a1 < kSmallestExponent ? 0 : std::exp(a1);
    const double e2 = a2 < kSmallestExponent ? 0 : std::exp(a2);
    const double c = e1 * std::cos(phase) + e2 * std::cos(phase);
    const double s = e1 * std::sin(phase) + e2 * std::sin(phase);
    return (kSqrtPi / (2 * v * f)) * std::sqrt(c * c + s * s);
}

// Sine sum over samples taken at times i * d - e; fourc is the cosine counterpart with the same
// scale.
double fours(double w, const double* values, int n, double d, double e) {
    double sum = 0;
    for (int i = 0; i < n; i++)
        sum += std::sin(kTwoPi * w * (i * d - e)) * values[i];
    return 2 / (n * kPi) * sum;
}

double fourc(double w, const double* values, int n, double d, double e) {
    double sum = 0;
    for (int i = 0; i < n; i++)
        sum += std::cos(kTwoPi * w * (i * d - e)) * values[i];
    return 2 / (n * kPi) * sum;
}

// For each of 2n frequencies, takes the cosine and sine sums of the samples, weights them by the
// root of the frequency and adds them back at t with a shift of an eighth of a period. One call
// therefore costs 2 * n * n steps.
double signal1(double t, const double* values, int n, double d, double e, double g) {
    const double h = 2 / (kPi * n);
    double total = 0;
    for (int i = 0; i < 2 * n; i++) {
        const double nu = (2 * e / n) * i;
        const double m = i == 0 ? std::sqrt(nu) / 2 : std::sqrt(nu);
        const double omega = kTwoPi * nu;
        double C = 0, S = 0;
        for (int j = 0; j < n; j++) {
            C += std::cos((j * g - d) * omega) * values[j];
            S += std::sin((j * g - d) * omega) * values[j];
        }
        total += m * h * (C * std::cos(omega * t + kQuarterPi) + S * std::sin(omega * t + kQuarterPi));
    }
    return total / 13.7 * 1.12;
}

// Resamples with a cubic per input interval. The caller owns the returned array, and n and step
// change only on success. Null also comes back when the sample count would stay the same, so it
// does not always mean failure.
double* sign_fill_signal_buffer(const double* s, int& n, double& step, double newStep) {
    // m is the last output index: 5 samples at 0.5 resampled to 0.25 give m = 8, so 9 samples.
    const int m = int((n - 1) * step / newStep);
    if (m + 1 == n || m < 0) return nullptr;
    double* out = new (std::nothrow) double[size_t(m) + 1];
    if (out == nullptr) return nullptr;
    int i = 0;
    for (int j = 0; j + 1 < n && i <= m; j++) {
        const double t0 = j * step, t1 = (j + 1) * step;
        // At either end the missing neighbour is replaced by the end sample itself, which makes
        // its distance 0.
        const double tm = j > 0 ? (j - 1) * step : t0;
        const double t2 = j + 2 < n ? (j + 2) * step : t1;
        double vm = j > 0 ? s[j - 1] : s[j];
        const double v0 = s[j], v1 = s[j + 1];
        double v2 = j + 2 < n ? s[j + 2] : s[j + 1];
        const double W = std::hypot(t1 - t0, v1 - v0);
        const double V = std::hypot(t0 - tm, v0 - vm);
        const double C = std::hypot(t2 - t1, v2 - v1);
        // Neighbours far off the interval's chord are pulled in softly so that
        // a spike next to the interval does not make the cubic overshoot.
        const double A = 1.5 * W, B = 6 * W;
        if (V > A) {
            // The limit is continuous at both thresholds: with W = 2, A is 3 and B is 12, so V = 6
            // is shortened to 6 - 9 / 9 = 5, and V = 12 to 3.
            const double L = V < B ? V - (V - A) * (V - A) / (B - A) : A;
            vm = float(v0 + (vm - v0) * L / V);
        }
        if (C > A) {
            const double L = C < B ? C - (C - A) * (C - A) / (B - A) : A;
            v2 = float(v1 + (v2 - v1) * L / C);
        }
        const double s0 = (v1 - vm) / 2;
        const double mid = W >= 1.5 * C ? v1 + 1.5 * C * (v0 - v1) / W : v0;
        const double s1 = (v2 - mid) / 2;
        const double E = s0 - 2 * (v1 - v0) + s1;
        const double T = 3 * (v1 - v0) - 2 * s0 - s1;
        // The cubic gives v0 at F = 0 and v1 at F = 1, so adjoining intervals meet. The index i
        // carries on from one interval to the next, which fills each output once.
        for (; i <= m; i++) {
            const double tau = i * newStep;
            if (tau > t1) break;
            const double F = (tau - t0) / (t1 - t0);
            out[i] = ((E * F + T) * F + s0) * F + v0;
        }
    }
    // Output times that rounding put past the last input sample take its value.
    for (; i <= m; i++)
        out[i] = s[n - 1];
    step = newStep;
    n = m + 1;
    return out;
}

// The default peak time stays in force for a tabulated signal, because CreateSignal returns before
// it sets one for type 3.
CSignal::CSignal() : m_pSignal(nullptr), m_nSignalSize(0), m_dSignalStep(0.002), m_dPeakTime(0.06) {}

CSignal::~CSignal() {
    delete[] m_pSignal;
}

// Type 3 resamples the given table to dt; the other types generate a wavelet on a fine step of
// their own. The old samples are freed first, so they are lost even when the call fails.
bool CSignal::CreateSignal(int type, int minPhase, int kind, double dt, double f, double phase,
                           double damping, int& count, const double* table, double tableStep, double) {
    delete[] m_pSignal;
    m_pSignal = nullptr;
    m_nSignalSize = 0;
    const int k = LimitKind(kind);
    // Only type 2 uses v. It needs a damping of at least 1, where 1 gives v = 0 and a flat
    // envelope.
    const double v = std::sqrt(3.7 * std::log(damping));
    double T0 = 0;
    double step = 0;
    int size = 0;

    if (type == 3) {
        if (count <= 0 || table == nullptr) return false;
        size = count;
        step = tableStep;
        double* resampled = sign_fill_signal_buffer(table, size, step, dt);
        // The table is then copied unchanged and keeps its own step.
        if (resampled == nullptr) {
            size = count;
            step = tableStep;
            resampled = new (std::nothrow) double[size_t(size)];
            if (resampled == nullptr) return false;
            std::memcpy(resampled, table, sizeof(double) * size_t(size));
        }
        m_pSignal = resampled;
    } else {
        if (!(f > 0)) {
            u_Error("Error! Signal frequency %g Hz: a generated wavelet needs a frequency above 0 (\"st=\" "
                    "step).\n",
                    f);
            return false;
        }
        size = 32000;
        // Overwrites the caller's count; PrepareSignal passes a local copy, so its table count is
        // not affected.
        count = size;
        // T is 4 / f, so for f = 50 the samples span 0.16 s at about 5 microseconds, and T0 is
        // 0.082 s.
        const double T = 2.8 / (0.7 * f);
        step = 2 * T / 31999;
        T0 = T + 0.002;
        m_pSignal = new (std::nothrow) double[size_t(size)];
        if (m_pSignal == nullptr) return false;
        double t = 0;
        for (int n = 0; n < size; n++, t += step) {
            double sample;
            if (type == 1) {
                const double c = kPi * f * (t - T0);
                const double D = -c * c;
                sample = D < kSmallestExponent ? 0 : (1 + 2 * D) * std::exp(D);
            } else if (type == 2) {
                const double y = v * f * (t - T0);
                const double D = -y * y;
                sample = D < kSmallestExponent ? 0 : std::exp(D) * std::cos(phase + kTwoPi * f * (t - T0));
            } else if (type == 5)
                sample = (kSourInctPlane[k] / kPulseNorm) * PlaneSpectrumSum(t, size, f);
            else
                sample = signal_quelvarn(t, f, k);
            m_pSignal[n] = sample;
        }
    }
    m_nSignalSize = size;
    m_dSignalStep = step;

    // Must precede the peak search below, because the conversion replaces the samples.
    if (minPhase && type != 5) {
        double* minimum = new (std::nothrow) double[size_t(size)];
        if (minimum == nullptr || !get_min_phase(m_pSignal, minimum, size)) {
            delete[] minimum;
            return false;
        }
        delete[] m_pSignal;
        m_pSignal = minimum;
    }
    if (type == 3) return true;

    // Starts from the nominal centre and moves only to a strictly larger magnitude, so a tie keeps
    // the centre.
    int peak = std::min(int(T0 / step + 0.5), size - 1);
    for (int n = 0; n < size; n++)
        if (std::fabs(m_pSignal[n]) > std::fabs(m_pSignal[peak])) peak = n;
    m_dPeakTime = step * peak;
    return true;
}

double CSignal::GetSignal(double t) const {
    const int size = m_nSignalSize;
    const double step = m_dSignalStep;
    if (m_pSignal == nullptr || size <= 0 || step <= 0 || t < 0 || t > step * size) return 0;
    const double x = t / step;
    // Fades linearly to 0 over one step after the last sample: with 100 samples, x = 99.25 gives
    // 0.75 of it. This branch also keeps i + 1 below within the array.
    if (x >= size - 1) return (size - x) * m_pSignal[size - 1];
    const int i = int(x);
    return (x - i) * m_pSignal[i + 1] + (1 - x + i) * m_pSignal[i];
}

// Returns the time one step after the last non-zero sample, where the interpolation has reached 0.
// Sample 0 is not examined, so a signal with only that one set gives 0.
double CSignal::GetMaxTime() const {
    if (m_pSignal == nullptr || m_dSignalStep <= 0) return 0;
    for (int i = m_nSignalSize - 1; i >= 1; i--)
        if (m_pSignal[i] != 0) return m_dSignalStep * (i + 1);
    return 0;
}
