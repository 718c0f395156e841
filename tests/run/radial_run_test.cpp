// A radial VSP through the whole program: the shots turned around the first
// receiver, each shot's gather on its one line through the azimuth, and the
// x and y gathers rotated trace by trace into radial and transverse gathers,
// read back by segyio.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "SegyReadback.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

// The layered model's shots at x = 80 and 120, receivers from x = 50 to 150;
// azimuths 0 and 90 degrees around the first receiver give four shots: at
// 80 and 120 on the profile, and 30 and 70 m off it above the first receiver.
// Without "Horizontal Layers" the model is turned with the shots: each shot's
// plane has its source on the profile and its receivers on the line y =
// -r sin(a); with it the shots stay where they are, the receivers on the
// profile, and the rotated gathers take the names of the x and y gathers.
TEST(RadialRun, ShotsTurnAroundTheFirstReceiverAndTheirGathersIntoRadialAndTransverse) {
    for (const bool layers : {false, true}) {
        SCOPED_TRACE(layers ? "horizontal layers" : "turned model");
        CScratchFolder folder;
        PrepareLayersRun(LayersTask({{"[TASK]", "taskType = all"},
                                     {"[2.5D]", "First k2 = 0"},
                                     {"[2.5D]", "Last k2 = 0.04"},
                                     {"[2.5D]", "Number of k2 = 3"},
                                     {"[2.5D]", "Snap Every = 0"},
                                     {"[VSP]", "Azimuth Start = 0"},
                                     {"[VSP]", "Azimuth Stop = 90"},
                                     {"[VSP]", "Azimuth Step = 90"},
                                     {"[VSP]", layers ? "Horizontal Layers = 1" : "Horizontal Layers = 0"}}));
        // The receivers listed, as a radial VSP turns its shots around the first.
        std::string model = ReadTextFile("layers.vek");
        model.replace(model.find("524288 96"), 9, "525312 96\nafx= afz= 50 0 70 0 90 0 110 0 130 0 150 0");
        WriteTextFile("layers.vek", model);
        const ProgramRun run = RunProgram();
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_NE(run.output.find("sim25d_rotationAzim2 is finished"), std::string::npos) << run.output;

        // x and y in the frame of the planes, and turned by each trace's direction.
        SegyReadback ux, uy, ur, ut;
        ASSERT_TRUE(ReadWithSegyio(layers ? "layers+GathUr.sgy" : "layers+GathUx.sgy", ux));
        ASSERT_TRUE(ReadWithSegyio(layers ? "layers+GathUt.sgy" : "layers+GathUy.sgy", uy));
        ASSERT_TRUE(ReadWithSegyio(layers ? "layers+GathUx.sgy" : "layers+GathUr.sgy", ur));
        ASSERT_TRUE(ReadWithSegyio(layers ? "layers+GathUy.sgy" : "layers+GathUt.sgy", ut));
        const int receivers = 6;
        ASSERT_EQ(ux.traces, 4 * receivers);
        ASSERT_EQ(uy.traces, ux.traces);
        ASSERT_EQ(ur.traces, ux.traces);
        ASSERT_EQ(ut.traces, ux.traces);

        struct Shot {
            double x, radius, azimuth; // m, m, degrees
        };
        const Shot shots[4] = {{80, 30, 0}, {50, 30, 90}, {120, 70, 0}, {50, 70, 90}};
        // The shots off the profile move the ground across it: across the
        // planes of a turned model, across the source direction when the
        // planes hold their shots and receivers.
        double largest = 0;
        for (int t = 0; t < ux.traces; ++t)
            for (float v : (layers ? ut : uy).data[static_cast<size_t>(t)])
                largest = std::max(largest, std::fabs(static_cast<double>(v)));
        EXPECT_GT(largest, 0);

        for (int t = 0; t < ux.traces; ++t) {
            const Shot& s = shots[t / receivers];
            const int r = t % receivers;
            SCOPED_TRACE(testing::Message() << "trace " << t);
            const SegyTraceHeader& h = ux.headers[static_cast<size_t>(t)];
            const double a = s.azimuth * kPi / 180;
            // The source on the circle around the first receiver.
            EXPECT_EQ(h.sourceX, std::lround(s.x));
            EXPECT_EQ(h.sourceY, std::lround(s.radius * std::sin(a)));
            EXPECT_EQ(h.receiverX, 50 + 20 * r);
            EXPECT_EQ(h.receiverY, layers ? 0 : std::lround(-s.radius * std::sin(a)));
            for (const SegyReadback* g : {&uy, &ur, &ut}) {
                EXPECT_EQ(g->headers[static_cast<size_t>(t)].sourceX, h.sourceX);
                EXPECT_EQ(g->headers[static_cast<size_t>(t)].receiverY, h.receiverY);
            }

            // Radial and transverse: the x and y traces turned by the direction
            // from the receiver to the source.
            const double theta = std::atan2(h.sourceY - h.receiverY, h.sourceX - h.receiverX);
            const double c = std::cos(theta), sn = std::sin(theta);
            const auto& x = ux.data[static_cast<size_t>(t)];
            const auto& y = uy.data[static_cast<size_t>(t)];
            for (size_t n = 0; n < x.size(); ++n) {
                const double scale = 1e-5 * (std::fabs(x[n]) + std::fabs(y[n])) + 1e-30;
                ASSERT_NEAR(ur.data[static_cast<size_t>(t)][n], c * x[n] - sn * y[n], scale)
                    << "sample " << n;
                ASSERT_NEAR(ut.data[static_cast<size_t>(t)][n], sn * x[n] + c * y[n], scale)
                    << "sample " << n;
            }
        }
    }
}
