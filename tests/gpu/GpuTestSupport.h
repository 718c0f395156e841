// Helpers of the GPU module's tests: the emulated device as the module's
// backend, test planes for the CPU engine and the device, and the device
// plane's state in the CPU engine's layout.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <string>
#include <vector>

#include "fdengine/PlaneDriver.h"
#include "gpu/Cuda25D.h"
#include "gpu/EmulatedDevice.h"
#include "gpu/GpuPlane.h"

// Makes an emulated device the module's backend for one scope; on exit
// releases any plane left on it and restores the default backend and the
// run-control values the GPU path changes.
class EmulatedDeviceScope {
  public:
    EmulatedDeviceScope();
    ~EmulatedDeviceScope();
    CEmulatedDevice device;

  private:
    int m_nGpu, m_nThreads;
};

// Shape of a test plane: cells of 10 m, dt 1 ms, k2 = 0.004 1/m, a
// heterogeneous medium (P velocity varies across the plane).
struct TestPlane {
    const char* name;
    int nx = 40, nz = 34;
    bool general = false;     // tilted transversely isotropic: all 21 moduli
    int L = 0;                // relaxation mechanisms (quality factors 40 and 30)
    bool attenuation = false; // elastic attenuation factors (L = 0, quality factors 40 and 30)
    bool pml = true;          // layer strips of 8 cells, else the damping border
    bool split = true;        // a general plane's layer uses the split scheme (else convolutional)
    // With split false: the layer keeps the anisotropic layout, so the
    // convolutional scheme filters the general stencil's averaged terms through
    // memories of their own (the plane set-up never pairs them; tests force it).
    bool averagedMemories = false;
    bool surface = false; // 4 void rows above a free surface
    int sourceType = 3;
    int pmlWidth = 8;
    float k2 = 0.004f; // crossline wave number, 1/m
};

// A plane of the CPU test bed: source near the centre, receivers around it,
// a Ricker wavelet of 25 Hz (negated for the types the plane job negates); a
// fault slip dips at 0.6 rad.
PlaneSetup MakePlane(const TestPlane& p);

// Receivers of MakePlane.
constexpr int kTestReceivers = 6;

// Snapshot of the CPU calculator's state, in its own layout.
struct CpuState {
    std::vector<std::complex<float>> field;              // 9 values per cell
    std::vector<std::vector<std::complex<float>>> layer; // every memory strip of the layer, record order,
                                                         // then the averaged-term memories in use
    std::vector<TViscoG> visco;                          // L records per cell
};
CpuState ReadCpuState(const CCalc25D& calc);

// The device plane's state in the same layout.
CpuState ReadDeviceState(const CCalc25D& calc);
// Writes a CPU state into the device plane (the device never uploads a
// wavefield; tests use it to step both from one arbitrary state).
void WriteDeviceState(const CCalc25D& calc, const CpuState& state);

// Fills the wavefield of medium cells inside the grid edges, every layer
// memory and every relaxation memory of the CPU calculator with values from a
// fixed random sequence, and opens the active window over the whole grid.
void RandomiseCpuState(CCalc25D& calc, unsigned seed);

// Largest |a - b| over the largest |b|, over all values of two states.
double RelativeDifference(const std::vector<std::complex<float>>& a,
                          const std::vector<std::complex<float>>& b);

// Gathers of the calculator's plane computed on the device through CGpuPlane
// for `steps` steps from clock 0, recorded from 0 every sampleInterval s;
// buffers reUx reUy reUz reUc imUx imUy imUz imUc, row after row as PlaneTraces.
struct DeviceRun {
    bool ok = false;
    EGpuUpload upload = EGpuUpload::kFailed;
    std::vector<float> traces[8];
    std::vector<std::complex<float>> field; // after the last step, 9 values per cell
};
DeviceRun RunOnDevice(CCalc25D& calc, const std::vector<double>& signal, int steps, double sampleInterval);

// Arrays of a plane uploaded without a calculator: every cell a medium cell
// of the given scaled buoyancy and isotropic scaled moduli (lambda, mu), the
// border damping table of 1, no source, no receiver, recording 0..0.1 s every
// 1 ms; the active window is the cell (nx/2, nz/2) and its neighbours.
struct UploadFixture {
    UploadFixture(int nx, int nz, float ro = 0.5f, float lambda = 0.2f, float mu = 0.1f);
    // A modulus plane p of cell (ix, iz).
    float& Model(int ix, int iz, int p) { return model[22 * (static_cast<size_t>(iz) * nx + ix) + p]; }
    T25DUpload Upload() const;

    int nx, nz;
    std::vector<float> model, attsP, attsS, weights, damping;
    std::vector<double> signal, slip;
    std::vector<int> sources, receivers;
    std::vector<TViscoM_GPU> visco;
    int L = 0;
    int sourceType = 3;
    bool ortho = true;
    double time = 0.0, recStart = 0.0, recEnd = 0.1, recInterval = 1e-3;
    float dt = 1e-3f;
    float k2dx = 0.04f;
    std::array<int, 4> window; // first column, row, last column, row
};

// A device wavefield component (0..8: u1 u2 u3 t11 t22 t33 t23 t13 t12, the
// CPU's cell order) at cell (ix, iz) of the plane on the device.
std::complex<float> DeviceValue(int component, int ix, int iz);
void SetDeviceValue(int component, int ix, int iz, std::complex<float> v);

// The eight output arrays of a download, n values each preset to the marker
// -7; Grab downloads the seismograms into them.
struct Outputs {
    explicit Outputs(size_t n) {
        for (int b = 0; b < 8; ++b) {
            v[b].assign(n, -7.0f);
            p[b] = v[b].data();
        }
    }
    int Grab() {
        return CUDA_25D_GrabSeigmogram(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 1000.0f, 0.01f);
    }
    std::vector<float> v[8];
    float* p[8];
};
