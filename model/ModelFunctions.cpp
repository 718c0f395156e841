// Step formulas, state-word tests, point-in-polygon on arrays and display units.
#include "model/ModelFunctions.h"

#include <cstring>

#include "model/ModelGlobals.h"
#include "model/TextScan.h"

// Gathers helpers that work on plain numbers and arrays: time and grid steps, horizon groups held
// in state bits, outline tests, and display text. The text functions work in two stages: a ToModel
// function picks a divisor by the global unit selector, then StrByDouble formats the result with
// that quantity's global width. Nothing is stored between calls, so a changed unit or width
// applies from the next one.
double s_GetAcousticTGrain(double dx, double v) {
    // Courant limit of the staggered scheme with a safety margin.
    return v > 0 ? (dx / v) / 1.4618326099921428 : 0;
}

double s_GetAcousticSGrain(int kind, double v, double vMax, double f) {
    const double r = vMax > 0 ? v / vMax : 0;
    // Slower media get fewer points per wave: v = 2000 and vMax = 4000 give 21, and at f = 50 a
    // step of about 1.9. Kinds 2 and 3 reduce that to about 1.27.
    const double pointsPerWave = (1 - r) * 19.25 + r * 22.75;
    double step = f > 0 ? v / f / pointsPerWave : 0;
    if (kind == 2 || kind == 3) step /= 1.5;
    return step;
}

// Returns the bit number, 10 to 14, not the group; the lowest set bit wins.
int a_FindMark(int state, int, int) {
    for (int g = 0; g < 5; g++)
        if (uint32_t(state) & (1u << (10 + g))) return 10 + g;
    return -1;
}

bool s_GetHorizonGroup(int state, int number) {
    // With bit 15 set the body matches no number, not even 0.
    if (uint32_t(state) & 0x8000u) return false;
    const int mark = a_FindMark(state, 0, 0);
    // Bit 12 gives group 3; no bit gives group 0.
    const int group = mark < 0 ? 0 : mark - 10 + 1;
    return number == group;
}

// Moves p onto the nearest border and returns false if it had to. Points on the border count as
// inside.
bool s_ModelRectIn(CGeoPoint& p, CGeoPoint low, CGeoPoint high) {
    bool inside = true;
    if (p.x < low.x) {
        p.x = low.x;
        inside = false;
    }
    if (p.x > high.x) {
        p.x = high.x;
        inside = false;
    }
    if (p.z < low.z) {
        p.z = low.z;
        inside = false;
    }
    if (p.z > high.z) {
        p.z = high.z;
        inside = false;
    }
    return inside;
}

// Counts the edges crossed by a ray from the point towards larger z; an odd count means inside.
// The last vertex is joined to the first, so the outline need not repeat it.
bool s_ModelPolyIn(float x, float z, float* xs, float* zs, int n) {
    int count = 0;
    for (int k = 0; k < n; k++) {
        const int k1 = k + 1 < n ? k + 1 : 0;
        const float a = xs[k] - x, b = xs[k1] - x;
        const float c = zs[k] - z, d = zs[k1] - z;
        // Zero counts as the left side only, so a vertex on the ray is not counted twice, and an
        // edge with equal x is dropped before the division.
        if ((a <= 0 && b <= 0) || (a > 0 && b > 0)) continue;
        if ((c < 0 && d <= 0) || (c <= 0 && d < 0)) continue;
        // Only an edge that straddles the point's depth needs its crossing computed: a = -2, b =
        // 2, c = -1, d = 3 gives 1, which counts.
        if ((c >= 0 && d >= 0) || c - (d - c) * a / (b - a) > 0) count++;
    }
    return (count & 1) != 0;
}

bool s_ModelPolyIn(CGeoPoint p, std::vector<CGeoPoint>* vertices) {
    if (vertices == nullptr || vertices->empty()) return false;
    std::vector<float> xs, zs;
    for (const CGeoPoint& v : *vertices) {
        xs.push_back(v.x);
        zs.push_back(v.z);
    }
    return s_ModelPolyIn(p.x, p.z, xs.data(), zs.data(), int(xs.size()));
}

// Converts from metres to the display unit: 304.8 becomes 1000 in case 1. An unknown selector
// gives -1, which the text functions then print.
double LinearToModel(double x, int) {
    switch (LinearSizesUnits) {
    case 0:
        return x;
    case 1:
        return x / 0.3048;
    case 2:
        return x / 1000;
    case 3:
        return x / 1609.3;
    default:
        return -1;
    }
}

double DensToModel(double x, int) {
    switch (DensityUnits) {
    case 0:
        return x;
    case 1:
        return x / 0.453592 * (0.3048 * 0.3048 * 0.3048);
    case 2:
        // A density of 2500 becomes 2.5.
        return x / 0.001 * (0.01 * 0.01 * 0.01);
    case 3:
        return x / 0.0283495 * (0.0254 * 0.0254 * 0.0254);
    default:
        return -1;
    }
}

double TimeToModel(double x, int) {
    switch (TimeUnits) {
    case 0:
        return x;
    case 1:
        return x / 0.001;
    default:
        return -1;
    }
}

double FrequencyToModel(double x, int) {
    switch (FrequencyUnits) {
    case 0:
        return x;
    case 1:
        return x / 1000;
    default:
        return -1;
    }
}

double VelocityToModel(double x, int) {
    switch (VelocityUnits) {
    case 0:
        return x;
    case 1:
        return x / 0.3048;
    case 2:
        return x / 1000;
    case 3:
        return x / 1609.3;
    case 4:
        return x / 0.3048 * 1000;
    case 5:
        return x / 1000 * 1000;
    default:
        return -1;
    }
}

double OtherToModel(double x, int) {
    return x;
}

CString StrByDouble(double x, int decimals, int) {
    CNumericLocaleScope locale;
    CString s;
    s.Format("%.*f", decimals, x);
    // Very large values would print a long row of digits; from 32 characters on, the short form is
    // used, so 1e40 appears as 1e+40.
    if (s.GetLength() >= 32) s.Format("%g", x);
    return s;
}

CString LSToStr(double x) {
    return StrByDouble(LinearToModel(x, 0), LinearSizesWidth, g_bUnitsFlag);
}

CString DToStr(double x) {
    return StrByDouble(DensToModel(x, 0), DensityWidth, g_bUnitsFlag);
}

CString TimeToStr(double x) {
    return StrByDouble(TimeToModel(x, 0), TimeWidth, g_bUnitsFlag);
}

CString FrequencyToStr(double x) {
    return StrByDouble(FrequencyToModel(x, 0), FrequencyWidth, g_bUnitsFlag);
}

CString VelocityToStr(double x) {
    return StrByDouble(VelocityToModel(x, 0), VelocityWidth, g_bUnitsFlag);
}

CString OtherToStr(double x) {
    return StrByDouble(x, OtherWidth, g_bUnitsFlag);
}

CString s_UnitString(int) {
    return CString("udef");
}
