// Eikonal first-arrival solvers, grid conversions, picks and trace stacking over
// regular travel-time grids.
//
// Grids are nx * nz single-precision values, row after row: node (i, j) is
// element i + nx * j and lies at x = left + i * dx, z = top + j * dz with
// dx = (right - left) / (nx - 1), dz = (bottom - top) / (nz - 1), z downward.
// Velocities in m/s, coordinates in m, times in s. Work is done in double
// precision. A function that returns a grid returns one allocated with array
// new (the caller releases it with delete[]), or null when memory is short.
#pragma once

#include <vector>

#include "foundation/Geometry.h"

// ---------------------------------------------------------------------------
// Isotropic expanding-box solver

// First-arrival times from a point source; null when memory is short or the
// grid has fewer than two nodes in a direction. Unreached nodes come out 0.
float* Eikonal(const float* velocity, const CRectR& frame, const CSizeN& size, const CPointR& source);

// Seeds straight-ray times in the box of half-width h around the source and
// sets the box; returns the deepest slow row, or 1 when no cell was seeded.
int zap(double* time, int nxp, int nzp, double xs, double zs, double dx, double dz, double x0, double z0,
        double* velocity, int h, int& left, int& top, int& right, int& bottom);

// Moves the left (direction < 0) or right side of the box one column outward
// with n Heun sub-steps. lineA and lineB hold max(nxp, nzp) values each.
void eikonalX(int& left, int& top, int& right, int& bottom, int nxp, int nzp, double* time, double* velocity,
              double dx, double dz, double* lineA, double* lineB, int n, int direction);
// Moves the top (direction < 0) or bottom side of the box one row outward.
void eikonalZ(int& left, int& top, int& right, int& bottom, int nxp, int nzp, double* time, double* velocity,
              double dx, double dz, double* lineA, double* lineB, int n, int direction);
// Moves the left side one column with four sub-steps (n is not read).
void eikonalX1(int& left, int& top, int& right, int& bottom, int nxp, int nzp, double* time, double* velocity,
               double dx, double dz, double* lineA, double* lineB, int n);

// ---------------------------------------------------------------------------
// Multi-shot solvers; shots are (x, z) pairs, a trailing odd value is ignored

// Earliest arrival from any shot; null when memory is short.
float* EikonalMultishot(const float* velocity, const CRectR& frame, const CSizeN& size,
                        const std::vector<double>& shots);
// Marches from the ready times held in `times` around the shots, never below a
// node's ready time, and writes the result back. Returns false, leaving the
// grid unchanged, when memory is short or there is no shot.
bool EikonalReadyMultishot(float* times, const float* velocity, const CRectR& frame, const CSizeN& size,
                           const std::vector<double>& shots);
void zap_multishot(double* time, int nxp, int nzp, const std::vector<double>& shots, double dx, double dz,
                   double x0, double z0, double* velocity, int h, int& left, int& top, int& right,
                   int& bottom);
void zap_ready_multishot(double* ready, double* time, int nxp, int nzp, const std::vector<double>& shots,
                         double dx, double dz, double x0, double z0, double* velocity, int h, int& left,
                         int& top, int& right, int& bottom);

// ---------------------------------------------------------------------------
// Upward row marching

// Times marched upward from the bottom row's given times (null: all 0). A
// zero velocity stops the front, a negative one keeps the given time above.
float* EikonalRefr(const float* velocity, const CRectR& frame, const CSizeN& size, const float* givenTimes);
// As EikonalRefr in the caller's grid; nodes of negative velocity get 7000.
// Returns 0, grid unchanged, when memory is short.
int EikonalRefr2Buf(const float* velocity, const CRectR& frame, const CSizeN& size, float* times);
// Working row r - 1 receives the times marched up from row r. Returns 1.
int eikonalUp(int r, int nxp, int nzp, double* time, double* velocity, double dx, double dz, double* lineA,
              double* lineB, int n);

// Times above a reflecting surface (one depth per column) marched upward from
// the given times, which the result keeps at and below the surface.
float* EikonalRefr_ex(const float* surface, const float* velocity, const CRectR& frame, const CSizeN& size,
                      const float* givenTimes);
int EikonalRefr2Buf_ex(const float* surface, const float* velocity, const CRectR& frame, const CSizeN& size,
                       const float* givenTimes, float* out);
// One quarter-row step from the sub-row that follows `target` in memory up to
// `target` at depth z. Lines are W long with column k at position k + 2.
void eikonal_1_step_up(double z, int W, double* target, const double* velocity, double dx, double h,
                       double* lineA, double* lineP, const double* surfaceLine);

// ---------------------------------------------------------------------------
// Tilted transversely isotropic solver. v is the velocity along the symmetry
// axis, w an optional second velocity (null selects the first-velocity
// relation), eps and delta Thomsen's parameters, theta the tilt in degrees.

float* AnisotropicEikonal(const float* v, const float* w, const float* eps, const float* delta,
                          const float* theta, const CRectR& frame, const CSizeN& size, const CPointR& source);
bool zapA(double* T, int U, int rows, double xs, double zs, double dx, double dz, double x0, double z0,
          const double* v, const double* w, const double* eps, const double* delta, const double* s,
          const double* c, int half, int& left, int& top, int& right, int& bottom);
bool zapA2(double* T, int U, int rows, double xs, double zs, double dx, double dz, double x0, double z0,
           const double* v, const double* w, const double* eps, const double* delta, const double* s,
           const double* c, int half, int& left, int& top, int& right, int& bottom);
int eikonalX1A(int& left, int top, int right, int bottom, int U, int V, double* T, const double* v,
               const double* w, const double* eps, const double* delta, const double* s, const double* c,
               double dx, double dz, double* work, int n);
int eikonalX2A(int left, int top, int& right, int bottom, int U, int V, double* T, const double* v,
               const double* w, const double* eps, const double* delta, const double* s, const double* c,
               double dx, double dz, double* work, int n);
int eikonalZ1A(int left, int& top, int right, int bottom, int U, int V, double* T, const double* v,
               const double* w, const double* eps, const double* delta, const double* s, const double* c,
               double dx, double dz, double* work, int n);
int eikonalZ2A(int left, int top, int right, int& bottom, int U, int V, double* T, const double* v,
               const double* w, const double* eps, const double* delta, const double* s, const double* c,
               double dx, double dz, double* work, int n);

// Slowness component along x (slownessX) or z (slownessZ) on the slowness
// curve for the given other component; g, h are the axis components, w2 = 0
// selects the first-velocity relation.
bool slownessX(double& px, double& pz, double& dPsiDpx, double& dPsiDpz, double& psi, double v2, double w2,
               double eps, double delta, double g, double h, int newtonSteps);
bool slownessZ(double& px, double& pz, double& dPsiDpx, double& dPsiDpz, double& psi, double v2, double w2,
               double eps, double delta, double g, double h, int newtonSteps);
// Slowness whose ray (group) direction is the unit vector (dirX, dirZ).
bool maxSlowness(double& px, double& pz, double dirX, double dirZ, double& unused1, double& unused2,
                 double& psi, double v, double w, double eps, double delta, double g, double h, int count);
// Upwind choice of the slowness along x (z) from the backward and forward
// tangential candidates; true when the result is below 4000.
bool upwindX(double& px, double& pzUsed, double backward, double forward, double v, double w, double eps,
             double delta, double g, double h, int newtonSteps);
bool upwindZ(double& pxUsed, double& pz, double backward, double forward, double v, double w, double eps,
             double delta, double g, double h, int newtonSteps);
// The point of largest px on the slowness curve.
bool maxXslowness(double& px, double& pz, double& dPsiDpx, double& dPsiDpz, double& psi, double v, double w,
                  double eps, double delta, double g, double h, int count);

// ---------------------------------------------------------------------------
// Anisotropic upward row march above a reflecting surface

int AnisotropicEikonalReflection2Buf(const float* surface, const float* v, const float* w, const float* eps,
                                     const float* delta, const float* theta, const float* givenTimes,
                                     const CRectR& frame, const CSizeN& size, float* out);
float* AnisotropicEikonalReflection(const float* surface, const float* v, const float* w, const float* eps,
                                    const float* delta, const float* theta, const float* givenTimes,
                                    const CRectR& frame, const CSizeN& size);
void anisotropic_eikonal_1_step_up(double z, int n, double* target, const double* v, const double* w,
                                   const double* eps, const double* delta, const double* s, const double* c,
                                   double dx, double h, double* lineA, double* lineP,
                                   const double* surfaceLine);

// ---------------------------------------------------------------------------
// Grid conversions and picks

// One entry of a table of picks: a depth or distance and its time.
struct DIDEZOZ_INFO {
    float key;
    float value;
};

// The empty value of interpolation results.
constexpr double TT_EMPTY = -9999.99;

// Bilinear value at fractional node coordinates; between a value not above
// 1e-5 and another the nearer node's value. TT_EMPTY outside the grid.
double biline(const CSizeN& size, const float* grid, double cx, double cz);

// Resamples `source` onto the destination frame, taking each destination
// node's vertical source coordinate from `map` (destination shape).
float* convert_scale(const float* source, const CRectR& sourceFrame, const CSizeN& sourceSize,
                     const float* map, const CRectR& destFrame, const CSizeN& destSize);
int convert_scale_ex(const float* source, const CRectR& sourceFrame, const CSizeN& sourceSize,
                     const float* map, const CRectR& destFrame, const CSizeN& destSize, float* out);
void convert_scale_to_buf(const float* source, const CRectR& sourceFrame, const CSizeN& sourceSize,
                          const float* map, const CRectR& destFrame, const CSizeN& destSize, float* out);
int reformat_grid_ex(const float* source, const CRectR& sourceFrame, const CSizeN& sourceSize,
                     const CRectR& destFrame, const CSizeN& destSize, float* out);

// Two-way vertical time at the nodes of a depth frame, from the top of the
// medium in each column; TT_EMPTY above it.
float* depth_to_T0(const float* velocity, const CRectR& velocityFrame, const CSizeN& velocitySize,
                   const CRectR& outFrame, const CSizeN& outSize);
// Depth at the nodes of a two-way-time frame.
float* T0_to_depth(const float* velocity, const CRectR& velocityFrame, const CSizeN& velocitySize,
                   const CRectR& outFrame, const CSizeN& outSize);
// Average velocity and two-way time at every node of an interval-velocity grid.
int velmodel2vel(const float* velocity, const CRectR& frame, const CSizeN& size, float* averageVelocity,
                 float* twoWayTime);
// Interval velocities by Dix's formula from (x, t, v) picks of RMS velocity.
int avg_vel_to_layer_vel(int count, const float* picks, const CSizeN& size, const CRectR& frame, float* out);
// kc + kr + kc * kr values: kept column and row indices, then the kept values.
float* Compress(const CSizeN& size, const float* grid, const CSizeN& kept);
double avg_in_rect(const float* grid, const CRectR& frame, const CSizeN& size, const CRectR& area);
int TuneSurfacePoint(const float* velocity, const CRectR& frame, const CSizeN& size, CPointR& point);
double TfromZ(double key, const DIDEZOZ_INFO* table, int count);
// Subtracts first arrivals aligned along the picked curve; 0 after the work,
// 1 on failure. Sample k of trace m is element m + b * k.
int GetCutFrst(const float* gather, int a, int b, CRectR frame, int n, const DIDEZOZ_INFO* picks, int npicks,
               float* out);

// ---------------------------------------------------------------------------
// Stacking of traces into grids along travel-time curves. Every function
// returns false, touching nothing, on invalid arguments, and true otherwise.

bool add_trace_in_grid(const float* trace, int ns, double t0, double t1, double xs, double xr, const float* A,
                       const float* B, const float* W, const CSizeN& size, const CRectR& frame,
                       const float* leftHalf, const float* rightHalf, double ratio, float* image, int* count,
                       bool sourceWeight);
bool add_trace_in_grid_ex(const float* trace, int ns, double t0, double t1, double xs, double xr,
                          const float* A, const float* B, const float* W, const CSizeN& size,
                          const CRectR& frame, const float* leftHalf, const float* rightHalf, double ratio,
                          int hl, int hr, float* image, int* count, bool sourceWeight);
bool add_trace_in_grid_opt(const float* trace, int ns, double t0, double t1, double xs, double xr,
                           const float* A, const float* M, const float* W, const CSizeN& size,
                           const CRectR& frame, const float* G, const CSizeN& sizeG, const CRectR& frameG,
                           const float* leftHalf, const float* rightHalf, double ratio, int hl, int hr,
                           float* image, int* count, bool sourceWeight);
bool add_trace_in_grid_opt_vsp(const float* trace, int ns, double t0, double t1, double xs, double xr,
                               double zr, const float* A, int wellFlag, int secondWellFlag, const float* M,
                               const float* W, const CSizeN& size, const CRectR& frame, const float* G,
                               const CSizeN& sizeG, const CRectR& frameG, const float* leftHalf,
                               const float* rightHalf, double ratio, int hl, int hr, float* image, int* count,
                               bool sourceWeight, short type);
bool add_trace(const float* trace, int ns, double t0, double t1, double xs, double xr, const float* A,
               const float* B, const float* W, const CRectR& timeFrame, const CSizeN& timeSize,
               const float* leftHalf, const float* rightHalf, double ratio, const float* M, float* image,
               int* count, const CRectR& imageFrame, const CSizeN& imageSize, bool sourceWeight);
bool add_trace_in_vel_spectrum(double x, const float* trace, int ns, double t0, double t1, double xs,
                               double xr, const float* leftHalf, const float* rightHalf, double ratio,
                               double firstVelocity, double lastVelocity, int nv, const CSizeN& size,
                               const CRectR& frame, float* spectrum);

// Duplex stacking: (A, D) time the source side, (B, C) the receiver side.
bool add_trace_in_grid_duplex(const float* trace, int ns, double t0, double t1, double xs, double xr,
                              const float* A, const float* B, const float* C, const float* D,
                              const CSizeN& size, const CRectR& frame, float f1, float f2, float f3, float f4,
                              int hl, int hr, float* image);
bool add_trace_in_grid_duplex_ex(const float* trace, int ns, double t0, double t1, double xs, double xr,
                                 const float* V, const float* A, const float* B, const float* C,
                                 const float* D, const CSizeN& size, const CRectR& frame, float f1, float f2,
                                 float f3, float f4, int hl, int hr, double d5, float* image, int mode);
bool add_trace_in_grid_duplex_opt(const float* trace, int ns, double t0, double t1, double xs, double xr,
                                  const float* M, const float* V, const float* A, const float* C,
                                  const CSizeN& size, const CRectR& frame, const float* G1, const float* G2,
                                  const CSizeN& sizeG, const CRectR& frameG, float f1, float f2, float f3,
                                  float f4, double d5, int hl, int hr, float* image, int mode);
bool add_trace_in_grid_duplex_auto(const float* trace, int ns, double t0, double t1, double xs, double xr,
                                   const float* V, const float* A, const float* B, const float* C,
                                   const float* D, const CSizeN& size, const CRectR& frame, float f1,
                                   float f2, float f3, int hl, int hr, double d5, float* image, int mode);
bool add_trace_in_grid_duplex_in_depth(const float* trace, int ns, double t0, double t1, double xs, double xr,
                                       const float* V, const float* A, const float* B, const float* C,
                                       const float* D, const CSizeN& size, const CRectR& frame,
                                       const int* rowLimits, float f1, float f2, float f3, float f4, float f5,
                                       int hl, int hr, double d5, float* image, int mode);

// ---------------------------------------------------------------------------
// Channel times: straight rays near a source above or in the top of the grid,
// then a downward row march.

float* A_channel_in_grid(double v, const float* grid, const CRectR& frame, const CSizeN& size,
                         const CPointR& source);
float* A_channel_in_grid2(double v, const float* grid, const CRectR& frame, const CSizeN& size,
                          const CPointR& source);
void eiko2Downc(double ratio, int W, double* lineA, double* lineB, double* lineR);
float* A_channel(const float* velocity, const CRectR& velocityFrame, const CSizeN& velocitySize,
                 const CPointR& source, const CRectR& outFrame, const CSizeN& outSize);
bool A_channel_checkup(const CPointR& source, CRectR& frame, CSizeN& size);
