// Whole planes filled through the cell set-up: qP group velocity of a tilted
// transversely isotropic medium and the quality factor of a visco-acoustic one.
#include <gtest/gtest.h>

#include "AcousticPlane.h"
#include "PlanePhysics.h"
#include "fdengine/PlaneDriver.h"

namespace {

// Along a ray near the tilted symmetry axis and one across it, the qP group
// velocity of a TI medium (tilt 40 deg, eps 0.25, delta 0.1) matches the exact
// value within 1.5 %, the dispersion of the scheme at 15 cells per wavelength.
TEST(PlanePhysics, TiltedMediumQpGroupVelocity) {
    bool ok = false;
    const auto rays = MeasureTiltedPlane({50, 150.0, 300.0, {45.0, 135.0}, 210, 2}, ok);
    ASSERT_TRUE(ok);
    for (const RayVelocity& r : rays) {
        SCOPED_TRACE(r.ray);
        EXPECT_NEAR(r.measured / r.expected, 1.0, 0.015);
    }
}

// The amplitude loss between two receivers gives the quality factor that the
// relaxation records describe (within 6 %: spectral estimates of short traces)
// and, within 12 %, the target Q (the records of three mechanisms fit it only
// to about 8 %), here through the general visco-elastic stencil; the long suite
// covers more targets, mechanisms and the orthorhombic stencil.
TEST(PlanePhysics, AttenuationMatchesTargetQ) {
    {
        const bool general = true;
        bool ok = false;
        const auto q = MeasureQ({30.0f, 3, 120.0, 300.0, {0.75, 1.0, 1.25}, general}, ok);
        ASSERT_TRUE(ok);
        for (const QPoint& p : q) {
            SCOPED_TRACE(p.freq);
            EXPECT_NEAR(p.measured / p.records, 1.0, 0.06);
            EXPECT_NEAR(p.measured / 30.0, 1.0, 0.12);
        }
    }
}

} // namespace

namespace {

// A small tilted TI plane (general stencil, split layer scheme) or a vertical one
// (orthorhombic stencil), elastic or with two mechanisms.
PlaneSetup SmallTiPlane(int threads, int L, bool tilted, float q) {
    PlaneSetup s;
    s.nx = 46;
    s.nz = 38;
    s.dt = 1e-3f;
    s.dx = 10.0f;
    s.k2 = 0.003f;
    s.threads = threads;
    s.usePml = true;
    s.pmlWidth = 10;
    s.f0 = 25.0;
    s.sources = {{23, 17}};
    s.receivers = {{12, 26}, {33, 9}, {23, 30}};
    s.configure = [L](CCalc25D& calc) { calc.m_nL = L; };
    s.fill = FillThroughSetup([=](int ix, int) {
        CellInputs in;
        in.ro = 2200.0f;
        in.vp = ix < 25 ? 2800.0f : 3100.0f;
        in.vs = 1500.0f;
        in.eps = 0.2f;
        in.del = 0.05f;
        in.gam = 0.1f;
        in.alpha1 = tilted ? 35.0f : 0.0f;
        in.qp = q;
        in.qs = q > 0.0f ? 0.7f * q : 0.0f;
        return in;
    });
    for (int i = 0; i < 60; ++i)
        s.signal.push_back(Ricker(i * 1e-3, 25.0, 0.04));
    return s;
}

TEST(PlaneInvariance, ThreadCountDoesNotChangeAnyResult) {
    struct Row {
        const char* name;
        int L;
        bool tilted;
    } rows[] = {
        {"general elastic", 0, true}, {"general visco-elastic", 2, true}, {"orthorhombic visco", 2, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const PlaneRun one = RunPlane(SmallTiPlane(1, r.L, r.tilted, 35.0f), 60, true);
        const PlaneRun three = RunPlane(SmallTiPlane(3, r.L, r.tilted, 35.0f), 60, true);
        ASSERT_TRUE(one.ok);
        ASSERT_TRUE(three.ok);
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(one.traces.traces[b], three.traces.traces[b]) << "buffer " << b;
        EXPECT_TRUE(one.field == three.field);
        EXPECT_NE(one.traces.traces[3].back(), 0.0f);
    }
}

// Records that switch attenuation off (no quality factor anywhere) make the
// visco-elastic stencils step the plane exactly as the elastic ones.
TEST(PlaneInvariance, ElasticRecordsGiveTheElasticPlane) {
    for (const bool tilted : {true, false}) {
        SCOPED_TRACE(tilted ? "general" : "orthorhombic");
        const PlaneRun elastic = RunPlane(SmallTiPlane(2, 0, tilted, 0.0f), 60, true);
        const PlaneRun visco = RunPlane(SmallTiPlane(2, 2, tilted, 0.0f), 60, true);
        ASSERT_TRUE(elastic.ok);
        ASSERT_TRUE(visco.ok);
        EXPECT_TRUE(elastic.field == visco.field);
        EXPECT_EQ(elastic.traces.traces[2], visco.traces.traces[2]);
    }
}

} // namespace
