// Gathers and snapshots synthesised over k2 from plane files written here:
// the field lands at its own crossline position with the level of the
// inverse Fourier integral, planes left out are rebuilt from their
// neighbours, and a plane that cannot be read fails the job, naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "fdengine/Calc25D.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/PlaneJob.h"
#include "run/RunControl.h"
#include "run/RunGlobals.h"
#include "tracefiles/SdsPC.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A homogeneous 200 x 100 m medium, one shot and nine receivers 30 m deep;
// traces of 61 samples (0 .. 0.12 s every 2 ms).
const char* const kModel =
    "lbh= 'Homogeneous'\nlbx= 0 200 10\nlby= 0 100 10\nlbt= 0 0.12 0.001\ngx= 0 200 10\ngy= 0 100 10\n"
    "gt= 0 0.12 0.001\nfx= 20 180 20\nfz= 30 30 0\nfy= 0 0 100\nft= 0 0.12 0.002\nsx= 100 100 10\n"
    "sz= 50 50 0\nsy= 0 0 40\nst= 0 30 25\nht= 0.04 0.12 0.04\nmx= 0 0 1000\ngcn= 1 0 0 0 1\n"
    "gcr= 0 0 0 1 525312 96\n"
    "afx= afz= 20 30 40 30 60 30 80 30 100 30 120 30 140 30 160 30 180 30\nasx= asz= 100 50\n"
    "lh= 'Rock' lx= lz= -10 -10 210 -10 210 110 -10 110 lp= 2400 lq= 2200 lr= 1300\nver5.0\nPrSig=1\n";
constexpr int kReceivers = 9, kSamples = 61;

// A distinct value for every sample n and receiver (or column) r.
float Pattern(int n, int r) {
    return static_cast<float>(std::sin(0.3 * n + 0.7 * r) + 0.1 * r + 0.05);
}

// The task read on the model, shot 1 set up, its folders made.
class CSynthesisTest : public testing::Test {
  protected:
    void SetUp() override {
        WriteTextFile("homogeneous.vek", kModel);
        WriteTextFile("runtask.ini", "[modeling]\nModel Name = homogeneous.vek\n[2.5D]\ndx = 10\ndz = 10\n"
                                     "dt = 0.001\nNumber of k2 = 1\n");
        int type, first = 0, last = 0, nK2, lines;
        double k2a, k2b, y0, y1, y2;
        const std::string printed = Printed([&] {
            EXPECT_EQ(ReadTask(m_calc, type, first, last, k2a, k2b, nK2, y0, y1, y2, lines), kTaskRead);
        });
        ASSERT_FALSE(HasFailure()) << printed;
        ASSERT_TRUE(CreateTempFolder(true));
        g_Doc.m_ExplPoints.SetCurPoint(1);
        ASSERT_TRUE(CreateTempFolder(false));
        m_calc.m_nShot = 1;
    }
    void TearDown() override {
        g_pbUseK2Flags.reset();
        g_nUseK2Flags = 0;
    }

    // Writes the "re" and "im" receiver-trace files of the plane |k2| with
    // values re(n, r) and im(n, r).
    static void WritePlane(const char* component, double k2, const std::function<float(int, int)>& re,
                           const std::function<float(int, int)>& im, int traces = kReceivers) {
        for (int part = 0; part < 2; ++part) {
            std::vector<float> values(static_cast<size_t>(traces) * kSamples);
            for (int n = 0; n < kSamples; ++n)
                for (int r = 0; r < traces; ++r)
                    values[static_cast<size_t>(n) * traces + r] = (part == 0 ? re : im)(n, r);
            const std::string name =
                GetTempGathFileName((std::string(part == 0 ? "re" : "im") + component).c_str(), std::fabs(k2))
                    .GetString();
            CSdsPC file;
            ASSERT_TRUE(file.OnSave(name.c_str(), values.data(), CRectR(20, 0, 180, 120),
                                    CSizeN(traces, kSamples), 0, 0, false, nullptr, DATAUNIT_MSEC))
                << name;
        }
    }

    // The summed gather of "Ux": sample n, line j, receiver r at [n][j * R + r].
    static std::vector<float> SummedGather(CSizeN& size) {
        g_Doc.m_ExplPoints.SetCurPoint(1);
        return ReadTraceFile(GetTempSumGathFileName("Ux").GetString(), size);
    }

    CRunGlobalsGuard m_guard;
    CScratchFolder m_folder;
    CCalc25D m_calc{400, 340, 5e-5f, 10.0f, 10.0f};
};

// A field concentrated around y0 across the profile: U(k2) = G(k2)
// exp(-i k2 y0) with a Gaussian G of width s gives, by the inverse Fourier
// transform, u(y) = s / sqrt(2 pi) exp(-s^2 (y - y0)^2 / 2) per unit pattern
// (the taper is 1 within 1e-3 wherever G is not negligible).
constexpr double kY0 = 50, kWidth = 0.01, kK2Max = 0.05;

double Gaussian(double k2) {
    return std::exp(-k2 * k2 / (2 * kWidth * kWidth));
}
double Expected(double y) {
    return kWidth / std::sqrt(2 * kPi) * std::exp(-kWidth * kWidth * (y - kY0) * (y - kY0) / 2);
}

TEST_F(CSynthesisTest, AGatherIsTheFieldAtEachLinesCrosslinePositionWhateverTheK2Step) {
    for (const int nK2 : {21, 41}) {
        SCOPED_TRACE(testing::Message() << nK2 << " values of k2");
        for (int i = 0; i < nK2; ++i) {
            const double k2 = std::fabs(SynthesisK2(i, -kK2Max, kK2Max, nK2));
            const double g = 1000 * Gaussian(k2);
            // The im file holds -1000 Im U.
            WritePlane(
                "Ux", k2,
                [&](int n, int r) { return static_cast<float>(g * std::cos(k2 * kY0)) * Pattern(n, r); },
                [&](int n, int r) { return static_cast<float>(g * std::sin(k2 * kY0)) * Pattern(n, r); });
        }
        const double lines[3] = {-50, 50, 150};
        bool ok = false;
        const std::string printed = Printed([&] {
            ok = sim25_sum_gath_step(m_calc, -kK2Max, kK2Max, nK2, lines[0], lines[2], 3, "Ux", 0, 100);
        });
        ASSERT_TRUE(ok) << printed;
        CSizeN size;
        const std::vector<float> gather = SummedGather(size);
        ASSERT_EQ(size.cx, 3 * kReceivers);
        ASSERT_EQ(size.cy, kSamples);
        for (int j = 0; j < 3; ++j)
            for (int n = 0; n < kSamples; n += 7)
                for (int r = 0; r < kReceivers; r += 4) {
                    const double expected = 1000 * Expected(lines[j]) * Pattern(n, r);
                    EXPECT_NEAR(gather[static_cast<size_t>(n) * size.cx + j * kReceivers + r], expected,
                                1e-3 * 1000 * Expected(kY0))
                        << "line y=" << lines[j] << " sample " << n << " receiver " << r;
                }
    }
}

TEST_F(CSynthesisTest, ASnapshotIsTheFieldAtItsCrosslinePosition) {
    ASSERT_GE(InitModel(m_calc, 1, true), 0);
    CSizeN size;
    CRectR rect;
    PlaneSnapshotGrid(m_calc, size, rect);
    const int nK2 = 21;
    const double t = 0.04;
    for (int i = 0; i < nK2; ++i) {
        const double k2 = std::fabs(SynthesisK2(i, -kK2Max, kK2Max, nK2));
        const double g = 1000 * Gaussian(k2);
        for (int part = 0; part < 2; ++part) {
            std::vector<float> values(static_cast<size_t>(size.cx) * size.cy);
            for (int z = 0; z < size.cy; ++z)
                for (int x = 0; x < size.cx; ++x)
                    values[static_cast<size_t>(z) * size.cx + x] =
                        static_cast<float>(g * (part == 0 ? std::cos(k2 * kY0) : std::sin(k2 * kY0))) *
                        Pattern(z, x);
            const std::string name = GetTempSnapFileName(part == 0 ? "reUz" : "imUz", k2, t).GetString();
            CSdsPC file;
            ASSERT_TRUE(
                file.OnSave(name.c_str(), values.data(), rect, size, 0, 0, false, nullptr, DATAUNIT_NONE));
        }
    }
    for (const double y : {kY0, -kY0}) {
        SCOPED_TRACE(testing::Message() << "y=" << y);
        bool ok = false;
        const std::string printed = Printed(
            [&] { ok = sim25_sum_snap_step(m_calc, t, -kK2Max, kK2Max, nK2, y, y, 1, "Uz", 0, 100); });
        ASSERT_TRUE(ok) << printed;
        CSizeN found;
        const std::vector<float> field = ReadTraceFile(GetTempSumSnapFileName("Uz", t).GetString(), found);
        ASSERT_EQ(found.cx, size.cx);
        ASSERT_EQ(found.cy, size.cy);
        for (int z = 0; z < size.cy; z += 3)
            for (int x = 0; x < size.cx; x += 5)
                EXPECT_NEAR(field[static_cast<size_t>(z) * size.cx + x], 1000 * Expected(y) * Pattern(z, x),
                            1e-3 * 1000 * Expected(kY0))
                    << "row " << z << " column " << x;
    }
}

// A k2 range a hair off symmetric: -k and +k share one plane (their gather
// names cut to five decimals agree) while rounding would name their snapshots
// apart (0.00012 and 0.00013); both read the snapshots the plane was written under.
TEST_F(CSynthesisTest, BothSignsOfK2ReadTheSnapshotsOfTheirOnePlane) {
    ASSERT_GE(InitModel(m_calc, 1, true), 0);
    CSizeN size;
    CRectR rect;
    PlaneSnapshotGrid(m_calc, size, rect);
    const double first = -0.0001249999, last = 0.0001250001;
    const std::vector<PlaneK2> planes = PlaneK2List(first, last, 3, nullptr);
    ASSERT_EQ(planes.size(), 2u);
    const std::vector<float> values(static_cast<size_t>(size.cx) * size.cy, 1.0f);
    for (const PlaneK2& p : planes)
        for (const char* part : {"reUx", "imUx"}) {
            CSdsPC file;
            ASSERT_TRUE(file.OnSave(GetTempSnapFileName(part, p.k2, 0.04).GetString(),
                                    const_cast<float*>(values.data()), rect, size, 0, 0, false, nullptr,
                                    DATAUNIT_NONE));
        }
    bool ok = false;
    const std::string printed =
        Printed([&] { ok = sim25_sum_snap_step(m_calc, 0.04, first, last, 3, 0, 0, 1, "Ux", 0, 100); });
    EXPECT_TRUE(ok) << printed;
}

// Planes left out by the use flags, rebuilt from their computed neighbours:
// the gather equals that of a run in which the left-out planes were computed
// and held the blend of their neighbours (k2 = 0.01 .. 0.04, four planes).
TEST_F(CSynthesisTest, PlanesLeftOutAreRebuiltFromTheirNeighbours) {
    struct Case {
        const char* name;
        bool flags[4];
        int order;
        // Weights of the lower and upper computed plane for each index; an
        // index without both neighbours (or of order 0) adds nothing.
        double lower[4], upper[4];
    };
    const double s60 = std::sin(kPi / 3), s30 = std::sin(kPi / 6);
    const Case cases[] = {
        {"linear", {true, false, false, true}, 1, {1, 2.0 / 3, 1.0 / 3, 0}, {0, 1.0 / 3, 2.0 / 3, 1}},
        {"sine", {true, false, false, true}, 2, {1, s60, s30, 0}, {0, s30, s60, 1}},
        {"none", {true, false, false, true}, 0, {1, 0, 0, 0}, {0, 0, 0, 1}},
        {"noOuterNeighbour", {false, true, true, false}, 1, {0, 1, 0, 0}, {0, 0, 1, 0}},
    };
    const double k2[4] = {0.01, 0.02, 0.03, 0.04};
    // Distinct planes: index i holds (i + 1) times the pattern, shifted.
    auto re = [](int i) { return [i](int n, int r) { return (i + 1) * Pattern(n, r); }; };
    auto im = [](int i) { return [i](int n, int r) { return (i + 1) * Pattern(n + 3, r + 1); }; };
    const double lines[2] = {-40, 70};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run with every plane computed as the blend says.
        for (int i = 0; i < 4; ++i) {
            auto blend = [&](auto part) {
                const int lo = c.flags[0] ? 0 : 1, hi = c.flags[3] ? 3 : 2;
                return [=](int n, int r) {
                    return static_cast<float>(c.lower[i] * part(lo)(n, r) + c.upper[i] * part(hi)(n, r));
                };
            };
            WritePlane("Ux", k2[i], blend(re), blend(im));
        }
        bool ok = false;
        std::string printed = Printed(
            [&] { ok = sim25_sum_gath_step(m_calc, 0.01, 0.04, 4, lines[0], lines[1], 2, "Ux", 0, 100); });
        ASSERT_TRUE(ok) << printed;
        CSizeN size;
        const std::vector<float> reference = SummedGather(size);

        // The undersampled run: only the computed planes hold their values.
        for (int i = 0; i < 4; ++i)
            WritePlane(
                "Ux", k2[i],
                c.flags[i] ? std::function<float(int, int)>(re(i)) : [](int, int) { return 1e6f; },
                c.flags[i] ? std::function<float(int, int)>(im(i)) : [](int, int) { return -1e6f; });
        g_pbUseK2Flags.reset(new bool[4]);
        std::copy(c.flags, c.flags + 4, g_pbUseK2Flags.get());
        g_nUseK2Flags = 4;
        g_nK2InterpolationOrder = c.order;
        printed = Printed(
            [&] { ok = sim25_sum_gath_step(m_calc, 0.01, 0.04, 4, lines[0], lines[1], 2, "Ux", 0, 100); });
        g_pbUseK2Flags.reset();
        g_nUseK2Flags = 0;
        ASSERT_TRUE(ok) << printed;
        const std::vector<float> gather = SummedGather(size);
        ASSERT_EQ(gather.size(), reference.size());
        for (size_t v = 0; v < gather.size(); ++v)
            ASSERT_NEAR(gather[v], reference[v], 1e-5 * (1 + std::fabs(reference[v]))) << "value " << v;
    }
}

TEST_F(CSynthesisTest, APlaneThatCannotBeReadFailsTheJobAndLeavesNoGather) {
    const std::string summed = GetTempSumGathFileName("Ux").GetString();
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string file; // the file the message names
        const char* message;
    };
    const Case cases[] = {
        {"missingImaginaryPart",
         [] { std::filesystem::remove(GetTempGathFileName("imUx", 0.02).GetString()); },
         GetTempGathFileName("imUx", 0.02).GetString(), "can't read '"},
        {"tooFewTraces", [] { WritePlane("Ux", 0.02, Pattern, Pattern, kReceivers - 1); },
         GetTempGathFileName("reUx", 0.02).GetString(), "size mismatch ([8,61]!=[9,61] requested)"},
        {"gatherCannotBeWritten", [&] { std::filesystem::create_directories(summed + "/keep"); }, summed,
         "cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i)
            WritePlane("Ux", SynthesisK2(i, -0.02, 0.02, 3), Pattern, Pattern);
        c.spoil();
        bool ok = true;
        const std::string printed =
            Printed([&] { ok = sim25_sum_gath_step(m_calc, -0.02, 0.02, 3, 0, 0, 1, "Ux", 0, 100); });
        EXPECT_FALSE(ok);
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.file), std::string::npos) << printed;
        // Nothing under the gather's name, no part file beside it.
        EXPECT_FALSE(std::filesystem::is_regular_file(summed));
        EXPECT_FALSE(FileExists(GetPartFileName(summed.c_str()).GetString()));
        std::filesystem::remove_all(summed);
    }
}

TEST_F(CSynthesisTest, APlaneSnapshotOfAnotherSizeFailsTheSnapshot) {
    ASSERT_GE(InitModel(m_calc, 1, true), 0);
    CSizeN size;
    CRectR rect;
    PlaneSnapshotGrid(m_calc, size, rect);
    for (const char* part : {"reUc", "imUc"}) {
        const CSizeN wider(size.cx + (part[0] == 'i' ? 1 : 0), size.cy);
        std::vector<float> values(static_cast<size_t>(wider.cx) * wider.cy, 1.0f);
        CSdsPC file;
        ASSERT_TRUE(file.OnSave(GetTempSnapFileName(part, 0, 0.08).GetString(), values.data(), rect, wider, 0,
                                0, false, nullptr, DATAUNIT_NONE));
    }
    bool ok = true;
    const std::string printed =
        Printed([&] { ok = sim25_sum_snap_step(m_calc, 0.08, 0, 0, 1, 0, 0, 1, "Uc", 0, 100); });
    EXPECT_FALSE(ok);
    EXPECT_NE(printed.find(GetTempSnapFileName("imUc", 0, 0.08).GetString()), std::string::npos) << printed;
    EXPECT_NE(printed.find("sim25_sum_snap_step returns 'false'"), std::string::npos) << printed;
    EXPECT_FALSE(FileExists(GetTempSumSnapFileName("Uc", 0.08).GetString()));
}

} // namespace

namespace {

// Weight of k2 in the sum, from its definition: 1/sqrt(1 + (c1 tan(c2 k2))^8)
// with c1 = 1/tan(0.4 pi) and c2 = 0.49 pi / kmax, times the k2 step over 2 pi
// (1 for a single k2).
double SumWeight(double k2, double first, double last, int n) {
    const double kmax = std::max(std::fabs(first), std::fabs(last));
    const double c = std::tan(0.49 * kPi * k2 / kmax) / std::tan(0.4 * kPi);
    const double step = n < 2 ? 2 * kPi : (last - first) / (n - 1);
    return step / (2 * kPi) / std::sqrt(1 + std::pow(c, 8));
}

} // namespace

// Planes of one and the same field at every k2 over a range cut short of the
// field's wave numbers: the gather is the tapered sum alone, falling to
// 1/sqrt(2) at 0.4/0.49 of the largest |k2| and to almost nothing at it.
TEST_F(CSynthesisTest, AK2RangeCutShortIsTaperedTowardsItsEnds) {
    struct Case {
        double first, last;
        int n;
    };
    const double lines[2] = {0, 40};
    for (const Case& c : {Case{-0.03, 0.03, 13}, Case{0, 0.03, 7}, Case{0.028, 0.03, 1}}) {
        SCOPED_TRACE(testing::Message() << "k2 " << c.first << " .. " << c.last << ", " << c.n << " values");
        double expected[2] = {0, 0};
        for (int i = 0; i < c.n; ++i) {
            const double k2 = c.n < 2 ? c.first : c.first + i * (c.last - c.first) / (c.n - 1);
            WritePlane(
                "Ux", k2, [](int n, int r) { return 1000 * Pattern(n, r); }, [](int, int) { return 0.0f; });
            for (int j = 0; j < 2; ++j)
                expected[j] += SumWeight(k2, c.first, c.last, c.n) * std::cos(k2 * lines[j]);
        }
        bool ok = false;
        const std::string printed = Printed([&] {
            ok = sim25_sum_gath_step(m_calc, c.first, c.last, c.n, lines[0], lines[1], 2, "Ux", 0, 100);
        });
        ASSERT_TRUE(ok) << printed;
        CSizeN size;
        const std::vector<float> gather = SummedGather(size);
        ASSERT_EQ(size.cx, 2 * kReceivers);
        for (int j = 0; j < 2; ++j)
            for (int n = 0; n < kSamples; n += 5)
                for (int r = 0; r < kReceivers; r += 3)
                    EXPECT_NEAR(gather[static_cast<size_t>(n) * size.cx + j * kReceivers + r],
                                1000 * expected[j] * Pattern(n, r),
                                1e-5 * 1000 * std::fabs(expected[0]) + 1e-6)
                        << "line y=" << lines[j] << " sample " << n << " receiver " << r;
    }
}

// Radial shots turned around the first receiver (x = 20) from the shot at
// x = 100: "Radial Shots = 4" gives shots at 100, 20, -60 and 20 at depth 0,
// 80 m from it at 0, 90, 180 and 270 degrees, each recorded on one line at
// y = -80 sin(azimuth): the field of a plane set lands at that y, whether the
// radius and azimuth come from the shot list or, when the list has none,
// from the first shot and the shot number.
TEST_F(CSynthesisTest, ARadialShotIsRecordedOnOneLineThroughItsAzimuth) {
    WriteTextFile("runtask.ini", "[modeling]\nModel Name = homogeneous.vek\n[2.5D]\ndx = 10\ndz = 10\n"
                                 "dt = 0.001\nNumber of k2 = 1\n[VSP]\nRadial Shots = 4\n");
    int type, first = 0, last = 0, nK2, lines;
    double k2a, k2b, y0, y1, y2;
    std::string printed = Printed(
        [&] { EXPECT_EQ(ReadTask(m_calc, type, first, last, k2a, k2b, nK2, y0, y1, y2, lines), kTaskRead); });
    ASSERT_FALSE(HasFailure()) << printed;
    ASSERT_EQ(m_calc.m_nRadialShots, 4);
    const CExplodingPoints& shots = g_Doc.m_ExplPoints;
    ASSERT_EQ(shots.m_vPoints.size(), 4u);
    const double x[4] = {100, 20, -60, 20};
    for (int s = 0; s < 4; ++s) {
        EXPECT_NEAR(shots.m_vPoints[static_cast<size_t>(s)].x, x[s], 1e-4) << "shot " << s + 1;
        EXPECT_EQ(shots.m_vPoints[static_cast<size_t>(s)].z, 0) << "shot " << s + 1;
        EXPECT_FLOAT_EQ(shots.GetPointRadVSPRadius(s + 1), 80) << "shot " << s + 1;
        EXPECT_NEAR(shots.GetPointRadVSPAngle(s + 1), s * kPi / 2, 1e-6) << "shot " << s + 1;
    }
    // The window around each shot keeps half the radius.
    EXPECT_GE(g_Doc.m_Header.Range(RG_M, RA_X).step, 40);

    const int nPlanes = 21;
    for (const bool listed : {true, false}) {
        if (!listed) {
            g_Doc.m_ExplPoints.m_vRadVSPRadius.clear();
            g_Doc.m_ExplPoints.m_vRadVSPAngle.clear();
        }
        for (const int shot : {2, 4}) {
            const double y = -80 * std::sin((shot - 1) * kPi / 2);
            SCOPED_TRACE(testing::Message()
                         << "shot " << shot << (listed ? "" : " without radius and azimuth"));
            g_Doc.m_ExplPoints.SetCurPoint(shot);
            ASSERT_TRUE(CreateTempFolder(false));
            for (int i = 0; i < nPlanes; ++i) {
                const double k2 = std::fabs(SynthesisK2(i, -kK2Max, kK2Max, nPlanes));
                const double g = 1000 * Gaussian(k2);
                WritePlane(
                    "Ux", k2,
                    [&](int n, int r) { return static_cast<float>(g * std::cos(k2 * kY0)) * Pattern(n, r); },
                    [&](int n, int r) { return static_cast<float>(g * std::sin(k2 * kY0)) * Pattern(n, r); });
            }
            m_calc.m_nShot = shot;
            bool ok = false;
            printed = Printed([&] {
                ok = sim25_sum_gath_step(m_calc, -kK2Max, kK2Max, nPlanes, -500, 500, 11, "Ux", 0, 100);
            });
            ASSERT_TRUE(ok) << printed;
            CSizeN size;
            g_Doc.m_ExplPoints.SetCurPoint(shot);
            const std::vector<float> gather = ReadTraceFile(GetTempSumGathFileName("Ux").GetString(), size);
            ASSERT_EQ(size.cx, kReceivers);
            for (int n = 0; n < kSamples; n += 7)
                for (int r = 0; r < kReceivers; r += 4)
                    EXPECT_NEAR(gather[static_cast<size_t>(n) * size.cx + r],
                                1000 * Expected(y) * Pattern(n, r), 1e-3 * 1000 * Expected(kY0))
                        << "sample " << n << " receiver " << r;
        }
    }
}
