// Recovery files: names, byte layout, round trip with backup, refusal of damaged
// or foreign files without touching the plane, and exact continuation of a plane.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "AcousticPlane.h"
#include "KernelTestPlane.h"
#include "SetupPlane.h"

namespace {

// Two values are enough to show that the value index runs fastest inside a buffer.
constexpr int kCount = 2; // values per trace buffer

// A 3 x 2 calculator with distinct wavefield values and eight distinct buffers.
struct RecoveryPlane {
    // Builds the state that the file tests compare against. The layer and attenuation are switched
    // off before AllocateMemory, so the expected file holds only the wavefield and the trace
    // buffers.
    RecoveryPlane() : calc(3, 2, 1e-3f, 10.0f, 10.0f) {
        g_bUsePML = false;
        calc.m_bAttenuation = false;
        EXPECT_TRUE(calc.AllocateMemory());
        calc.m_dK2 = 0.00125;
        // Nine complex components for each of the 6 cells make 54 values, each different, so a
        // shifted or swapped value shows up.
        for (int i = 0; i < 9 * 6; ++i)
            calc.m_pField[i] = std::complex<float>(1.5f * i + 0.25f, -0.5f * i);
        // The hundreds digit names the buffer: value 1 of buffer 7 is 700 + 1 + 0.5 = 701.5.
        for (int b = 0; b < 8; ++b) {
            for (int k = 0; k < kCount; ++k)
                data[b][k] = 100.0f * b + k + 0.5f;
            arrays[b] = data[b];
        }
        // ctest runs each test in its own process at the same time: one folder per test.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = ::testing::TempDir() + "recovery_test-" + test->name() + "-" + std::to_string(getpid());
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        EXPECT_FALSE(error) << error.message();
        // Must equal what RecoveryFilePath builds for shot 7 and the wave number set above; the
        // tests open the file by this name without asking the calculator.
        name = folder + "/recovery-7(k2=0.00125)";
        // A process id can be reused, so files left in the folder by an earlier run are removed
        // before the test starts.
        std::remove(name.c_str());
        std::remove((name + ".bak").c_str());
    }
    ~RecoveryPlane() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    // Stream buffer iterators deliver raw bytes without skipping white space. A file that cannot
    // be opened gives an empty vector, so callers check the size or assert the save first.
    std::vector<char> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::string& path, const std::vector<char>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Declared before the calculator, so it is constructed first and destroyed after it.
    KernelGlobalsGuard guard;
    CCalc25D calc;
    float data[8][kCount];
    float* arrays[8];
    std::string folder, name;
};

// Copies instead of casting the pointer because offsets need not be aligned: in the 524-byte file
// of this plane the closing double starts at 516, which is not a multiple of 8. The caller must
// keep offset + sizeof(T) within the vector.
template <class T> T At(const std::vector<char>& bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

// The last row shows that nearby wave numbers can share a name: 12.000004 is written as 12. The
// name alone therefore does not identify a plane exactly.
TEST(Recovery, FileNamesDropTrailingZerosOfTheWaveNumber) {
    struct Row {
        double k2;
        const char* expected;
    } rows[] = {{0.00125, "tmp/recovery-3(k2=0.00125)"},
                {0.0012, "tmp/recovery-3(k2=0.0012)"},
                {1.5, "tmp/recovery-3(k2=1.5)"},
                {0.0, "tmp/recovery-3(k2=0)"},
                {12.000004, "tmp/recovery-3(k2=12)"}};
    CCalc25D calc(3, 3, 1e-3f, 10.0f, 10.0f);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected);
        calc.m_dK2 = r.k2;
        char out[CCalc25D::kRecoveryPathSize];
        EXPECT_TRUE(calc.RecoveryFilePath(3, "tmp", out));
        EXPECT_STREQ(out, r.expected);
    }
    // A folder name as long as the caller's buffer does not fit: refused, no overflow.
    const std::string longFolder(4095, 'm');
    char out[CCalc25D::kRecoveryPathSize];
    // A non-empty start value proves that the refusal itself writes the empty string.
    out[0] = 'x';
    EXPECT_FALSE(calc.RecoveryFilePath(3, longFolder.c_str(), out));
    EXPECT_EQ(out[0], '\0');
}

// Byte layout read back field by field at the offsets of the format.
TEST(Recovery, SavedFileHoldsEveryBufferAtItsOffset) {
    RecoveryPlane p;
    ASSERT_TRUE(p.calc.SaveRecoveryInfo(0.375, 7, p.folder.c_str(), p.arrays, kCount));
    const std::vector<char> bytes = p.Bytes(p.name);
    const size_t cells = 6;
    // Header 20 bytes (time 8, wave number 8, shot 4), wavefield 72 * 6 = 432, buffers 4 * 8 * 2 =
    // 64 and end mark 8, together 524.
    ASSERT_EQ(bytes.size(), 20 + 72 * cells + 4 * 8 * kCount + 8);
    EXPECT_EQ(At<double>(bytes, 0), 0.375);
    EXPECT_EQ(At<double>(bytes, 8), 0.00125);
    EXPECT_EQ(At<int32_t>(bytes, 16), 7);
    // Real and imaginary parts alternate, four bytes each, so value i starts at 20 + 8 * i.
    for (size_t i = 0; i < 9 * cells; ++i) {
        EXPECT_EQ(At<float>(bytes, 20 + 8 * i), 1.5f * i + 0.25f);
        EXPECT_EQ(At<float>(bytes, 24 + 8 * i), -0.5f * i);
    }
    for (int b = 0; b < 8; ++b)
        for (int k = 0; k < kCount; ++k)
            EXPECT_EQ(At<float>(bytes, 20 + 72 * cells + 4 * (b * kCount + k)), 100.0f * b + k + 0.5f)
                << "buffer " << b;
    // The start time is repeated as the last eight bytes; a load compares the two to recognise a
    // file that was not written to its end.
    EXPECT_EQ(At<double>(bytes, bytes.size() - 8), 0.375);
}

TEST(Recovery, LoadRestoresTheSavedStateAndFallsBackToTheBackup) {
    RecoveryPlane p;
    ASSERT_TRUE(p.calc.SaveRecoveryInfo(0.25, 7, p.folder.c_str(), p.arrays, kCount));
    // Changes one wavefield value and one trace value between the saves, so the final checks can
    // tell which of the two files was loaded.
    p.calc.m_pField[3] = 99.0f;
    p.data[7][1] = -1.0f;
    ASSERT_TRUE(p.calc.SaveRecoveryInfo(0.5, 7, p.folder.c_str(), p.arrays, kCount));
    // The second save must have kept the first file under the backup name.
    EXPECT_EQ(At<double>(p.Bytes(p.name + ".bak"), 0), 0.25);

    // Tear the newer file: its end mark no longer equals its start time.
    std::vector<char> torn = p.Bytes(p.name);
    const double other = 0.75;
    std::memcpy(torn.data() + torn.size() - 8, &other, 8);
    p.Write(p.name, torn);

    // Clears the state in memory, so the values checked below can only come from a file.
    for (auto& row : p.data)
        for (float& v : row)
            v = 0.0f;
    p.calc.m_pField[3] = 0.0f;
    double t = 9.0;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(p.calc.LoadRecoveryInfo(t, 7, p.folder.c_str(), p.arrays, kCount));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("is torn"), std::string::npos) << out;
    EXPECT_EQ(t, 0.25);
    // The value of the first save, (4.75, -1.5), and not the 99 of the torn file.
    EXPECT_EQ(p.calc.m_pField[3], std::complex<float>(1.5f * 3 + 0.25f, -1.5f));
    EXPECT_EQ(p.data[7][1], 701.5f); // the imaginary Uc buffer is saved too
    EXPECT_EQ(p.data[0][0], 0.5f);
}

// The layer memories follow the trace buffers, side strips first, each array
// with the distance from the strip's outer edge as its fast index (left
// iz*W + ix, right iz*W + (nx-1-ix), top ix*W + iz, bottom ix*W + (nz-1-iz)),
// whatever order the plane keeps them in; loading puts every value back at
// its cell.
TEST(Recovery, LayerMemoriesAreStoredWithTheEdgeDistanceAsFastIndex) {
    // Supplies the folder, the trace buffers and the globals guard. It is built before the flag is
    // raised because its constructor clears g_bUsePML, and it outlives the calculator below.
    RecoveryPlane p;
    // Unequal sides make a mix-up of nx and nz visible. With three layer cells on each side, the
    // top and bottom strips together cover all six rows, while column 3 lies in neither side
    // strip.
    constexpr int nx = 7, nz = 6, w = 3;
    g_bUsePML = true;
    CCalc25D calc(nx, nz, 1e-3f, 10.0f, 10.0f);
    calc.m_nPmlWidth = w;
    calc.m_bAniso = false;
    calc.m_bAttenuation = false;
    ASSERT_TRUE(calc.AllocateMemory());
    ASSERT_EQ(pml.width, w);
    calc.m_dK2 = 0.00125;

    struct Array {
        std::complex<float>* CPml25D::*memory;
        CPml25D::Strip strip;
    };
    using P = CPml25D;
    // File order of the memories.
    const Array arrays[] = {{&P::pmlU1L, P::kLeft},    {&P::pmlU2L, P::kLeft},    {&P::pmlU3L, P::kLeft},
                            {&P::pmlU1R, P::kRight},   {&P::pmlU2R, P::kRight},   {&P::pmlU3R, P::kRight},
                            {&P::pmlT11L, P::kLeft},   {&P::pmlT13L, P::kLeft},   {&P::pmlT12L, P::kLeft},
                            {&P::pmlT11R, P::kRight},  {&P::pmlT13R, P::kRight},  {&P::pmlT12R, P::kRight},
                            {&P::pmlU1T, P::kTop},     {&P::pmlU2T, P::kTop},     {&P::pmlU3T, P::kTop},
                            {&P::pmlU1B, P::kBottom},  {&P::pmlU2B, P::kBottom},  {&P::pmlU3B, P::kBottom},
                            {&P::pmlT33T, P::kTop},    {&P::pmlT13T, P::kTop},    {&P::pmlT23T, P::kTop},
                            {&P::pmlT33B, P::kBottom}, {&P::pmlT13B, P::kBottom}, {&P::pmlT23B, P::kBottom}};
    // Strips overlap in the corners: cell (0, 0) belongs to both the left and the top strip, and
    // each strip's memories keep their own value there.
    auto holds = [](P::Strip s, int ix, int iz) {
        return s == P::kLeft    ? ix < w
               : s == P::kRight ? nx - 1 - ix < w
               : s == P::kTop   ? iz < w
                                : nz - 1 - iz < w;
    };
    // Example for the right strip: cell (5, 2) is one cell in from the edge, so its index is 2 * 3
    // + (7 - 1 - 5) = 7.
    auto edgeIndex = [](P::Strip s, int ix, int iz) {
        return s == P::kLeft    ? iz * w + ix
               : s == P::kRight ? iz * w + (nx - 1 - ix)
               : s == P::kTop   ? ix * w + iz
                                : ix * w + (nz - 1 - iz);
    };
    // The cell part reaches at most 10 * 6 + 5 = 65, below the step of 1000 between arrays, so no
    // two entries share a value.
    auto value = [](int a, int ix, int iz) { return std::complex<float>(1000.0f * a + 10.0f * ix + iz, -a); };
    for (int a = 0; a < 24; ++a)
        for (int iz = 0; iz < nz; ++iz)
            for (int ix = 0; ix < nx; ++ix)
                if (holds(arrays[a].strip, ix, iz))
                    *StripCell(pml.*arrays[a].memory, arrays[a].strip, ix, iz) = value(a, ix, iz);

    ASSERT_TRUE(calc.SaveRecoveryInfo(0.5, 7, p.folder.c_str(), p.arrays, kCount));
    const std::vector<char> bytes = p.Bytes(p.name);
    const size_t side = w * nz, topBottom = w * nx;
    // A side strip has 3 * 6 = 18 cells and a top or bottom strip 3 * 7 = 21. Twelve arrays of
    // each kind take 8 * 12 * 39 = 3744 bytes, and the whole file 6860.
    ASSERT_EQ(bytes.size(), 20 + 72 * nx * nz + 32 * kCount + 8 * 12 * (side + topBottom) + 8);
    size_t offset = 20 + 72 * nx * nz + 32 * kCount;
    for (int a = 0; a < 24; ++a) {
        const bool isSide = arrays[a].strip == P::kLeft || arrays[a].strip == P::kRight;
        for (int iz = 0; iz < nz; ++iz)
            for (int ix = 0; ix < nx; ++ix)
                if (holds(arrays[a].strip, ix, iz)) {
                    const size_t at = offset + 8 * static_cast<size_t>(edgeIndex(arrays[a].strip, ix, iz));
                    ASSERT_EQ(At<float>(bytes, at), value(a, ix, iz).real()) << a << " " << ix << " " << iz;
                    ASSERT_EQ(At<float>(bytes, at + 4), value(a, ix, iz).imag());
                }
        // Arrays follow each other without padding, 144 bytes for a side strip and 168 for a top
        // or bottom one, so a wrong order or size also breaks the checks of the arrays after it.
        offset += 8 * (isSide ? side : topBottom);
    }

    // Without this the loaded values could not be told from those still in memory.
    pml.ClearMemories();
    double t = 0.0;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(calc.LoadRecoveryInfo(t, 7, p.folder.c_str(), p.arrays, kCount));
    testing::internal::GetCapturedStdout();
    for (int a = 0; a < 24; ++a)
        for (int iz = 0; iz < nz; ++iz)
            for (int ix = 0; ix < nx; ++ix)
                if (holds(arrays[a].strip, ix, iz)) {
                    ASSERT_EQ(*StripCell(pml.*arrays[a].memory, arrays[a].strip, ix, iz), value(a, ix, iz))
                        << a << " " << ix << " " << iz;
                }
}

// A damaged or foreign file, with no usable backup, leaves the wavefield and the
// time as they were, clears the buffers and says that the plane starts anew.
TEST(Recovery, RefusedFilesLeaveThePlaneUntouched) {
    struct Row {
        const char* name;
        int shot;   // shot the load asks for
        double k2;  // wave number of the loading plane
        size_t cut; // bytes cut from the end of the file
        const char* says;
    } rows[] = {
        {"truncated", 7, 0.00125, 5, "truncated or foreign"},
        {"other shot", 8, 0.00125, 0, "belongs to shot 7"},
        {"other wave number", 7, 0.0015, 0, "belongs to shot 7"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RecoveryPlane p;
        // Each case starts from a valid file of shot 7 with wave number 0.00125; the damage or
        // mismatch is made afterwards.
        ASSERT_TRUE(p.calc.SaveRecoveryInfo(0.25, 7, p.folder.c_str(), p.arrays, kCount));
        std::vector<char> bytes = p.Bytes(p.name);
        // Cutting 5 bytes leaves 519 of 524, so only the end mark is damaged.
        bytes.resize(bytes.size() - r.cut);
        // Changed after the save, so the path below follows the loading plane while the stored
        // header keeps the old wave number. The load thus finds a file by name whose contents
        // belong to another plane.
        p.calc.m_dK2 = r.k2;
        char path[CCalc25D::kRecoveryPathSize];
        ASSERT_TRUE(p.calc.RecoveryFilePath(r.shot, p.folder.c_str(), path));
        p.Write(path, bytes);
        // The same bytes serve as backup, so the fallback is refused as well.
        p.Write(std::string(path) + ".bak", bytes);

        // A pattern different from the saved one, so even a partial load would show.
        for (int i = 0; i < 54; ++i)
            p.calc.m_pField[i] = std::complex<float>(-3.0f, 0.125f * i);
        double t = 4.5;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(p.calc.LoadRecoveryInfo(t, r.shot, p.folder.c_str(), p.arrays, kCount));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(r.says), std::string::npos) << out;
        EXPECT_NE(out.find("starts from the beginning"), std::string::npos) << out;
        EXPECT_EQ(t, 4.5);
        for (int i = 0; i < 54; ++i)
            ASSERT_EQ(p.calc.m_pField[i], std::complex<float>(-3.0f, 0.125f * i)) << "value " << i;
        // Receiver readings add to what a buffer holds, so a plane that starts anew needs zeros
        // here, unlike the wavefield and time, which the load leaves alone.
        for (const auto& row : p.data)
            for (float v : row)
                EXPECT_EQ(v, 0.0f);
        std::remove(path);
        std::remove((std::string(path) + ".bak").c_str());
    }

    // No file at all: a fresh plane, silently.
    RecoveryPlane p;
    double t = 1.0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(p.calc.LoadRecoveryInfo(t, 7, p.folder.c_str(), p.arrays, kCount));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(t, 1.0);
    EXPECT_EQ(p.data[3][1], 0.0f);
}

// A general visco-elastic plane with a perfectly matched layer, saved after 40
// steps and resumed in a fresh calculator, records exactly the traces of the
// plane that was never interrupted.
TEST(Recovery, ResumedPlaneContinuesExactly) {
    // Steps 0 to 34 run before the save and 35 to 69 after the load.
    const int steps = 70, saveAt = 35;
    const double dt = 1e-3;
    PlaneSetup s;
    s.nx = 44;
    s.nz = 40;
    s.dt = static_cast<float>(dt);
    s.dx = 10.0f;
    s.k2 = 0.004f;
    s.usePml = true;
    s.pmlWidth = 10;
    s.f0 = 25.0;
    s.sources = {{22, 18}};
    s.receivers = {{15, 25}, {30, 12}};
    s.configure = [](CCalc25D& calc) { calc.m_nL = 2; };
    // The velocity jump at column 20, the tilt and the unequal eps and del keep the medium away
    // from the simpler orthogonal case, which the check on m_bOrtho below confirms.
    s.fill = FillThroughSetup([](int ix, int) {
        CellInputs in;
        in.ro = 2100.0f;
        in.vp = ix < 20 ? 2600.0f : 3000.0f;
        in.vs = 1400.0f;
        in.eps = 0.15f;
        in.del = 0.05f;
        in.alpha1 = 30.0f;
        in.qp = 40.0f;
        in.qs = 25.0f;
        return in;
    });
    // Computed once, so every run feeds identical source samples for the same step number.
    for (int i = 0; i < steps; ++i)
        s.signal.push_back(Ricker(i * dt, 25.0, 0.04));
    const int receivers = 2, count = receivers * steps;
    // Buffers 0 to 3 take the real part. The imaginary weights of buffers 4 to 7 give minus the
    // imaginary part, since Re(i w (a + i b)) = -w b.
    const std::complex<float> weights[8] = {{1000, 0}, {1000, 0}, {1000, 0}, {0.01f, 0},
                                            {0, 1000}, {0, 1000}, {0, 1000}, {0, 0.01f}};
    // Advances the plane first and then reads the receivers, adding to row i of every buffer. The
    // absolute step number i picks both the source sample and the row, so a resumed run must start
    // at i = saveAt.
    auto step = [&](CCalc25D& calc, double& t, int i, std::vector<std::vector<float>>& traces) {
        calc.ModelingStep(t, s.signal[i]);
        for (int b = 0; b < 8; ++b) {
            float* row = traces[b].data() + static_cast<size_t>(i) * receivers;
            if (b % 4 == 3)
                calc.GetReceiverTauNorm(weights[b], row);
            else
                calc.GetReceiverU(b % 4 + 1, weights[b], row);
        }
    };
    const std::string folder = ::testing::TempDir();

    std::vector<std::vector<float>> whole(8, std::vector<float>(count, 0.0f));
    double tWhole = 0.0;
    {
        // Each driver lives in its own block and is destroyed before the next is built, because
        // planes share process-wide state such as the layer memories.
        CPlaneDriver d(s);
        ASSERT_TRUE(d.Prepare());
        ASSERT_FALSE(d.Calc().m_bOrtho);
        for (int i = 0; i < steps; ++i)
            step(d.Calc(), tWhole, i, whole);
    }

    std::vector<std::vector<float>> resumed(8, std::vector<float>(count, 0.0f));
    float* arrays[8];
    for (int b = 0; b < 8; ++b)
        arrays[b] = resumed[b].data();
    double t = 0.0;
    {
        CPlaneDriver d(s);
        ASSERT_TRUE(d.Prepare());
        for (int i = 0; i < saveAt; ++i)
            step(d.Calc(), t, i, resumed);
        // Saves the full length of the buffers, 140 values each, including the rows not yet
        // recorded, which are still zero.
        ASSERT_TRUE(d.Calc().SaveRecoveryInfo(t, 3, folder.c_str(), arrays, count));
    }
    // The first 35 rows must now come back from the file, not from memory.
    for (auto& b : resumed)
        std::fill(b.begin(), b.end(), 0.0f);
    t = 0.0;
    {
        CPlaneDriver d(s);
        ASSERT_TRUE(d.Prepare());
        // The load fills a plane that is already prepared, and the buffer length must match the
        // one saved.
        ASSERT_TRUE(d.Calc().LoadRecoveryInfo(t, 3, folder.c_str(), arrays, count));
        // Uses the step widened from float, because 1e-3f and the double 1e-3 differ slightly.
        EXPECT_EQ(t, saveAt * static_cast<double>(s.dt));
        for (int i = saveAt; i < steps; ++i)
            step(d.Calc(), t, i, resumed);
        char path[CCalc25D::kRecoveryPathSize];
        d.Calc().RecoveryFilePath(3, folder.c_str(), path);
        std::remove(path);
    }
    EXPECT_EQ(t, tWhole);
    // Exact equality without tolerance: any state lost or rounded in the file would change later
    // samples.
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(resumed[b], whole[b]) << "buffer " << b;
    // Rules out a match of all-zero traces, using the last mean stress sample of the second
    // receiver.
    EXPECT_NE(whole[3][count - 1], 0.0f);
}

} // namespace
