// The layered profile of small models, worked by hand: 2 m samples from the
// top of the model area, interfaces one sample below the sample that sees a
// change, the last layer reaching the bottom of the area.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "LayeredTestSupport.h"
#include "model/GridAnizotropy.h"
#include "tracefiles/SdsPC.h"

namespace {

// A model 10 km wide whose computation area spans depths top to bottom.
std::string Header(int top, int bottom) {
    return "lbx= 0 10000 10\nlby= 0 " + std::to_string(bottom) + " 10\ngy= " + std::to_string(top) + " " +
           std::to_string(bottom) + " 10\n";
}

// A body covering the full width between two depths.
std::string Slab(const char* name, int z0, int z1, const std::string& props) {
    return "lh= '" + std::string(name) + "' " + props + " lx= lz= 0 " + std::to_string(z0) + " 10000 " +
           std::to_string(z0) + " 10000 " + std::to_string(z1) + " 0 " + std::to_string(z1) + " ";
}

struct Profile {
    std::unique_ptr<CLayerProfile> layers = std::make_unique<CLayerProfile>();
    std::string printed;
};

Profile Sample(const std::string& model, float x = 5000) {
    CScratchDir dir;
    CRudUzadorazDoc doc;
    Profile p;
    EXPECT_TRUE(LoadModelText(doc, dir.Path("m.vek"), model));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadHaskelParameters(doc, *p.layers, x), 0);
    p.printed = testing::internal::GetCapturedStdout();
    return p;
}

double TotalThickness(const CLayerProfile& p) {
    double sum = 0;
    for (int i = 0; i < p.n; i++)
        sum += p.thickness[i];
    return sum;
}

// The lower body owns the shared edge at 300 m, so sample 150 (z = 300) is
// the first of the lower layer and the interface lies at 302 m.
TEST(LayerProfile, TwoBodiesWithPercentValues) {
    const Profile p = Sample(Header(0, 600) + Slab("Upper", 0, 300, "lac= 15 las= 3 tg= -45") +
                             "lp= 2000 lq= 2100 lr= 1000\n" + Slab("Lower", 300, 600, "lac= 0.3") +
                             "lp= 3000 lq= 2400 lr= 1700\n");
    const CLayerProfile& l = *p.layers;
    ASSERT_EQ(l.n, 2);
    EXPECT_FLOAT_EQ(l.thickness[0], 302);
    EXPECT_FLOAT_EQ(l.thickness[1], 298);
    const float expected[2][6] = {{2000, 2100, 1000, 0.15f, 0.03f, -0.045f}, {3000, 2400, 1700, 0.3f, 0, 0}};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(l.vp[i], expected[i][0]);
        EXPECT_FLOAT_EQ(l.density[i], expected[i][1]);
        EXPECT_FLOAT_EQ(l.vs[i], expected[i][2]);
        EXPECT_FLOAT_EQ(l.epsilon[i], expected[i][3]) << "percent to fraction";
        EXPECT_FLOAT_EQ(l.delta[i], expected[i][4]);
        EXPECT_FLOAT_EQ(l.gamma[i], expected[i][5]) << "-45 -> -0.45 -> -0.045";
        EXPECT_EQ(l.qp[i], 0) << "attenuation off";
    }
}

// Depths count from the top of the area: with the area from 100 m the layers
// still add up to its 500 m, and the last one is not left unset.
TEST(LayerProfile, AreaBelowTheSurfaceEndsAtItsBottom) {
    const Profile p = Sample(Header(100, 600) + Slab("Upper", 0, 300, "") + "lp= 2000 lq= 2100 lr= 1000\n" +
                             Slab("Lower", 300, 600, "") + "lp= 3000 lq= 2400 lr= 1700\n");
    ASSERT_EQ(p.layers->n, 2);
    EXPECT_FLOAT_EQ(p.layers->thickness[0], 202);
    EXPECT_FLOAT_EQ(p.layers->thickness[1], 298);
}

// Tilt and fractures alone start no layer; the layer keeps its first
// sample's orientation. Attenuation on (bit 26 of gcr's fifth word) brings in
// the quality factors, and a change of Qs alone does start one.
TEST(LayerProfile, OrientationAloneMergesQualityFactorsSplit) {
    const std::string model = Header(0, 600) + "gcr= -1 0 0 1 67108864 96\n" +
                              Slab("A", 0, 201, "laa= 80 lab= 40 tf= 10 tdn1= 20 tfb= 1") +
                              "lp= 2500 lq= 2200 lr= 1400\n" + Slab("B", 201, 401, "laa= 80 lab= 40 tf= 30") +
                              "lp= 2500 lq= 2200 lr= 1400\n" + Slab("C", 401, 600, "laa= 80 lab= 30 tf= 30") +
                              "lp= 2500 lq= 2200 lr= 1400\n";
    const Profile p = Sample(model);
    const CLayerProfile& l = *p.layers;
    ASSERT_EQ(l.n, 2);
    EXPECT_FLOAT_EQ(l.thickness[0], 404) << "samples 0-200 m and 202-400 m, change seen at 402 m";
    EXPECT_FLOAT_EQ(l.thickness[1], 196);
    EXPECT_FLOAT_EQ(l.tilt[0], 10) << "the first sample's tilt";
    EXPECT_FLOAT_EQ(l.fractCount[0], 1);
    EXPECT_FLOAT_EQ(l.fractDN[0][0], 0.2f);
    EXPECT_FLOAT_EQ(l.qp[0], 80);
    EXPECT_FLOAT_EQ(l.qs[0], 40);
    EXPECT_FLOAT_EQ(l.qs[1], 30);
    EXPECT_FLOAT_EQ(l.fractCount[1], 0);
}

// One body per sample: more layers than the profile holds. The sampler stops
// at kMaxLayers, the last one reaching the bottom, after a warning.
TEST(LayerProfile, CapacityKeepsLastLayerToTheBottom) {
    const int depth = 2 * (kMaxLayers + 100);
    std::string model = Header(0, depth);
    for (int k = 0; k <= depth / 2; k++)
        model += Slab("L", std::max(0, 2 * k - 1), std::min(depth, 2 * k + 1), "") +
                 "lp= " + std::to_string(2000 + 100 * (k % 2)) + " lq= 2000 lr= 1000\n";
    const Profile p = Sample(model);
    ASSERT_EQ(p.layers->n, kMaxLayers);
    EXPECT_NEAR(TotalThickness(*p.layers), depth, 1e-3);
    EXPECT_FLOAT_EQ(p.layers->thickness[1], 2);
    EXPECT_NE(p.printed.find("more than 1000 layers"), std::string::npos) << p.printed;
}

// The loader never leaves an area without depth, but a document changed
// after loading may have one.
TEST(LayerProfile, AreaWithoutDepthHasNoLayers) {
    CScratchDir dir;
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadModelText(doc, dir.Path("m.vek"), Header(0, 600) + Slab("A", 0, 600, "") + "lp= 2000\n"));
    DOC_RANGE& area = doc.m_Header.Range(RG_G, RA_Y);
    area.max = area.min;
    auto l = std::make_unique<CLayerProfile>();
    l->n = 7;
    ReadHaskelParameters(doc, *l, 5000);
    EXPECT_EQ(l->n, 0);
}

// Parameter grids: without a body the raster's P-velocity stands alone and
// density and S-velocity come from the correlation table (not below 300 m/s);
// in the background body (the first) the raster overrides the body.
TEST(LayerProfile, RasterGridWithCorrelationFill) {
    CScratchDir dir;
    const int nx = 3, nz = 4;
    // Columns x = 0, 5000, 10000; rows at depth 0, 200, 400, 600.
    const float velocity[nz][nx] = {{1, 2500, 1}, {1, 2500, 1}, {1, 300, 1}, {1, 300, 1}};
    CSdsPC writer;
    ASSERT_TRUE(writer.OnSaveModel(dir.Path("raster.qvf").c_str(), const_cast<float*>(&velocity[0][0]),
                                   nullptr, nullptr, CRectR(0, 0, 10000, 600), CSizeN(nx, nz), nullptr, "P",
                                   DATAUNIT_METRE));

    for (bool withBody : {false, true}) {
        SCOPED_TRACE(withBody ? "background body" : "no body");
        CRudUzadorazDoc doc;
        std::string model = Header(0, 600) + "asx= asz= 5000 0\n";
        if (withBody) model += Slab("Background", 0, 600, "") + "lp= 1800 lq= 1900 lr= 900\n";
        ASSERT_TRUE(LoadModelText(doc, dir.Path("m.vek"), model));
        std::snprintf(doc.m_GridAnizotropy.m_szFileName[GRID_FILE_RASTER], 4096, "%s",
                      dir.Path("raster.qvf").c_str());
        auto l = std::make_unique<CLayerProfile>();
        testing::internal::CaptureStdout();
        ReadHaskelParameters(doc, *l, 5000);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(l->n, 2) << "2500 m/s to 300 m, then 300 m/s (nearest node)";
        EXPECT_FLOAT_EQ(l->thickness[0], 302);
        EXPECT_FLOAT_EQ(l->vp[0], 2500);
        const CGeoPointInfoAproximator& table = doc.m_Header.m_Aproximator;
        EXPECT_FLOAT_EQ(l->density[0], float(table.Interpolate(GPI_CV, GPI_DENS, 2500)));
        EXPECT_FLOAT_EQ(l->vs[0], float(table.Interpolate(GPI_CV, GPI_SV, 2500)));
        EXPECT_GT(l->density[0], 1000);
        EXPECT_FLOAT_EQ(l->vp[1], 300);
        EXPECT_EQ(l->density[1], 0) << "300 m/s takes nothing from the table";
        EXPECT_TRUE(IsEmptyLayer(*l, 1));
        EXPECT_FALSE(IsEmptyLayer(*l, 0));
    }
}

// A position 500 m along the profile, mapped with its azimuth, lies 500 m
// from the start in the direction of the end point, in every quadrant.
TEST(ProfileLine, AzimuthMapsPositionsTowardsTheEnd) {
    const struct {
        double left, top, right, bottom, x, y;
    } cases[] = {{0, 0, 0, 100, 0, 500},       {1000, 0, 0, 0, 500, 0},        {0, 0, 300, 400, 300, 400},
                 {0, 0, -300, 400, -300, 400}, {0, 0, -300, -400, -300, -400}, {50, 50, 50, 50, 550, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.top << " to " << c.right << ", " << c.bottom);
        const float A = ProfileAzimuth(c.left, c.top, c.right, c.bottom);
        EXPECT_NEAR(c.left + 500 * std::cos(A), c.x, 1e-3);
        EXPECT_NEAR(c.top + 500 * std::sin(A), c.y, 1e-3);
    }
    EXPECT_FLOAT_EQ(ProfileAzimuth(0, 0, 0, 100), 1.5707964f);
}

} // namespace
