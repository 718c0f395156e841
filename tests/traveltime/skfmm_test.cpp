// The isotropic solvers against an independent fast-marching solver
// (scikit-fmm under the system's Python) on heterogeneous grids.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "TravelTestSupport.h"

namespace {

// Times of scikit-fmm for the velocity grid g (origin 0, 0); false with a
// message, or a skip when scikit-fmm is not installed.
bool FastMarching(const TestGrid& g, const std::vector<float>& v, double sx, double sz, std::vector<float>& t,
                  bool& missing) {
    // Files of this process only, so that builds testing at once do not meet.
    const std::string stem = testing::TempDir() + "skfmm_" + std::to_string(getpid());
    const std::string in = stem + "_velocity.bin", out = stem + "_times.bin";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f || std::fwrite(v.data(), sizeof(float), v.size(), f) != v.size()) return false;
    std::fclose(f);
    const std::string script = std::string(SIM25D_FIXTURE_DIR) + "/../traveltime/skfmm_times.py";
    char args[256];
    std::snprintf(args, sizeof(args), " %d %d %.17g %.17g %.17g ", g.nx, g.nz, g.d, sx, sz);
    const std::string cmd = std::string(SIM25D_SYSTEM_PYTHON) + " '" + script + "' '" + in + "'" + args +
                            "'" + out + "' > /dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    missing = WIFEXITED(status) && WEXITSTATUS(status) == 77;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    t.assign(v.size(), 0.0f);
    f = std::fopen(out.c_str(), "rb");
    const bool read = f && std::fread(t.data(), sizeof(float), t.size(), f) == t.size();
    if (f) std::fclose(f);
    std::remove(in.c_str());
    std::remove(out.c_str());
    return read;
}

// Largest difference from scikit-fmm at spacing d of the medium over
// width x depth, source at (sx, sz); false when scikit-fmm did not run.
bool Difference(double d, double width, double depth, double sx, double sz,
                const std::function<double(double, double)>& velocity, bool multishot, double& worst,
                bool& missing) {
    const TestGrid g{static_cast<int>(width / d) + 1, static_cast<int>(depth / d) + 1, d};
    const auto v = g.Fill(velocity);
    std::vector<float> reference;
    if (!FastMarching(g, v, sx, sz, reference, missing)) return false;
    Result t(multishot ? EikonalMultishot(v.data(), g.Frame(), g.Size(), {sx, sz})
                       : Eikonal(v.data(), g.Frame(), g.Size(), CPointR(sx, sz)));
    worst = 0.0;
    for (size_t n = 0; n < v.size(); ++n)
        worst = std::max(worst, static_cast<double>(std::fabs(t[n] - reference[n])));
    return true;
}

// Velocity rising with depth, with lateral and vertical undulations
// (1900..3600 m/s).
double Undulating(double x, double z) {
    return 2500.0 + 500.0 * std::sin(x / 300.0) * std::cos(z / 250.0) + 0.3 * z;
}

struct CrossCheck {
    const char* name;
    bool multishot;
    double depth, sz;
};

// The difference is the schemes' discretisation error: below a third of a
// cell's time at the slowest velocity, and halving with the spacing. The
// single-shot solver runs on a grid of 160 m, which it marches in order.
TEST(FastMarchingCrossCheck, AgreesWithinTheFirstOrderError) {
    const CrossCheck cases[] = {{"EikonalMultishot", true, 1200.0, 200.0}, {"Eikonal", false, 160.0, 20.0}};
    for (const CrossCheck& c : cases) {
        SCOPED_TRACE(c.name);
        double coarse = 0.0, fine = 0.0;
        bool missing = false;
        if (!Difference(10.0, 2000.0, c.depth, 600.0, c.sz, Undulating, c.multishot, coarse, missing)) {
            if (missing) GTEST_SKIP() << "scikit-fmm is not installed for " << SIM25D_SYSTEM_PYTHON;
            FAIL() << "scikit-fmm did not run";
        }
        ASSERT_TRUE(Difference(5.0, 2000.0, c.depth, 600.0, c.sz, Undulating, c.multishot, fine, missing));
        EXPECT_LT(coarse, 0.3 * 10.0 / 1900.0);
        EXPECT_LT(fine, 0.65 * coarse);
    }
}

} // namespace
