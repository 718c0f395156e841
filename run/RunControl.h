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

// Weight of every k2 sample in the synthesis of gathers and snapshots: the
// step dk2/(2 pi) of the inverse Fourier integral over k2 for n of at least 2,
// so that the synthesised field does not depend on the sampling (a velocity
// gather is 1000 times the particle velocity); 1 for a single plane, whose
// field is the 2-D response itself.
double K2QuadratureWeight(double first, double last, int n);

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

// ---- jobs of a run with several processes (JobReply.cpp) ----

// A worker's reply to the job master: [shot, result] with tag 10 to process
// 0; result > 0 is the number of values the job wrote (1 for a snapshot
// file), 0 a failure. Nothing is sent on process 0.
void SendJobReply(int shot, int result);

// ---- synthesis over k2 (GatherSynthesis.cpp, SnapshotSynthesis.cpp) ----

// Synthesises the gather of the calculator's current shot and one component
// ("Ux", "Uy", "Uz", "Uc") from the k2 planes k2First .. k2Last (nK2 values)
// on nLines receiver lines from firstLineY to lastLineY (m) and writes it as
// the shot's summed gather. Planes left out by the use flags are rebuilt from
// their neighbours (g_nK2InterpolationOrder). from and to place the job in
// the run's progress (above 100: no overall share). On a worker the reply is
// [shot, traces x samples] or [shot, 0]. False after a message naming the
// file when a plane cannot be read or the gather cannot be written; no
// summed gather is then left under its name.
bool sim25_sum_gath_step(CCalc25D& calc, double k2First, double k2Last, int nK2, double firstLineY,
                         double lastLineY, int nLines, const char* component, int from, int to);

// Times of the run's snapshots (s): the first snapshot time and every
// (interval code + 1) snapshot steps after it up to the end of the record;
// none when the task asks for no snapshots. The plane job writes, the
// snapshot synthesis sums and the conversion collects exactly these times.
std::vector<double> SnapshotTimes();

// Synthesises the wave field of one component at the crossline position y
// (m) and time t (s) of the calculator's current shot from its k2 planes and
// writes it as the summed snapshot. y2 and nLines are not used. Reply on a
// worker: [shot, columns x rows] or [shot, 0]. False after a message naming
// the file.
bool sim25_sum_snap_step(CCalc25D& calc, double t, double k2First, double k2Last, int nK2, double y,
                         double y2, int nLines, const char* component, int from, int to);

// Collects the summed snapshots of every time and component of the
// calculator's current shot into the shot's snapshot file, on a grid width
// (m) wide with the step (m), at the crossline position y (m). A component
// whose summed snapshot is missing is left out of its slice with a warning.
// Reply on a worker: [shot, 1] or [shot, 0]. False after a message naming the
// file; no snapshot file of the shot is then left.
bool sim25_snap_to_qvf_step(CCalc25D& calc, double width, double step, double y);

// ---- joining and rotation of the results (GatherJoin.cpp, SnapshotJoin.cpp, AzimuthRotation.cpp) ----

// Joins the summed gathers of shots firstShot .. lastShot into one SEG-Y file
// per recorded component, {model}+Gath{code}.sgy, with the source and
// receiver coordinates of every trace and traces grouped by source position;
// exchange moves each receiver line's Y to the source (VSP scheme). A file
// replaces its old version only when complete. False after a message.
bool sim25d_join_gathers(CCalc25D& calc, int firstShot, int lastShot, bool exchange);

// Joins the per-shot snapshot files into {model}+Snap25.qvf and, with
// "Delete Original", removes the per-shot files of firstShot .. lastShot.
// True also when there is nothing to join; false after a message when the
// joined file cannot be written (the per-shot files are then kept).
bool sim25d_join_snaps(CCalc25D& calc, int firstShot, int lastShot);

// Rotates the joined x and y gathers by the run's 3-D rotation azimuth and
// keeps the unrotated ones as the radial and transverse gathers (r, t). All
// five files are replaced together or none is. False after a message.
bool sim25d_rotationAzim(CCalc25D& calc);

// On the last run of an azimuth series: appends the gathers of every
// azimuth run of the series into one file per component under the base
// model name and then removes the per-azimuth files. Nothing is written or
// removed unless every component merges. False after a message.
bool sim25d_mergeRotaionAzim(CCalc25D& calc);

// Radial shots: rotates the joined x and y gathers trace by trace into the
// radial and transverse directions of each trace's source and receiver;
// with "Horizontal Layers" the x and y names then hold the radial and
// transverse traces and the r and t names the profile-frame traces. The
// files change together or not at all. False after a message.
bool sim25d_rotationAzim2(CCalc25D& calc);

// ---- run driver (RunDriver.cpp) ----

// The whole run of this process after MPI is initialised; the result is the
// process exit code.
int sim25d_run(int firstShot, int lastShot);

// The program: floating-point set-up, executable directory, command-line
// shot range, MPI start and the run. Returns the exit code.
int sim25d_main(int argc, char** argv);
