// Test bed that builds one k2 plane directly from per-cell material (no model
// document) and steps it with N threads exactly as the plane job does.
#pragma once

#include <complex>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "fdengine/Calc25D.h"

// Physical material of one cell: density in kg/m^3 (0 = void) and the 21
// moduli in Pa in slot order (element k is the modulus of slot k + 1:
// C11 C22 C33 C44 C55 C66 C12 C13 C14 C15 C16 C23 C24 C25 C26 C34 C35 C36 C45 C46 C56).
struct CellMaterial {
    float rho = 0.0f;
    float c[21] = {};
    float vp = 0.0f, vs = 0.0f; // m/s, for the layer profile and the velocity arrays
};

// Isotropic cell from velocities (m/s) and density (kg/m^3).
CellMaterial IsotropicMaterial(float vp, float vs, float rho);

// Orthorhombic cell from the nine moduli (Pa); vp and vs are taken from C33 and C55.
CellMaterial OrthorhombicMaterial(float rho, float c11, float c22, float c33, float c12, float c13, float c23,
                                  float c44, float c55, float c66);

// A cell with no material (air above a free surface).
CellMaterial VoidMaterial();

// Everything that shapes one plane of the test bed.
struct PlaneSetup {
    int nx = 0, nz = 0;  // grid size in cells
    float dt = 0.0f;     // time step, s
    float dx = 0.0f;     // cell size, m (square cells)
    float k2 = 0.0f;     // crossline wave number, 1/m
    int threads = 1;     // threads stepping the plane, main thread included
    bool usePml = false; // perfectly matched layer, else the damping border
    int pmlWidth = 32;   // layer width, cells
    double f0 = 10.0;    // reference frequency of the layer, Hz
    int sourceType = 0;  // 0..10
    int surfaceType = 2; // 1 free, 2 invisible, 3 static, 4 free with surface waves
    std::function<CellMaterial(int ix, int iz)> material; // material of every cell
    std::vector<std::pair<int, int>> sources;             // source cells (ix, iz)
    std::vector<std::pair<int, int>> receivers;           // receiver cells (ix, iz)
    std::vector<double> signal;                           // source value of step i (0 beyond the end)
    // Called once after the sources are placed (wavefield zeroed), e.g. to set an
    // initial field or widen the active window.
    std::function<void(CCalc25D&)> afterSources;
    // Optional: sets calculator fields before the arrays are allocated (m_nL,
    // m_dF0, m_bAttenuation, ...), and fills and prepares every cell in place of
    // `material` the way the plane set-up does (SetPos/InitCurrent, VM/VG,
    // Prepare, g_bUsePML_N, m_vSurfaceRow); fill returns false on failure.
    std::function<void(CCalc25D&)> configure;
    std::function<bool(CCalc25D&)> fill;
};

// Receiver traces recorded after every step with the plane job's eight weights:
// traces[b][step * receivers + r], buffers reUx reUy reUz reUc imUx imUy imUz imUc.
struct PlaneTraces {
    int receivers = 0;
    int steps = 0;
    std::vector<float> traces[8];
};

// One plane of the test bed. While it lives it owns the process-wide plane state
// (kernel globals, run-control flags, barriers and workers), which it restores or
// releases when destroyed; only one may exist at a time.
class CPlaneDriver {
  public:
    explicit CPlaneDriver(const PlaneSetup& setup);
    ~CPlaneDriver();
    CPlaneDriver(const CPlaneDriver&) = delete;
    CPlaneDriver& operator=(const CPlaneDriver&) = delete;

    // Allocates and fills the plane, places sources and receivers and starts the
    // workers. False (with a printed line) on bad set-up or exhausted memory.
    bool Prepare();
    // Runs `steps` further steps; records the receivers into traces when given.
    // False when the plane became unstable (the plane job's message is printed).
    bool Run(int steps, PlaneTraces* traces = nullptr);
    // Ends the workers the way the plane job does; Run is not possible afterwards.
    void Finish();

    CCalc25D& Calc() { return *m_pCalc; }
    double Time() const { return m_dTime; }
    int StepsDone() const { return m_nStep; }

  private:
    bool FillCells();
    void Record(PlaneTraces& traces);

    PlaneSetup m_setup;
    std::unique_ptr<CCalc25D> m_pCalc;
    std::vector<std::thread> m_workers;
    std::unique_ptr<CAsyncBarrier> m_barrier1, m_barrier2;
    double m_dTime = 0.0;
    int m_nStep = 0;
    bool m_bPrepared = false;
    // Run-control values as they were before this plane, restored by the destructor.
    bool m_bSavedUsePML, m_bSavedUsePML_N;
    int m_nSavedThreads;
};

// Builds, runs and finishes one plane: `steps` steps with receivers recorded.
// ok is false when the set-up failed or the plane became unstable.
struct PlaneRun {
    bool ok = false;
    PlaneTraces traces;
    std::vector<std::complex<float>> field; // final wavefield, 9 values per cell
};
PlaneRun RunPlane(const PlaneSetup& setup, int steps, bool keepField = false);

// Model values of one cell as the plane set-up passes them to InitCurrent.
struct CellInputs {
    float ro = 0.0f, vp = 0.0f, vs = 0.0f;    // kg/m^3, m/s
    float eps = 0.0f, del = 0.0f, gam = 0.0f; // Thomsen parameters
    float alpha1 = 0.0f, phi1 = 0.0f;         // tilt and azimuth of the symmetry axis, degrees
    float qp = 0.0f, qs = 0.0f;               // quality factors, 0 = none
    float c56 = 0.0f; // coupling modulus (Pa) set after InitCurrent, to force the general stencil
};

// A PlaneSetup::fill that fills every cell in row order with SetPos and
// InitCurrent, points VM and VG at the relaxation arrays, calls Prepare and sets
// g_bUsePML_N and the surface rows, as the plane set-up does.
std::function<bool(CCalc25D&)> FillThroughSetup(std::function<CellInputs(int ix, int iz)> cell);
