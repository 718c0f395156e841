// The per-frequency response over the slowness grid: the up-going waves at
// the top of the stack against Zoeppritz and the Airy sum, the record layout
// of the list form, the aperture and band, the array form's truncation, and
// the table-driven path against the formed one.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ElasticStack.h"
#include "LayeredTestSupport.h"

namespace {

const Medium kUpper{2000, 1000, 2000};
const Medium kLower{3000, 1700, 2300};

// Density in g/cm^3; 0.001 in the Thomsen parameters keeps the S modes apart.
std::unique_ptr<CLayerProfile> Stack(const std::vector<LayerSpec>& layers) {
    auto p = MakeProfile(layers);
    PrepareAvoProfile(*p);
    return p;
}

// One slowness p1 = -p1max (s/km) on the profile.
CSlownessGrid SingleSlowness(float p1max) {
    CSlownessGrid g;
    g.p1max = p1max;
    return g;
}

CWaveSelection Waves(int type) {
    CWaveSelection w;
    w.type = type;
    return w;
}

double Length(const complex_f* U) {
    return std::sqrt(std::norm(cdouble(U[0])) + std::norm(cdouble(U[1])) + std::norm(cdouble(U[2])));
}

std::vector<complex_f> ListAt(const CLayerProfile& p, const CSlownessGrid& g, const CWaveSelection& w,
                              float f, int f0 = 20) {
    std::vector<complex_f> list;
    int count = -1;
    EXPECT_EQ(HaskelProgModeling_step(p, g, w, f, f0, 0, list, count), 1);
    EXPECT_EQ(count, int(list.size()));
    return list;
}

// Type 1 keeps the reflected P mode alone, type 2 the S modes: the length of
// the up-going displacement is then |Rpp| or |Rps| (unit mode displacements).
// The 0.001 of anisotropy moves the coefficients by up to 0.002 close to the
// critical angle (41.8 degrees).
TEST(LayerResponse, UpgoingWavesMatchZoeppritz) {
    auto stack = Stack({{kUpper, 300}, {kLower, 300}});
    for (double angle : {0.0, 10.0, 20.0, 30.0, 38.0}) {
        SCOPED_TRACE(angle);
        const double p = std::sin(angle * M_PI / 180) / kUpper.vp; // s/m
        const PCoefficients z = ZoeppritzP(kUpper, kLower, p);
        const CSlownessGrid grid = SingleSlowness(float(p * 1000));
        const std::vector<complex_f> pWave = ListAt(*stack, grid, Waves(1), 20);
        ASSERT_EQ(pWave.size(), 3u);
        EXPECT_NEAR(Length(pWave.data()), std::abs(z.Rpp), 2e-3);
        const std::vector<complex_f> sWave = ListAt(*stack, grid, Waves(2), 20);
        ASSERT_EQ(sWave.size(), 3u);
        EXPECT_NEAR(Length(sWave.data()), std::abs(z.Rps), 2e-3);
    }
}

// The scattering-matrix stack of a thin layer at normal incidence gives the
// two-interface reverberation sum at every frequency.
TEST(LayerResponse, ThinLayerMatchesAiryFormula) {
    const Medium thin{3200, 1800, 2400}, base{2600, 1500, 2200};
    auto stack = Stack({{kUpper, 104}, {thin, 30}, {base, 466}});
    for (float f = 10; f <= 60; f += 5) {
        SCOPED_TRACE(f);
        const std::vector<complex_f> list = ListAt(*stack, SingleSlowness(0), Waves(0), f);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_NEAR(Length(list.data()), std::abs(AiryReflection(kUpper, thin, 30, base, f)), 1e-3);
        EXPECT_NEAR(std::abs(list[2]), Length(list.data()), 1e-6) << "vertical motion only";
    }
}

// A 3 x 3 grid with p2max = p1max: the corners lie outside the aperture, the
// four samples on the circle inside it.
TEST(LayerResponse, ApertureAndBand) {
    auto stack = Stack({{kUpper, 300}, {kLower, 300}});
    CSlownessGrid grid;
    grid.p1max = grid.p2max = 0.2f;
    grid.n1 = grid.n2 = 3;
    EXPECT_EQ(ListAt(*stack, grid, Waves(0), 20).size(), 15u);

    const struct {
        float f;
        int f0;
        bool computed;
    } band[] = {{20, 20, true},     {6.7f, 20, true}, {6.6f, 20, false}, {60, 20, true},
                {60.1f, 20, false}, {0, 20, false},   {10, 0, false}};
    for (const auto& b : band) {
        SCOPED_TRACE(testing::Message() << "f " << b.f << " f0 " << b.f0);
        EXPECT_EQ(ListAt(*stack, grid, Waves(0), b.f, b.f0).size(), b.computed ? 15u : 0u);
    }
}

// A layer without shear stiffness cannot be split: the list form marks every
// sample; the array form keeps the response of the layers above it (none
// reflect there) and writes nothing when the top layer fails. The tabled
// forms do the same.
TEST(LayerResponse, FailedSplitMarksOrTruncates) {
    const Medium fluid{1500, 0, 1000};
    auto stack = Stack({{kUpper, 300}, {fluid, 50}, {kLower, 300}});
    CSlownessGrid grid;
    grid.p1max = 0.1f;
    grid.n1 = 3;
    const std::vector<complex_f> list = ListAt(*stack, grid, Waves(0), 20);
    ASSERT_EQ(list.size(), 3u);
    for (const complex_f& v : list)
        EXPECT_EQ(v, complex_f(kNoResponseMarker, 0));

    const complex_f unset(-5, -5);
    std::vector<complex_f> X(3, unset), Y(3, unset), Z(3, unset);
    EXPECT_EQ(HaskelProgModeling_step2D_Q(*stack, grid, Waves(0), 20, 20, 0, X.data(), Y.data(), Z.data()),
              1);
    for (int s = 0; s < 3; s++)
        EXPECT_EQ(Z[size_t(s)], complex_f(0, 0)) << "one layer reflects nothing";

    // The mode tables keep zeros for the split that failed; the tabled
    // responses treat them as that failed split.
    CModeTables tables;
    ASSERT_TRUE(tables.Allocate(stack->n, grid.Samples()));
    ASSERT_EQ(Haskell_Load_Data_slowness(*stack, grid, 20, 20, 0, tables), 1);
    std::vector<complex_f> tabled;
    int count = 0;
    EXPECT_EQ(HaskelProgModeling_step_WoQ(*stack, grid, Waves(0), 20, tables, tabled, count), 1);
    EXPECT_EQ(tabled, list);
    std::vector<complex_f> Xt(3, unset), Yt(3, unset), Zt(3, unset);
    EXPECT_EQ(
        HaskelProgModeling_step2D_WoQ(*stack, grid, Waves(0), 20, tables, Xt.data(), Yt.data(), Zt.data()),
        1);
    EXPECT_EQ(Zt, Z);

    auto fluidTop = Stack({{fluid, 300}, {kLower, 300}});
    std::fill(Z.begin(), Z.end(), unset);
    HaskelProgModeling_step2D_Q(*fluidTop, grid, Waves(0), 20, 20, 0, X.data(), Y.data(), Z.data());
    for (int s = 0; s < 3; s++)
        EXPECT_EQ(Z[size_t(s)], unset);
}

// Without loss the stiffness does not depend on frequency: the splits tabled
// at one frequency give exactly the response formed at another.
TEST(LayerResponse, TabledSplitsGiveTheFormedResponse) {
    auto stack = Stack({{kUpper, 104}, {{3200, 1800, 2400}, 30}, {kLower, 466}});
    CSlownessGrid grid;
    grid.p1max = 0.3f;
    grid.p2max = 0.2f;
    grid.n1 = 5;
    grid.n2 = 3;
    CModeTables tables;
    ASSERT_TRUE(tables.Allocate(stack->n, grid.Samples()));
    ASSERT_EQ(Haskell_Load_Data_slowness(*stack, grid, 12, 20, 0, tables), 1);

    const size_t S = size_t(grid.Samples());
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        std::vector<complex_f> Xf(S), Yf(S), Zf(S), Xt(S), Yt(S), Zt(S);
        HaskelProgModeling_step2D_Q(*stack, grid, Waves(type), 31, 20, 0, Xf.data(), Yf.data(), Zf.data());
        ASSERT_EQ(HaskelProgModeling_step2D_WoQ(*stack, grid, Waves(type), 31, tables, Xt.data(), Yt.data(),
                                                Zt.data()),
                  1);
        EXPECT_EQ(Xt, Xf);
        EXPECT_EQ(Yt, Yf);
        EXPECT_EQ(Zt, Zf);
        double energy = 0;
        for (const complex_f& z : Zf)
            energy += std::norm(z);
        EXPECT_GT(energy, 0);

        std::vector<complex_f> tabled;
        int count = 0;
        ASSERT_EQ(HaskelProgModeling_step_WoQ(*stack, grid, Waves(type), 31, tables, tabled, count), 1);
        EXPECT_EQ(tabled, ListAt(*stack, grid, Waves(type), 31));
    }

    CModeTables wrong;
    ASSERT_TRUE(wrong.Allocate(stack->n, grid.Samples() - 1));
    std::vector<complex_f> X(S), Y(S), Z(S);
    testing::internal::CaptureStdout();
    EXPECT_EQ(HaskelProgModeling_step2D_WoQ(*stack, grid, Waves(0), 31, wrong, X.data(), Y.data(), Z.data()),
              0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("another profile or slowness grid"),
              std::string::npos);
}

// An empty profile (every layer removed), a down-going type outside 1-3 or a
// layer whose stiffness is not finite is refused before anything is computed.
TEST(LayerResponse, RefusesWhatItCannotCompute) {
    auto empty = std::make_unique<CLayerProfile>();
    auto stack = Stack({{kUpper, 300}, {kLower, 300}});
    CWaveSelection badDown;
    badDown.down = 4;
    // A P-velocity whose stiffness overflows single precision.
    auto overflowing = Stack({{kUpper, 300}, {{1e25, 1700, 2300}, 300}});
    const struct {
        const char* name;
        const CLayerProfile& layers;
        CWaveSelection waves;
        const char* message;
    } cases[] = {
        {"no layers", *empty, Waves(0), "holds no layer"},
        {"down type 4", *stack, badDown, "wave type 4"},
        {"stiffness not finite", *overflowing, Waves(0), "stiffness of layer 2 at 20 Hz is not finite"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<complex_f> list;
        int count = 5;
        complex_f X[1] = {{7, 7}}, Y[1], Z[1];
        testing::internal::CaptureStdout();
        EXPECT_EQ(HaskelProgModeling_step(c.layers, SingleSlowness(0), c.waves, 20, 20, 0, list, count), 0);
        EXPECT_EQ(HaskelProgModeling_step2D_Q(c.layers, SingleSlowness(0), c.waves, 20, 20, 0, X, Y, Z), 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(count, 0);
        EXPECT_EQ(X[0], complex_f(7, 7));
    }
}

// A fast layer between two equal half spaces, prepared as the shot-gather
// mode prepares its profiles, at every slowness up to a hundred times the
// slowest (the grid of "coeff P1 = 100"): past its critical slownesses the
// waves tunnel through it, and beyond the top layer's they are evanescent
// from the start. Every response stays finite and no larger than a unit
// incident wave can make it, also for a 2 km layer at 100 Hz.
TEST(LayerResponse, FastLayerAtEverySlownessStaysFinite) {
    const Medium slow{3000, 1730, 2200}, fast{6000, 3800, 2600};
    for (float thickness : {300.0f, 2000.0f}) {
        auto profile = MakeProfile({{slow, 508}, {fast, thickness}, {slow, 500}});
        bool attenuating = true;
        ASSERT_TRUE(PrepareShotGatherProfile(*profile, attenuating, 0));
        CSlownessGrid grid;
        grid.p1max = 100 * 1000 / 1730.0f;
        grid.n1 = 2001;
        for (float f : {20.0f, 100.0f}) {
            SCOPED_TRACE(testing::Message() << thickness << " m, " << f << " Hz");
            const std::vector<complex_f> list = ListAt(*profile, grid, Waves(0), f, int(f));
            int records = 0, propagatingMarked = 0;
            for (size_t at = 0; at < list.size(); records++) {
                if (list[at].real() == kNoResponseMarker) {
                    // Evanescent incident waves may be refused (amplitudes
                    // above the guard's), propagating ones not.
                    if (std::fabs(grid.P1(records)) < 1000 / slow.vs) propagatingMarked++;
                    at++;
                    continue;
                }
                ASSERT_LE(at + 3, list.size());
                for (int c = 0; c < 3; c++)
                    ASSERT_TRUE(std::isfinite(list[at + size_t(c)].real()) &&
                                std::isfinite(list[at + size_t(c)].imag()))
                        << "p1 " << grid.P1(records);
                EXPECT_LE(Length(&list[at]), 4) << "p1 " << grid.P1(records);
                at += 3;
            }
            EXPECT_EQ(records, grid.n1);
            EXPECT_EQ(propagatingMarked, 0);
        }
    }
}

// The up-going displacement at the top for a unit P wave leaving it, at
// every angle including those past the critical angle (48.6 degrees), where
// the reflections are total and only their phases change: against the
// boundary-condition solve of the two media (the mode's own preparation keeps
// P and SV isotropic). The displacement is the conjugated sum of the
// reflected P and SV waves, each a unit vector (p, q) or (q, -p) signed to a
// positive vertical part.
TEST(LayerResponse, ReflectionsPastTheCriticalAngleMatchBoundaryConditions) {
    const Medium slow{3000, 1730, 2200}, fast{4000, 2310, 2350};
    // Quality factors so high that the layers are practically lossless (the
    // mode would give Q = 200 to a layer without one).
    auto profile = MakeProfile({{slow, 100, 1e6f, 1e6f}, {fast, 100, 1e6f, 1e6f}});
    bool attenuating = true;
    ASSERT_TRUE(PrepareShotGatherProfile(*profile, attenuating, 0));
    for (double angle = 0; angle <= 85; angle += 5) {
        SCOPED_TRACE(angle);
        const double p = std::sin(angle * M_PI / 180) / slow.vp; // s/m
        const StackCoefficients want = SolveStack({{slow, 100}, {fast, 100}}, p, 20);
        const double qp = std::sqrt(1 / (slow.vp * slow.vp) - p * p),
                     qs = std::sqrt(1 / (slow.vs * slow.vs) - p * p);
        const cdouble eP[2] = {-p / std::hypot(p, qp), qp / std::hypot(p, qp)};
        const cdouble eS[2] = {qs / std::hypot(p, qs), p / std::hypot(p, qs)};
        const std::vector<complex_f> list = ListAt(*profile, SingleSlowness(float(p * 1000)), Waves(0), 20);
        ASSERT_EQ(list.size(), 3u);
        // The grid's one slowness is -p1max: the mirror image, whose
        // horizontal displacement has the other sign.
        const cdouble wantX = -std::conj(want.Rp * eP[0] + want.Rs * eS[0]);
        const cdouble wantZ = std::conj(want.Rp * eP[1] + want.Rs * eS[1]);
        EXPECT_LT(std::abs(cdouble(list[0]) - wantX), 0.005) << list[0] << " want " << wantX;
        EXPECT_LT(std::abs(cdouble(list[1])), 0.005) << "no crossline motion";
        EXPECT_LT(std::abs(cdouble(list[2]) - wantZ), 0.005) << list[2] << " want " << wantZ;
    }
}

} // namespace
