// Weighting of slowness samples with the wavelet, the aperture taper and the
// receiver's phase shift, and their sum into receiver spectra.
#include "layered/Haskel.h"

#include <cmath>

#include "foundation/Print.h"

namespace {

// Must stay above kTaperScale, which is computed from it when the program starts.
const double kPi = 4 * std::atan(1.0);
// 1 / tan(0.4 pi): the taper is 1/2 at 0.8 p1max.
const float kTaperScale = float(1 / std::tan(0.4 * kPi));

// 1 at p = 0, 1/2 at 0.8 p1max, 0 on the aperture circle (a^8 overflows
// there); the tangent is taken in double precision.
float ApertureTaper(float p1, float p2, float p1max) {
    const float p = std::sqrt(p1 * p1 + p2 * p2);
    // An aperture of zero width lets only the vertical sample through and avoids a division by
    // zero.
    if (!(p1max > 0)) return p == 0 ? 1.0f : 0.0f;
    // The taper is flat and then steep: about 0.9999 at half of p1max and 0.003 at 0.9 p1max.
    const float a = float(std::tan(kPi * double(p) / (2 * double(p1max)))) * kTaperScale;
    const float a2 = a * a, a4 = a2 * a2;
    return 1.0f / (1.0f + a4 * a4);
}

void WeightSample(float omega, const complex_f* U, complex_f factor, float p1, float p2, float p1max, int x,
                  int y, complex_f& outX, complex_f& outY, complex_f& outZ) {
    // Slowness in s/km times metres gives milliseconds, and omega is in radians per millisecond.
    // At 25 Hz omega is 0.157, so p1 = 0.5 and x = 100 m delay by 50 ms, a phase of -7.85.
    const float phi = omega * (float(-x) * p1 - p2 * float(y));
    const complex_f shift = ApertureTaper(p1, p2, p1max) * factor * complex_f(std::cos(phi), std::sin(phi));
    outX = shift * U[0];
    outY = shift * U[1];
    outZ = shift * U[2];
}

} // namespace

// Proportional to r exp(-r) with r = (f/f0)^2, so it peaks at f = f0 with about 3.68 / T. A
// non-positive f0 or T gives 0 instead of a division by zero.
float RickerWeight(float f, float f0, float T) {
    if (!(f0 > 0) || !(T > 0)) return 0;
    const float r = (f / f0) * (f / f0);
    return 1000.0f * r * std::exp(-r) * 0.01f / T;
}

void Ricker2D(float omega, const complex_f* U, float W, float p1, float p2, float p1max, int x, int y,
              complex_f& outX, complex_f& outY, complex_f& outZ) {
    // The two-dimensional factor is a constant phase of 135 degrees with no extra power of
    // frequency.
    WeightSample(omega, U, W * complex_f(-1.0f, 1.0f), p1, p2, p1max, x, y, outX, outY, outZ);
}

void Ricker3D(float omega, const complex_f* U, float W, float p1, float p2, float p1max, int x, int y,
              complex_f& outX, complex_f& outY, complex_f& outZ) {
    // The three-dimensional factor is i * omega, so high frequencies weigh more than in the
    // two-dimensional sum.
    WeightSample(omega, U, complex_f(0.0f, omega * W), p1, p2, p1max, x, y, outX, outY, outZ);
}

// Sums one frequency over the aperture for each receiver. Results are added to the outputs, so the
// caller has to clear them first; each needs one element per receiver.
void formRicker(const complex_f* X, const complex_f* Y, const complex_f* Z,
                const std::vector<double>& receivers, const std::vector<double>& sources,
                const CSlownessGrid& grid, float f0, float f, float T, int y, complex_f* outX,
                complex_f* outY, complex_f* outZ) {
    const int R = int(receivers.size() / 2);
    if (R < 1 || sources.empty()) return;
    // Source and receiver are cut to whole metres before they are subtracted: 100.7 and 50.2 give
    // an offset of 50 m.
    const int x0 = int(sources[0]);
    const float omega = 3.1415927f * f / 500.0f;
    const float W = RickerWeight(f, f0, T);
    const bool twoD = grid.n2 == 1;
    complex_f cx, cy, cz;
    for (int r = 0; r < R; r++) {
        const int x = int(receivers[size_t(2 * r)]) - x0;
        for (int j = 0; j < grid.n2; j++)
            for (int i = 0; i < grid.n1; i++) {
                const float p1 = grid.P1(i), p2 = grid.P2(j);
                if (!grid.Inside(p1, p2)) continue;
                // The inputs cover the full grid row by row, including samples outside the
                // aperture, unlike the packed table of the trace synthesis.
                const int s = j * grid.n1 + i;
                const complex_f U[3] = {X[s], Y[s], Z[s]};
                if (twoD)
                    Ricker2D(omega, U, W, p1, p2, grid.p1max, x, 0, cx, cy, cz);
                else
                    Ricker3D(omega, U, W, p1, p2, grid.p1max, x, y, cx, cy, cz);
                outX[r] += cx;
                outY[r] += cy;
                outZ[r] += cz;
            }
    }
}

// Copies a row of n values into the table row whose key matches; key index 2 with n = 100 fills
// elements 200 to 299. The comparison is exact, so the key must be the same float as the stored
// one. Of equal keys the first wins.
void AddToVpol(float key, const complex_f* row, int n, complex_f* table, const float* keys, int count) {
    int k = 0;
    for (int i = 0; i < count; i++)
        if (keys[i] == key) {
            k = i;
            break;
        }
    for (int j = 0; j < n; j++)
        table[size_t(k) * size_t(n) + size_t(j)] = row[j];
}

// Prints the real parts only, one matrix row per call.
void Print_M6R(const matr6& M) {
    for (int i = 0; i < 6; i++)
        u_Print("%g %g %g %g %g %g", double(M.elem[i][0].real()), double(M.elem[i][1].real()),
                double(M.elem[i][2].real()), double(M.elem[i][3].real()), double(M.elem[i][4].real()),
                double(M.elem[i][5].real()));
}
