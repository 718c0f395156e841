// Snapshots: the output grid fit, the plane-to-grid conversion (weights,
// neighbour averages, air blanking, resampling) and grid files read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "KernelTestPlane.h"
#include "tracefiles/SdsPC.h"

namespace {

// Files of one test process: ctest may run another build's tests at the same time.
std::string ScratchPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(getpid()) + "-" + name;
}

// An allocated plane of gx x gz cells of 10 m with the given border and model
// area, without layer strips; restores the process-wide values on exit.
struct GridPlane {
    GridPlane(int gx, int gz, int border, const CRectR& area) : calc(gx, gz, 1e-3f, 10.0f, 10.0f) {
        g_bUsePML = false;
        calc.m_bAttenuation = false;
        allocated = calc.AllocateMemory();
        calc.m_nBorder = border;
        calc.m_rcArea = area;
    }
    KernelGlobalsGuard guard;
    CCalc25D calc;
    bool allocated = false;
};

struct FitRow {
    const char* name;
    int cx, cy;
    CRectR rect;
    int nx; // columns of the plane (caps the fit)
    int cxOut, cyOut;
    double rightOut, bottomOut;
};

TEST(Snapshots, FitStepSizeChoosesFiveMetreSteps) {
    const FitRow rows[] = {
        {"10 m cells, model area", 284, 224, CRectR(0, 0, 2830, 2230), 400, 285, 225, 2840, 2240},
        {"7.5 m spacing gives 10 m", 101, 51, CRectR(0, 0, 750, 375), 400, 77, 39, 760, 380},
        {"12 m spacing gives 15 m", 51, 21, CRectR(100, 50, 700, 290), 400, 41, 17, 700, 290},
        {"wider than the plane", 50, 10, CRectR(0, 0, 490, 90), 40, 40, 11, 390, 100},
        {"single column", 1, 5, CRectR(20, 0, 20, 40), 400, 1, 41, 20, 40},
    };
    for (const FitRow& r : rows) {
        SCOPED_TRACE(r.name);
        CCalc25D calc(r.nx, 100, 1e-3f, 10.0f, 10.0f);
        CSizeN size(r.cx, r.cy);
        const int product = size.cxy;
        CRectR rect = r.rect;
        calc.FitStepSize(size, rect);
        EXPECT_EQ(size.cx, r.cxOut);
        EXPECT_EQ(size.cy, r.cyOut);
        EXPECT_EQ(size.cxy, product);
        EXPECT_EQ(rect.left, r.rect.left);
        EXPECT_EQ(rect.top, r.rect.top);
        EXPECT_DOUBLE_EQ(rect.right, r.rightOut);
        EXPECT_DOUBLE_EQ(rect.bottom, r.bottomOut);
    }
}

// A 5 x 3 plane without border: the fit keeps its 5 x 3 nodes, so the grid shows
// the raw weighted neighbour averages.
struct SmallPlane {
    SmallPlane() : calc(5, 3, 1e-3f, 10.0f, 10.0f) {
        g_bUsePML = false;
        calc.m_bAttenuation = false;
        EXPECT_TRUE(calc.AllocateMemory());
        calc.m_nBorder = 0;
        calc.m_rcArea = CRectR(100, 200, 140, 220);
        for (int c = 0; c < 15; ++c) {
            calc.m_pField[9 * c + 2] = std::complex<float>(0.5f * c, 1.0f + c * c); // v3
            calc.m_pField[9 * c + 3] = std::complex<float>(c, 0.25f);               // t11
            calc.m_pField[9 * c + 4] = std::complex<float>(2.0f, -c);               // t22
            calc.m_pField[9 * c + 5] = std::complex<float>(0.5f * c * c, 0.0f);     // t33
        }
    }
    std::complex<float> V3(int ix, int iz) { return calc.m_pField[9 * (iz * 5 + ix) + 2]; }
    std::complex<float> Trace(int ix, int iz) {
        const std::complex<float>* f = calc.m_pField + 9 * (iz * 5 + ix);
        return f[3] + f[4] + f[5];
    }
    KernelGlobalsGuard guard;
    CCalc25D calc;
};

TEST(Snapshots, NodesAverageTheirNeighboursWithTheWeight) {
    SmallPlane p;
    p.calc.m_nSurfaceType = 2; // invisible surface: nothing blanked
    p.calc.m_vSurfaceRow = {2, 2, 2, 2, 2};
    CSizeN size;
    CRectR rect;
    float* grid = p.calc.ToFloat(p.calc.m_pU[2], size, rect, std::complex<float>(0.0f, 1000.0f), false);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(size.cx, 5);
    EXPECT_EQ(size.cy, 3);
    EXPECT_EQ(rect.left, 100.0);
    EXPECT_EQ(rect.bottom, 220.0);
    struct Node {
        int ix, iz;
        std::vector<std::pair<int, int>> cells;
    } nodes[] = {{0, 0, {{0, 0}, {1, 0}, {0, 1}}},
                 {2, 0, {{2, 0}, {1, 0}, {3, 0}, {2, 1}}},
                 {4, 2, {{4, 2}, {3, 2}, {4, 1}}},
                 {2, 1, {{2, 1}, {1, 1}, {3, 1}, {2, 0}, {2, 2}}}};
    for (const Node& n : nodes) {
        double im = 0.0;
        for (auto c : n.cells)
            im += p.V3(c.first, c.second).imag();
        // Weight (0, 1000) stores -1000 times the imaginary part.
        const double expected = -1000.0 * im / n.cells.size();
        EXPECT_NEAR(grid[n.iz * 5 + n.ix], expected, 1e-6 * std::fabs(expected)) << n.ix << "," << n.iz;
    }
    delete[] grid;

    grid = p.calc.ToFloatTauNorm(size, rect, std::complex<float>(0.01f, 0.0f), false);
    ASSERT_NE(grid, nullptr);
    double re = 0.0;
    for (auto c : nodes[0].cells)
        re += p.Trace(c.first, c.second).real();
    EXPECT_NEAR(grid[0], 0.01 * re / (3.0 * 3), 1e-6);
    delete[] grid;
}

TEST(Snapshots, AirAboveAFreeSurfaceIsBlanked) {
    SmallPlane p;
    p.calc.m_nSurfaceType = 1;
    p.calc.m_vSurfaceRow = {0, 1, 0, 2, 0};
    CSizeN size;
    CRectR rect;
    float* grid = p.calc.ToFloat(p.calc.m_pU[2], size, rect, std::complex<float>(1000.0f, 0.0f), false);
    ASSERT_NE(grid, nullptr);
    for (int iz = 0; iz < 3; ++iz)
        for (int ix = 0; ix < 5; ++ix) {
            const bool air = iz < p.calc.m_vSurfaceRow[ix];
            if (air)
                EXPECT_EQ(grid[iz * 5 + ix], 0.0f) << ix << "," << iz;
            else
                EXPECT_NE(grid[iz * 5 + ix], 0.0f) << ix << "," << iz;
        }
    delete[] grid;
}

// The plane of a 2830 m x 2230 m model with the standard 58-cell border: the
// model area is resampled to 285 x 225 nodes at 10 m; a field linear in x
// survives both the averaging and the resampling.
TEST(Snapshots, ModelAreaIsCutAndResampled) {
    GridPlane plane(400, 340, 58, CRectR(0, 0, 2830, 2230));
    ASSERT_TRUE(plane.allocated);
    CCalc25D& calc = plane.calc;
    calc.m_nSurfaceType = 2;
    for (int iz = 0; iz < 340; ++iz)
        for (int ix = 0; ix < 400; ++ix)
            calc.m_pField[9 * (iz * 400 + ix)] = std::complex<float>(1.0f + 0.001f * (ix - 58) * 10.0f, 3.0f);
    CSizeN size;
    CRectR rect;
    float* grid = calc.ToFloat(calc.m_pU[0], size, rect, std::complex<float>(1000.0f, 0.0f), true);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(size.cx, 285);
    EXPECT_EQ(size.cy, 225);
    EXPECT_EQ(rect.right, 2840.0);
    EXPECT_EQ(rect.bottom, 2240.0);
    for (int j : {0, 100, 223})
        for (int i : {0, 1, 150, 283})
            EXPECT_NEAR(grid[j * 285 + i], 1000.0 * (1.0 + 0.001 * 10.0 * i), 0.05) << i << "," << j;
    delete[] grid;
}

// A model file of three grids read back through the trace-file object: the
// components P, Q, R hold P-velocity, density and S-velocity over the model area.
TEST(Snapshots, ModelGridsReadBackThroughTheTraceFile) {
    GridPlane plane(7, 5, 1, CRectR(0, 0, 40, 20));
    ASSERT_TRUE(plane.allocated);
    CCalc25D& calc = plane.calc;
    std::vector<float> vp(35), rho(35), vs(35);
    for (int c = 0; c < 35; ++c) {
        vp[c] = 2000.0f + 10.0f * c;
        rho[c] = 1500.0f + c;
        vs[c] = (c % 7 == 3) ? 0.0f : 900.0f + 3.0f * c; // a fluid column
    }
    const std::string path = ScratchPath("snapshot_model.qvf");
    ASSERT_TRUE(calc.SaveSingleSnapshotQVF(rho.data(), vp.data(), vs.data(), path.c_str(), 5.0, false, true));

    CSdsPC file;
    ASSERT_TRUE(file.OnOpen(path.c_str()));
    ASSERT_EQ(file.GetNumTrace(), 9); // 40 m at 5 m
    ASSERT_EQ(file.GetTraceLen(), 5); // 20 m at 5 m
    struct Component {
        char letter;
        const std::vector<float>* grid;
    } comps[] = {{'P', &vp}, {'Q', &rho}, {'R', &vs}};
    for (const Component& comp : comps) {
        SCOPED_TRACE(comp.letter);
        ASSERT_EQ(file.SetComponent(comp.letter), 1);
        std::vector<float> trace(5);
        // Output node (2, 2) lies on cell (2, 2); node (1, 1) halfway between cells.
        ASSERT_TRUE(file.GetTrace(2, trace.data(), 5));
        EXPECT_FLOAT_EQ(trace[2], (*comp.grid)[2 * 7 + 2]);
        ASSERT_TRUE(file.GetTrace(1, trace.data(), 5));
        const auto& g = *comp.grid;
        const float a = g[8], b = g[9], c = g[15], d = g[16];
        if (comp.letter != 'R') {
            EXPECT_NEAR(trace[1], 0.25 * (a + b + c + d), 1e-2);
        }
        // Node (5, 2) lies halfway between cells (3, 2) and (4, 2): blended, except
        // next to the fluid column, where the nearer (left, at one half) is taken.
        ASSERT_TRUE(file.GetTrace(5, trace.data(), 5));
        const float expected = comp.letter == 'R' ? 0.0f : 0.5f * (g[17] + g[18]);
        EXPECT_NEAR(trace[2], expected, 1e-2);
    }
    file.Clear();
    std::remove(path.c_str());
}

// A single grid written as SEG-Y without its border, read by an independent reader.
TEST(Snapshots, SingleGridReadByAnIndependentReader) {
    GridPlane plane(6, 5, 1, CRectR(0, 0, 30, 20));
    ASSERT_TRUE(plane.allocated);
    CCalc25D& calc = plane.calc;
    std::vector<float> grid(30);
    for (int c = 0; c < 30; ++c)
        grid[c] = 0.5f * c - 3.0f;
    const std::string path = ScratchPath("snapshot_single.sgy");
    ASSERT_TRUE(calc.SaveSingleSnapshot(grid.data(), path.c_str(), false));

    const std::string cmd = std::string(SIM25D_SYSTEM_PYTHON) + " -c \"import segyio\nwith segyio.open('" +
                            path +
                            "', ignore_geometry=True) as f:\n"
                            "  print(len(f.trace), len(f.samples))\n"
                            "  print(' '.join(repr(float(v)) for t in f.trace for v in t))\"";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int traces = 0, samples = 0;
    ASSERT_EQ(std::fscanf(pipe, "%d %d", &traces, &samples), 2);
    ASSERT_EQ(traces, 4);  // interior columns 1..4
    ASSERT_EQ(samples, 3); // interior rows 1..3
    for (int i = 0; i < traces; ++i)
        for (int j = 0; j < samples; ++j) {
            double v = 0.0;
            ASSERT_EQ(std::fscanf(pipe, "%lf", &v), 1);
            EXPECT_EQ(v, grid[(j + 1) * 6 + (i + 1)]) << "trace " << i << " sample " << j;
        }
    pclose(pipe);
    std::remove(path.c_str());
}

} // namespace

namespace {

// The debug model file of shot 7 covers the whole grid at the cell size and is
// named after the shot; P holds the P-velocity of every cell.
TEST(Snapshots, DebugFileOfAShotHoldsTheWholeGrid) {
    GridPlane plane(6, 4, 1, CRectR(0, 0, 30, 10));
    ASSERT_TRUE(plane.allocated);
    CCalc25D& calc = plane.calc;
    calc.m_nShot = 7;
    for (int c = 0; c < 24; ++c) {
        PVelocity[c] = 1800.0f + 7.0f * c;
        Density[c] = 1900.0f + c;
        SVelocity[c] = 700.0f + 2.0f * c;
    }
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    char folder[] = "/tmp/sim25d_debugmodel_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    calc.WriteDebugFiles();
    CSdsPC file;
    const bool opened = file.OnOpen("DebugModel-7.qvf");
    std::vector<float> trace(4);
    const bool read = opened && file.SetComponent('P') == 1 && file.GetTrace(5, trace.data(), 4);
    const int traces = opened ? file.GetNumTrace() : 0;
    file.Clear();
    std::remove("DebugModel-7.qvf");
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(folder);
    ASSERT_TRUE(read);
    EXPECT_EQ(traces, 6);
    for (int iz = 0; iz < 4; ++iz)
        EXPECT_FLOAT_EQ(trace[iz], PVelocity[iz * 6 + 5]);
    EXPECT_EQ(calc.m_nCurX, 5); // the current cell ends at the last cell
    EXPECT_EQ(calc.m_nCurZ, 3);
}

} // namespace
