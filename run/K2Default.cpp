// The default k2 sampling of a task without k2 ends: a range that holds every
// crossline wave number the source band excites on the slowest wave, and a
// step fine enough that the crossline period outlasts the record.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "model/Signal.h"
#include "run/TaskReaderInternal.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The band ends where the wavelet's amplitude spectrum falls for good below
// this share of its peak (-40 dB; 2.77 times the peak frequency of a Ricker).
constexpr double kBandEdgeLevel = 0.01;
// Frequencies scanned between 0 and the sampling's Nyquist frequency, and the
// most wavelet samples transformed (the wavelet is resampled to fit).
constexpr int kSpectrumPoints = 2048;
constexpr int kMostWaveletSamples = 1024;

// The synthesis taper w(k) = 1 / sqrt(1 + (c1 tan(0.49 pi k / kmax))^8) stays
// above 0.999 up to 0.62 kmax: the range is widened so that the wave numbers
// that matter lie where the taper is flat.
constexpr double kFlatShareOfRange = 0.6;

// Amplitude of the Fourier transform of samples (step dt) at frequency f.
double Amplitude(const std::vector<double>& samples, double dt, double f) {
    const std::complex<double> turn = std::polar(1.0, -2 * kPi * f * dt);
    std::complex<double> phase = 1, sum = 0;
    for (double s : samples) {
        sum += s * phase;
        phase *= turn;
    }
    return std::abs(sum) * dt;
}

} // namespace

double WaveletUpperFrequency(CRudUzadorazDoc& doc) {
    const CDocHeader& h = doc.m_Header;
    const double f = h.Range(RG_S, RA_T).step;
    // A generated wavelet without a frequency is reported by the signal step.
    if (doc.m_nPrSig != 3 && !(f > 0)) return 0;
    CSignal signal;
    int count = doc.m_nSignTbl;
    const double dt = h.Range(RG_G, RA_T).step;
    if (!signal.CreateSignal(doc.m_nPrSig, doc.m_nSignMinPhase, h.m_Gcn[1], dt, f, doc.m_dFi0,
                             doc.m_dSuprCoef, count, doc.m_pSignTbl, doc.m_dSignDT, doc.m_dSignT1))
        return 0;
    const double length = signal.GetMaxTime();
    if (!(length > 0) || !(signal.m_dSignalStep > 0)) return 0;
    const int n = std::min(kMostWaveletSamples, static_cast<int>(length / signal.m_dSignalStep) + 1);
    const double step = length / n;
    std::vector<double> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        samples[static_cast<size_t>(i)] = signal.GetSignal(i * step);

    const double df = 0.5 / step / kSpectrumPoints;
    std::vector<double> amplitude(kSpectrumPoints + 1);
    for (int j = 0; j <= kSpectrumPoints; ++j)
        amplitude[static_cast<size_t>(j)] = Amplitude(samples, step, j * df);
    const double peak = *std::max_element(amplitude.begin(), amplitude.end());
    if (!(peak > 0)) return 0;
    const double edge = kBandEdgeLevel * peak;
    int j = kSpectrumPoints;
    while (j > 0 && amplitude[static_cast<size_t>(j)] < edge)
        --j;
    if (j == kSpectrumPoints) return j * df;
    // The edge between the last frequency above it and the next one.
    const double a = amplitude[static_cast<size_t>(j)], b = amplitude[static_cast<size_t>(j + 1)];
    return (j + (a - edge) / (a - b)) * df;
}

K2Default DefaultK2Sampling(CRudUzadorazDoc& doc) {
    K2Default d;
    double fUpper = WaveletUpperFrequency(doc);
    // Without a usable wavelet the signal step stops the run; the nominal
    // frequency keeps the printed range meaningful until then.
    if (!(fUpper > 0)) fUpper = doc.m_Header.Range(RG_S, RA_T).step;
    // The slowest wave: the shear wave where the model has one (the
    // document's estimate from the P velocity otherwise), or a slower P wave.
    double slowest = doc.GetMinCV(false);
    const double vs = doc.GetMinSV(false);
    if (vs > 0 && (vs < slowest || !(slowest > 0))) slowest = vs;
    if (!(slowest > 0)) slowest = 1000;
    d.k2max = 2 * kPi * fUpper / slowest / kFlatShareOfRange;

    // A crossline period 2 pi / step longer than twice the distance the
    // fastest wave runs in the record keeps the periodic images of the source
    // out of the traces.
    const double fastest = std::max(doc.GetMaxCV(false), slowest);
    const double record = doc.m_Header.Range(RG_F, RA_T).max;
    if (record > 0) {
        const double intervals = 2 * d.k2max * fastest * record / kPi;
        d.count = static_cast<int>(std::floor(intervals)) + 2;
        if (d.count % 2 == 0) ++d.count;
    }
    return d;
}
