// Discrete Fourier transforms (radix-2 fast and direct single-precision) and
// the minimum-phase conversion of a wavelet through its cepstrum.
#pragma once

#include <complex>

typedef std::complex<float> complex_f;

// In-place radix-2 transform of 2^m values; direction 1 uses exp(-2 pi i jk/N)
// and divides by 2^m, -1 uses exp(+2 pi i jk/N) without scaling. Returns 0.
int do_fft(short direction, long m, double* re, double* im);

// Direct transforms over N points, accumulated in single precision; the
// forward forms divide by N. -1 when N < 1, else 0.
int dft(const double* x, complex_f* X, int N);
int dft(const complex_f* x, complex_f* X, int N);
int do_dft(const complex_f* x, complex_f* X, int N);
int idft(const complex_f* X, complex_f* x, int N);
int idft(const double* x, complex_f* X, int N);
int do_idft(const complex_f* X, complex_f* x, int N);

// Fast transforms through do_fft; N must be a power of two.
int fft(const double* x, complex_f* X, int N);
int fft(const complex_f* x, complex_f* X, int N);
int ifft(const complex_f* X, complex_f* x, int N);
int ifft(const double* x, complex_f* X, int N);

// True for 1, 2, 4, ...; the smallest m with 2^m >= n (0 for n <= 1).
bool islog2(int n);
int log2(int n);

// Minimum-phase equivalent of n samples; false when memory is short.
bool get_min_phase(const double* in, double* out, int n);
