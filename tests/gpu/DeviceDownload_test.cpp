// Downloads of seismograms and snapshots: how much they fill, scale and sign,
// the crop of the border, NaN, bad requests and failed copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "GpuTestSupport.h"
#include "foundation/Geometry.h"
#include "gpu/Cuda25D.h"
#include "gpu/GpuGlobals.h"

using namespace gpu25d;

namespace {

// 300 of 501 samples recorded: 300 rows per output, the rest left as it was.
TEST(SeismogramDownload, FillsTheRecordedRowsOnly) {
    EmulatedDeviceScope scope;
    UploadFixture f(30, 20);
    f.receivers = {40, 41};
    f.recEnd = 0.5;
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    ASSERT_EQ(dLoc.nSamples, 501);
    SetDeviceValue(1, 11, 1, {0.5f, 0.0f}); // u2 at the second receiver
    ASSERT_EQ(CUDA_25D_RunModeling(300), 0);
    Outputs out(2 * 501);
    ASSERT_EQ(out.Grab(), 0);
    for (int b = 0; b < 8; ++b) {
        SCOPED_TRACE(b);
        for (size_t i = 0; i < 600; ++i)
            ASSERT_NE(out.v[b][i], -7.0f) << i;
        for (size_t i = 600; i < out.v[b].size(); ++i)
            ASSERT_EQ(out.v[b][i], -7.0f) << i;
    }
    EXPECT_NE(out.v[2][1], 0.0f); // reUy of receiver 1, sample 0 (column 2 is u2)
}

// A NaN in a receiver's reading marks the download, which still fills every value.
TEST(SeismogramDownload, NotANumberMarksTheDownload) {
    EmulatedDeviceScope scope;
    UploadFixture f(30, 20);
    f.receivers = {40, 5 + 30 * 10};
    f.recEnd = 0.0;
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    SetDeviceValue(3, 5, 10, {std::numeric_limits<float>::quiet_NaN(), 0.0f}); // t11 at the second receiver
    ASSERT_EQ(CUDA_25D_RunModeling(1), 0);
    Outputs out(2);
    EXPECT_EQ(out.Grab(), kGpuNaN);
    EXPECT_TRUE(std::isnan(out.v[3][1]));
    EXPECT_EQ(out.v[3][0], 0.0f);
    EXPECT_EQ(out.v[0][1], 0.0f);
}

// Snapshot of a uniform field without a border of 10 cells: 180 x 80 values
// of the component times its scale, imaginary parts as Re(-i value).
TEST(SnapshotDownload, CropsTheBorderAndScales) {
    EmulatedDeviceScope scope;
    UploadFixture f(200, 100);
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    const std::complex<float> values[6] = {{2.0f, 3.0f}, {-1.0f, 0.5f}, {4.0f, -2.0f},
                                           {1.0f, 1.0f}, {2.0f, 0.0f},  {4.0f, -2.0f}};
    std::vector<TDeviceComplex> plane(_pGrid.size());
    for (int k = 0; k < 6; ++k) {
        for (int iz = 0; iz < 100; ++iz)
            for (int ix = 0; ix < 200; ++ix) {
                TDeviceComplex& v = plane[static_cast<size_t>(iz) * dLoc.W + ix];
                v.re = values[k].real();
                v.im = values[k].imag();
            }
        TDeviceComplex* const targets[6] = {dU.f.u1, dU.f.u2, dU.f.u3, dU.f.t11, dU.f.t22, dU.f.t33};
        ASSERT_EQ(DeviceBackend().Memcpy(targets[k], plane.data(), plane.size() * sizeof(TDeviceComplex),
                                         ECopy::kHostToDevice),
                  0);
    }
    const float expected[8] = {2000.0f,  -1000.0f, 4000.0f, 0.01f * 7.0f / 3.0f,
                               -3000.0f, -500.0f,  2000.0f, 0.01f / 3.0f};
    for (int m = 0; m < 8; ++m) {
        SCOPED_TRACE(m);
        std::vector<float> out(180 * 80 + 1, -7.0f);
        ASSERT_EQ(CUDA_25D_GrabSnapshot2(out.data(), m, 10, 1000.0f, 0.01f), 0);
        for (int i = 0; i < 180 * 80; ++i)
            ASSERT_NEAR(out[i], expected[m], 1e-6 * std::fabs(expected[m])) << i;
        EXPECT_EQ(out[180 * 80], -7.0f);
    }
}

TEST(SnapshotDownload, BadRequests) {
    EmulatedDeviceScope scope;
    std::vector<float> out(200 * 100);
    EXPECT_EQ(CUDA_25D_GrabSnapshot2(out.data(), 0, 10, 1000.0f, 0.01f), kGpuNoPlane);
    ASSERT_EQ(CUDA_25D_LoadData(UploadFixture(200, 100).Upload()), 0);
    EXPECT_EQ(CUDA_25D_GrabSnapshot2(out.data(), 8, 10, 1000.0f, 0.01f), kGpuBadRequest);
    EXPECT_EQ(CUDA_25D_GrabSnapshot2(out.data(), -1, 10, 1000.0f, 0.01f), kGpuBadRequest);
    EXPECT_EQ(CUDA_25D_GrabSnapshot2(out.data(), 0, 50, 1000.0f, 0.01f), kGpuBadRequest);
    CUDA_25D_FreeData();
    EXPECT_EQ(CUDA_25D_GrabSnapshot2(out.data(), 0, 10, 1000.0f, 0.01f), kGpuNoPlane);
}

// On an arbitrary field over a free surface, each snapshot is what the CPU
// snapshot of the same plane gives: the mean over the cell and its in-grid
// neighbours, 0 in the air above the surface.
TEST(SnapshotDownload, EqualsTheCpuSnapshot) {
    EmulatedDeviceScope scope;
    TestPlane p;
    p.name = "surface";
    p.nx = 41;
    p.nz = 35;
    p.surface = true;
    PlaneSetup s = MakePlane(p);
    constexpr int kBorder = 3;
    s.afterSources = [](CCalc25D& calc) {
        RandomiseCpuState(calc, 11);
        // A border and model area whose snapshot grid needs no resampling: odd
        // counts of nodes 5 m apart.
        calc.m_nBorder = kBorder;
        calc.m_rcArea = CRectR(0.0, 0.0, 34 * 5.0 - 1e-3, 28 * 5.0 - 1e-3);
    };
    CPlaneDriver driver(s);
    ASSERT_TRUE(driver.Prepare());
    CCalc25D& calc = driver.Calc();
    GpuPlaneTimes times;
    times.end = 1.0;
    CGpuPlane gpu;
    ASSERT_EQ(gpu.Upload(calc, times, s.signal), EGpuUpload::kOnDevice);
    WriteDeviceState(calc, ReadCpuState(calc));
    const std::complex<float> weights[8] = {{1000.0f, 0.0f}, {1000.0f, 0.0f}, {1000.0f, 0.0f}, {0.01f, 0.0f},
                                            {0.0f, 1000.0f}, {0.0f, 1000.0f}, {0.0f, 1000.0f}, {0.0f, 0.01f}};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        CSizeN size;
        CRectR rect;
        float* cpu = k % 4 == 3 ? calc.ToFloatTauNorm(size, rect, weights[k], true)
                                : calc.ToFloat(calc.m_pU[k % 4], size, rect, weights[k], true);
        ASSERT_NE(cpu, nullptr);
        ASSERT_EQ(size.cx, 35);
        ASSERT_EQ(size.cy, 29);
        std::vector<float> device(35 * 29);
        ASSERT_EQ(gpu.Snapshot(k, device.data()), EGpuResult::kOk);
        EXPECT_TRUE(std::equal(device.begin(), device.end(), cpu));
        EXPECT_EQ(device[0], 0.0f); // in the air
        delete[] cpu;
    }
}

// Eight outputs of the whole-field download, one value past the plane each.
struct FieldOutputs {
    explicit FieldOutputs(size_t cells) : out(cells + 1) {}
    int Grab() {
        float* const* p = out.p;
        return CUDA_25D_GrabSnapshot(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    }
    Outputs out;
};

// After a plane of 60 steps over a free surface, the whole-field download
// holds u3, u1, u2 and t33 of the CPU plane cell by cell (real parts, then
// imaginary parts), over nx = 41 columns although the device rows hold 48.
TEST(WholeFieldDownload, IsTheCpuField) {
    constexpr int kSteps = 60;
    TestPlane p;
    p.name = "field";
    p.nx = 41;
    p.general = true;
    p.surface = true;
    const PlaneSetup s = MakePlane(p);
    const PlaneRun cpu = RunPlane(s, kSteps, true);
    ASSERT_TRUE(cpu.ok);

    EmulatedDeviceScope scope;
    CPlaneDriver driver(s);
    ASSERT_TRUE(driver.Prepare());
    GpuPlaneTimes times;
    times.end = 1.0;
    CGpuPlane gpu;
    ASSERT_EQ(gpu.Upload(driver.Calc(), times, s.signal), EGpuUpload::kOnDevice);
    ASSERT_EQ(dLoc.W, 48);
    double t = 0.0;
    for (int i = 0; i < kSteps; ++i)
        ASSERT_TRUE(gpu.Advance(t, true));
    const size_t cells = static_cast<size_t>(p.nx) * p.nz;
    FieldOutputs out(cells);
    ASSERT_EQ(out.Grab(), 0);
    // CPU cell order: u1 u2 u3 t11 t22 t33 ...
    const int component[4] = {2, 0, 1, 5};
    for (int b = 0; b < 8; ++b) {
        SCOPED_TRACE(b);
        const std::vector<float>& v = out.out.v[b];
        float largest = 0.0f;
        for (size_t c = 0; c < cells; ++c) {
            const std::complex<float> x = cpu.field[9 * c + component[b % 4]];
            ASSERT_EQ(v[c], b < 4 ? x.real() : x.imag()) << c;
            largest = std::max(largest, std::fabs(v[c]));
        }
        EXPECT_GT(largest, 0.0f);
        EXPECT_EQ(v[cells], -7.0f);
    }
}

// Without a plane nothing is written; a NaN marks the download, which still
// writes every value; a failed copy names its place, the components copied
// before it written and the others left as they were.
TEST(WholeFieldDownload, NotANumberAndFailures) {
    EmulatedDeviceScope scope;
    FieldOutputs none(30 * 20);
    EXPECT_EQ(none.Grab(), kGpuNoPlane);
    EXPECT_EQ(none.out.v[0][0], -7.0f);

    ASSERT_EQ(CUDA_25D_LoadData(UploadFixture(30, 20).Upload()), 0);
    SetDeviceValue(5, 29, 19, {0.0f, std::numeric_limits<float>::quiet_NaN()}); // t33 at the last cell
    SetDeviceValue(1, 3, 2, {1.5f, -2.5f});                                     // u2
    FieldOutputs nan(30 * 20);
    EXPECT_EQ(nan.Grab(), kGpuNaN);
    EXPECT_TRUE(std::isnan(nan.out.v[7][30 * 20 - 1]));
    EXPECT_EQ(nan.out.v[3][30 * 20 - 1], 0.0f);
    EXPECT_EQ(nan.out.v[2][3 + 30 * 2], 1.5f);
    EXPECT_EQ(nan.out.v[6][3 + 30 * 2], -2.5f);
    for (int b = 0; b < 8; ++b)
        for (size_t c = 0; c < 30 * 20; ++c)
            ASSERT_NE(nan.out.v[b][c], -7.0f) << b << " " << c;

    FieldOutputs failed(30 * 20);
    scope.device.FailCall(3, 2); // the copy of u2
    testing::internal::CaptureStdout();
    EXPECT_EQ(failed.Grab(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Memcpy: ERROR: 2\n\n");
    EXPECT_EQ(std::string(CUDA_Error_Explain(2)).rfind("Error 2 (in MemCpySnDH): ", 0), 0u);
    for (int b = 0; b < 8; ++b) {
        const bool written = b % 4 < 2; // u3 and u1
        EXPECT_EQ(failed.out.v[b][0] != -7.0f, written) << b;
    }
}

// A failed copy prints its code and leaves its place for the explanation.
TEST(Downloads, FailedCopyNamesItsPlace) {
    EmulatedDeviceScope scope;
    UploadFixture f(30, 20);
    f.receivers = {40};
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    ASSERT_EQ(CUDA_25D_RunModeling(1), 0);
    Outputs out(101);
    scope.device.FailCall(1, 2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(out.Grab(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Memcpy: ERROR: 2\n\n");
    EXPECT_EQ(std::string(CUDA_Error_Explain(2)).rfind("Error 2 (in MemCpySDH): ", 0), 0u);

    std::vector<float> grid(30 * 20);
    scope.device.FailCall(2, 2); // the second of the three normal-stress planes
    testing::internal::CaptureStdout();
    EXPECT_EQ(CUDA_25D_GrabSnapshot2(grid.data(), 3, 0, 1000.0f, 0.01f), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Memcpy: ERROR: 2\n\n");
    EXPECT_EQ(std::string(CUDA_Error_Explain(2)).rfind("Error 2 (in MemCpySnDH2): ", 0), 0u);
    EXPECT_EQ(CheckError("After"), 0); // the failure does not surface again
}

} // namespace
