// Homogeneous acoustic plane driven by an explosion, compared with the closed-form 2.5-D response.
#pragma once

#include <complex>
#include <utility>
#include <vector>

// Medium and grid shared by the checks: water-like fluid, 10 m cells and a 2 ms
// step (Courant number c dt/dx = 0.4).
constexpr double kFluidVp = 2000.0;  // m/s
constexpr double kFluidRho = 1800.0; // kg/m^3
constexpr double kCellSize = 10.0;   // m
constexpr double kTimeStep = 2e-3;   // s

struct AcousticPlaneCase {
    const char* name;
    int halfWidth;   // cells from the source to each grid edge
    int pmlWidth;    // layer width, cells
    double k2;       // crossline wave number, 1/m
    double peakFreq; // Ricker peak frequency, Hz
    int steps;
    int threads;
    std::vector<std::pair<int, int>> offsets; // receivers relative to the source, cells
    std::vector<double> freqRatios;           // frequencies compared, in units of peakFreq
};

// One compared value: the mean normal stress trace's spectrum at a receiver and
// a frequency against the closed form, with the tolerance that the scheme's
// dispersion allows there.
struct SpectrumPoint {
    double freq;     // Hz
    double distance; // m
    std::complex<double> measured, expected;
    double tolerance; // on |measured/expected - 1|
};

// Runs the plane of the case and compares every receiver at every frequency.
// ok is false when the plane could not be run.
std::vector<SpectrumPoint> CompareAcousticPlane(const AcousticPlaneCase& c, bool& ok);

// Runs the case and expects every compared value within its tolerance.
void ExpectHankelResponse(const AcousticPlaneCase& c);

// Ricker wavelet of peak frequency fp (Hz) centred at t0 (s).
double Ricker(double t, double fp, double t0);

// Traces of a homogeneous fluid plane with a PML of the given width and an
// explosion at its centre, recorded as the mean normal stress at the given
// receivers (trace r at [step * receivers + r]).
std::vector<float> FluidPlaneTraces(int nx, int nz, int pmlWidth, std::pair<int, int> source,
                                    const std::vector<std::pair<int, int>>& receivers, double peakFreq,
                                    int steps, int threads, bool& ok);
