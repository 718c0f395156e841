// Long physics checks of planes filled through the cell set-up: qP group
// velocity over many rays, and the quality factor for several targets, numbers
// of mechanisms and both visco-elastic stencils.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

#include "AcousticPlane.h"
#include "PlanePhysics.h"
#include "fdengine/PlaneDriver.h"

namespace {

// Along every ray the qP group velocity of a tilted TI medium (tilt 40 deg,
// eps 0.25, delta 0.1) matches the exact value within 1.5 %, the dispersion of
// the second-order scheme at 15 cells per dominant wavelength.
TEST(PlanePhysicsLong, TiltedMediumQpGroupVelocityOverRays) {
    bool ok = false;
    const auto rays = MeasureTiltedPlane(
        {90, 250.0, 600.0, {0.0, 20.0, 45.0, 70.0, 90.0, 115.0, 135.0, 160.0}, 380, 4}, ok);
    ASSERT_TRUE(ok);
    for (const RayVelocity& r : rays) {
        SCOPED_TRACE(r.ray);
        EXPECT_NEAR(r.measured / r.expected, 1.0, 0.015);
    }
}

struct QRow {
    const char* name;
    QCase c;
    double targetTolerance; // how closely the records of L mechanisms fit the target
};

// The measured Q follows the records' Q within 5 % over 0.5 .. 1.5 f0, and the
// target within the fit quality of the records.
TEST(PlanePhysicsLong, AttenuationOverTargetsAndMechanisms) {
    const QRow rows[] = {
        {"Q20 L2 orthorhombic", {20.0f, 2, 200.0, 600.0, {0.5, 0.75, 1.0, 1.25, 1.5}, false}, 0.12},
        {"Q50 L3 general", {50.0f, 3, 200.0, 600.0, {0.5, 0.75, 1.0, 1.25, 1.5}, true}, 0.14},
        {"Q30 L5 general", {30.0f, 5, 200.0, 600.0, {0.5, 0.75, 1.0, 1.25, 1.5}, true}, 0.08},
    };
    for (const QRow& row : rows) {
        SCOPED_TRACE(row.name);
        bool ok = false;
        const auto q = MeasureQ(row.c, ok);
        ASSERT_TRUE(ok);
        for (const QPoint& p : q) {
            SCOPED_TRACE(p.freq);
            EXPECT_NEAR(p.measured / p.records, 1.0, 0.05);
            EXPECT_NEAR(p.measured / row.c.q, 1.0, row.targetTolerance);
        }
    }
}

} // namespace

namespace {

// The split layer scheme of the general stencil absorbs a tilted TI wave field,
// elastic or attenuating: after the waves have left, less than 1e-3 of the peak
// energy (squared field) stays, and it does not grow over a second of steps.
TEST(PlanePhysicsLong, LayerAbsorbsTiltedWavesAndStaysStable) {
    for (const int L : {0, 2}) {
        SCOPED_TRACE(L ? "visco-elastic" : "elastic");
        PlaneSetup s;
        s.nx = s.nz = 100;
        s.dt = 1e-3f;
        s.dx = 10.0f;
        s.k2 = 0.002f;
        s.threads = 4;
        s.usePml = true;
        s.pmlWidth = 20;
        s.f0 = 20.0;
        s.sources = {{50, 50}};
        s.configure = [L](CCalc25D& calc) { calc.m_nL = L; };
        s.fill = FillThroughSetup([L](int, int) {
            CellInputs in;
            in.ro = 2200.0f;
            in.vp = 3000.0f;
            in.vs = 1500.0f;
            in.eps = 0.2f;
            in.del = 0.05f;
            in.gam = 0.1f;
            in.alpha1 = 35.0f;
            in.qp = L ? 50.0f : 0.0f;
            in.qs = L ? 30.0f : 0.0f;
            return in;
        });
        for (int i = 0; i < 100; ++i)
            s.signal.push_back(Ricker(i * 1e-3, 20.0, 0.06));
        CPlaneDriver d(s);
        ASSERT_TRUE(d.Prepare());
        auto energy = [&] {
            double e = 0.0;
            for (int i = 0; i < 9 * 100 * 100; ++i)
                e += std::norm(d.Calc().m_pField[i]);
            return e;
        };
        double peak = 0.0;
        std::vector<double> late;
        for (int k = 0; k < 12; ++k) {
            ASSERT_TRUE(d.Run(100));
            const double e = energy();
            peak = std::max(peak, e);
            if (k >= 5) late.push_back(e);
        }
        for (double e : late)
            EXPECT_LT(e, 1e-3 * peak);
        EXPECT_LT(late.back(), 1.1 * late.front());
    }
}

} // namespace
