// Free functions of the model subsystem: grid and time step formulas, tests
// on a polygon state word, point-in-polygon on plain arrays, and display units.
#pragma once

#include <vector>

#include "foundation/CString.h"
#include "model/GeoPoint.h"

// Time step, s, for grid step dx (m) and largest velocity v (m/s); 0 for v <= 0.
double s_GetAcousticTGrain(double dx, double v);
// Grid step, m, for velocity v, largest velocity vMax (m/s), frequency f (Hz)
// and pulse kind: between 19.25 and 22.75 points per wavelength.
double s_GetAcousticSGrain(int kind, double v, double vMax, double f);

// 10 + g for the lowest group bit 10 + g of a state word; -1 for none.
int a_FindMark(int state, int, int);
// Whether a state word belongs to horizon group number (g + 1; 0 without a group).
bool s_GetHorizonGroup(int state, int number);

// Clamps p into the box; true when it needed no change.
bool s_ModelRectIn(CGeoPoint& p, CGeoPoint low, CGeoPoint high);
// Point in polygon by a ray towards increasing z.
bool s_ModelPolyIn(float x, float z, float* xs, float* zs, int n);
bool s_ModelPolyIn(CGeoPoint p, std::vector<CGeoPoint>* vertices);

// Display units: SI values to the unit chosen by the selector globals.
double LinearToModel(double x, int);
double DensToModel(double x, int);
double TimeToModel(double x, int);
double FrequencyToModel(double x, int);
double VelocityToModel(double x, int);
double OtherToModel(double x, int);
CString LSToStr(double x);
CString DToStr(double x);
CString TimeToStr(double x);
CString FrequencyToStr(double x);
CString VelocityToStr(double x);
CString OtherToStr(double x);
// "%.*f" with the given decimals, or "%g" when that text reaches 32 characters.
CString StrByDouble(double x, int decimals, int);
CString s_UnitString(int);
