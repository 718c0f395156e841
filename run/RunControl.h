// Run control: the task reader, the plane set-up from the model document,
// the plane job, the k2 sampling shared by the plane phase and the synthesis,
// and the run driver.
#pragma once

#include <string>
#include <vector>

class CCalc25D;

// ---- task reader (TaskReader*.cpp) ----

// Results of ReadTask (and the exit codes they become).
enum {
    kTaskRead = 0,
    kTaskSignalFailed = 1,   // the wavelet was not built; legacy form: no plane memory
    kTaskNoModelName = 2,    // "[modeling]" "Model Name" missing
    kTaskModelNotLoaded = 3, // the model document could not be loaded
    kTaskInvalid = 4,        // a key, value or line of the task file is unusable; a message names it
    kTaskNoFile = -1,        // neither "runtask.ini" nor "Sim25D.in" can be read, or no wavelet memory
    kTaskLayeredModel = 998, // "Run Computation" = "HaskelModel": the layered shot-gather mode
    kTaskLayeredAvo = 999,   // "Run Computation" = "Haskel": the layered AVO mode
};

// Reads "runtask.ini" (or, when it cannot be opened, the legacy "Sim25D.in")
// from the working directory: loads the model document g_Doc, configures the
// calculator and the run settings (RunGlobals.h, FdGlobals.h, ModelGlobals.h),
// builds the source wavelet and, on process 0, writes the wavelet file. The
// references receive the task type (0 all phases, 1 planes, 2 gathers,
// 3 gather merge, 4 snapshots, 5 snapshot merge), the shot range (1-based,
// clamped to the model), the k2 sampling (first, last, odd count) and the
// receiver-line sampling. Returns one of the codes above.
int ReadTask(CCalc25D& calc, int& taskType, int& firstShot, int& lastShot, double& k2First, double& k2Last,
             int& nK2, double& yOffset, double& firstLineY, double& lastLineY, int& nLines);

// Limits a shot range to the model: both ends at least 1, the last end at
// most the number of shot points (unless every shot has its own model file),
// the first not above the last.
void ClampShotRange(int& firstShot, int& lastShot);

// ---- k2 sampling (K2Sampling.cpp) ----

// k2 of index i (0 .. n-1) of the synthesis over first .. last: first when
// n < 2, else ((n-1-i)*first + i*last)/(n-1). The plane phase computes the
// planes of exactly these values (their magnitudes), so every plane file the
// synthesis reads is one the plane phase wrote.
double SynthesisK2(int i, double first, double last, int n);

// One plane to compute: the magnitude of k2 and the synthesis index it
// serves first.
struct PlaneK2 {
    double k2;
    int index;
};

// The planes of a shot: |k_i| of every index i whose use flag is set (all
// when flags is null), once per plane file name, by increasing k2.
std::vector<PlaneK2> PlaneK2List(double first, double last, int n, const bool* flags);

// ---- plane set-up (PlaneSetup.cpp) ----

// Results of InitModel.
enum {
    kInitModelBuilt = 0,      // full set-up done
    kInitModelKept = 1,       // the window has not moved: receivers renewed, material kept
    kInitModelReceivers = 2,  // receivers-only call: window, size and receivers set
    kInitModelFailed = -1,    // stiffness dictionary not loaded or no memory
    kInitModelNoOverlap = -2, // the P-velocity raster does not overlap the window
};

// Sets the calculator up for shot: per-shot document, window, size,
// receivers and (unless receiversOnly, or the window is unchanged since the
// last full set-up) every cell's material.
int InitModel(CCalc25D& calc, int shot, bool receiversOnly);

// Whether the calculator holds the material of the document's current
// window: set by the legacy task file, which builds the material itself, so
// that InitModel keeps it unless the window moves; cleared when a task is
// read, so that the first InitModel builds it.
void SetPlaneMaterialBuilt(bool built);

// ---- plane job (PlaneJob*.cpp) ----

// Computes (or finds already computed) the plane k2 of the calculator's
// current shot: the eight receiver-trace files and the snapshots. from and to
// place the plane in the run's progress (above 100: no overall share).
// False after a message when the plane could not be computed or written.
bool sim25_calc_step(CCalc25D& calc, double k2, int from, int to);

// ---- run driver (RunDriver.cpp) ----

// The whole run of this process after MPI is initialised; the result is the
// process exit code.
int sim25d_run(int firstShot, int lastShot);

// The program: floating-point set-up, executable directory, command-line
// shot range, MPI start and the run. Returns the exit code.
int sim25d_main(int argc, char** argv);
