// The source wavelet: generated (Ricker, damped cosine, special pulse,
// plane-wave spectrum) or resampled from a table, and the formula functions
// of the wavelet family.
#pragma once

// Samples of one wavelet at a fixed step; lives inside PrepareSignal.
class CSignal {
  public:
    CSignal();
    CSignal(const CSignal&) = delete;
    CSignal& operator=(const CSignal&) = delete;
    virtual ~CSignal();

    // Builds the samples for signal type (1 Ricker, 2 damped cosine, 3 table,
    // 5 plane spectrum, others the special pulse of kind). dt is the
    // computation step (s, type 3 only), f the frequency (Hz), phase in
    // radians; count is the table's sample count in and the count used out.
    // False for an empty table, a frequency not above 0 of a generated type,
    // or an allocation failure.
    bool CreateSignal(int type, int minPhase, int kind, double dt, double f, double phase, double damping,
                      int& count, const double* table, double tableStep, double tableDelay);
    // Wavelet at t seconds, linear between samples, falling to 0 over the last interval.
    double GetSignal(double t) const;
    // End of the last nonzero sample, s; 0 when only sample 0 is nonzero.
    double GetMaxTime() const;

    double* m_pSignal;
    int m_nSignalSize;
    double m_dSignalStep; // s
    double m_dPeakTime;   // s
};

// Resamples n samples of step onto newStep with a limited cubic; updates n
// and step. Null when the count would not change or memory is short; the
// caller frees the result with delete[].
double* sign_fill_signal_buffer(const double* samples, int& n, double& step, double newStep);

// Formula functions of the wavelet family (t in s, f in Hz).
double signal_ricker(double t, double f);
double signal_puzirev(double t, double f, double v, double phase);
double signal_quelvarn(double t, double f, int kind);
double signal_quelvarn_plane_spectrum(double t, double f, double unused, int n, int kind);
double signal2(double t, int n, double f, double, double);
double signal_ricker_spectra(double x, double f);
double signal_puzirev_spectra(double x, double f, double v, double phase);
double signal_puzirev_spectraa(double x, double f, double v, double phase);
double fours(double w, const double* values, int n, double d, double e);
double fourc(double w, const double* values, int n, double d, double e);
double signal1(double t, const double* values, int n, double d, double e, double g);

// The document's wavelet table as run control writes it to the wavelet file.
int GetSignalLength();
float GetSignalValue(int i, bool derivative);
int GetSignalFrom();
int GetSignalTo();
