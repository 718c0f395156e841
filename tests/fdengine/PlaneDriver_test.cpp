// Whole planes stepped with worker threads: results independent of the thread
// count, mirror symmetry, the parity of the fields and a clean end on blow-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fdengine/FdGlobals.h"
#include "fdengine/PlaneDriver.h"

namespace {

// Ricker wavelet of peak frequency f (Hz) delayed by 1.2/f, sampled at dt (s).
std::vector<double> Ricker(double f, double dt, int n) {
    std::vector<double> s(n);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i) {
        const double a = pi * f * (i * dt - 1.2 / f);
        s[i] = (1.0 - 2.0 * a * a) * std::exp(-a * a);
    }
    return s;
}

// Four void rows (free surface) over two orthorhombic layers whose interface
// lies at row 30; the material depends on the row only.
CellMaterial LayeredOrtho(int, int iz) {
    if (iz < 4) return VoidMaterial();
    if (iz < 30)
        return OrthorhombicMaterial(2000.0f, 9.0e9f, 8.5e9f, 8.0e9f, 2.9e9f, 2.6e9f, 2.4e9f, 2.1e9f, 2.0e9f,
                                    2.3e9f);
    return OrthorhombicMaterial(2300.0f, 15.5e9f, 14.8e9f, 14.4e9f, 5.1e9f, 4.6e9f, 4.4e9f, 4.0e9f, 3.6e9f,
                                4.2e9f);
}

PlaneSetup LayeredPlane(int gridX) {
    PlaneSetup s;
    s.nx = gridX;
    s.nz = 56;
    s.dt = 0.001f;
    s.dx = 10.0f;
    s.k2 = 0.004f;
    s.pmlWidth = 10;
    s.f0 = 20.0;
    s.sourceType = 0;
    s.surfaceType = 2;
    s.material = LayeredOrtho;
    s.sources = {{gridX / 2, 20}};
    s.signal = Ricker(25.0, 0.001, 80);
    return s;
}

// Every wavefield value and every trace sample must be bit-identical for 1, 2,
// 3 and 8 threads: the shares are disjoint and the extremes are merged by
// order-independent min/max, so nothing may depend on the partition.
TEST(PlaneThreads, ResultsDoNotDependOnTheThreadCount) {
    struct Case {
        const char* name;
        bool usePml, coupled;
    } cases[] = {
        {"orthorhombic, PML", true, false},
        {"orthorhombic, damping border", false, false},
        // A coupling modulus makes the plane general: split layer scheme.
        {"tilted, PML", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaneSetup s = LayeredPlane(64);
        s.usePml = c.usePml;
        if (c.coupled)
            s.material = [](int ix, int iz) {
                CellMaterial m = LayeredOrtho(ix, iz);
                if (m.rho > 0.0f) m.c[CCalc25D::pos6x6[0][4]] = 0.8e9f; // C15
                return m;
            };
        s.receivers = {{20, 6}, {33, 12}, {45, 40}, {10, 50}};
        s.threads = 1;
        const PlaneRun base = RunPlane(s, 90, true);
        ASSERT_TRUE(base.ok);
        float peak = 0.0f;
        for (float v : base.traces.traces[2])
            peak = std::max(peak, std::fabs(v));
        ASSERT_GT(peak, 0.0f) << "the wave must reach the receivers";
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            s.threads = threads;
            const PlaneRun run = RunPlane(s, 90, true);
            ASSERT_TRUE(run.ok);
            ASSERT_EQ(run.field.size(), base.field.size());
            EXPECT_EQ(0, std::memcmp(run.field.data(), base.field.data(),
                                     base.field.size() * sizeof(std::complex<float>)));
            for (int b = 0; b < 8; ++b)
                EXPECT_EQ(run.traces.traces[b], base.traces.traces[b]) << "buffer " << b;
        }
    }
}

// A plane that is mirror-symmetric about column xc with an explosion on that
// column: Uz, Uy and Uc are even in x. Ux, which lives half a cell to the left
// of its cell, is odd about the same line, so receiver xc - d pairs with xc + d + 1.
TEST(PlaneSymmetry, MirrorSymmetricPlaneGivesMirrorSymmetricTraces) {
    const int xc = 30;
    PlaneSetup s = LayeredPlane(2 * xc + 1);
    s.usePml = true;
    s.threads = 3;
    for (int d : {4, 11})
        for (int z : {8, 36})
            s.receivers.insert(s.receivers.end(), {{xc - d, z}, {xc + d, z}, {xc + d + 1, z}});
    const PlaneRun run = RunPlane(s, 100);
    ASSERT_TRUE(run.ok);
    const int receivers = run.traces.receivers;
    for (int b = 0; b < 8; ++b) {
        const std::vector<float>& tr = run.traces.traces[b];
        float peak = 0.0f;
        for (float v : tr)
            peak = std::max(peak, std::fabs(v));
        if (b == 0 || b == 2 || b == 3) {
            ASSERT_GT(peak, 0.0f) << "buffer " << b;
        }
        // The receiver sum runs over mirrored cells in another order: rounding only.
        const float tolerance = 1e-5f * peak;
        const bool odd = b % 4 == 0;
        for (int step = 0; step < run.traces.steps; ++step)
            for (int r = 0; r < receivers; r += 3) {
                const float left = tr[step * receivers + r];
                const float right = odd ? -tr[step * receivers + r + 2] : tr[step * receivers + r + 1];
                ASSERT_NEAR(left, right, tolerance)
                    << "buffer " << b << " step " << step << " pair " << r / 3;
            }
    }
}

// An explosion in an isotropic medium drives real normal stresses, so v1, v3,
// t11, t22, t33 and t13 stay real and v2, t23, t12 (one crossline derivative
// away) stay imaginary, exactly, also through the layer strips.
TEST(PlaneParity, ExplosionKeepsTheParityOfEveryComponent) {
    PlaneSetup s = LayeredPlane(50);
    s.usePml = true;
    s.threads = 2;
    s.material = [](int, int iz) {
        return iz < 4 ? VoidMaterial() : IsotropicMaterial(2200.0f, 1200.0f, 2100.0f);
    };
    s.receivers = {{12, 10}, {30, 25}};
    const PlaneRun run = RunPlane(s, 70, true);
    ASSERT_TRUE(run.ok);
    // Components whose real part must vanish: v2, t23, t12 (wavefield order).
    const bool imaginary[9] = {false, true, false, false, false, false, true, false, true};
    float largest[2] = {0.0f, 0.0f};
    for (size_t i = 0; i < run.field.size(); ++i) {
        const int k = static_cast<int>(i % 9);
        const std::complex<float> v = run.field[i];
        ASSERT_EQ(imaginary[k] ? v.real() : v.imag(), 0.0f) << "component " << k << " cell " << i / 9;
        largest[imaginary[k]] = std::max(largest[imaginary[k]], std::abs(v));
    }
    EXPECT_GT(largest[0], 0.0f);
    EXPECT_GT(largest[1], 0.0f);
    // Traces: the real part of Uy and the imaginary parts of Ux, Uz, Uc are zero.
    for (int b : {1, 4, 6, 7})
        for (float v : run.traces.traces[b])
            ASSERT_EQ(v, 0.0f) << "buffer " << b;
}

// dt far beyond the stability limit (vp dt / dx = 2). The plane must stop with
// the plane job's message, release its workers and never reach NaN first. The
// crossline couple (type 8) makes v3 purely imaginary: its real part stays
// exactly 0 however large the field grows. Without the layer the plane must be
// wider than the two 57-cell damping bands, or the damping outpaces the growth.
TEST(PlaneBlowUp, UnstablePlaneEndsCleanlyBeforeNaN) {
    struct Case {
        const char* name;
        int sourceType, threads;
        bool usePml;
        int size;
    } cases[] = {
        {"explosion, one thread, PML", 0, 1, true, 40},
        {"explosion, three threads, damping border", 0, 3, false, 130},
        {"crossline couple, one thread, PML", 8, 1, true, 40},
        {"crossline couple, four threads, damping border", 8, 4, false, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaneSetup s;
        s.nx = c.size;
        s.nz = c.size - 4;
        s.dt = 0.01f;
        s.dx = 10.0f;
        s.k2 = 0.01f;
        s.pmlWidth = 8;
        s.usePml = c.usePml;
        s.threads = c.threads;
        s.sourceType = c.sourceType;
        s.material = [](int, int) { return IsotropicMaterial(2000.0f, 1100.0f, 2000.0f); };
        s.sources = {{c.size / 2, c.size / 2 - 2}};
        s.receivers = {{10, 10}};
        s.signal = {1.0, -1.0};
        testing::internal::CaptureStdout();
        CPlaneDriver driver(s);
        ASSERT_TRUE(driver.Prepare());
        PlaneRun run;
        run.ok = driver.Run(400, &run.traces);
        run.field.assign(driver.Calc().m_pField, driver.Calc().m_pField + 9 * s.nx * s.nz);
        // A stopped plane refuses further steps instead of releasing its workers.
        EXPECT_FALSE(driver.Run(1));
        driver.Finish();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(run.ok);
        EXPECT_LT(run.traces.steps, 400);
        EXPECT_NE(out.find("!!!WARNING: The calculation scheme is unstable: further calculations are "
                           "impossible! Please decrease dt.\n"),
                  std::string::npos);
        for (size_t i = 0; i < run.field.size(); ++i) {
            ASSERT_TRUE(std::isfinite(run.field[i].real()) && std::isfinite(run.field[i].imag())) << i;
            if (c.sourceType == 8 && i % 9 == 2) {
                ASSERT_EQ(run.field[i].real(), 0.0f);
            }
        }
    }
}

TEST(PlaneDriverSetup, BadSetupFailsWithAMessage) {
    PlaneSetup ok = LayeredPlane(40);
    PlaneSetup tiny = ok;
    tiny.nx = 2;
    PlaneSetup edgeReceiver = ok;
    edgeReceiver.receivers = {{0, 10}};
    for (const PlaneSetup* s : {&tiny, &edgeReceiver}) {
        testing::internal::CaptureStdout();
        CPlaneDriver driver(*s);
        EXPECT_FALSE(driver.Prepare());
        EXPECT_FALSE(driver.Run(1));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Error!"), std::string::npos);
    }
}

} // namespace
