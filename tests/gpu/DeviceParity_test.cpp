// The plane on the emulated device against the CPU engine: one step from the
// same random state for every medium, boundary and surface, and whole planes
// whose gathers must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "GpuTestSupport.h"
#include "fdengine/FdGlobals.h"

namespace {

struct StepCase {
    std::string name;
    TestPlane plane;
    bool taper; // source taper below 1: the moduli fade towards a fluid
};

std::vector<StepCase> StepCases() {
    struct Medium {
        const char* name;
        bool general, split, attenuation;
        int L;
        bool averaged = false; // convolutional layer with the averaged-term memories
    };
    const Medium media[] = {
        {"orthorhombic", false, true, false, 0},
        {"orthorhombic_attenuating", false, true, true, 0},
        {"general_split", true, true, false, 0},
        {"general_convolutional", true, false, false, 0},
        {"orthorhombic_visco", false, true, false, 2},
        {"general_visco", true, true, false, 2},
        {"general_convolutional_averaged", true, false, false, 0, true},
        {"general_visco_convolutional_averaged", true, false, false, 2, true},
    };
    std::vector<StepCase> cases;
    int k = 0;
    for (const Medium& m : media)
        for (const bool pml : {true, false})
            for (const bool surface : {false, true}) {
                if (!pml && !m.split) continue; // the layer scheme matters only with a layer
                StepCase c;
                c.name = std::string(m.name) + (pml ? "_pml" : "_border") + (surface ? "_surface" : "");
                c.plane.name = m.name;
                c.plane.general = m.general;
                c.plane.split = m.split;
                c.plane.averagedMemories = m.averaged;
                c.plane.attenuation = m.attenuation;
                c.plane.L = m.L;
                c.plane.pml = pml;
                c.plane.surface = surface;
                c.plane.sourceType = k % 11;
                c.taper = k % 2 == 1;
                cases.push_back(c);
                ++k;
            }
    // A plane thinner than two damping bands but taller: its side bands meet.
    StepCase tall;
    tall.name = "orthorhombic_border_tall";
    tall.plane.name = "orthorhombic";
    tall.plane.nz = 120;
    tall.plane.pml = false;
    tall.taper = false;
    cases.push_back(tall);
    return cases;
}

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class OneStep : public ::testing::TestWithParam<StepCase> {};

// One step from the same random wavefield, layer memories and relaxation
// memories, with the window over the whole grid: every value the step writes
// agrees with the CPU engine to float rounding (the device follows the CPU's
// order of operations, so in fact to the bit).
TEST_P(OneStep, AgreesWithTheCpuStep) {
    const StepCase& c = GetParam();
    EmulatedDeviceScope scope;
    PlaneSetup s = MakePlane(c.plane);
    const bool taper = c.taper;
    s.afterSources = [taper](CCalc25D& calc) {
        RandomiseCpuState(calc, 7);
        if (taper) {
            // At clock 0 the taper is sin^2(pi/4) = 0.5.
            calc.m_dSuppressFreq = 10.0;
            calc.m_dT0 = -0.25;
        }
    };
    CPlaneDriver driver(s);
    ASSERT_TRUE(driver.Prepare());
    CCalc25D& calc = driver.Calc();
    const CpuState start = ReadCpuState(calc);

    GpuPlaneTimes times;
    times.end = 1.0;
    times.recordEnd = 0.1;
    times.sampleInterval = 1e-3;
    CGpuPlane gpu;
    ASSERT_EQ(gpu.Upload(calc, times, s.signal), EGpuUpload::kOnDevice);
    WriteDeviceState(calc, start);

    ASSERT_TRUE(driver.Run(1));
    double t = 0.0;
    ASSERT_TRUE(gpu.Advance(t, true));
    EXPECT_DOUBLE_EQ(t, driver.Time());

    const CpuState cpu = ReadCpuState(calc);
    const CpuState device = ReadDeviceState(calc);
    ASSERT_GT(RelativeDifference(cpu.field, start.field), 1e-3) << "the step changed nothing";
    EXPECT_LE(RelativeDifference(device.field, cpu.field), 1e-6);
    ASSERT_EQ(device.layer.size(), cpu.layer.size());
    for (size_t i = 0; i < cpu.layer.size(); ++i)
        EXPECT_LE(RelativeDifference(device.layer[i], cpu.layer[i]), 1e-6) << "layer memory " << i;
    ASSERT_EQ(device.visco.size(), cpu.visco.size());
    for (int k = 0; k < 6 && !cpu.visco.empty(); ++k) {
        std::vector<std::complex<float>> a, b;
        for (size_t i = 0; i < cpu.visco.size(); ++i) {
            const TViscoG& d = device.visco[i];
            const TViscoG& e = cpu.visco[i];
            const std::complex<float> da[6] = {d.r11, d.r22, d.r33, d.r23, d.r13, d.r12};
            const std::complex<float> ea[6] = {e.r11, e.r22, e.r33, e.r23, e.r13, e.r12};
            a.push_back(da[k]);
            b.push_back(ea[k]);
        }
        EXPECT_LE(RelativeDifference(a, b), 1e-6) << "relaxation memory " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(MediumBoundarySurface, OneStep, ::testing::ValuesIn(StepCases()),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

// Largest difference of two traces over the largest value of the second (the
// difference itself where the second is 0 throughout).
double TraceDifference(const std::vector<float>& device, const std::vector<float>& cpu) {
    double diff = 0.0, scale = 0.0;
    for (size_t i = 0; i < cpu.size() && i < device.size(); ++i) {
        diff = std::max(diff, std::fabs(static_cast<double>(device[i]) - cpu[i]));
        scale = std::max(scale, std::fabs(static_cast<double>(cpu[i])));
    }
    return scale > 0.0 ? diff / scale : diff;
}

float Largest(const std::vector<float>& v) {
    float m = 0.0f;
    for (float x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

struct PlaneCase {
    const char* name;
    TestPlane plane;
};

void PrintTo(const PlaneCase& c, std::ostream* os) {
    *os << c.name;
}

class WholePlane : public ::testing::TestWithParam<PlaneCase> {};

// A plane of 150 steps, recorded every step: the Ux and Uz gathers of the
// device (real and imaginary parts) agree with the CPU engine's within 1e-4
// of their largest value; the final wavefield, active window included, is the
// CPU's cell by cell.
TEST_P(WholePlane, GathersAgreeWithTheCpuPlane) {
    const TestPlane& p = GetParam().plane;
    constexpr int kSteps = 150;
    const PlaneSetup s = MakePlane(p);
    const PlaneRun cpu = RunPlane(s, kSteps, true);
    ASSERT_TRUE(cpu.ok);

    EmulatedDeviceScope scope;
    CPlaneDriver driver(s);
    ASSERT_TRUE(driver.Prepare());
    const DeviceRun device = RunOnDevice(driver.Calc(), s.signal, kSteps, s.dt);
    ASSERT_TRUE(device.ok);
    ASSERT_GT(std::max({Largest(cpu.traces.traces[0]), Largest(cpu.traces.traces[2]),
                        Largest(cpu.traces.traces[4]), Largest(cpu.traces.traces[6])}),
              0.0f);
    for (const int b : {0, 2, 4, 6}) {
        SCOPED_TRACE("buffer " + std::to_string(b));
        ASSERT_EQ(device.traces[b].size(), cpu.traces.traces[b].size());
        EXPECT_LE(TraceDifference(device.traces[b], cpu.traces.traces[b]), 1e-4);
    }
    // Uy and Uc come along: the device records every buffer.
    EXPECT_LE(TraceDifference(device.traces[5], cpu.traces.traces[5]), 1e-4);
    EXPECT_LE(TraceDifference(device.traces[3], cpu.traces.traces[3]), 1e-4);
    EXPECT_TRUE(device.field == cpu.field);
}

TestPlane Plane(const char* name, int sourceType, bool general = false, int L = 0, bool pml = true,
                bool surface = false, bool split = true, bool attenuation = false) {
    TestPlane p;
    p.name = name;
    p.sourceType = sourceType;
    p.general = general;
    p.L = L;
    p.pml = pml;
    p.surface = surface;
    p.split = split;
    p.attenuation = attenuation;
    return p;
}

TestPlane PlaneK2Zero(TestPlane p) {
    p.k2 = 0.0f;
    return p;
}

// A general plane whose convolutional layer keeps the averaged-term memories.
TestPlane Averaged(TestPlane p) {
    p.averagedMemories = true;
    return p;
}

const PlaneCase kPlanes[] = {
    {"dipole_x", Plane("dipole_x", 1)},
    {"dipole_y", Plane("dipole_y", 2)},
    {"dipole_z", Plane("dipole_z", 3)},
    {"monopole_x", Plane("monopole_x", 4)},
    {"monopole_y", Plane("monopole_y", 5)},
    {"monopole_z", Plane("monopole_z", 6)},
    {"couple_xz", Plane("couple_xz", 7)},
    {"couple_yz", Plane("couple_yz", 8)},
    {"couple_xy", Plane("couple_xy", 9)},
    {"general_visco_surface", Plane("general_visco_surface", 3, true, 2, true, true)},
    {"general_convolutional", Plane("general_convolutional", 1, true, 0, true, false, false)},
    {"attenuating_border_surface", Plane("attenuating_border_surface", 6, false, 0, false, true, true, true)},
    {"explosion", Plane("explosion", 0)},
    {"fault_slip", Plane("fault_slip", 10, true)},
    {"explosion_k2_0", PlaneK2Zero(Plane("explosion_k2_0", 0))},
    {"general_convolutional_averaged",
     Averaged(Plane("general_convolutional_averaged", 1, true, 0, true, false, false))},
    {"general_visco_convolutional_averaged_surface",
     Averaged(Plane("general_visco_convolutional_averaged_surface", 3, true, 2, true, true, false))},
};

INSTANTIATE_TEST_SUITE_P(SourcesAndMedia, WholePlane, ::testing::ValuesIn(kPlanes),
                         [](const ::testing::TestParamInfo<PlaneCase>& info) { return info.param.name; });

// Recorded every third step, sample S is the CPU plane job's reading after the
// step that began at S * 3 dt.
TEST(DeviceSampling, SampleSIsTheCpuReadingOfStepThreeS) {
    constexpr int kSteps = 61;
    const PlaneSetup s = MakePlane(Plane("sampled", 3));
    const PlaneRun cpu = RunPlane(s, kSteps);
    ASSERT_TRUE(cpu.ok);
    EmulatedDeviceScope scope;
    CPlaneDriver driver(s);
    ASSERT_TRUE(driver.Prepare());
    const DeviceRun device = RunOnDevice(driver.Calc(), s.signal, kSteps, 3 * s.dt);
    ASSERT_TRUE(device.ok);
    const int samples = 21;
    ASSERT_EQ(device.traces[2].size(), static_cast<size_t>(samples * kTestReceivers));
    double diff = 0.0, scale = 0.0;
    for (int S = 0; S < samples; ++S)
        for (int r = 0; r < kTestReceivers; ++r) {
            const float expected = cpu.traces.traces[2][(3 * S) * kTestReceivers + r];
            diff = std::max(
                diff, std::fabs(static_cast<double>(device.traces[2][S * kTestReceivers + r]) - expected));
            scale = std::max(scale, std::fabs(static_cast<double>(expected)));
        }
    ASSERT_GT(scale, 0.0);
    EXPECT_LE(diff / scale, 1e-6);
}

// A layer of no width leaves the device's border to the damping: the plane
// agrees with the CPU plane that uses the damping border.
TEST(DeviceBoundary, LayerOfNoWidthAbsorbsWithTheDampingBorder) {
    constexpr int kSteps = 120;
    const PlaneRun cpu = RunPlane(MakePlane(Plane("border", 3, false, 0, false)), kSteps);
    ASSERT_TRUE(cpu.ok);
    TestPlane p = Plane("no_width", 3, false, 0, true);
    p.pmlWidth = 0;
    const PlaneSetup s = MakePlane(p);
    EmulatedDeviceScope scope;
    CPlaneDriver driver(s);
    ASSERT_TRUE(driver.Prepare());
    const DeviceRun device = RunOnDevice(driver.Calc(), s.signal, kSteps, s.dt);
    ASSERT_TRUE(device.ok);
    EXPECT_LE(TraceDifference(device.traces[2], cpu.traces.traces[2]), 1e-4);
}

} // namespace
