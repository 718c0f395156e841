// Stress sources of a stepped elastic plane at k2 > 0, where t11 and t22 differ
// at the source cell: the stresses one injection adds are minus the source's
// moment tensor.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "fdengine/PlaneDriver.h"

namespace {

constexpr int kN = 15, kCentre = 7, kSteps = 8;
constexpr float kDt = 1e-3f, kDx = 10.0f;

// A monoclinic medium (mirror plane y = 0), moduli in Pa: C12, C13 and C23
// differ and C25 is nonzero, so a t22 taken from t11 or from the wrong moduli
// shows.
CellMaterial Monoclinic() {
    CellMaterial m =
        OrthorhombicMaterial(2400.0f, 20e9f, 18e9f, 16e9f, 7e9f, 6e9f, 5.5e9f, 5e9f, 4.5e9f, 6e9f);
    m.c[CCalc25D::pos6x6[0][4]] = 1.2e9f; // C15
    m.c[CCalc25D::pos6x6[1][4]] = 0.8e9f; // C25
    m.c[CCalc25D::pos6x6[2][4]] = 0.9e9f; // C35
    m.c[CCalc25D::pos6x6[3][5]] = 0.5e9f; // C46
    return m;
}

struct MomentCase {
    const char* name;
    int sourceType;
    double slipAngle; // radians (fault slip only)
};

// The six stresses of the source cell after kSteps steps whose samples are
// `signal`.
std::vector<std::complex<double>> SourceStresses(const MomentCase& c, const std::vector<double>& signal) {
    PlaneSetup s;
    s.nx = s.nz = kN;
    s.dt = kDt;
    s.dx = kDx;
    s.k2 = 0.02f;
    s.sourceType = c.sourceType;
    s.material = [](int, int) { return Monoclinic(); };
    s.sources = {{kCentre, kCentre}};
    s.signal = signal;
    const double angle = c.slipAngle;
    s.afterSources = [angle](CCalc25D& calc) { calc.m_vSlipAngles = {angle}; };
    const PlaneRun run = RunPlane(s, kSteps, true);
    EXPECT_TRUE(run.ok);
    std::vector<std::complex<double>> t(6);
    if (run.field.empty()) return t;
    for (int k = 0; k < 6; ++k)
        t[k] = run.field[9 * (kCentre * kN + kCentre) + 3 + k];
    return t;
}

// Two planes differ only in the last sample, so the difference of their
// source-cell stresses is exactly what the last injection added: -M for the
// moment tensor M (Voigt order 11 22 33 23 13 12) in stored units.
TEST(SourceMoment, InjectionIntoASteppedElasticPlaneIsMinusTheMomentTensor) {
    const MomentCase cases[] = {
        {"explosion", 0, 0.0}, {"fault slip", 10, 0.5235987755982988}, // 30 degrees
    };
    const std::vector<double> signal = {0.3, 0.7, 1.0, 0.8, 0.5, 0.2, -0.1, 0.6};
    std::vector<double> withoutLast = signal;
    withoutLast.back() = 0.0;
    const double s = signal.back();

    // Moduli as the kernels hold them: Pa times (dt/dx)/15000.
    const CellMaterial m = Monoclinic();
    const double scale = static_cast<double>(kDt / kDx) / 15000.0;
    auto C = [&](int i, int j) { return m.c[CCalc25D::pos6x6[i][j]] * scale; };

    for (const MomentCase& c : cases) {
        SCOPED_TRACE(c.name);
        double moment[6] = {};
        if (c.sourceType == 0) {
            moment[0] = moment[1] = moment[2] = s; // s times the identity
        } else {
            // Slip on a fault dipping at theta in the x-z plane: the traceless
            // source strain 0.005 s [[-sin, cos], [cos, sin]] (G13 = 2 e13),
            // and M = C e.
            const double a = 0.005 * s * std::sin(c.slipAngle), b = 0.01 * s * std::cos(c.slipAngle);
            const double strain[6] = {-a, 0.0, a, 0.0, b, 0.0};
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 6; ++j)
                    moment[i] += C(i, j) * strain[j];
        }
        const auto with = SourceStresses(c, signal);
        const auto without = SourceStresses(c, withoutLast);
        // Single-precision sums of values of order one.
        const double tolerance = 2e-6;
        // The plane has moved: t22 set from t11 would be far off.
        ASSERT_GT(std::abs((without[0] - moment[0]) - (without[1] - moment[1])), 1000.0 * tolerance);
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            const std::complex<double> added = with[k] - without[k];
            EXPECT_NEAR(added.real(), -moment[k], tolerance);
            EXPECT_EQ(added.imag(), 0.0);
        }
    }
}

} // namespace
