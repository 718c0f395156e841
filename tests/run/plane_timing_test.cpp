// The plane job's time axis as the job itself sets it up: the start time of
// every source type with its sources at the free surface and below it, the
// source value of each step from the wavelet table with its sign, the
// receiver rows filled between two readings, and the snapshot times when
// only every n-th snapshot step is kept. Expected values are worked out here
// from the definitions, not taken from the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/ComputeDevice.h"
#include "run/FileNames.h"
#include "run/PlaneJob.h"
#include "run/RunControl.h"

namespace {

// A homogeneous 200 x 100 m medium, one shot at x = 100 and the given depth,
// nine receivers 30 m deep. Highest source frequency 25 Hz ("st" step).
std::string Model(int shotDepth, bool freeSurface, const std::string& recordTime = "ft= 0 0.12 0.002",
                  const std::string& snapshots = "gcr= -1") {
    // Flags: explicit receivers and shots; with the surface bits a free surface.
    const unsigned flags = 525312u | (freeSurface ? 0x200000u | 0x8000000u : 0u);
    const std::string z = std::to_string(shotDepth);
    return "lbh= 'Homogeneous'\nlbx= 0 200 10\nlby= 0 100 10\nlbt= 0 0.12 0.001\ngx= 0 200 10\n"
           "gy= 0 100 10\ngt= 0 0.12 0.001\nfx= 20 180 20\nfz= 30 30 0\nfy= 0 0 100\n" +
           recordTime + "\nsx= 100 100 10\nsz= " + z + " " + z +
           " 0\nsy= 0 0 40\nst= 0 30 25\nht= 0.03 0.12 0.01\nhx= 0 200 10\nhy= 0 100 10\n"
           "mx= 0 0 1000\ngcn= 1 0 0 0 1\n" +
           snapshots + " 0 0 1 " + std::to_string(flags) +
           " 96\nafx= afz= 20 30 40 30 60 30 80 30 100 30 120 30 140 30 160 30 180 30\nasx= asz= 100 " + z +
           "\nlh= 'Rock' lx= lz= -10 -10 210 -10 210 110 -10 110 lp= 2400 lq= 2200 lr= 1300\nver5.0\n"
           "PrSig=1\n";
}

// What the device back end sees of a plane handed to it.
class CRecordingDevice : public IComputeDevice {
  public:
    int ChooseDevice() override { return 0; }
    EDevicePlane RunPlane(CPlaneJob& job) override {
        planes++;
        startTime = job.StartTime();
        sourceType = job.Calc().m_nSourceType;
        atSurface = job.Calc().AreSourcesAtFreeSurface();
        signal.clear();
        for (int i = 0; i < 8; ++i)
            signal.push_back(job.SignalValue(i));
        // Nothing written: the test reads what the job prepared.
        return EDevicePlane::kFailed;
    }
    int planes = 0;
    double startTime = 0;
    int sourceType = -1;
    bool atSurface = false;
    std::vector<double> signal;
};

// Puts the device in place for the test and takes it away again.
class CDeviceGuard {
  public:
    explicit CDeviceGuard(IComputeDevice* device) : m_nGpu(g_nGPU), m_pDevice(GetComputeDevice()) {
        SetComputeDevice(device);
        g_nGPU = 1;
    }
    ~CDeviceGuard() {
        SetComputeDevice(m_pDevice);
        g_nGPU = m_nGpu;
    }

  private:
    int m_nGpu;
    IComputeDevice* m_pDevice;
};

// Reads the task on the model in the working folder and sets up shot 1.
void ReadTaskForShot(CCalc25D& calc, const std::string& extraKeys) {
    WriteTextFile("runtask.ini", "[modeling]\nModel Name = plane.vek\n[2.5D]\ndx = 10\ndz = 10\ndt = 0.001\n"
                                 "First k2 = 0\nLast k2 = 0.02\nNumber of k2 = 3\n" +
                                     extraKeys + "[optimization]\nthreads per process = 1\n");
    int type, first = 0, last = 0, nK2, lines;
    double k2a, k2b, y0, y1, y2;
    const std::string printed = Printed(
        [&] { EXPECT_EQ(ReadTask(calc, type, first, last, k2a, k2b, nK2, y0, y1, y2, lines), kTaskRead); });
    ASSERT_FALSE(testing::Test::HasFailure()) << printed;
    ASSERT_TRUE(CreateTempFolder(true));
    g_Doc.m_ExplPoints.SetCurPoint(1);
    ASSERT_TRUE(CreateTempFolder(false));
    calc.m_nShot = 1;
}

struct SourceCase {
    const char* keys; // [2.5D] keys that choose the source
    int type;
    double qSurface, qBelow; // start after the calculation start, in periods of the highest frequency
    bool negated[2];         // source value negated: at the surface, below it
};

// Start-time shifts and signs of every source type: omnidirectional, dipoles
// along X, Y, Z, monopoles along X, Y, Z, double couples and fault slip.
const SourceCase kSources[] = {
    {"", 0, -0.25, 0.25, {true, false}},
    {"Stress Direction = X\n", 1, 0.25, 0.5, {false, false}},
    {"Stress Direction = Y\n", 2, 0.25, 0.5, {false, false}},
    {"Stress Direction = Z\n", 3, -0.25, 0.375, {true, false}},
    {"Stress Direction = X\nStress Monopole = 1\n", 4, 0.25, 0.375, {true, true}},
    {"Stress Direction = Y\nStress Monopole = 1\n", 5, 0.25, 0.375, {false, false}},
    {"Stress Direction = Z\nStress Monopole = 1\n", 6, 0.25, 0.25, {false, false}},
    {"Stress Direction = Y\nStress Couple = 1\n", 7, 0.125, 0.25, {true, true}},
    {"Stress Direction = X\nStress Couple = 1\n", 8, 0.0, 0.0, {false, false}},
    {"Stress Direction = Z\nStress Couple = 1\n", 9, 0.0, 0.0, {false, false}},
    {"Stress Sliding = 1\n", 10, 0.0, 0.0, {false, false}},
};

} // namespace

TEST(PlaneTiming, EachSourceTypeStartsAtItsShiftAndCarriesTheWaveletWithItsSign) {
    const double fmax = 25;
    // A short wavelet; the plane's value of step i is s[i] + s[i-1] (s[0] alone)
    // for every wavelet kind but 4, which takes s[i] as it stands.
    const std::vector<double> wavelet = {1, 2, 4, -3};
    const double summed[8] = {1, 3, 6, 1, 0, 0, 0, 0};
    const double asItStands[8] = {1, 2, 4, -3, 0, 0, 0, 0};
    for (const bool surface : {true, false}) {
        for (const SourceCase& c : kSources) {
            SCOPED_TRACE(testing::Message()
                         << "source type " << c.type << (surface ? " at the surface" : " at 50 m"));
            CScratchFolder folder;
            CRunGlobalsGuard guard;
            WriteTextFile("plane.vek", Model(surface ? 0 : 50, surface));
            CCalc25D calc(400, 340, 5e-5f, 10.0f, 10.0f);
            ReadTaskForShot(calc, c.keys);
            if (HasFatalFailure()) return;
            ASSERT_EQ(calc.m_nSourceType, c.type);
            const double tc = g_Doc.m_Header.Range(RG_G, RA_T).min;
            ASSERT_EQ(g_Doc.m_Header.Range(RG_S, RA_T).step, fmax);

            for (const int kind : {1, 4}) {
                SCOPED_TRACE(testing::Message() << "wavelet kind " << kind);
                delete[] g_Doc.m_pSignTbl;
                g_Doc.m_pSignTbl = new double[wavelet.size()];
                std::copy(wavelet.begin(), wavelet.end(), g_Doc.m_pSignTbl);
                g_Doc.m_nSignTbl = static_cast<int>(wavelet.size());
                g_Doc.m_nPrSig = kind;

                CRecordingDevice device;
                CDeviceGuard onDevice(&device);
                Printed([&] { sim25_calc_step(calc, 0.01, 0, 100); });
                ASSERT_EQ(device.planes, 1);
                ASSERT_EQ(device.sourceType, c.type);
                ASSERT_EQ(device.atSurface, surface);
                EXPECT_NEAR(device.startTime, tc + (surface ? c.qSurface : c.qBelow) / fmax, 1e-12);
                const double sign = c.negated[surface ? 0 : 1] ? -1 : 1;
                for (int i = 0; i < 8; ++i)
                    EXPECT_EQ(device.signal[static_cast<size_t>(i)],
                              sign * (kind == 4 ? asItStands : summed)[i])
                        << "step " << i;
            }
        }
    }
}

namespace {

// Row n of a receiver buffer as the CPU loop fills it: with the steps' times
// t_i = t0 + i dt, step i reads row S_i = int((t_i - ts)/ds + 1e-5) (capped at
// L - 1) when it is above the last row read, and every row between the two
// readings, row 0 excepted, takes the later reading. -1: the row stays 0.
std::vector<int> ReadingOfRow(double t0, double dt, double ts, double ds, int L, double T) {
    std::vector<int> owner(static_cast<size_t>(L), -1);
    int last = -1;
    double t = t0;
    for (int i = 0; t <= T; ++i) {
        t += dt;
        int s = t - dt + 1e-5 < ts ? -1 : static_cast<int>((t - dt - ts) / ds + 1e-5);
        s = std::min(s, L - 1);
        if (s > last) {
            for (int r = s; r > std::max(last, 0) || r == s; --r)
                owner[static_cast<size_t>(r)] = s;
            last = s;
        }
    }
    return owner;
}

} // namespace

TEST(PlaneTiming, ReceiverRowsBetweenTwoReadingsHoldTheLaterReading) {
    struct Case {
        const char* name;
        const char* recordTime;
        int samples;
    };
    // dt is 1 ms: samples every 0.4 ms are passed two or three at a step;
    // samples every 2 ms are each read at the first step that reaches them.
    // A record from 0.2 ms is first read at sample 2 (1 ms): row 1 takes that
    // reading, row 0 stays 0.
    for (const Case& c : {Case{"0.4 ms samples", "ft= 0 0.06 0.0004", 151},
                          Case{"0.4 ms samples from 0.2 ms", "ft= 0.0002 0.06 0.0004", 150},
                          Case{"2 ms samples", "ft= 0 0.06 0.002", 31}}) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        CRunGlobalsGuard guard;
        WriteTextFile("plane.vek", Model(50, false, c.recordTime));
        CCalc25D calc(400, 340, 5e-5f, 10.0f, 10.0f);
        ReadTaskForShot(calc, "");
        if (HasFatalFailure()) return;
        const double tc = g_Doc.m_Header.Range(RG_G, RA_T).min;
        const DOC_RANGE ft = g_Doc.m_Header.Range(RG_F, RA_T);
        bool ok = false;
        const std::string printed = Printed([&] { ok = sim25_calc_step(calc, 0.01, 0, 100); });
        ASSERT_TRUE(ok) << printed;

        // An explosion 50 m deep: its start is a quarter period after tc.
        const double t0 = tc + 0.25 / 25;
        const std::vector<int> owner =
            ReadingOfRow(t0, calc.m_fDt, ft.min, ft.step, c.samples, ft.max + ft.step);
        CSizeN size;
        const std::vector<float> trace = ReadTraceFile("plane/1/reUz-1(k2=0.01).rec", size);
        ASSERT_EQ(size.cy, c.samples) << ft.min << " " << ft.max << " " << ft.step;
        const int R = size.cx;
        auto row = [&](int n) { return trace.begin() + static_cast<std::ptrdiff_t>(n) * R; };
        int readings = 0, previous = -1;
        for (int n = 0; n < c.samples; ++n) {
            const int o = owner[static_cast<size_t>(n)];
            if (o < 0) {
                EXPECT_TRUE(std::all_of(row(n), row(n) + R, [](float v) { return v == 0.0f; }))
                    << "row " << n;
            } else if (o != n) {
                EXPECT_TRUE(std::equal(row(n), row(n) + R, row(o))) << "row " << n << " holds row " << o;
            } else {
                // A reading of its own: the field has moved since the one before.
                if (previous >= 0) {
                    ++readings;
                    EXPECT_FALSE(std::equal(row(n), row(n) + R, row(previous))) << "row " << n;
                }
                previous = n;
            }
        }
        EXPECT_GT(readings, c.samples / 4);
    }
}

TEST(PlaneTiming, EveryNthSnapshotStepIsWrittenAtItsOwnTime) {
    // Snapshot steps of 10 ms from 30 ms; "Snap Every = 3" keeps every third:
    // 30, 60, 90 and 120 ms, the last within the loop's end (122 ms).
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    WriteTextFile("plane.vek", Model(50, false, "ft= 0 0.12 0.002", "gcr= 0"));
    CCalc25D calc(400, 340, 5e-5f, 10.0f, 10.0f);
    ReadTaskForShot(calc, "Snap Every = 3\n");
    if (HasFatalFailure()) return;
    bool ok = false;
    const std::string printed = Printed([&] { ok = sim25_calc_step(calc, 0.01, 0, 100); });
    ASSERT_TRUE(ok) << printed;
    std::set<double> times;
    const std::regex name(R"(plane/1/snap_reUx-1\(k2=0\.01,t=([0-9.]+)\)\.qvf)");
    for (const std::string& file : FilesUnder("plane")) {
        std::smatch m;
        if (std::regex_match(file, m, name)) times.insert(std::stod(m[1].str()));
    }
    const std::set<double> expected = {0.03, 0.06, 0.09, 0.12};
    ASSERT_EQ(times.size(), expected.size());
    auto e = expected.begin();
    for (const double t : times)
        EXPECT_NEAR(t, *e++, 1e-9);
}
