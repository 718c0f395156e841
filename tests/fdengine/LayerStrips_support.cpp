// Plane waves through one layer strip of a plane made one-dimensional, against
// the exact plane wave and a reference run whose strip lies out of reach.
#include "LayerStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "fdengine/FdGlobals.h"
#include "fdengine/KernelGlobals.h"

namespace layerstrips {

namespace {

enum Strip { kTop, kBottom, kLeft, kRight };
const char* const kStripNames[4] = {"top", "bottom", "left", "right"};

Stiffness UprightMedium() {
    return VerticalTi(3000.0, 1800.0, kRho, 0.25, 0.1, 0.2);
}

Stiffness TiltedMedium() {
    return Rotate(UprightMedium(), 40.0, 30.0);
}

constexpr int kMeasured = 6; // cells in front of the strip that are compared

// Copies the field and the layer memories of the centre line to every line
// parallel to it, so that the plane holds a field that does not vary along the
// strip: a one-dimensional problem. The centre line itself is exact: within a
// step the kernels reach two lines, and the lines next to it lie outside the
// side strips.
void MakeUniformAcross(CCalc25D& calc, Strip strip) {
    const int gx = calc.m_nx, gz = calc.m_nz, w = pml.width;
    const bool vertical = strip == kTop || strip == kBottom;
    std::complex<float>* f = calc.m_pField;
    // Lines parallel to the centre line: columns across the top and bottom
    // strips, rows across the side strips.
    const int lines = vertical ? gx : gz, from = lines / 2;
    for (int line = 0; line < lines; ++line) {
        if (line == from) continue;
        if (vertical)
            for (int iz = 0; iz < gz; ++iz)
                std::copy(f + 9 * (iz * gx + from), f + 9 * (iz * gx + from) + 9, f + 9 * (iz * gx + line));
        else
            std::copy(f + 9 * from * gx, f + 9 * (from + 1) * gx, f + 9 * line * gx);
    }
    using Memories = std::array<std::complex<float>*, 20>;
    const Memories topBottom = {pml.pmlU1T,   pml.pmlU2T,   pml.pmlU3T,   pml.pmlU1B,   pml.pmlU2B,
                                pml.pmlU3B,   pml.pmlT33T,  pml.pmlT13T,  pml.pmlT23T,  pml.pmlT33B,
                                pml.pmlT13B,  pml.pmlT23B,  pml.pmlZ8[0], pml.pmlZ8[1], pml.pmlZ8[2],
                                pml.pmlZ8[3], pml.pmlZ8[4], pml.pmlZ8[5], pml.pmlZ8[6], pml.pmlZ8[7]};
    const Memories sides = {pml.pmlU1L,   pml.pmlU2L,   pml.pmlU3L,   pml.pmlU1R,   pml.pmlU2R,
                            pml.pmlU3R,   pml.pmlT11L,  pml.pmlT13L,  pml.pmlT12L,  pml.pmlT11R,
                            pml.pmlT13R,  pml.pmlT12R,  pml.pmlX8[0], pml.pmlX8[1], pml.pmlX8[2],
                            pml.pmlX8[3], pml.pmlX8[4], pml.pmlX8[5], pml.pmlX8[6], pml.pmlX8[7]};
    // Strips are stored row by row: a side strip holds `w` consecutive values
    // per row, a top or bottom strip `w` rows of gx values, one per column.
    for (std::complex<float>* a : vertical ? topBottom : sides)
        if (a)
            for (int line = 0; line < lines; ++line) {
                if (line == from) continue;
                if (vertical)
                    for (int r = 0; r < w; ++r)
                        a[r * gx + line] = a[r * gx + from];
                else
                    std::copy(a + from * w, a + from * w + w, a + line * w);
            }
}

// Velocities of the cells in front of the strip after every step,
// [step][cell][component], and the exact plane wave there.
struct StripTraces {
    std::vector<std::complex<double>> got, exact;
};

// Runs the pulses into `strip`; `extra` moves the strip that many cells
// farther from the pulses and the compared cells (0: the test itself).
StripTraces RunIntoStrip(const StripSetup& ss, const Stiffness& c, Strip strip, bool split, int extra) {
    const bool vertical = strip == kTop || strip == kBottom;
    const int along = 2 * ss.width + extra + ss.Interior();
    PlaneSetup s;
    s.nx = vertical ? ss.Across() : along;
    s.nz = vertical ? along : ss.Across();
    s.dt = static_cast<float>(ss.dt);
    s.dx = static_cast<float>(kH);
    s.usePml = true;
    s.pmlWidth = ss.width;
    s.f0 = 10.0;
    s.threads = ss.threads;
    s.material = [&c](int, int) { return ToCell(c, kRho); };
    s.sources = {{s.nx / 2, s.nz / 2}}; // no signal

    // Cell of the line through the centre at distance p from the strip-side
    // edge, the direction of travel into the strip, and the origin of the
    // wave: the strip's inner edge when extra = 0.
    const double edge = ss.width + extra - 0.5;
    auto cellAt = [&](int p) -> std::pair<int, int> {
        switch (strip) {
        case kTop:
            return {s.nx / 2, p};
        case kBottom:
            return {s.nx / 2, s.nz - 1 - p};
        case kLeft:
            return {p, s.nz / 2};
        default:
            return {s.nx - 1 - p, s.nz / 2};
        }
    };
    const Vec3 n = strip == kTop      ? Vec3{0.0, 0.0, -1.0}
                   : strip == kBottom ? Vec3{0.0, 0.0, 1.0}
                   : strip == kLeft   ? Vec3{-1.0, 0.0, 0.0}
                                      : Vec3{1.0, 0.0, 0.0};
    const double ox = strip == kLeft ? edge : strip == kRight ? s.nx - 1 - edge : s.nx / 2;
    const double oz = strip == kTop ? edge : strip == kBottom ? s.nz - 1 - edge : s.nz / 2;
    std::vector<std::pair<int, int>> cells;
    for (int d = 1; d <= kMeasured; ++d)
        cells.push_back(cellAt(ss.width + extra + d - 1));

    const double start = ss.Start(), sigma = ss.sigma;
    PlaneWaveField wave(c, [start, sigma](double phi) {
        const double u = (phi + start) / sigma;
        return std::complex<double>((1.0 - u * u) * std::exp(-0.5 * u * u), 0.0);
    });
    const auto modes = ChristoffelModes(c, kRho, n);
    for (int m = 0; m < 3; ++m)
        wave.AddMode(n, modes[m], 1.0 - 0.2 * m);
    s.afterSources = [&](CCalc25D& calc) {
        g_bUsePML_N = split;
        wave.Fill(calc, 0.0, ox, oz);
        ix1 = iz1 = 1;
        ix2 = calc.m_nx - 2;
        iz2 = calc.m_nz - 2;
    };

    StripTraces out;
    CPlaneDriver plane(s);
    if (!plane.Prepare()) {
        ADD_FAILURE() << "plane not prepared";
        return out;
    }
    for (int i = 0; i < ss.steps; ++i) {
        if (!plane.Run(1)) {
            ADD_FAILURE() << "unstable";
            break;
        }
        MakeUniformAcross(plane.Calc(), strip);
        const double t = (i + 1.5) * ss.dt;
        for (const auto& cell : cells)
            for (int k = 0; k < 3; ++k) {
                out.got.push_back(plane.Calc().m_pField[9 * (cell.second * s.nx + cell.first) + k]);
                out.exact.push_back(wave.Value(k, (cell.first - ox + kStaggerX[k]) * kH,
                                               (cell.second - oz + kStaggerZ[k]) * kH, t));
            }
    }
    plane.Finish();
    return out;
}

double Peak(const std::vector<std::complex<double>>& v) {
    double peak = 0.0;
    for (const auto& x : v)
        peak = std::max(peak, std::abs(x));
    return peak;
}

// Largest |a - b| relative to the peak of b.
double Misfit(const std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& b) {
    double worst = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst / Peak(b);
}

// Largest reflection of the orthorhombic stencil's layer, relative to the
// incident peak, in the upright medium (top and bottom, left and right are
// mirror images).
double OrthorhombicFigure(const StripSetup& ss) {
    double figure = 0.0;
    for (const Strip strip : {kTop, kLeft}) {
        const StripTraces run = RunIntoStrip(ss, UprightMedium(), strip, false, 0);
        const StripTraces ref = RunIntoStrip(ss, UprightMedium(), strip, false, ss.reference);
        figure = std::max(figure, Misfit(run.got, ref.got));
    }
    return figure;
}

struct StripFigures {
    double oneD;                 // reference run against the exact plane wave
    double convolutional, split; // returned by the strip, relative to the incident peak
};

// The general stencil in the tilted medium: the reference run against the
// one-dimensional solution, and what the strip returns in either scheme.
StripFigures TiltedStrip(const StripSetup& ss, Strip strip) {
    const StripTraces ref = RunIntoStrip(ss, TiltedMedium(), strip, false, ss.reference);
    const StripTraces conv = RunIntoStrip(ss, TiltedMedium(), strip, false, 0);
    const StripTraces split = RunIntoStrip(ss, TiltedMedium(), strip, true, 0);
    return {Misfit(ref.got, ref.exact), Misfit(conv.got, ref.got), Misfit(split.got, ref.got)};
}

} // namespace

void ExpectEveryStripWithin(const StripSetup& ss, const StripLimits& limits) {
    const double ortho = OrthorhombicFigure(ss);
    for (const Strip strip : {kTop, kBottom, kLeft, kRight}) {
        SCOPED_TRACE(kStripNames[strip]);
        const StripFigures f = TiltedStrip(ss, strip);
        EXPECT_LT(f.oneD, limits.oneD);
        EXPECT_LT(f.convolutional, limits.convolutional * ortho);
        EXPECT_LT(f.split, limits.split * ortho);
    }
}

} // namespace layerstrips
