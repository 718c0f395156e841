// The program's gathers against the physics of 3-D waves: an explosion in a
// homogeneous full space (arrival at distance over velocity, 1/r spreading,
// radial particle motion, symmetry about the source plane and the shot, the
// same on a receiver line across the profile, no dependence on the k2 step)
// and the normal-incidence reflection of a two-layer model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "SegyReadback.h"

namespace {

constexpr double kVp = 3000; // m/s

// A model of 600 m wide and deep bodies (P velocity, density, S velocity)
// with one shot at (300, shotDepth), receivers at the listed (x, z) and no
// surface; traces 0 .. 0.25 s every 1 ms, a 20 Hz wavelet.
struct Body {
    double top, bottom, vp, density, vs;
};
std::string Model(double shotDepth, double depth, const std::vector<std::pair<int, int>>& receivers,
                  const std::vector<Body>& bodies, int margin = 1000) {
    std::string text = "lbh= 'Physics'\nlbx= 0 600 10\nlby= 0 " + std::to_string(static_cast<int>(depth)) +
                       " 10\nlbt= 0 0.25 0.001\ngx= 0 600 10\ngy= 0 " +
                       std::to_string(static_cast<int>(depth)) +
                       " 10\ngt= 0 0.25 0.001\nfx= 0 600 40\nfz= 0 0 0\nfy= 0 0 100\nft= 0 0.25 0.001\n"
                       "sx= 300 300 10\nsy= 0 0 40\nst= 0 30 20\nmx= 0 0 " +
                       std::to_string(margin) +
                       "\ngcn= 1 0 0 0 1\n"
                       "gcr= -1 0 0 1 525312 96\nafx= afz=";
    for (const auto& r : receivers)
        text += " " + std::to_string(r.first) + " " + std::to_string(r.second);
    text += "\nasx= asz= 300 " + std::to_string(static_cast<int>(shotDepth)) + "\n";
    for (const Body& b : bodies) {
        char line[256];
        std::snprintf(line, sizeof(line),
                      "lh= 'Body' lx= lz= -10 %g 610 %g 610 %g -10 %g lp= %g lq= %g lr= %g\n", b.top, b.top,
                      b.bottom, b.bottom, b.vp, b.density, b.vs);
        text += line;
    }
    return text + "ver5.0\nPrSig=1\n";
}

std::string Task(int nK2, const std::string& lines) {
    return "[TASK]\ntaskType = all\n[modeling]\nModel Name = physics.vek\n[2.5D]\ndx = 10\ndz = 10\n"
           "dt = 0.001\nFirst k2 = -0.14\nLast k2 = 0.14\nNumber of k2 = " +
           std::to_string(nK2) + "\n" + lines + "[optimization]\nthreads per process = 8\n";
}

// Runs the model and task in folder; the four joined gathers.
struct Gathers {
    SegyReadback u[4]; // Ux, Uy, Uz, Uc
};
bool RunModel(const std::string& folder, const std::string& model, const std::string& task, Gathers& out) {
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    WriteTextFile("physics.vek", model);
    WriteTextFile("runtask.ini", task);
    const ProgramRun run = RunProgram({}, 0, 280);
    EXPECT_EQ(run.code, 0) << run.output;
    bool ok = run.code == 0;
    const char* const names[4] = {"Ux", "Uy", "Uz", "Uc"};
    for (int c = 0; ok && c < 4; ++c)
        ok = ReadWithSegyio(std::string("physics+Gath") + names[c] + ".sgy", out.u[c]);
    std::filesystem::current_path("..");
    return ok;
}

double Peak(const std::vector<float>& trace) {
    double peak = 0;
    for (float v : trace)
        peak = std::max(peak, std::fabs(static_cast<double>(v)));
    return peak;
}

// Time (s) of the zero crossing between the two lobes of a pulse sampled every dt.
double ZeroBetweenLobes(const std::vector<float>& p, double dt) {
    const auto hi = std::max_element(p.begin(), p.end()), lo = std::min_element(p.begin(), p.end());
    const size_t a = static_cast<size_t>(std::min(hi, lo) - p.begin());
    const size_t b = static_cast<size_t>(std::max(hi, lo) - p.begin());
    size_t k = a;
    while (k < b && (p[k] > 0) == (p[k + 1] > 0))
        ++k;
    return (k + p[k] / (p[k] - p[k + 1])) * dt;
}

// The explosion 150 m above a receiver line at 150 m depth: receivers from
// x = 60 to 540 every 40 m on the source plane (y = 0) and on a line 150 m
// across it, 150 to 335 m from the shot at (300, 300).
const int kLineReceivers = 13;
std::vector<std::pair<int, int>> ExplosionReceivers() {
    std::vector<std::pair<int, int>> r;
    for (int i = 0; i < kLineReceivers; ++i)
        r.push_back({60 + 40 * i, 150});
    return r;
}
std::string ExplosionModel() {
    return Model(300, 600, ExplosionReceivers(), {{-10, 610, kVp, 2200, 1700}});
}
const char* const kTwoLines = "First line Y = 0\nLast line Y = 150\nNumber of lines = 2\n";

TEST(Explosion3D, TheGathersOfAnExplosionInAFullSpaceFollowThePWaveOfAPointSource) {
    CScratchFolder folder;
    Gathers g;
    ASSERT_TRUE(RunModel("run", ExplosionModel(), Task(57, kTwoLines), g));
    const SegyReadback &ux = g.u[0], &uy = g.u[1], &uz = g.u[2], &uc = g.u[3];
    ASSERT_EQ(uc.traces, 2 * kLineReceivers);
    const double dt = uc.intervalMicro * 1e-6;
    ASSERT_EQ(dt, 0.001);

    std::vector<double> spread;
    for (int t = 0; t < uc.traces; ++t) {
        const SegyTraceHeader& h = uc.headers[static_cast<size_t>(t)];
        const double dx = h.receiverX - 300.0, dy = h.receiverY, dz = -150.0;
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        SCOPED_TRACE(testing::Message() << "receiver x=" << h.receiverX << " y=" << h.receiverY << ", " << r
                                        << " m from the shot");
        ASSERT_EQ(dy, t < kLineReceivers ? 0 : 150);
        // The mean stress of an explosion is the time derivative of the
        // wavelet (which peaks at time 0), delayed by r / vp: the wavelet's
        // peak passes at the zero between the two lobes of the pulse.
        const std::vector<float>& p = uc.data[static_cast<size_t>(t)];
        EXPECT_NEAR(ZeroBetweenLobes(p, dt), r / kVp, 1.5 * dt);
        // True 3-D spreading: the pulse falls as 1/r (a 2-D one as 1/sqrt(r)).
        spread.push_back(Peak(p) * r);

        // Radial motion: the particle velocity keeps to the line from the shot.
        double m[3][3] = {};
        for (int n = 0; n < uc.samples; ++n) {
            const double u[3] = {ux.data[static_cast<size_t>(t)][static_cast<size_t>(n)],
                                 uy.data[static_cast<size_t>(t)][static_cast<size_t>(n)],
                                 uz.data[static_cast<size_t>(t)][static_cast<size_t>(n)]};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m[i][j] += u[i] * u[j];
        }
        const double e[3] = {dx / r, dy / r, dz / r};
        double along = 0, total = m[0][0] + m[1][1] + m[2][2];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                along += e[i] * m[i][j] * e[j];
        // Energy off the radial direction: the x velocity is read half a cell
        // (5 m) off the receiver, which turns and delays it a little.
        EXPECT_LT(1 - along / total, 0.05);
        if (dy == 0) {
            EXPECT_LE(Peak(uy.data[static_cast<size_t>(t)]), 1e-6 * Peak(uz.data[static_cast<size_t>(t)]));
        }
    }
    const double mean = std::accumulate(spread.begin(), spread.end(), 0.0) / spread.size();
    for (size_t t = 0; t < spread.size(); ++t)
        EXPECT_NEAR(spread[t] / mean, 1.0, 0.05) << "receiver " << t;

    // Mirror symmetry about the shot on both lines: z velocity, y velocity
    // and mean stress at their own points; the x velocity, read half a cell
    // off, away from the shot.
    for (int line = 0; line < 2; ++line)
        for (int i = 0; i < kLineReceivers / 2; ++i) {
            const size_t left = static_cast<size_t>(line * kLineReceivers + i);
            const size_t right = static_cast<size_t>((line + 1) * kLineReceivers - 1 - i);
            SCOPED_TRACE(testing::Message() << "traces " << left << " and " << right);
            for (const SegyReadback* c : {&uy, &uz, &uc}) {
                const double scale = Peak(c->data[left]) + 1e-30;
                for (int n = 0; n < uc.samples; ++n)
                    ASSERT_NEAR(c->data[left][static_cast<size_t>(n)], c->data[right][static_cast<size_t>(n)],
                                1e-4 * scale);
            }
            if (std::abs(uc.headers[left].receiverX - 300) >= 160) {
                const std::vector<float>&x0 = ux.data[left], &x1 = ux.data[right];
                EXPECT_NEAR(Peak(x0) / Peak(x1), 1.0, 0.05);
                EXPECT_LT(std::inner_product(x0.begin(), x0.end(), x1.begin(), 0.0), 0.0);
            }
        }
}

TEST(Explosion3D, WithoutK2KeysTheDefaultSamplingGivesThePWaveOfAPointSource) {
    CScratchFolder folder;
    Gathers g;
    const std::string task = "[TASK]\ntaskType = all\n[modeling]\nModel Name = physics.vek\n[2.5D]\ndx = 10\n"
                             "dz = 10\ndt = 0.001\n" +
                             std::string(kTwoLines) + "[optimization]\nthreads per process = 2\n";
    ASSERT_TRUE(RunModel("run", ExplosionModel(), task, g));
    const SegyReadback& uc = g.u[3];
    ASSERT_EQ(uc.traces, 2 * kLineReceivers);
    const double dt = uc.intervalMicro * 1e-6;
    std::vector<double> spread;
    for (int t = 0; t < uc.traces; ++t) {
        const SegyTraceHeader& h = uc.headers[static_cast<size_t>(t)];
        const double dx = h.receiverX - 300.0, dy = h.receiverY, dz = -150.0;
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        SCOPED_TRACE(testing::Message() << "receiver x=" << h.receiverX << " y=" << h.receiverY);
        const std::vector<float>& p = uc.data[static_cast<size_t>(t)];
        EXPECT_NEAR(ZeroBetweenLobes(p, dt), r / kVp, 1.5 * dt);
        spread.push_back(Peak(p) * r);
    }
    // 3-D spreading: peak times distance is the same on and off the source plane.
    const double mean = std::accumulate(spread.begin(), spread.end(), 0.0) / spread.size();
    for (size_t t = 0; t < spread.size(); ++t)
        EXPECT_NEAR(spread[t] / mean, 1.0, 0.05) << "receiver " << t;
}

TEST(Explosion3D, HalvingTheK2StepLeavesTheGathersUnchanged) {
    CScratchFolder folder;
    Gathers coarse, fine;
    ASSERT_TRUE(RunModel("coarse", ExplosionModel(), Task(57, kTwoLines), coarse));
    ASSERT_TRUE(RunModel("fine", ExplosionModel(), Task(113, kTwoLines), fine));
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        double scale = 0;
        for (const auto& trace : fine.u[c].data)
            scale = std::max(scale, Peak(trace));
        ASSERT_EQ(coarse.u[c].traces, fine.u[c].traces);
        for (int t = 0; t < fine.u[c].traces; ++t)
            for (int n = 0; n < fine.u[c].samples; ++n)
                ASSERT_NEAR(coarse.u[c].data[static_cast<size_t>(t)][static_cast<size_t>(n)],
                            fine.u[c].data[static_cast<size_t>(t)][static_cast<size_t>(n)], 1e-3 * scale)
                    << "trace " << t << " sample " << n;
    }
}

// A shot at 200 m depth and a receiver at 100 m above it; an interface at
// 395 m (between two rows of cells) where only the density changes, so that
// the reflection coefficient (rho2 - rho1) / (rho2 + rho1) hardly varies with
// angle and the reflection is that coefficient times the wave of the image
// source: the wave a homogeneous model gives at the receiver's mirror image,
// (300, 690), 490 m from the shot.
TEST(TwoLayers, AReflectionArrivesAtTheImageSourceTimeWithTheNormalIncidenceCoefficient) {
    CScratchFolder folder;
    // The model with the given density below 395 m, in a window 100 m either side of the shot.
    const auto run = [](const char* name, double density, Gathers& out) {
        const Body top{-10, 395, kVp, 2200, 1700}, bottom{395, 720, kVp, density, 1700};
        return RunModel(name, Model(200, 710, {{300, 100}, {300, 690}}, {top, bottom}, 100), Task(37, ""),
                        out);
    };
    Gathers image;
    ASSERT_TRUE(run("image", 2200, image));
    const std::vector<float>& wave = image.u[3].data[1];
    struct Case {
        const char* name;
        double density;
    };
    for (const Case& c : {Case{"denser", 3000}, Case{"lighter", 1400}}) {
        SCOPED_TRACE(c.name);
        const double coefficient = (c.density - 2200) / (c.density + 2200);
        Gathers layers;
        ASSERT_TRUE(run(c.name, c.density, layers));
        const std::vector<float>& trace = layers.u[3].data[0];
        // The image wave arrives after 150 ms; the scale and lag of the
        // reflection that best match it over its pulse.
        const int from = 140, to = 210;
        double best = -1, scale = 0;
        int lag = 0;
        for (int l = -5; l <= 5; ++l) {
            double rw = 0, ww = 0, rr = 0;
            for (int n = from; n < to; ++n) {
                rw += trace[static_cast<size_t>(n + l)] * wave[static_cast<size_t>(n)];
                ww += wave[static_cast<size_t>(n)] * wave[static_cast<size_t>(n)];
                rr += trace[static_cast<size_t>(n + l)] * trace[static_cast<size_t>(n + l)];
            }
            const double fit = rw * rw / (ww * rr);
            if (fit > best) {
                best = fit;
                scale = rw / ww;
                lag = l;
            }
        }
        // The spherical wave's reflection changes its shape a little; the
        // density step, sharp to a cell (a quarter radian of phase at the
        // wavelet's peak frequency), reflects a few per cent more than the
        // plane-wave coefficient says.
        EXPECT_GT(best, 0.98);
        // Within the cell that holds the interface: 10 m of two-way path.
        EXPECT_LE(std::abs(lag), 3);
        EXPECT_NEAR(scale / coefficient, 1.0, 0.08) << "scale " << scale << ", coefficient " << coefficient;
    }
}

} // namespace
