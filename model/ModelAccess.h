// Flat access to the process-wide engine document g_Doc by polygon index and
// flag word: header flags, body scalars, shot positions, the model surface,
// body values sampled onto grids, and the parameter grids.
#pragma once

#include <cstdint>

class CRudUzadorazDoc;

// A point whose first two members are x and z (m).
struct UPoint {
    float x;
    float z;
};

// A grid size whose first two members are the node counts across and down.
struct USize {
    int32_t nx;
    int32_t nz;
};

CRudUzadorazDoc* s_GetGeoDoc(int& unused);
void s_ModelGetFilePath(int, char* path);
void s_ModelGetName(int, char* name);
int s_GetTimeFieldB(int);
int s_GetSupprSV(int);
int s_GetTimeFieldEMode(int);
int s_GetDirectSrc(int);
int s_ModelPosNumber(int);
int s_ModelGetPhParIndex(int mask, int* index);
// Fills count grids of size.nx * size.nz nodes (caller passes zeros) with
// the values of the topmost body at each node: which[m] 0 P-velocity,
// 1 density, 2 S-velocity; owner (optional) gets the body index.
bool s_ModelGetProperty(int, int count, int* which, UPoint origin, USize size, UPoint low, UPoint high,
                        UPoint step, float** grids, float* owner);
int s_GetPolygonByPoint(float x, float z);
// Depth of the model's top surface at x, m.
float s_ModelSurface(int, float x);
double s_ModelAnisotropy(int i, int k);
double s_GetGamma(int i);
double s_GetPhiMedia(int i);
double s_ModelAttenuation(int i, int k);
int s_GetFract(int i, double* dn, double* dt, double* tilt);
int s_GetPhiFract();
bool s_IsGridAnisotropy();
bool s_GridAnisotropy_Init(int, int);
void s_GridAnisotropy_Cleanup();
float s_GridAnisotropy_GetEpsilon(double x, double z);
float s_GridAnisotropy_GetDelta(double x, double z);
float s_GridAnisotropy_GetPhiMedia(double x, double z);

// Depth of the top surface of the bodies of doc at x (s_ModelSurface on any document).
float ModelSurfaceOf(const CRudUzadorazDoc& doc, float x);
