// Radix-2 and direct discrete Fourier transforms and the cepstral
// minimum-phase conversion of a wavelet.
#include "model/Fourier.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

// Pi as the single-precision constant the transforms are defined with.
const double kPi = 3.1415927410125732;

// Direct transform of N complex values with kernel exp(sign * 2 pi i jk/N),
// every angle, product and sum in single precision; scaled by 1/N if asked.
void DirectTransform(const complex_f* x, complex_f* X, int N, double sign, bool scale) {
    const float inv = 1.0f / float(N);
    for (int i = 0; i < N; i++) {
        complex_f sum(0, 0);
        for (int j = 0; j < N; j++) {
            // The index product is formed in double, so it cannot overflow an int for large N;
            // only the finished angle is narrowed.
            const float theta = float(double(j) * (sign * 2 * kPi * i) / N);
            sum += x[j] * complex_f(std::cos(theta), std::sin(theta));
        }
        // X must not overlap x: each output sums the whole input, so an early write would spoil
        // the later sums.
        X[i] = scale ? sum * inv : sum;
    }
}

std::vector<complex_f> ToComplex(const double* x, int N) {
    std::vector<complex_f> c(size_t(N > 0 ? N : 0));
    for (int i = 0; i < N; i++)
        c[size_t(i)] = complex_f(float(x[i]), 0.0f);
    return c;
}

// Fast transform of N = 2^m values through do_fft.
void FastTransform(const complex_f* x, complex_f* X, int N, short direction) {
    std::vector<double> re(static_cast<size_t>(N)), im(static_cast<size_t>(N));
    for (int i = 0; i < N; i++) {
        re[size_t(i)] = x[i].real();
        im[size_t(i)] = x[i].imag();
    }
    // log2 rounds up, so N must be an exact power of two: N = 6 would give 3, and do_fft would
    // then treat six-element arrays as eight values.
    do_fft(direction, log2(N), re.data(), im.data());
    for (int i = 0; i < N; i++)
        X[i] = complex_f(float(re[size_t(i)]), float(im[size_t(i)]));
}

} // namespace

int do_fft(short direction, long m, double* re, double* im) {
    const long n = 1L << m;
    long j = 0;
    // Bit-reversal reordering: j is i with its m bits reversed, and the test i < j swaps each pair
    // once. For n = 8, i = 1 pairs with j = 4. The loop must stop before i = n - 1, where j has
    // all bits set and the inner loop would take k down to 0 and never end.
    for (long i = 0; i < n - 1; i++) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        long k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    double c1 = -1, c2 = 0;
    long l2 = 1;
    // Each stage merges blocks of l1 values into blocks of l2, turning the factor (u1, u2) by (c1,
    // c2), which starts as half a turn.
    for (long stage = 0; stage < m; stage++) {
        const long l1 = l2;
        l2 <<= 1;
        double u1 = 1, u2 = 0;
        for (long jj = 0; jj < l1; jj++) {
            for (long i = jj; i < n; i += l2) {
                const long i1 = i + l1;
                const double t1 = u1 * re[i1] - u2 * im[i1];
                const double t2 = u1 * im[i1] + u2 * re[i1];
                // The upper element is written first because it needs re[i] and im[i] before the
                // sums below change them.
                re[i1] = re[i] - t1;
                im[i1] = im[i] - t2;
                re[i] += t1;
                im[i] += t2;
            }
            const double z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        // Half-angle formulas for the next stage; c2 comes first because it needs the old c1. From
        // (-1, 0), direction 1 goes to (0, -1), a quarter turn.
        c2 = std::sqrt((1.0 - c1) / 2.0);
        if (direction == 1) c2 = -c2;
        c1 = std::sqrt((1.0 + c1) / 2.0);
    }
    if (direction == 1)
        for (long i = 0; i < n; i++) {
            re[i] /= n;
            im[i] /= n;
        }
    return 0;
}

int dft(const double* x, complex_f* X, int N) {
    if (N < 1) return -1;
    const std::vector<complex_f> c = ToComplex(x, N);
    DirectTransform(c.data(), X, N, -1, true);
    return 0;
}

int dft(const complex_f* x, complex_f* X, int N) {
    if (N < 1) return -1;
    DirectTransform(x, X, N, -1, true);
    return 0;
}

int do_dft(const complex_f* x, complex_f* X, int N) {
    return dft(x, X, N);
}

int idft(const complex_f* X, complex_f* x, int N) {
    if (N < 1) return -1;
    DirectTransform(X, x, N, 1, false);
    return 0;
}

int idft(const double* x, complex_f* X, int N) {
    if (N < 1) return -1;
    const std::vector<complex_f> c = ToComplex(x, N);
    DirectTransform(c.data(), X, N, 1, false);
    return 0;
}

int do_idft(const complex_f* X, complex_f* x, int N) {
    return idft(X, x, N);
}

int fft(const double* x, complex_f* X, int N) {
    const std::vector<complex_f> c = ToComplex(x, N);
    FastTransform(c.data(), X, N, 1);
    return 0;
}

int fft(const complex_f* x, complex_f* X, int N) {
    // The input is copied into work arrays first, so x and X may be the same array here, unlike in
    // dft.
    FastTransform(x, X, N, 1);
    return 0;
}

int ifft(const complex_f* X, complex_f* x, int N) {
    FastTransform(X, x, N, -1);
    return 0;
}

int ifft(const double* x, complex_f* X, int N) {
    const std::vector<complex_f> c = ToComplex(x, N);
    FastTransform(c.data(), X, N, -1);
    return 0;
}

bool islog2(int n) {
    // n & (n - 1) clears the lowest set bit: 8 leaves 0, 12 leaves 8.
    return n > 0 && (n & (n - 1)) == 0;
}

int log2(int n) {
    int m = 0;
    // The limit of 31 ends the loop before the shift reaches the sign bit; an n above 2^30 gives
    // 31.
    while (m < 31 && (1 << m) < n)
        m++;
    return m;
}

bool get_min_phase(const double* in, double* out, int n) {
    if (n < 1) return true;
    const int N = 4 * n;
    // Testing n is enough, since 4n is a power of two exactly when n is.
    const bool fast = islog2(n);
    std::vector<double> work, logMag;
    std::vector<complex_f> S, C;
    try {
        work.assign(size_t(N), 0.0);
        logMag.resize(size_t(N));
        S.resize(size_t(N));
        C.resize(size_t(N));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < n; i++)
        work[size_t(i)] = in[i];
    auto forwardReal = [&](const double* x, complex_f* X) { fast ? fft(x, X, N) : dft(x, X, N); };
    auto inverse = [&](const complex_f* X, complex_f* x) { fast ? ifft(X, x, N) : idft(X, x, N); };

    forwardReal(work.data(), S.data());
    // The floor keeps the logarithm finite at spectral zeros.
    for (int k = 0; k < N; k++)
        logMag[size_t(k)] = std::log(std::fmax(1e-7, double(std::abs(S[size_t(k)]))));
    forwardReal(logMag.data(), C.data());
    const int half = n / 2;
    for (int k = 1; k < N; k++)
        C[size_t(k)] = k < half ? complex_f(0, 0) : C[size_t(k)] * 2.0f;
    inverse(C.data(), S.data());
    for (int k = 0; k < N; k++) {
        const complex_f z = S[size_t(k)];
        const float mag = std::exp(z.real());
        S[size_t(k)] = complex_f(mag * std::cos(z.imag()), mag * std::sin(z.imag()));
    }
    // This inverse does not scale: the 1/N of the first forward transform is still in the
    // magnitudes and balances it.
    inverse(S.data(), C.data());
    // The input was copied to work at the start, so in and out may be the same array.
    for (int k = 0; k < n; k++)
        out[k] = C[size_t(k)].real();
    return true;
}
