// Source and receiver kernels against values worked by hand: each source
// type's moment, the weights, the fault slip through the cell's moduli, shared
// cells, padding threads, and the receivers' five-point, plain and
// normal-stress readings; the host versions of the explosion and the plain
// recording against their kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GpuTestSupport.h"
#include "gpu/Cuda25D.h"
#include "gpu/GpuGlobals.h"
#include "gpu/HostReference.h"

using namespace gpu25d;

namespace {

enum Component { kU1 = 0, kU2, kU3, kT11, kT22, kT33, kT23, kT13, kT12 };
const char* const kComponentNames[9] = {"u1", "u2", "u3", "t11", "t22", "t33", "t23", "t13", "t12"};

// Runs the source kernel once for step 0 of the uploaded plane.
void Inject(EKernel kernel) {
    DeviceBackend().Launch(TKernelLaunch{kernel, {dLoc.nSrcPad / 16, 1}, {16, 1}, &dSig, nullptr});
    ASSERT_EQ(CheckError("Inject"), 0);
}

// Every type changes the real part of its own components by the sample s
// times the weight w (monopoles add, stress sources subtract), and nothing else.
TEST(SourceKernels, EachTypeInjectsItsMoment) {
    const float s = 2.0f, w = 0.5f;
    // Moduli of the general cell, in model planes; the fault slip at angle 0
    // subtracts 0.01 s w times A15, A25, A35, A55 from t11, t22, t33, t13.
    const float a15 = 0.03f, a25 = -0.02f, a35 = 0.05f, a55 = 0.1f;
    const struct {
        int type;
        EKernel kernel;
        std::vector<std::pair<Component, float>> changes;
    } rows[] = {
        {0, EKernel::CUDA_Sim25d_Kernel_ApplySigOmni, {{kT11, -1.0f}, {kT22, -1.0f}, {kT33, -1.0f}}},
        {1, EKernel::CUDA_Sim25d_Kernel_ApplySigDipX, {{kT11, -1.0f}}},
        {2, EKernel::CUDA_Sim25d_Kernel_ApplySigDipY, {{kT22, -1.0f}}},
        {3, EKernel::CUDA_Sim25d_Kernel_ApplySigDipZ, {{kT33, -1.0f}}},
        {4, EKernel::CUDA_Sim25d_Kernel_ApplySigMonX, {{kU1, 1.0f}}},
        {5, EKernel::CUDA_Sim25d_Kernel_ApplySigMonY, {{kU2, 1.0f}}},
        {6, EKernel::CUDA_Sim25d_Kernel_ApplySigMonZ, {{kU3, 1.0f}}},
        {7, EKernel::CUDA_Sim25d_Kernel_ApplySigCouple, {{kT13, -1.0f}}},
        {8, EKernel::CUDA_Sim25d_Kernel_ApplySigCouple, {{kT23, -1.0f}}},
        {9, EKernel::CUDA_Sim25d_Kernel_ApplySigCouple, {{kT12, -1.0f}}},
        {10,
         EKernel::CUDA_Sim25d_Kernel_ApplySigSliding,
         {{kT11, -0.01f * a15}, {kT22, -0.01f * a25}, {kT33, -0.01f * a35}, {kT13, -0.01f * a55}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        EmulatedDeviceScope scope;
        UploadFixture f(20, 10);
        const int ix = 7, iz = 4;
        f.Model(ix, iz, devk::kPlaneA15) = a15;
        f.Model(ix, iz, devk::kPlaneA25) = a25;
        f.Model(ix, iz, devk::kPlaneA35) = a35;
        f.Model(ix, iz, devk::kPlaneA55) = a55;
        f.sourceType = r.type;
        f.sources = {ix + 20 * iz};
        f.weights = {w};
        f.slip = {0.0};
        f.signal = {s};
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        for (int k = 0; k < 9; ++k)
            SetDeviceValue(k, ix, iz, {1.0f + k, 0.5f - k});
        Inject(r.kernel);
        for (int k = 0; k < 9; ++k) {
            SCOPED_TRACE(kComponentNames[k]);
            float change = 0.0f;
            for (const auto& c : r.changes)
                if (c.first == k) change = c.second * s * w;
            const std::complex<float> v = DeviceValue(k, ix, iz);
            EXPECT_NEAR(v.real(), 1.0f + k + change, 1e-6f);
            EXPECT_EQ(v.imag(), 0.5f - k);
        }
    }
}

// The explosion adds the same increment to t22 as to t11 and t33: at k2 > 0
// the crossline stress differs from the inline one, and each keeps its own value.
TEST(SourceKernels, ExplosionGivesT22ItsOwnIncrement) {
    EmulatedDeviceScope scope;
    UploadFixture f(20, 10);
    f.sourceType = 0;
    f.sources = {7 + 20 * 4};
    f.signal = {0.5f};
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    SetDeviceValue(kT11, 7, 4, {3.0f, 1.0f});
    SetDeviceValue(kT22, 7, 4, {5.0f, 2.0f});
    SetDeviceValue(kT33, 7, 4, {7.0f, -1.0f});
    Inject(EKernel::CUDA_Sim25d_Kernel_ApplySigOmni);
    EXPECT_EQ(DeviceValue(kT11, 7, 4), std::complex<float>(2.5f, 1.0f));
    EXPECT_EQ(DeviceValue(kT22, 7, 4), std::complex<float>(4.5f, 2.0f));
    EXPECT_EQ(DeviceValue(kT33, 7, 4), std::complex<float>(6.5f, -1.0f));
}

// A slip on a fault dipping at theta is the moment of the strains -a along x,
// +a along z and the shear b (a = 0.005 s sin theta, b = 0.01 s cos theta):
// the stress increments are C times that strain, t22 by its own moduli.
TEST(SourceKernels, FaultSlipIsTheMomentOfTheSlip) {
    const float s = 2.0f;
    const double theta = 3.14159265358979323846 / 6.0;
    const double a = 0.005 * s * std::sin(theta), b = 0.01 * s * std::cos(theta);
    const struct {
        const char* name;
        float c11, c33, c12, c13, c23, c55;
        double t11, t22, t33, t13; // by hand
    } rows[] = {
        // Isotropic, lambda 0.2, mu 0.1: t11 = 2 mu a, t33 = -2 mu a, t13 = -mu b, t22 = 0.
        {"isotropic", 0.4f, 0.4f, 0.2f, 0.2f, 0.2f, 0.1f, 0.2 * a, 0.0, -0.2 * a, -0.1 * b},
        // Orthorhombic: t22 = -(C23 - C12) a.
        {"orthorhombic", 0.5f, 0.4f, 0.15f, 0.2f, 0.25f, 0.12f, -(0.2 - 0.5) * a, -(0.25 - 0.15) * a,
         -(0.4 - 0.2) * a, -0.12 * b},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EmulatedDeviceScope scope;
        UploadFixture f(20, 10);
        const int ix = 7, iz = 4;
        f.Model(ix, iz, devk::kPlaneA11) = r.c11;
        f.Model(ix, iz, devk::kPlaneA33) = r.c33;
        f.Model(ix, iz, devk::kPlaneA12) = r.c12;
        f.Model(ix, iz, devk::kPlaneA13) = r.c13;
        f.Model(ix, iz, devk::kPlaneA23) = r.c23;
        f.Model(ix, iz, devk::kPlaneA55) = r.c55;
        f.sourceType = 10;
        f.sources = {ix + 20 * iz};
        f.slip = {theta};
        f.signal = {s};
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        Inject(EKernel::CUDA_Sim25d_Kernel_ApplySigSliding);
        EXPECT_NEAR(DeviceValue(kT11, ix, iz).real(), r.t11, 1e-8);
        EXPECT_NEAR(DeviceValue(kT22, ix, iz).real(), r.t22, 1e-8);
        EXPECT_NEAR(DeviceValue(kT33, ix, iz).real(), r.t33, 1e-8);
        EXPECT_NEAR(DeviceValue(kT13, ix, iz).real(), r.t13, 1e-8);
    }
}

// One source with its angle is a fault slip (no angle table turns nothing into
// an explosion); a source past the angles injects nothing.
TEST(SourceKernels, FaultSlipSourcesWithoutAnAngleInjectNothing) {
    EmulatedDeviceScope scope;
    UploadFixture f(20, 10);
    f.sourceType = 10;
    f.sources = {5 + 20 * 4, 9 + 20 * 4};
    f.slip = {0.0f};
    f.signal = {1.0f};
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    Inject(EKernel::CUDA_Sim25d_Kernel_ApplySigSliding);
    EXPECT_NEAR(DeviceValue(kT13, 5, 4).real(), -0.01f * 0.1f, 1e-9); // mu b, b = 0.01
    EXPECT_EQ(DeviceValue(kT11, 5, 4).real(), 0.0f);                  // an explosion would change t11
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(DeviceValue(k, 9, 4), std::complex<float>(0.0f, 0.0f)) << kComponentNames[k];
}

// 17 sources run 32 threads; the 15 past the sources leave the corner cell
// (their padding shift) alone. Two sources in one cell both take effect.
TEST(SourceKernels, PaddingThreadsSkipAndSharedCellsAdd) {
    EmulatedDeviceScope scope;
    UploadFixture f(40, 10);
    f.sourceType = 3;
    for (int i = 0; i < 16; ++i)
        f.sources.push_back(2 + i + 40 * 3);
    f.sources.push_back(2 + 40 * 3); // a second source in the first cell
    f.signal = {1.5f};
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    Inject(EKernel::CUDA_Sim25d_Kernel_ApplySigDipZ);
    EXPECT_EQ(DeviceValue(kT33, 0, 0), std::complex<float>(0.0f, 0.0f));
    EXPECT_EQ(DeviceValue(kT33, 2, 3).real(), -3.0f);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(DeviceValue(kT33, 2 + i, 3).real(), -1.5f) << i;
}

// In a uniform field a receiver reads the field: velocities averaged over five
// cells, the mean normal stress (t11 + t22 + t33)/3 at the cell; imaginary
// parts come back as Re(-i value) (the CPU's convention). A receiver on the
// top or bottom row has no five-point average and reads no velocity.
TEST(ReceiverKernels, UniformFieldReadsItsValues) {
    EmulatedDeviceScope scope;
    UploadFixture f(20, 10);
    f.k2dx = 0.0f; // a uniform field stands still
    f.receivers = {7 + 20 * 4, 3 + 20 * 0, 12 + 20 * 9};
    f.recEnd = 0.0;
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    const std::complex<float> values[6] = {{2.0f, 3.0f}, {-1.0f, 0.5f}, {4.0f, -2.0f},
                                           {1.0f, 1.0f}, {2.0f, 0.0f},  {4.0f, -2.0f}};
    for (int iz = 0; iz < 10; ++iz)
        for (int ix = 0; ix < 20; ++ix)
            for (int k = 0; k < 6; ++k)
                SetDeviceValue(k, ix, iz, values[k]);
    ASSERT_EQ(CUDA_25D_RunModeling(1), 0);
    std::vector<float> out[8];
    float* p[8];
    for (int b = 0; b < 8; ++b) {
        out[b].assign(3, -7.0f);
        p[b] = out[b].data();
    }
    ASSERT_EQ(CUDA_25D_GrabSeigmogram(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 1000.0f, 0.01f), 0);
    // Sub-buffers: u3, u1, u2, normal stress; real, then imaginary.
    const float expected[8] = {4000.0f, 2000.0f,  -1000.0f, 0.01f * 7.0f / 3.0f,
                               2000.0f, -3000.0f, -500.0f,  0.01f * 1.0f / 3.0f};
    for (int b = 0; b < 8; ++b) {
        SCOPED_TRACE(b);
        EXPECT_NEAR(out[b][0], expected[b], 1e-3 * std::fabs(expected[b]));
        const bool velocity = b % 4 != 3;
        EXPECT_EQ(out[b][1], velocity ? 0.0f : out[b][0]); // top row
        EXPECT_EQ(out[b][2], velocity ? 0.0f : out[b][0]); // bottom row
    }
}

// Records sample 0 of every receiver with the plain recording: the device
// kernel or its host version.
void RecordPlainSample(bool hostVersion) {
    dSeis.rowFirst = dSeis.rowLast = 0;
    if (hostVersion) {
        CUDA_Sim25d_Kernel_RecordSeis_CPU(dSeis);
    } else {
        DeviceBackend().Launch(TKernelLaunch{
            EKernel::CUDA_Sim25d_Kernel_RecordSeis, {(dLoc.nRec + 15) / 16, 1}, {16, 1}, &dSeis, nullptr});
        ASSERT_EQ(CheckError("Record"), 0);
    }
    dLoc.lastSample = 0;
}

// The plain recording reads the receiver cell alone, on every row: in a field
// uniform but for the neighbours of the first receiver, each receiver reads
// the uniform values, those on the top and bottom rows too, through the same
// download as the five-point recording. The host version writes the same.
TEST(ReceiverKernels, PlainRecordingReadsTheCellAlone) {
    const std::complex<float> values[6] = {{2.0f, 3.0f}, {-1.0f, 0.5f}, {4.0f, -2.0f},
                                           {1.0f, 1.0f}, {2.0f, 0.0f},  {4.0f, -2.0f}};
    // Sub-buffers: u3, u1, u2, normal stress; real, then imaginary as Re(-i value).
    const float expected[8] = {4000.0f, 2000.0f,  -1000.0f, 0.01f * 7.0f / 3.0f,
                               2000.0f, -3000.0f, -500.0f,  0.01f * 1.0f / 3.0f};
    for (const bool hostVersion : {false, true}) {
        SCOPED_TRACE(hostVersion ? "host version" : "kernel");
        EmulatedDeviceScope scope;
        UploadFixture f(20, 10);
        f.receivers = {7 + 20 * 4, 3 + 20 * 0, 12 + 20 * 9};
        f.recEnd = 0.0;
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        for (int iz = 0; iz < 10; ++iz)
            for (int ix = 0; ix < 20; ++ix)
                for (int k = 0; k < 6; ++k)
                    SetDeviceValue(k, ix, iz, values[k]);
        for (const auto& n :
             {std::make_pair(6, 4), std::make_pair(8, 4), std::make_pair(7, 3), std::make_pair(7, 5)})
            for (int k = 0; k < 6; ++k)
                SetDeviceValue(k, n.first, n.second, {9.0f, -9.0f});
        RecordPlainSample(hostVersion);
        Outputs out(3);
        ASSERT_EQ(out.Grab(), 0);
        for (int b = 0; b < 8; ++b)
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(out.v[b][r], expected[b], 1e-6 * std::fabs(expected[b])) << b << " " << r;
    }
}

// On an arbitrary field the plain recording reads what the CPU engine holds at
// the receiver cells: the normal-stress reading of the CPU to the bit, the
// velocities of the cell times the gathers' weight.
TEST(ReceiverKernels, PlainRecordingAgreesWithTheCpuCells) {
    EmulatedDeviceScope scope;
    TestPlane p;
    p.name = "plain";
    p.general = true;
    PlaneSetup s = MakePlane(p);
    s.afterSources = [](CCalc25D& calc) { RandomiseCpuState(calc, 5); };
    CPlaneDriver driver(s);
    ASSERT_TRUE(driver.Prepare());
    CCalc25D& calc = driver.Calc();
    GpuPlaneTimes times;
    times.end = 1.0;
    times.sampleInterval = 1e-3;
    CGpuPlane gpu;
    ASSERT_EQ(gpu.Upload(calc, times, s.signal), EGpuUpload::kOnDevice);
    WriteDeviceState(calc, ReadCpuState(calc));
    RecordPlainSample(false);
    Outputs out(kTestReceivers);
    ASSERT_EQ(out.Grab(), 0);

    std::vector<float> stress[2] = {std::vector<float>(kTestReceivers, 0.0f),
                                    std::vector<float>(kTestReceivers, 0.0f)};
    calc.GetReceiverTauNorm({0.01f, 0.0f}, stress[0].data());
    calc.GetReceiverTauNorm({0.0f, 0.01f}, stress[1].data());
    // Sub-buffer b: component of the CPU cell (u1 u2 u3 = 0 1 2), real or Re(-i value).
    const int component[3] = {2, 0, 1};
    for (int r = 0; r < kTestReceivers; ++r) {
        SCOPED_TRACE(r);
        const int c = calc.m_vReceivers[r];
        EXPECT_EQ(out.v[3][r], stress[0][r]);
        EXPECT_EQ(out.v[7][r], stress[1][r]);
        for (int b = 0; b < 3; ++b) {
            const std::complex<float> u = calc.m_pField[9 * static_cast<size_t>(c) + component[b]];
            EXPECT_NEAR(out.v[b][r], 1000.0f * u.real(), 1e-6 * 1000.0f * std::abs(u));
            EXPECT_NEAR(out.v[b + 4][r], -1000.0f * u.imag(), 1e-6 * 1000.0f * std::abs(u));
        }
    }
}

// The host version of the explosion injects the record's step into t11, t22
// and t33 whatever the record's type, exactly as the explosion kernel: weights,
// a shared cell adding both sources, padding threads leaving the corner alone.
TEST(SourceKernels, HostVersionIsTheExplosionKernel) {
    auto inject = [](bool hostVersion, std::vector<std::complex<float>>& field) {
        EmulatedDeviceScope scope;
        UploadFixture f(40, 10);
        f.sourceType = 3; // the record's type does not matter to the host version
        for (int i = 0; i < 16; ++i) {
            f.sources.push_back(2 + i + 40 * 3);
            f.weights.push_back(0.25f * static_cast<float>(i + 1));
        }
        f.sources.push_back(2 + 40 * 3); // a second source in the first cell
        f.weights.push_back(2.0f);
        f.signal = {1.5, -0.5};
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        for (int iz = 0; iz < 10; ++iz)
            for (int ix = 0; ix < 40; ++ix)
                for (int k = 0; k < 9; ++k)
                    SetDeviceValue(k, ix, iz, {0.1f * k, -0.2f * k});
        dSig.step = 1;
        if (hostVersion) {
            CUDA_Sim25d_Kernel_ApplySig_CPU(dSig);
        } else {
            DeviceBackend().Launch(
                TKernelLaunch{EKernel::CUDA_Sim25d_Kernel_ApplySigOmni, {2, 1}, {16, 1}, &dSig, nullptr});
            ASSERT_EQ(CheckError("Inject"), 0);
        }
        for (int iz = 0; iz < 10; ++iz)
            for (int ix = 0; ix < 40; ++ix)
                for (int k = 0; k < 9; ++k)
                    field.push_back(DeviceValue(k, ix, iz));
    };
    std::vector<std::complex<float>> kernel, host;
    inject(false, kernel);
    inject(true, host);
    ASSERT_EQ(host.size(), 9u * 400u);
    EXPECT_TRUE(host == kernel);
    auto at = [&host](int k, int ix, int iz) { return host[9 * (ix + 40 * iz) + k]; };
    // Step 1 of the wavelet is -0.5: the first cell takes 0.25 and 2 times it.
    for (const int k : {kT11, kT22, kT33})
        EXPECT_EQ(at(k, 2, 3), std::complex<float>(0.1f * k + 0.5f * 0.25f + 0.5f * 2.0f, -0.2f * k));
    EXPECT_EQ(at(kT11, 5, 3).real(), 0.1f * kT11 + 0.5f * 1.0f);
    EXPECT_EQ(at(kT13, 5, 3), std::complex<float>(0.1f * kT13, -0.2f * kT13));
    EXPECT_EQ(at(kT11, 0, 0), std::complex<float>(0.1f * kT11, -0.2f * kT11));
}

} // namespace
