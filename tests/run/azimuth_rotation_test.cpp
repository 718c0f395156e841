// Azimuth rotation of joined gathers written here: the rotated and kept
// components, the merge of an azimuth series with its stress gathers, radial
// and transverse traces from each trace's source and receiver, and failures
// that change no file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "SegyReadback.h"
#include "fdengine/Calc25D.h"
#include "foundation/Size.h"
#include "model/ModelGlobals.h"
#include "run/RunControl.h"
#include "tracefiles/SdsPC.h"

namespace {

// Checks the azimuth steps of the run control on tiny gathers whose sample values tell component,
// trace and sample apart, so a swapped or misplaced trace shows up as a wrong number. A test
// writes its input gathers into the scratch folder, sets fields of m_calc, calls one step with its
// console output captured and reads the resulting files back. The failure tests compare the bytes
// of the folder before and after the call instead.
constexpr double kPi = 3.14159265358979323846;
constexpr int kTraces = 3, kSamples = 5;

// Writes a joined gather: trace t, sample n holds value(t, n); trace t's
// source and receiver (x, y) are given.
struct TracePosition {
    float sx, sy, rx, ry;
};
// The ASSERT in here needs a void function and leaves only this helper when it fails; the calling
// test goes on.
void WriteGather(const std::string& name, float (*value)(int, int, int), int seed,
                 const std::vector<TracePosition>& at) {
    const int traces = static_cast<int>(at.size());
    std::vector<float> data(static_cast<size_t>(traces) * kSamples);
    std::vector<SDS_TRACEINFO> records(static_cast<size_t>(traces));
    for (int t = 0; t < traces; ++t) {
        // Samples of one time lie side by side across the traces: with 3 traces, trace 1 of sample
        // 2 is element 2 * 3 + 1 = 7.
        for (int n = 0; n < kSamples; ++n)
            data[static_cast<size_t>(n) * traces + t] = value(seed, t, n);
        SDS_TRACEINFO& r = records[static_cast<size_t>(t)];
        r.srcX = at[t].sx;
        r.srcY = at[t].sy;
        r.recX = at[t].rx;
        r.recY = at[t].ry;
        r.nPart = 1;
        r.nTraceInRecord = t + 1;
    }
    CSdsPC file;
    ASSERT_TRUE(file.OnSave(name.c_str(), data.data(), CRectR(0, 0, 1, 8), CSizeN(traces, kSamples), 0, 0,
                            false, records.data(), DATAUNIT_MSEC))
        << name;
}

// Whole numbers, exact in the IBM samples of SEG-Y.
float Value(int seed, int t, int n) {
    // Seed 2, trace 1, sample 3 gives 200 + 10 + 3 + 1 = 214. With the few traces and samples used
    // here the part after the seed stays below 100, so different seeds cannot give the same value.
    return static_cast<float>(seed * 100 + t * 10 + n + 1);
}

const std::vector<TracePosition> kLine = {{50, 0, 0, 0}, {50, 0, 20, 0}, {50, 0, 40, 0}};

// value[t][n] of a file read by the trace-file layer.
std::vector<std::vector<float>> Read(const std::string& name) {
    CSizeN size;
    const std::vector<float> flat = ReadTraceFile(name, size);
    std::vector<std::vector<float>> out;
    for (int t = 0; t < size.cx; ++t) {
        out.emplace_back();
        for (int n = 0; n < size.cy; ++n)
            out.back().push_back(flat[static_cast<size_t>(n) * size.cx + t]);
    }
    return out;
}

// Every file of the working folder with its bytes, but the log.
std::map<std::string, std::vector<char>> FolderBytes() {
    std::map<std::string, std::vector<char>> files;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        // rfind with start 0 can match only at the beginning, so it tests for a prefix. Folders
        // are left out as well.
        if (e.is_regular_file() && name.rfind("Sim25D-", 0) != 0) files[name] = ReadBytes(name);
    }
    return files;
}

// Members are destroyed in reverse order: the scratch folder goes first, then the guard puts the
// globals back. The guard is built before SetUp runs, so it saves the model name that SetUp
// replaces.
class CRotationTest : public testing::Test {
  protected:
    void SetUp() override { std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "rot"); }

    CRunGlobalsGuard m_guard;
    CScratchFolder m_folder;
    CCalc25D m_calc{400, 340, 5e-5f, 10.0f, 10.0f};
};

TEST_F(CRotationTest, TheProfileGathersTurnByTheAzimuthAndStayAsRadialAndTransverse) {
    // The gathers are written again for each azimuth, because the step replaces the x and y files
    // with turned ones.
    for (const float azimuth : {0.0f, 90.0f, 30.0f}) {
        SCOPED_TRACE(testing::Message() << "azimuth " << azimuth);
        WriteGather("rot+GathUx.sgy", Value, 1, kLine);
        WriteGather("rot+GathUy.sgy", Value, 2, kLine);
        WriteGather("rot+GathUz.sgy", Value, 3, kLine);
        m_calc.m_fAzimuth = azimuth;
        bool ok = false;
        const std::string printed = Printed([&] { ok = sim25d_rotationAzim(m_calc); });
        ASSERT_TRUE(ok) << printed;
        const double a = azimuth * kPi / 180;
        const auto x = Read("rot+GathUx.sgy"), y = Read("rot+GathUy.sgy"), z = Read("rot+GathUz.sgy");
        const auto r = Read("rot+GathUr.sgy"), t = Read("rot+GathUt.sgy");
        ASSERT_EQ(x.size(), static_cast<size_t>(kTraces));
        for (int i = 0; i < kTraces; ++i)
            for (int n = 0; n < kSamples; ++n) {
                const double u = Value(1, i, n), v = Value(2, i, n);
                // At 90 degrees x becomes -v and y becomes u: trace 0, sample 0 has u = 101 and v
                // = 201, so x is -201 and y is 101.
                EXPECT_NEAR(x[i][n], std::cos(a) * u - std::sin(a) * v, 1e-3);
                EXPECT_NEAR(y[i][n], std::sin(a) * u + std::cos(a) * v, 1e-3);
                EXPECT_EQ(z[i][n], Value(3, i, n));
                // The radial and transverse files keep the input as it was before the turn, hence
                // the exact comparison.
                EXPECT_EQ(r[i][n], u);
                EXPECT_EQ(t[i][n], v);
            }
    }
}

TEST_F(CRotationTest, ARotationThatCannotWriteEveryFileChangesNone) {
    WriteGather("rot+GathUx.sgy", Value, 1, kLine);
    WriteGather("rot+GathUy.sgy", Value, 2, kLine);
    WriteGather("rot+GathUz.sgy", Value, 3, kLine);
    // The transverse gather's name is taken by a folder: its rename fails last.
    std::filesystem::create_directories("rot+GathUt.sgy/keep");
    const auto before = FolderBytes();
    m_calc.m_fAzimuth = 90;
    // Starts as the opposite of the expected result, so the check cannot pass on the initial
    // value.
    bool ok = true;
    const std::string printed = Printed([&] { ok = sim25d_rotationAzim(m_calc); });
    EXPECT_FALSE(ok);
    EXPECT_NE(printed.find("rot+GathUt.sgy"), std::string::npos) << printed;
    // The maps hold names as well as bytes, so a leftover temporary file fails this just as a
    // changed gather does.
    EXPECT_TRUE(FolderBytes() == before) << printed;
}

TEST_F(CRotationTest, TheLastRunOfASeriesMergesEveryComponentOfEveryAzimuth) {
    const char* const components[] = {"Ux", "Uy", "Uz", "Ur", "Ut", "Uc"};
    // Each file gets its own seed: 10 to 15 for the components of rot0 and 20 to 25 for those of
    // rot30.
    auto write = [&](const std::string& run) {
        for (int c = 0; c < 6; ++c)
            WriteGather(run + "+Gath" + components[c] + ".sgy", Value, (run == "rot0" ? 10 : 20) + c, kLine);
    };
    std::snprintf(m_calc.m_szModelName, sizeof(m_calc.m_szModelName), "rot");
    // From 0 in steps of 30, twice, gives the azimuths 0 and 30, which are the suffixes of the run
    // names rot0 and rot30.
    m_calc.m_nAzimuthFrom = 0;
    m_calc.m_nAzimuthStep = 30;
    m_calc.m_nAzimuthCount = 2;

    // One azimuth run lacks its z gather: nothing is merged or removed.
    write("rot0");
    write("rot30");
    std::filesystem::remove("rot30+GathUz.sgy");
    const auto before = FolderBytes();
    bool ok = true;
    std::string printed = Printed([&] { ok = sim25d_mergeRotaionAzim(m_calc); });
    EXPECT_FALSE(ok);
    EXPECT_NE(printed.find("rot30+GathUz.sgy"), std::string::npos) << printed;
    EXPECT_TRUE(FolderBytes() == before) << printed;

    // Puts back the z gather removed above, so that the series is complete.
    write("rot30");
    printed = Printed([&] { ok = sim25d_mergeRotaionAzim(m_calc); });
    ASSERT_TRUE(ok) << printed;
    EXPECT_STREQ(g_strModelNameP, "rot");
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(components[c]);
        const auto merged = Read(std::string("rot+Gath") + components[c] + ".sgy");
        ASSERT_EQ(merged.size(), static_cast<size_t>(2 * kTraces));
        // The traces of rot0 come first, then those of rot30. Merged trace 4 of Uy at sample 2 is
        // trace 1 of rot30 with seed 21: 2100 + 10 + 3 = 2113.
        for (int i = 0; i < 2 * kTraces; ++i)
            for (int n = 0; n < kSamples; ++n)
                EXPECT_EQ(merged[i][n], Value((i < kTraces ? 10 : 20) + c, i % kTraces, n));
        // A successful merge removes the gathers of the single runs.
        EXPECT_FALSE(FileExists(std::string("rot0+Gath") + components[c] + ".sgy"));
        EXPECT_FALSE(FileExists(std::string("rot30+Gath") + components[c] + ".sgy"));
    }
}

// Radial and transverse traces: trace 0's source lies along +x from its
// receiver, trace 1's along +y, trace 2's on it.
const std::vector<TracePosition> kRadial = {{100, 0, 0, 0}, {0, 100, 0, 0}, {5, 5, 5, 5}};

TEST_F(CRotationTest, RadialShotsTurnEachTraceByItsSourceDirection) {
    for (const bool horizontalLayers : {false, true}) {
        SCOPED_TRACE(horizontalLayers ? "horizontal layers" : "profile frame kept");
        // Takes away what the previous pass left, so the files checked below come from this pass;
        // removing a missing file is no error.
        for (const char* name : {"rot+GathUr.sgy", "rot+GathUt.sgy"})
            std::filesystem::remove(name);
        WriteGather("rot+GathUx.sgy", Value, 1, kRadial);
        WriteGather("rot+GathUy.sgy", Value, 2, kRadial);
        m_calc.m_nRadialShots = 1;
        m_calc.m_bHorizontalLayers = horizontalLayers;
        bool ok = false;
        const std::string printed = Printed([&] { ok = sim25d_rotationAzim2(m_calc); });
        ASSERT_TRUE(ok) << printed;
        // With horizontal layers the x and y names take the turned traces.
        const std::string radial = horizontalLayers ? "rot+GathUx.sgy" : "rot+GathUr.sgy";
        const std::string transverse = horizontalLayers ? "rot+GathUy.sgy" : "rot+GathUt.sgy";
        SegyReadback r, t;
        ASSERT_TRUE(ReadWithSegyio(radial, r));
        ASSERT_TRUE(ReadWithSegyio(transverse, t));
        ASSERT_EQ(r.traces, kTraces);
        // The gather spans 8 ms with 5 samples, so 4 steps of 2 ms, or 2000 microseconds.
        EXPECT_EQ(r.intervalMicro, 2000);
        EXPECT_EQ(r.headers[1].sourceY, 100);
        for (int n = 0; n < kSamples; ++n) {
            const float x[3] = {Value(1, 0, n), Value(1, 1, n), Value(1, 2, n)};
            const float y[3] = {Value(2, 0, n), Value(2, 1, n), Value(2, 2, n)};
            EXPECT_NEAR(r.data[0][n], x[0], 1e-4);
            EXPECT_NEAR(t.data[0][n], y[0], 1e-4);
            // Trace 1 turns by 90 degrees with the same signs as the azimuth rotation: at sample
            // 0, x = 111 and y = 211 give radial -211 and transverse 111.
            EXPECT_NEAR(r.data[1][n], -y[1], 1e-4);
            EXPECT_NEAR(t.data[1][n], x[1], 1e-4);
            // With source and receiver at one point there is no direction to turn to, and the
            // trace keeps its x and y.
            EXPECT_NEAR(r.data[2][n], x[2], 1e-4);
            EXPECT_NEAR(t.data[2][n], y[2], 1e-4);
        }
        // The unturned x gather is under whichever name the radial traces did not take. Trace 1 is
        // the one to look at, since trace 0 is the same turned or not.
        const std::string keptX = horizontalLayers ? "rot+GathUr.sgy" : "rot+GathUx.sgy";
        const auto profile = Read(keptX);
        ASSERT_EQ(profile.size(), static_cast<size_t>(kTraces));
        EXPECT_EQ(profile[1][2], Value(1, 1, 2));
    }
}

TEST_F(CRotationTest, RadialTracesOfGathersThatDoNotMatchAreNotWritten) {
    WriteGather("rot+GathUx.sgy", Value, 1, kRadial);
    std::vector<TracePosition> more = kRadial;
    // A fourth trace in the y gather alone leaves it without a partner in x.
    more.push_back({0, 0, 1, 1});
    WriteGather("rot+GathUy.sgy", Value, 2, more);
    m_calc.m_nRadialShots = 1;
    const auto before = FolderBytes();
    bool ok = true;
    const std::string printed = Printed([&] { ok = sim25d_rotationAzim2(m_calc); });
    EXPECT_FALSE(ok);
    EXPECT_NE(printed.find("Trace count mismatch: 'rot+GathUx.sgy' (3), 'rot+GathUy.sgy' *4)"),
              std::string::npos)
        << printed;
    // An output file created before the mismatch was noticed would add a name to the map and fail
    // here.
    EXPECT_TRUE(FolderBytes() == before);
}

} // namespace
