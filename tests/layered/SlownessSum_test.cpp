// Weighting of slowness samples (taper, wavelet, phase shift, spreading
// factor) and their sum over the grid into receiver spectra.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "LayeredTestSupport.h"

namespace {

const complex_f kUnitX[3] = {{1, 0}, {0, 0}, {0, 0}};

complex_f Weighted2D(float omega, float W, float p1, float p2, float p1max, int x, int y) {
    complex_f out[3];
    Ricker2D(omega, kUnitX, W, p1, p2, p1max, x, y, out[0], out[1], out[2]);
    EXPECT_EQ(out[1], complex_f(0, 0));
    return out[0];
}

// The taper is 1 at p = 0, 1/2 at 0.8 p1max, 0 on the aperture circle and
// depends on |p| only; the 2-D factor is W (-1 + i), the 3-D one i omega' W.
TEST(SampleWeight, TaperAndSpreadingFactor) {
    const float p1max = 0.5f;
    const struct {
        float p1, p2, taper;
    } cases[] = {{0, 0, 1},    {0.4f, 0, 0.5f}, {0, -0.4f, 0.5f}, {0.24f, 0.32f, 0.5f},
                 {0.5f, 0, 0}, {0, 0.5f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1 << ", " << c.p2);
        const complex_f w2 = Weighted2D(0, 2, c.p1, c.p2, p1max, 0, 0);
        EXPECT_NEAR(w2.real(), -2 * c.taper, 1e-5);
        EXPECT_NEAR(w2.imag(), 2 * c.taper, 1e-5);
        complex_f w3, unused;
        Ricker3D(3, kUnitX, 2, c.p1, c.p2, p1max, 0, 0, w3, unused, unused);
        EXPECT_NEAR(w3.real(), 0, 1e-5);
        EXPECT_NEAR(w3.imag(), 6 * c.taper, 1e-5);
    }
    const float a = std::tan(float(M_PI) * 0.2f / (2 * p1max)) / std::tan(0.4f * float(M_PI));
    EXPECT_NEAR(std::abs(Weighted2D(0, 1, 0.2f, 0, p1max, 0, 0)), std::sqrt(2.0f) / (1 + std::pow(a, 8.0f)),
                1e-6);
}

// A receiver at inline offset x and crossline offset y sees the plane wave
// shifted by exp(i omega' (-x p1 - y p2)), slowness in s/km, offsets in m.
TEST(SampleWeight, PhaseShiftOfReceiverOffset) {
    const float omega = 3.1415927f * 25 / 500; // 25 Hz
    const float p1 = 0.1f, p2 = -0.05f;
    const complex_f at0 = Weighted2D(omega, 1, p1, p2, 10, 0, 0);
    for (int x : {100, -250})
        for (int y : {0, 80}) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const complex_f shifted = Weighted2D(omega, 1, p1, p2, 10, x, y);
            const double phase = double(omega) * (-x * double(p1) - y * double(p2));
            EXPECT_NEAR(std::arg(cdouble(shifted) / cdouble(at0)), std::remainder(phase, 2 * M_PI), 1e-4);
            EXPECT_NEAR(std::abs(shifted), std::abs(at0), 1e-6);
        }
}

TEST(SampleWeight, RickerSpectrum) {
    const float T = 400;
    for (float f : {5.0f, 20.0f, 45.0f}) {
        const double r = (f / 20.0) * (f / 20.0);
        EXPECT_NEAR(RickerWeight(f, 20, T), 1000 * r * std::exp(-r) * 0.01 / T, 1e-7) << f;
    }
    EXPECT_EQ(RickerWeight(20, 0, T), 0) << "no dominant frequency, no wavelet";
    EXPECT_EQ(RickerWeight(20, 20, 0), 0);
}

// One response value on a 3 x 2 grid: the sum for each receiver is that
// sample's weighted value, at the receiver's offset from the shot; values at
// samples outside the aperture are never read.
TEST(FormRicker, SumsInsideApertureWithReceiverOffsets) {
    // p1 = -0.2, 0, 0.2 and p2 = -0.1, 0.1: only the two samples with p1 = 0
    // lie inside the aperture of radius 0.2.
    CSlownessGrid grid;
    grid.p1max = 0.2f;
    grid.p2max = 0.1f;
    grid.n1 = 3;
    grid.n2 = 2;
    const int inside = 1 * 3 + 1; // p1 = 0, p2 = 0.1
    const int corner = 0 * 3 + 0; // p1 = -0.2, p2 = -0.1
    std::vector<complex_f> X(6), Y(6), Z(6);
    X[size_t(inside)] = complex_f(1, 2);
    Z[size_t(inside)] = complex_f(-0.5f, 0);
    X[size_t(corner)] = Y[size_t(corner)] = Z[size_t(corner)] = complex_f(1e6f, 1e6f);

    const std::vector<double> receivers = {350.7, 0, 1200.2, 0};
    const std::vector<double> sources = {250.9, 0};
    const float f0 = 20, f = 25, T = 400;
    std::vector<complex_f> outX(2, complex_f(1, 1)), outY(2), outZ(2);
    formRicker(X.data(), Y.data(), Z.data(), receivers, sources, grid, f0, f, T, 75, outX.data(), outY.data(),
               outZ.data());

    const float omega = 3.1415927f * f / 500;
    const int offsets[2] = {350 - 250, 1200 - 250};
    for (int r = 0; r < 2; r++) {
        SCOPED_TRACE(r);
        const complex_f U[3] = {X[size_t(inside)], Y[size_t(inside)], Z[size_t(inside)]};
        complex_f ex, ey, ez;
        Ricker3D(omega, U, RickerWeight(f, f0, T), 0, 0.1f, grid.p1max, offsets[r], 75, ex, ey, ez);
        EXPECT_LT(std::abs(outX[size_t(r)] - (complex_f(1, 1) + ex)), 1e-5f) << "added to what was there";
        EXPECT_LT(std::abs(outZ[size_t(r)] - ez), 1e-5f);
        EXPECT_EQ(outY[size_t(r)], complex_f(0, 0));
    }
}

// One crossline sample: the 2-D sum, with y = 0 whatever the line's offset.
TEST(FormRicker, SingleCrosslineSampleSumsIn2D) {
    CSlownessGrid grid;
    grid.p1max = 0.2f;
    grid.n1 = 3;
    const std::vector<complex_f> X = {{0, 0}, {0, 0}, {2, -1}}, Y(3), Z(3);
    std::vector<complex_f> outX(1), outY(1), outZ(1);
    formRicker(X.data(), Y.data(), Z.data(), {500, 0}, {0, 0}, grid, 20, 25, 400, -60, outX.data(),
               outY.data(), outZ.data());
    EXPECT_EQ(outX[0], complex_f(0, 0)) << "the sample on the aperture circle has weight 0";
    grid.p1max = 0.25f; // p1 = -0.25, 0, 0.25
    formRicker(X.data(), Y.data(), Z.data(), {500, 0}, {0, 0}, grid, 20, 25, 400, -60, outX.data(),
               outY.data(), outZ.data());
    complex_f ex, ey, ez;
    Ricker2D(3.1415927f * 25 / 500, X.data() + 2, RickerWeight(25, 20, 400), 0.25f, 0, 0.25f, 500, 0, ex, ey,
             ez);
    EXPECT_LT(std::abs(outX[0] - ex), 1e-6f);
}

TEST(AddToVpol, RowOfMatchingKeyElseFirst) {
    const float keys[3] = {5, 7.5f, 10};
    std::vector<complex_f> table(6, complex_f(0, 0));
    const complex_f row[2] = {{1, 2}, {3, 4}};
    AddToVpol(7.5f, row, 2, table.data(), keys, 3);
    EXPECT_EQ(table[2], row[0]);
    EXPECT_EQ(table[3], row[1]);
    const complex_f other[2] = {{9, 9}, {8, 8}};
    AddToVpol(6, other, 2, table.data(), keys, 3);
    EXPECT_EQ(table[0], other[0]) << "no key matches: row 0";
    EXPECT_EQ(table[1], other[1]);
    EXPECT_EQ(table[4], complex_f(0, 0));
}

TEST(PrintM6R, RealPartsRowByRow) {
    matr6 M(6, 6);
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            M[i][j] = complex_f(float(10 * i + j), 99);
    testing::internal::CaptureStdout();
    Print_M6R(M);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.substr(0, 24), "0 1 2 3 4 510 11 12 13 1");
    EXPECT_NE(printed.find("50 51 52 53 54 55"), std::string::npos);
    EXPECT_EQ(printed.find("99"), std::string::npos);
}

} // namespace
