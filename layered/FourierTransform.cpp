// Radix-4 complex FFT on interleaved doubles (twiddle table, bit reversal,
// butterfly passes) and the single-precision transform of receiver spectra.
#include "layered/Haskel.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "foundation/Print.h"

namespace {

// The complex value at double offset k of an interleaved array.
inline void SwapComplex(double* a, int j, int k) {
    std::swap(a[j], a[k]);
    std::swap(a[j + 1], a[k + 1]);
}

// (re, im) *= (wr, wi)
inline void Rotate(double& re, double& im, double wr, double wi) {
    const double r = re * wr - im * wi;
    im = re * wi + im * wr;
    re = r;
}

bool IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Work space of bitrv2 for n doubles: its offsets table stops growing once
// four times its length reaches the remaining block, below sqrt(n) + 2.
int BitReversalWorkSize(int n) {
    return 4 + int(std::sqrt(double(n)));
}

} // namespace

void makewt(int nw, int* ip, double* w) {
    ip[0] = nw;
    ip[1] = 1;
    if (nw <= 2) return;
    const int nwh = nw / 2;
    const double delta = std::atan(1.0) / nwh;
    w[0] = 1;
    w[1] = 0;
    w[nwh] = std::cos(delta * nwh);
    w[nwh + 1] = w[nwh];
    // Angles below pi/4 directly, those above by the cosine-sine symmetry.
    for (int j = 2; j < nwh; j += 2) {
        const double c = std::cos(delta * j);
        const double s = std::sin(delta * j);
        w[j] = c;
        w[j + 1] = s;
        w[nw - j] = s;
        w[nw - j + 1] = c;
    }
    bitrv2(nw, ip + 2, w);
}

void bitrv2(int n, int* ip, double* a) {
    // ip[k] becomes the reversed offset (in doubles) of the high bits k; the
    // low bits are reversed by exchanging the roles of j and k below.
    ip[0] = 0;
    int l = n;
    int m = 1;
    while (4 * m < l) {
        l /= 2;
        for (int j = 0; j < m; j++)
            ip[m + j] = ip[j] + l;
        m *= 2;
    }
    // With 4m = l one bit in the middle stays: the same exchanges repeat with
    // that bit set.
    const bool middleBit = 4 * m == l;
    for (int k = 1; k < m; k++)
        for (int j = 0; j < k; j++) {
            const int j1 = 2 * j + ip[k];
            const int k1 = 2 * k + ip[j];
            SwapComplex(a, j1, k1);
            if (middleBit) SwapComplex(a, j1 + 2 * m, k1 + 2 * m);
        }
}

void cftsub(int n, double* a, const double* w) {
    // Decimation in frequency read backwards: after the bit reversal, the
    // quarters of each group of 4l doubles hold the sub-sequences x[a + r M/4]
    // in the order r = 0, 2, 1, 3; group q takes the twiddle W^q' (W =
    // exp(2 pi i / M), q' = q bit-reversed), which is entry q of the
    // bit-reversed table, and its square and cube for the outputs 2 and 3.
    int l = 2;
    for (; 2 * l < n; l *= 4) {
        for (int q = 0, base = 0; base < n; q++, base += 4 * l) {
            double w1r = 1, w1i = 0;
            if (q > 0) {
                w1r = w[2 * q];
                w1i = w[2 * q + 1];
            }
            const double w2r = w1r * w1r - w1i * w1i, w2i = 2 * w1r * w1i;
            const double w3r = w1r * w2r - w1i * w2i, w3i = w1r * w2i + w1i * w2r;
            for (int j = base; j < base + l; j += 2) {
                const int j1 = j + l, j2 = j1 + l, j3 = j2 + l;
                const double s02r = a[j] + a[j1], s02i = a[j + 1] + a[j1 + 1];
                const double d02r = a[j] - a[j1], d02i = a[j + 1] - a[j1 + 1];
                const double s13r = a[j2] + a[j3], s13i = a[j2 + 1] + a[j3 + 1];
                const double d13r = a[j2] - a[j3], d13i = a[j2 + 1] - a[j3 + 1];
                a[j] = s02r + s13r;
                a[j + 1] = s02i + s13i;
                double yr = d02r - d13i, yi = d02i + d13r; // (x0 - x2) + i (x1 - x3)
                Rotate(yr, yi, w1r, w1i);
                a[j1] = yr;
                a[j1 + 1] = yi;
                yr = s02r - s13r;
                yi = s02i - s13i;
                Rotate(yr, yi, w2r, w2i);
                a[j2] = yr;
                a[j2 + 1] = yi;
                yr = d02r + d13i; // (x0 - x2) - i (x1 - x3)
                yi = d02i - d13r;
                Rotate(yr, yi, w3r, w3i);
                a[j3] = yr;
                a[j3 + 1] = yi;
            }
        }
    }
    if (l < n) // an odd power of two ends with one radix-2 pass over the halves
        for (int j = 0; j < l; j += 2) {
            const double xr = a[j] - a[j + l], xi = a[j + 1] - a[j + l + 1];
            a[j] += a[j + l];
            a[j + 1] += a[j + l + 1];
            a[j + l] = xr;
            a[j + l + 1] = xi;
        }
}

void cdft(int n, int isgn, double* a, int* ip, double* w) {
    if (n > 4 * ip[0]) makewt(n / 4, ip, w);
    if (n > 4) bitrv2(n, ip + 2, a);
    if (isgn >= 0) {
        cftsub(n, a, w);
        return;
    }
    for (int j = 1; j < n; j += 2)
        a[j] = -a[j];
    cftsub(n, a, w);
    for (int j = 1; j < n; j += 2)
        a[j] = -a[j];
}

bool FourierTransform(int n, const complex_f* in, complex_f* out) {
    if (n <= 0) return false;
    if (!IsPowerOfTwo(n)) {
        u_Error("Error! Fourier transform length %d is not a power of two.\n", n);
        return false;
    }
    const int doubles = 2 * n;
    std::unique_ptr<double[]> a(new (std::nothrow) double[size_t(doubles)]);
    std::unique_ptr<double[]> w(new (std::nothrow) double[size_t(n / 2 + 2)]);
    std::unique_ptr<int[]> ip(new (std::nothrow) int[size_t(BitReversalWorkSize(doubles))]);
    if (!a || !w || !ip) {
        u_Error("Error! Memory Allocation Error: Fourier transform of %d values.\n", n);
        return false;
    }
    for (int m = 0; m < n; m++) {
        a[size_t(2 * m)] = in[m].real();
        a[size_t(2 * m + 1)] = in[m].imag();
    }
    makewt(n / 2, ip.get(), w.get());
    if (doubles > 4) bitrv2(doubles, ip.get() + 2, a.get());
    cftsub(doubles, a.get(), w.get());
    for (int k = 0; k < n; k++)
        out[k] = complex_f(float(a[size_t(2 * k)]), float(a[size_t(2 * k + 1)]));
    return true;
}
