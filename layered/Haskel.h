// Layered-medium (Thomson-Haskell) modelling: the layer profile sampled from
// the model under a vertical line, the plane-wave response of the layer stack
// over a grid of horizontal slownesses, its summation into receiver spectra
// and traces, the Fourier transform of those spectra, and the AVO mode that
// tabulates the stack's coefficients over angle and frequency.
//
// Units of the layer numerics: velocities in m/s (the stiffness routines scale
// them to km/s), densities in g/cm^3, slownesses in s/km, thicknesses and
// offsets in metres, frequencies in hertz entering phases as
// omega' = 2 pi f / 1000. Everything computes in single precision.
#pragma once

#include <array>
#include <complex>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "elastic/Matr6.h"

#include "run/TaskLookup.h"

class CRudUzadorazDoc;

typedef std::complex<float> complex_f;

// ---- Layer profile ----------------------------------------------------------

// Room of every profile array; the sampler never stores more layers.
constexpr int kMaxLayers = 1000;

// Radians per degree, as the layer angles are converted.
constexpr float kDegree = 0.017453292f;

// Parallel arrays of one horizontally layered profile, the top layer first;
// n layers are in use. As sampled from the model: thickness in m, density in
// kg/m^3, velocities in m/s, Thomsen parameters and fracture weaknesses as
// fractions, angles in degrees, quality factors (0: no loss). The run modes
// prepare the units in place (density in g/cm^3, angles in radians) before
// handing the profile to the response. Large (about 100 KB): allocate it on
// the heap.
struct CLayerProfile {
    int n = 0;
    float thickness[kMaxLayers] = {};
    float density[kMaxLayers] = {};
    float vp[kMaxLayers] = {};
    float vs[kMaxLayers] = {};
    float epsilon[kMaxLayers] = {};
    float delta[kMaxLayers] = {};
    float gamma[kMaxLayers] = {};
    float tilt[kMaxLayers] = {};    // of the symmetry axis
    float azimuth[kMaxLayers] = {}; // of the symmetry axis
    float qp[kMaxLayers] = {};
    float qs[kMaxLayers] = {};
    float fractCount[kMaxLayers] = {}; // 0 to 3 fracture sets, held as a float
    float fractAzimuth[kMaxLayers][3] = {};
    float fractTilt[kMaxLayers][3] = {};
    float fractDN[kMaxLayers][3] = {}; // normal weakness
    float fractDT[kMaxLayers][3] = {}; // tangential weakness
};

// Samples doc every 2 m in depth along the vertical line at x, from the top to
// the bottom of the model area (the gy range), and merges consecutive samples
// with equal density, velocities, Thomsen parameters and quality factors into
// one layer; the thicknesses add up to the depth of the area. Thomsen
// parameters and weaknesses given in percent are scaled to fractions, missing
// density and S-velocity come from the correlation table. Loads the document's
// parameter grids. A profile that would need more than kMaxLayers layers keeps
// kMaxLayers, the last one reaching the bottom, after a warning; an area
// without depth gives n = 0. Returns 0.
int ReadHaskelParameters(CRudUzadorazDoc& doc, CLayerProfile& profile, float x);

// True when layer i has no P-velocity, S-velocity or density (one of them
// below 1 in its unit): a gap in the model or a fluid, which the layer
// numerics cannot take.
bool IsEmptyLayer(const CLayerProfile& profile, int i);

// Azimuth (radians) of the task's profile line from (left, top) to (right,
// bottom) in map coordinates: a position s along the profile lies at
// (left + s cos A, top + s sin A). 0 for a line of no length.
float ProfileAzimuth(double left, double top, double right, double bottom);

// ---- Per-frequency response over slowness -------------------------------------

// Marks a slowness sample without a response in the list output; the reader
// tells it from a value triple by the real part of the first value.
constexpr float kNoResponseMarker = 3141592.8f;

// Grid of horizontal slownesses (s/km): n1 samples p1 = -p1max + i * Step1()
// along the profile, n2 samples p2 = -p2max + j * Step2() across it, visited
// with j outer and i inner; sample s = j * n1 + i counts every grid sample.
// A sample takes part when sqrt(p1^2 + p2^2) <= p1max.
struct CSlownessGrid {
    float p1max = 0;
    float p2max = 0;
    int n1 = 1;
    int n2 = 1;

    float Step1() const { return n1 == 1 ? 1.0f : 2.0f * p1max / float(n1 - 1); }
    float Step2() const { return n2 == 1 ? 1.0f : 2.0f * p2max / float(n2 - 1); }
    float P1(int i) const { return -p1max + float(i) * Step1(); }
    float P2(int j) const { return -p2max + float(j) * Step2(); }
    bool Inside(float p1, float p2) const;
    int Samples() const { return n1 > 0 && n2 > 0 ? n1 * n2 : 0; }
};

// Which waves the response keeps: the down-going type d leaving the top (1 P,
// 2 and 3 the two S types), the up-going types written (0 all; in the list
// form 1 keeps the first mode only, 2 drops it; in the array form 1 the first
// mode, 2 the other two, anything else nothing), and the removal of multiples
// at every interface (krat nonzero) with the primaries that bezkrat keeps.
struct CWaveSelection {
    int down = 1;
    int type = 0;
    int krat = 0;
    int koeff = 0;
};

// Eigen-split of every layer at every grid sample, computed once per shot for
// a lossless stack (the stiffness then does not depend on frequency). Sample
// s, layer k: inverse[s*36*L + 36*k + 6*r + c], lambda[s*6*L + 6*k + m],
// vectors like inverse. A sample outside the aperture or a failed split keeps
// zeros.
struct CModeTables {
    int layers = 0;
    std::vector<complex_f> inverse;
    std::vector<complex_f> lambda;
    std::vector<complex_f> vectors;

    // Zeroed tables for layers x samples; false after a "Memory Allocation
    // Error" message when they do not fit.
    bool Allocate(int layerCount, int samples);
};

// Scattering block of a layer of thickness h (m) whose modes have the
// vertical slownesses lambda (the split's order: three down-going, three
// up-going) at omega' = 2 pi f / 1000: diagonal, exp(+i omega h lambda_k) for
// the down-going modes and exp(-i omega h lambda_k) for the up-going ones.
matr6 LayerPhaseBlock(const complex_f* lambda, float h, float omega);

// The band of frequencies the response computes: f0/3 <= f <= 3 f0 (empty
// when f0 is not positive).
bool IsInBand(float f, float f0);

// Response of frequency f at every grid sample inside the aperture: the three
// displacement components (conjugated) of the up-going waves at the top of
// the stack when a unit down-going wave of type waves.down leaves it, with
// the stiffness of the prepared profile at f (f0: reference frequency of the
// dispersion; profileAzimuth in radians). Appends one record per sample (three
// values, or the marker after a failed eigen-split or an amplitude above 2
// for the first mode or 1 for the others) and sets count to the number of
// values appended; appends nothing outside the band. Returns 1; 0 after a
// message, with nothing appended, for an empty profile, a down-going type
// outside 1-3, a layer whose stiffness is not finite or a response that is
// not finite (the message names the frequency and slowness).
int HaskelProgModeling_step(const CLayerProfile& layers, const CSlownessGrid& grid,
                            const CWaveSelection& waves, float f, int f0, float profileAzimuth,
                            std::vector<complex_f>& list, int& count);
// The same computation as HaskelProgModeling_step.
int HaskelProgModeling_step_Q(const CLayerProfile& layers, const CSlownessGrid& grid,
                              const CWaveSelection& waves, float f, int f0, float profileAzimuth,
                              std::vector<complex_f>& list, int& count);
// Array form at any frequency: X[s], Y[s], Z[s] receive the response of sample
// s when its three amplitudes are at most 2; other samples keep what they
// held. A failed split below the top layer truncates the stack there; one in
// the top layer leaves the sample unwritten. Returns 1, or 0 as above (a
// response that is not finite ends the call where it is found).
int HaskelProgModeling_step2D_Q(const CLayerProfile& layers, const CSlownessGrid& grid,
                                const CWaveSelection& waves, float f, int f0, float profileAzimuth,
                                complex_f* X, complex_f* Y, complex_f* Z);
// Fills the tables (allocated for the profile and grid) with the split of
// every layer and sample at frequency f. Returns 1; 0 after a message for an
// empty profile or tables of another size.
int Haskell_Load_Data_slowness(const CLayerProfile& layers, const CSlownessGrid& grid, float f, int f0,
                               float profileAzimuth, CModeTables& tables);
// HaskelProgModeling_step2D_Q and HaskelProgModeling_step without the band
// test, the layer splits read from the tables (only the phases depend on f);
// a split left at zero (failed in the precomputation) counts as failed here.
int HaskelProgModeling_step2D_WoQ(const CLayerProfile& layers, const CSlownessGrid& grid,
                                  const CWaveSelection& waves, float f, const CModeTables& tables,
                                  complex_f* X, complex_f* Y, complex_f* Z);
int HaskelProgModeling_step_WoQ(const CLayerProfile& layers, const CSlownessGrid& grid,
                                const CWaveSelection& waves, float f, const CModeTables& tables,
                                std::vector<complex_f>& list, int& count);

// ---- Slowness summation and traces ---------------------------------------------

// Spectrum of a Ricker wavelet of dominant frequency f0 without its phase,
// scaled for a record of T ms: 1000 (f/f0)^2 exp(-(f/f0)^2) 0.01 / T; 0 when
// f0 is not positive.
float RickerWeight(float f, float f0, float T);

// Contribution of one slowness sample with the response U (three values) to a
// receiver at inline offset x and crossline offset y (m): the aperture taper
// 1 / (1 + a^8), a = tan(pi |p| / (2 p1max)) / tan(0.4 pi), the phase shift
// exp(i omega' (-x p1 - y p2)) and the spreading factor W (-1 + i) for a 2-D
// sum (Ricker2D) or i omega' W for a 3-D one (Ricker3D). Assigns the outputs.
void Ricker2D(float omega, const complex_f* U, float W, float p1, float p2, float p1max, int x, int y,
              complex_f& outX, complex_f& outY, complex_f& outZ);
void Ricker3D(float omega, const complex_f* U, float W, float p1, float p2, float p1max, int x, int y,
              complex_f& outX, complex_f& outY, complex_f& outZ);

// Adds, for every receiver of one line at crossline coordinate y, the sum over
// the grid samples inside the aperture of the response X, Y, Z (indexed by
// sample) at frequency f: out*[r] for receiver r (x = receivers[2r], shot x =
// sources[0], truncated to metres). A grid with one crossline sample sums in
// 2-D with y = 0, any other in 3-D.
void formRicker(const complex_f* X, const complex_f* Y, const complex_f* Z,
                const std::vector<double>& receivers, const std::vector<double>& sources,
                const CSlownessGrid& grid, float f0, float f, float T, int y, complex_f* outX,
                complex_f* outY, complex_f* outZ);

// Geometry and time axis of one shot's gathers: receivers as (x, z) pairs
// (m), the shot's source x (m), K lines at crossline y = ybeg + l * dy (m),
// nS samples per trace at dt (ms), record length T (ms, it scales the
// wavelet), transform length N (a power of two, at least 2 nS).
struct CShotGatherLayout {
    std::vector<double> receivers;
    double sourceX = 0;
    int shot = 1; // names the files
    int lines = 1;
    int ybeg = 0;
    int dy = 0;
    int samples = 0;
    float dt = 0;
    float T = 0;
    int N = 0;
};

// Synthesises the shot's three gathers "X-%d.sgy", "Y-%d.sgy", "Z-%d.sgy" from
// the response table (per in-band frequency slot k * df, k < M, in increasing
// order: one record per aperture sample, as HaskelProgModeling_step appends
// them): for each receiver the slowness sum of every slot at its offset from
// the source, then the inverse transform of the one-sided spectrum. Progress
// goes to u_Percent from progressStart on (L layers and the last shot s2
// scale it). False after a message when a file cannot be written, the table
// holds fewer values than the grid and band need, or N is not a power of two
// of at least 2 nS and 2 M; also when a table value or a trace is not finite,
// the files then not written (or removed again).
bool formTrace(const std::vector<complex_f>& table, const CShotGatherLayout& layout,
               const CSlownessGrid& grid, float f0, int M, float df, float progressStart, float L, int s2);

// "X-<shot>.sgy, Y-<shot>.sgy and Z-<shot>.sgy", for the messages about them.
std::string LayeredGatherNames(int shot);

// Copies the n values of row into row k of table (n values per row), k being
// the first of the count keys equal to key, or 0 when none is.
void AddToVpol(float key, const complex_f* row, int n, complex_f* table, const float* keys, int count);

// Prints the real parts of M row by row, "%g %g %g %g %g %g" each.
void Print_M6R(const matr6& M);

// ---- Fourier transform ----------------------------------------------------------

// out[k] = sum_j in[j] exp(+2 pi i j k / n), unscaled, for n a power of two;
// in and out may be the same array. False, writing nothing, for n <= 0, a
// length that is not a power of two (after a message) or short memory.
bool FourierTransform(int n, const complex_f* in, complex_f* out);

// Radix-4 transform of n doubles (n/2 interleaved complex values, n a power
// of two) in place: kernel exp(+2 pi i jk / (n/2)) for isgn >= 0, exp(-...)
// for isgn < 0, unscaled. ip[0] holds the table size w was built for (0: none
// yet); w needs n/4 doubles and ip 2 + sqrt(n) ints.
void cdft(int n, int isgn, double* a, int* ip, double* w);
// Table of nw/2 complex roots exp(i 2 pi c / (2 nw)), c < nw/2, stored in
// bit-reversed order; ip[0] = nw.
void makewt(int nw, int* ip, double* w);
// Bit-reversal permutation of the n/2 complex values of a; ip is work space.
void bitrv2(int n, int* ip, double* a);
// Butterfly passes over bit-reversed data with the table of makewt(n/4).
void cftsub(int n, double* a, const double* w);

// ---- AVO mode ---------------------------------------------------------------------

// Keys of the task's [Haskel] section, with their defaults.
struct CAvoTask {
    float waveType = 1; // 1 P ("p"), 2 first S type ("sb"), 3 second S type ("sm")
    float firstAngle = 1;
    float lastAngle = 10;
    float stepAngle = 1; // degrees
    float firstFreq = 1;
    float lastFreq = 10;
    float stepFreq = 1; // Hz
    float azimuth = 0;  // degrees, of the plane of incidence
    float x = 3500;     // m, the vertical line of the profile

    int Angles() const;      // records per frequency
    int Frequencies() const; // frequencies of the table
    float Angle(int r) const { return firstAngle + float(r) * stepAngle; }
    float Frequency(int k) const { return firstFreq + float(k) * stepFreq; }
    // Index k of a frequency of the table; -1 for one off the table.
    int FrequencyIndex(float f) const;
};

// One table row: 0 incidence angle (whole degrees), 1 frequency (Hz), then
// amplitude (rounded to 0.001) and phase (whole degrees, atan2 convention) of
// the six coefficients at 2, 3 up to 12, 13; 14 unused.
typedef std::array<float, 15> AvoRecord;
// Elements 0-13 travel between processes.
constexpr int kAvoRecordSent = 14;

// Looks up one float key of a section; 0 when found (the task reader's lookup
// codes otherwise, after its message).
typedef std::function<int(const char* section, const char* key, float* value)> FloatKeyLookup;

// Reads the nine [Haskel] keys in order; a missing key prints "Error haskell
// parameter!" and keeps its default.
void ReadAvoKeys(const FloatKeyLookup& lookup, CAvoTask& task);

// False after a message naming the key when the task cannot be tabulated: a
// wave type other than 1-3, an angle or frequency step not above 0, a last
// value below the first, or a first frequency not above 0 with attenuating
// layers (it is the reference frequency of the dispersion).
bool CheckAvoTask(const CAvoTask& task, bool attenuating);

// Prepares a sampled profile for the AVO tables: density to g/cm^3, angles to
// radians, 0.001 added to epsilon, delta and gamma.
void PrepareAvoProfile(CLayerProfile& profile);

// Phase of z in whole degrees, atan2 convention (-180 to 180); 0 when z is
// not finite.
int AvoPhaseDegrees(complex_f z);

// Slowness of angle (degrees) in the fan of FormMedlen built for nA angles
// (4 nA + 5 entries): linear in the first fan interval whose upper angle is
// at least angle; 0, with found false, when there is none.
complex_f Srav(int nA, float angle, const float* angles, const complex_f* slownesses, bool* found = nullptr);

// The records of frequency f, one per angle of the task, for the prepared
// profile: the six coefficients (column waveType of the scattering form of
// the stack's propagator: transmitted at the bottom, then reflected at the
// top) and the incidence angle in the top layer. The slowness of an angle is
// found in the fan and refined until the incident wave has that angle. An
// angle at which the top layer has no propagating incident wave (beyond the
// fan, or at 90 degrees and beyond) gets its own label, amplitudes that are
// not numbers and phases 0, after one warning. Coefficients that are not
// finite (a layer whose stiffness is not) get infinite amplitudes, which
// WriteAvoRecord refuses. Returns the record count.
int haskel_step(float f, const CAvoTask& task, const CLayerProfile& layers, std::vector<AvoRecord>& records);

// Writes the file's description of the profile and the ranges (lines 1-6).
// False when the writes fail.
bool WriteAvoHeader(FILE* file, const CAvoTask& task, const CLayerProfile& layers);
// One record line; the frequency printed is element 1. False, after a message
// naming the frequency and angle, for a record with an infinite amplitude.
bool WriteAvoRecord(FILE* file, const AvoRecord& record);

// Process 0's side of the distribution over nSize processes: hands out the
// frequencies, gathers every worker's records and writes them in frequency
// order (file null: stops the workers and writes nothing). False when the
// file is null or a write fails.
bool master_hask(const CAvoTask& task, FILE* file, int nSize);
// A worker's side: computes the frequencies it is given and sends its records.
void slave_hask(const CAvoTask& task, const CLayerProfile& layers, int rank);

// The AVO mode after the task is read and the model loaded into doc: samples
// and checks the profile, then computes the table in this process or, under
// MPI with several processes, as master (process 0, which writes the file)
// and workers; writes "resultAVO.3av" in the working directory through a
// temporary name. 0 on success; nonzero after a message (every process
// refuses alike, since all read the same task and model).
int RunAvoMode(const CAvoTask& task, CRudUzadorazDoc& doc);

// The whole mode as the run driver calls it for the task code 999: reads
// "runtask.ini", loads the task's model ("[modeling]" "Model Name") into
// g_Doc with the task's parameter grids, reads the [Haskel] keys and runs
// RunAvoMode. 1 when "runtask.ini" cannot be read, 2 without "Model Name", 3
// when the model cannot be loaded (the task reader's codes), else RunAvoMode's
// result.
int HaskTask();

// Names the document's parameter grids from the task's "[modeling]" keys
// "Raster Model", "Anisotropy Epsilon File", "Anisotropy Delta File",
// "Anisotropy 3D PhiMedia File", "Anisotropy Gamma File", "Anisotropy Azimuth
// File", "Quality Compressional File" and "Quality Share File" (a missing key
// empties its slot). Returns the number of grids named.
int ReadGridFileKeys(const CTaskLines& lines, CRudUzadorazDoc& doc);

// ---- Shot-gather mode -------------------------------------------------------------

class CCalc25D;

// Results of the shot-gather mode and of its steps; the first four are the
// task reader's codes for the same causes.
enum {
    kShotGatherDone = 0,
    kShotGatherNoTaskFile = 1,
    kShotGatherNoModelName = 2,
    kShotGatherModelNotLoaded = 3, // a shot's model document
    kShotGatherInvalid = 4,        // a key or a shot's model cannot be used; a message says why
    kShotGatherFailed = 5,         // gathers not computed, written or joined; a message says why
};

// The task of the shot-gather mode: "[modeling]", "[HaskelModel]" and
// "[profile]" keys after their defaults.
struct CShotGatherTask {
    int firstShot = 1;
    int lastShot = 1;
    bool lastShotGiven = false; // else the first shot's model names the last
    // "Model Name" without the extension of its file name: shot s reads the
    // model "<base>s.vek", the joined gathers are "<base>+GathH<c>.sgy".
    std::string modelBase;
    CWaveSelection waves;
    int ybeg = 0, dy = 0, lines = 1; // receiver lines at crossline ybeg + l dy, m
    int c1 = 1, c2 = 0;              // slowness limits in units of the slowest slowness
    int n1 = 0, n2 = 1;              // slowness samples (n1 0: from the model, formula 1)
    bool formula = false;
    double left = 0, top = 0, right = 0, bottom = 0; // profile line in map coordinates, m
    bool foot = false;
};

// Reads the keys in their order; a missing "[HaskelModel]" or "[profile]" key
// prints "Error haskell parameter!" and keeps its default. Also sets the
// process-wide model name (the base), polygon switch and file template.
// Returns kShotGatherDone, kShotGatherNoModelName, or kShotGatherInvalid
// after a message naming the key whose value cannot be used.
int ReadShotGatherKeys(const CTaskLines& lines, CShotGatherTask& task);

// The name without the extension of its file name: "dir.old/model.vek" gives
// "dir.old/model", "dir.old/model" stays.
std::string ModelBaseName(const std::string& name);

// The per-shot gather of component c ("X", "Y", "Z"): "<c>-<shot>.sgy", and
// the joined one: "<base>+GathH<c>.sgy".
std::string GetSumGathFileName(const char* component, int shot);
std::string GetGatherName(const char* component, const std::string& base);

// One shot's inputs to the computation, the same on every process.
struct CShotGatherShot {
    int shot = 0;
    std::unique_ptr<CLayerProfile> layers; // prepared for the response
    bool attenuating = false;              // some layer has 0 < Q < 200
    int f0 = 0;                            // dominant frequency of the wavelet, Hz
    float T = 0;                           // record length, ms
    float dt = 0;                          // sample interval, ms
    int samples = 0;                       // nS
    int slots = 0;                         // e: spectrum slots k * df, k < e
    int N = 0;                             // transform length 2e
    float df = 0;                          // Hz
    std::vector<int> band;                 // slots with f0/3 <= k df <= 3 f0, increasing
    CSlownessGrid grid;
    CWaveSelection waves;
    float profileAzimuth = 0; // radians
    double sourceX = 0, sourceZ = 0;
    std::vector<double> receivers; // (x, z) pairs, m

    // The response of the lossless single line through the shot comes from
    // mode tables made once, at the first frequency of the band.
    bool UsesTables(const CShotGatherTask& task) const {
        return !attenuating && task.lines == 1 && task.ybeg == 0;
    }
};

// Loads the model document of the shot, "<base><shot>.vek", into doc with the
// task's parameter grids; its grid steps become its lby step. False after
// "Can not load '%s' file!".
bool LoadShotModel(const CShotGatherTask& task, const CTaskLines& lines, int shot, CRudUzadorazDoc& doc);

// The source (the first source point of the shot, taken as its entry of the
// model's shot points) and the receivers inside the computation area. False
// after a message when the shot has no source point.
bool ShotGeometry(CRudUzadorazDoc& doc, int shot, double& sourceX, double& sourceZ,
                  std::vector<double>& receivers);

// Prepares a sampled profile for the response: removes the layers without
// P-velocity, S-velocity or density (gaps and fluids), density to g/cm^3,
// angles to radians, an isotropic layer's symmetry axis horizontal with a
// small gamma that keeps its S modes apart, quality factors 0 to 200.
// attenuating tells whether some layer had 0 < Q < 200. False after a
// message when no layer remains.
bool PrepareShotGatherProfile(CLayerProfile& profile, bool& attenuating, float x);

// The time, frequency and slowness grids of the shot from the loaded model
// (ft range, signal frequency) and the prepared profile. False after a
// message when the model's record or wavelet cannot be synthesised.
bool ShotGatherGrids(const CShotGatherTask& task, const CRudUzadorazDoc& doc, CShotGatherShot& shot);

// Everything one shot needs, on every process: the shot's model, geometry,
// profile and grids; a shot with fewer than 2 receivers has no gathers and
// is set up no further. kShotGatherDone, or kShotGatherModelNotLoaded,
// kShotGatherInvalid or kShotGatherFailed after a message.
int SetUpShot(const CShotGatherTask& task, const CTaskLines& lines, int shot, CRudUzadorazDoc& doc,
              CShotGatherShot& out);

// The plane-wave response of the shot at one frequency, appended to a list
// as HaskelProgModeling_step appends it: from the mode tables when the shot
// uses them, else formed at the frequency. Every process that computes a
// frequency of the shot gets the same values.
class CShotResponse {
  public:
    CShotResponse(const CShotGatherShot& shot, bool useTables) : m_shot(shot), m_bTables(useTables) {}
    // False after a message when the response cannot be computed.
    bool Append(float f, std::vector<complex_f>& list);

  private:
    const CShotGatherShot& m_shot;
    bool m_bTables;
    bool m_bTablesMade = false;
    CModeTables m_tables;
};

// The layout of the shot's gathers for formTrace.
CShotGatherLayout ShotLayout(const CShotGatherTask& task, const CShotGatherShot& shot);

// Process 0's side of the shot's frequency distribution over nSize processes:
// deals the slots k df, k < e, one per job, and returns in table the values
// of the in-band slots in slot order. False after a message when a worker
// could not compute its frequency or a reply does not match its job.
bool master_haskel_modeling(const CShotGatherShot& shot, int nSize, int s2, std::vector<complex_f>& table);
// A worker's side: computes the frequencies it is given until it is stopped
// or given one beyond the last slot. False when it could not compute one (it
// then reports that and leaves).
bool slave_haskel_modeling(const CShotGatherShot& shot, bool useTables, int rank);

// Process 0 joins the per-shot gathers of shots first .. last into the three
// joined gathers, with source and receiver positions turned from the profile
// into map coordinates, and then removes the per-shot gathers. A shot with
// fewer than 2 receivers is skipped with a message. A joined gather is
// written under a temporary name and renamed when complete. False after a
// message.
bool JoinShotGathers(const CShotGatherTask& task, const CTaskLines& lines, int first, int last);

// This process's rank and the number of processes (0 and 1 when MPI is not
// running).
void LayeredProcessPlace(int& rank, int& size);

// Whether every process of the run reports ok (MPI; the process itself when
// MPI is not running). Every process must call it at the same point.
bool AllSucceeded(bool ok);

// The shot-gather mode as the run driver calls it for the task code 998, on
// every process: reads "runtask.ini", then per shot samples the shot's model
// into layers and computes its gathers "X-%d.sgy", "Y-%d.sgy", "Z-%d.sgy"
// (with several processes dealing frequencies from process 0), and finally
// joins them on process 0. Sets the calculator's feet flag. Returns
// kShotGatherDone on every process, or a failure code on every process.
int HaskelProgModelling(CCalc25D& calc);
