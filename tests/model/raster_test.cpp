// The model rasterised onto a node grid, with and without parameter grids
// read from hand-written QVF files, and the parameter grids themselves.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "ModelTestSupport.h"

namespace {

// Raster grid of 3 x 3 nodes at x = 150, 500, 850 m and depth 50, 312.5,
// 575 m, row by row; distinct values so that a transposed read fails.
const std::vector<float> kRasterP = {1600, 0, 1700, 0, 2600, 0, 3100, 0, 3300};
const std::vector<float> kRasterQ = {0, 0, 0, 1900, 0, 0, 0, 0, 2500};
const std::vector<float> kRasterR = {0, 0, 0, 0, 1234, 0, 0, 0, 0};

std::string WriteRaster(const CTempFolder& dir) {
    const std::string path = dir.Path("raster.qvf");
    EXPECT_TRUE(WriteQvfGrid(path, "PQR", 3, 3, 150, 350, 50, 262.5f, {kRasterP, kRasterQ, kRasterR}));
    return path;
}

struct NodeValues {
    float cv, dens, sv;
};

// Computation grid: x = 150, 325, 500, 675, 850 m; depth 50, 225, 400, 575 m.
// Row 0 lies above the surface, row 1 crosses sediment (x 150, 675, 850) and
// the lens (x 325, 500), rows 2 and 3 lie in the rock.
const CSizeN kSize(5, 4);
const CRectR kRect(150, 50, 850, 575);

// Polygon values only; above the surface nothing.
const NodeValues kBodiesOnly[4][5] = {
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {{2000, 2100, 1000}, {2500, 2200, 1300}, {2500, 2200, 1300}, {2000, 2100, 1000}, {2000, 2100, 1000}},
    {{3000, 2400, 1700}, {3000, 2400, 1700}, {3000, 2400, 1700}, {3000, 2400, 1700}, {3000, 2400, 1700}},
    {{3000, 2400, 1700}, {3000, 2400, 1700}, {3000, 2400, 1700}, {3000, 2400, 1700}, {3000, 2400, 1700}},
};

// With the raster grid: a positive grid value inside a body replaces the
// body's; outside the bodies the grid values stand, the S-velocity coming
// from the correlation table (1600 m/s -> 950, 1700 -> 1000) and the density
// staying 0. Nearest raster columns of the five x: 0, 1, 1, 2, 2; rows of the
// four depths: 0, 1, 1, 2.
const NodeValues kWithRaster[4][5] = {
    {{1600, 0, 950}, {0, 0, 0}, {0, 0, 0}, {1700, 0, 1000}, {1700, 0, 1000}},
    {{2000, 1900, 1000}, {2600, 2200, 1234}, {2600, 2200, 1234}, {2000, 2100, 1000}, {2000, 2100, 1000}},
    {{3000, 1900, 1700}, {2600, 2400, 1234}, {2600, 2400, 1234}, {3000, 2400, 1700}, {3000, 2400, 1700}},
    {{3100, 2400, 1700}, {3000, 2400, 1700}, {3000, 2400, 1700}, {3300, 2500, 1700}, {3300, 2500, 1700}},
};

void ExpectArrays(const CRudUzadorazDoc& doc, const NodeValues (&want)[4][5]) {
    ASSERT_NE(doc.m_pCV, nullptr);
    ASSERT_NE(doc.m_pDensity, nullptr);
    ASSERT_NE(doc.m_pSV, nullptr);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 5; i++) {
            SCOPED_TRACE("column " + std::to_string(i) + " row " + std::to_string(j));
            const int k = j * 5 + i;
            EXPECT_FLOAT_EQ(doc.m_pCV[k], want[j][i].cv);
            EXPECT_FLOAT_EQ(doc.m_pDensity[k], want[j][i].dens);
            EXPECT_FLOAT_EQ(doc.m_pSV[k], want[j][i].sv);
        }
}

TEST(Rasterise, BodiesOnly) {
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    CSizeN size = kSize;
    CRectR rect = kRect;
    ASSERT_TRUE(doc.ComputeArrays(size, rect, -1));
    EXPECT_EQ(doc.m_szGrid.cxy, 20);
    ExpectArrays(doc, kBodiesOnly);
}

TEST(Rasterise, RasterGridOverridesBodiesWherePositive) {
    CTempFolder dir;
    const std::string raster = WriteRaster(dir);
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    std::snprintf(doc.m_GridAnizotropy.m_szFileName[GRID_FILE_RASTER], 4096, "%s", raster.c_str());
    ASSERT_TRUE(doc.m_GridAnizotropy.LoadGrids());
    CSizeN size = kSize;
    CRectR rect = kRect;
    ASSERT_TRUE(doc.ComputeArrays(size, rect, -1));
    ExpectArrays(doc, kWithRaster);
}

// A gap between two bodies below the first row takes the values of the node
// above it; the first row keeps its gap.
TEST(Rasterise, GapTakesValuesFromAbove) {
    CRudUzadorazDoc doc;
    doc.LoadCorrelationTable();
    ASSERT_TRUE(LoadVekText(doc,
                            "lbx= 0 100 10\nlby= 0 300 10\nlbt= 0 1 0.001\n"
                            "lh= 'Top' lx= lz= 0 40 100 40 100 100 0 100 lp= 1500 lq= 1000 lr= 500\n"
                            "lh= 'Bottom' lx= lz= 0 200 100 200 100 300 0 300 lp= 3000 lq= 2500 lr= 1500\n"));
    CSizeN size(2, 5);
    CRectR rect(20, 10, 80, 250); // depths 10, 70, 130, 190, 250 m
    ASSERT_TRUE(doc.ComputeArrays(size, rect, 1 | 4));
    EXPECT_EQ(doc.m_pDensity, nullptr) << "density was not asked for";
    const float cv[5] = {0, 1500, 1500, 1500, 3000};
    const float sv[5] = {0, 500, 500, 500, 1500};
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 2; i++) {
            EXPECT_FLOAT_EQ(doc.m_pCV[j * 2 + i], cv[j]) << j;
            EXPECT_FLOAT_EQ(doc.m_pSV[j * 2 + i], sv[j]) << j;
        }
    CSizeN tooSmall(1, 5);
    EXPECT_FALSE(doc.ComputeArrays(tooSmall, rect, -1));
    EXPECT_EQ(doc.m_szGrid.cx, 2) << "a refused grid changes nothing";
}

TEST(Rasterise, IndexConversions) {
    CRudUzadorazDoc doc;
    CSizeN size(11, 6);
    CRectR rect(100, 0, 1100, 500); // 100 m between nodes both ways
    doc.m_szGrid = size;
    doc.m_rcGrid = rect;
    const CRectN n = doc.ArrayCoords(CRectR(240, 160, 560, 440));
    EXPECT_EQ(n, CRectN(1, 2, 5, 4));
    // Partly left of the grid: starts at column 0 and snaps to the grid's left.
    CRectR r(-50, 130, 449, 310);
    EXPECT_EQ(doc.ArrayBounds(r), CRectN(0, 1, 4, 4));
    EXPECT_EQ(r, CRectR(100, 100, 500, 400));
}

// Parameter grids from a raster file and separate parameter files.
class ParameterGrids : public testing::Test {
  protected:
    CTempFolder dir;
    CGridAnizotropy grids;

    void Name(int slot, const std::string& path) {
        std::snprintf(grids.m_szFileName[slot], 4096, "%s", path.c_str());
    }
    std::string Write(const char* name, const char* letters, int nx, int nz, float x0, float dx,
                      const std::vector<std::vector<float>>& values) {
        const std::string path = dir.Path(name);
        EXPECT_TRUE(WriteQvfGrid(path, letters, nx, nz, x0, dx, 0, 100, values));
        return path;
    }
};

TEST_F(ParameterGrids, NearestNodeWithEdgesInside) {
    // 3 columns at x = 0, 100, 200 m and 2 rows at depth 0, 100 m.
    Name(GRID_FILE_QP, Write("qp.qvf", "P", 3, 2, 0, 100, {{11, 12, 13, 21, 22, 23}}));
    ASSERT_TRUE(grids.LoadGrids());
    const struct {
        double x, z;
        float q;
    } rows[] = {{0, 0, 11},      {49, 0, 11},    {51, 0, 12},      {200, 100, 23}, {149, 51, 22},
                {200.01, 50, 0}, {-0.01, 50, 0}, {100, 100.01, 0}, {NAN, 50, 0},   {100, NAN, 0}};
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(grids.GetQp(r.x, r.z), r.q) << r.x << " " << r.z;
    EXPECT_FLOAT_EQ(grids.GetQs(100, 50), 0) << "absent grid";
    EXPECT_DOUBLE_EQ(grids.m_dRight, 200);
}

// A grid of one trace, of zero width or with an axis that is not finite has
// no spacing between nodes: the lookup would divide by zero or find no node,
// so the load refuses it with a message.
TEST_F(ParameterGrids, DegenerateGridIsRefused) {
    const struct {
        const char* name;
        int slot;
        int nx;
        float x0, dx;
    } rows[] = {{"OneTraceRaster", GRID_FILE_RASTER, 1, 0, 100},
                {"ZeroWidthRaster", GRID_FILE_RASTER, 3, 0, 0},
                {"OneTraceEpsilon", GRID_FILE_EPSILON, 1, 0, 100},
                {"ZeroWidthEpsilon", GRID_FILE_EPSILON, 3, 0, 0},
                {"NanAxisRaster", GRID_FILE_RASTER, 3, NAN, 100},
                {"InfiniteAxisRaster", GRID_FILE_RASTER, 3, -INFINITY, 100}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        for (auto& name : grids.m_szFileName)
            name[0] = 0;
        Name(r.slot,
             Write("grid.qvf", "P", r.nx, 2, r.x0, r.dx, {std::vector<float>(size_t(r.nx) * 2, 2000)}));
        bool ok = true;
        const std::string printed = CapturePrinted([&] { ok = grids.LoadGrids(); });
        EXPECT_FALSE(ok);
        EXPECT_NE(printed, "");
        EXPECT_FALSE(grids.IsCV_Present());
        EXPECT_FALSE(grids.IsEpsilonPresent());
        EXPECT_FLOAT_EQ(grids.GetEpsilon(0, 0), 0);
        EXPECT_FLOAT_EQ(grids.GetCompressionalVelocity(0, 0), 0);
    }
}

TEST_F(ParameterGrids, ExtentMismatchKeepsGridsLoadedBefore) {
    Name(GRID_FILE_RASTER,
         Write("raster.qvf", "PR", 3, 2, 0, 100, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}));
    // Same counts, x shifted by 0.2 m: refused. Depth is not compared.
    Name(GRID_FILE_EPSILON, Write("eps.qvf", "P", 3, 2, 0.2f, 100, {{0, 0, 0, 0, 0, 0}}));
    EXPECT_FALSE(grids.LoadGrids());
    EXPECT_TRUE(grids.IsCV_Present());
    EXPECT_TRUE(grids.IsSV_Present());
    EXPECT_FALSE(grids.IsDencityPresent()) << "the raster file has no Q component";
    EXPECT_FALSE(grids.IsEpsilonPresent());
    EXPECT_FLOAT_EQ(grids.GetShearVelocity(200, 100), 12);

    Name(GRID_FILE_EPSILON, Write("eps2.qvf", "P", 3, 2, 0.05f, 100, {{0, 0, 0, 0, 0, 0}}));
    EXPECT_TRUE(grids.LoadGrids());
    EXPECT_TRUE(grids.IsEpsilonPresent());
}

struct MaxCase {
    const char* name;
    std::vector<float> cv, eps;
    float maxCV, minCV;
};

// Node 0 is filtered like every other node: a slow first node is not a
// maximum, and its epsilon widens it like any other.
const MaxCase kMax[] = {
    {"EpsilonAtFastestNode", {5000, 6000, 4000, 3000}, {0, 0.2f, 0, 0}, 7200, 3000},
    {"EpsilonAboveHalf", {5000, 6000, 4000, 3000}, {0, 0.7f, 0, 0}, 7800, 3000},
    {"EpsilonAtFirstNode", {6000, 5000, 4000, 3000}, {0.2f, 0, 0, 0}, 7200, 3000},
    {"SlowFirstNode", {250, 290, 200, 100}, {0, 0, 0, 0}, 0, 0},
};

TEST_F(ParameterGrids, ExtremeVelocities) {
    for (const MaxCase& c : kMax) {
        SCOPED_TRACE(c.name);
        Name(GRID_FILE_RASTER, Write("raster.qvf", "PR", 2, 2, 0, 100, {c.cv, c.cv}));
        Name(GRID_FILE_EPSILON, Write("eps.qvf", "P", 2, 2, 0, 100, {c.eps}));
        ASSERT_TRUE(grids.LoadGrids());
        EXPECT_FLOAT_EQ(grids.GetMaxCV(false), c.maxCV);
        EXPECT_FLOAT_EQ(grids.GetMaxCV(true), c.minCV == 0 ? 0 : 6000);
        EXPECT_FLOAT_EQ(grids.GetMinCV(false), c.minCV);
    }
}

// The model's extreme velocities take in the raster grid (loaded on demand)
// and are halved for an exploding horizon.
TEST(ExtremeVelocities, BodiesAndRasterGrid) {
    CTempFolder dir;
    const std::string raster = WriteRaster(dir);
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    EXPECT_DOUBLE_EQ(doc.GetMaxCV(true), 3000);
    EXPECT_DOUBLE_EQ(doc.GetMinCV(true), 2000);
    std::snprintf(doc.m_GridAnizotropy.m_szFileName[GRID_FILE_RASTER], 4096, "%s", raster.c_str());
    EXPECT_DOUBLE_EQ(doc.GetMaxCV(true), 3300);
    EXPECT_TRUE(doc.m_GridAnizotropy.IsCV_Present()) << "loaded on demand";
    EXPECT_DOUBLE_EQ(doc.GetMinCV(true), 1600);
    EXPECT_DOUBLE_EQ(doc.GetMinSV(true), 1000) << "the grid's only S-velocity, 1234, is not the slowest";
    doc.m_Header.m_Gcn[2] = 2;
    EXPECT_DOUBLE_EQ(doc.GetMinCV(true), 800);
    EXPECT_DOUBLE_EQ(doc.GetMaxCV(true), 1650);
}

} // namespace

namespace {

// Density without P-velocity in a raster file has no node grid to be looked
// up on: it is left out rather than indexed with another file's grid size.
TEST(RasterComponents, DensityNeedsPVelocity) {
    CTempFolder dir;
    CGridAnizotropy grids;
    const std::string raster = dir.Path("q.qvf"), qp = dir.Path("qp.qvf");
    ASSERT_TRUE(WriteQvfGrid(raster, "Q", 2, 2, 0, 100, 0, 100, {{2000, 2100, 2200, 2300}}));
    ASSERT_TRUE(WriteQvfGrid(qp, "P", 4, 4, 0, 50, 0, 50, {std::vector<float>(16, 80)}));
    std::snprintf(grids.m_szFileName[GRID_FILE_RASTER], 4096, "%s", raster.c_str());
    std::snprintf(grids.m_szFileName[GRID_FILE_QP], 4096, "%s", qp.c_str());
    bool ok = false;
    const std::string printed = CapturePrinted([&] { ok = grids.LoadGrids(); });
    EXPECT_TRUE(ok) << "the Qp grid loads";
    EXPECT_NE(printed.find("component Q is not used"), std::string::npos) << printed;
    EXPECT_FALSE(grids.IsDencityPresent());
    EXPECT_FLOAT_EQ(grids.GetDensity(150, 150), 0);
    EXPECT_FLOAT_EQ(grids.GetQp(150, 150), 80);
}

} // namespace
