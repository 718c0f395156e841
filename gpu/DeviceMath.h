// Arithmetic the device kernels share: complex values as float pairs, the
// source taper of the moduli and the border damping of the time step, each in
// the engine's order of operations so that device and CPU agree to the bit.
#pragma once

#include "gpu/DeviceQualifiers.h"
#include "gpu/DeviceRecords.h"

namespace devk {

struct cplx {
    float r, i;
};

SIM25D_HD cplx Zero() {
    return cplx{0.0f, 0.0f};
}
SIM25D_HD cplx Load(const TDeviceComplex& v) {
    return cplx{v.re, v.im};
}
SIM25D_HD void Store(TDeviceComplex& v, cplx a) {
    v.re = a.r;
    v.im = a.i;
}
SIM25D_HD cplx operator+(cplx a, cplx b) {
    return cplx{a.r + b.r, a.i + b.i};
}
SIM25D_HD cplx operator-(cplx a, cplx b) {
    return cplx{a.r - b.r, a.i - b.i};
}
SIM25D_HD cplx operator*(float s, cplx a) {
    return cplx{s * a.r, s * a.i};
}
// (0, k) * a: the crossline derivative factor times a plane amplitude.
SIM25D_HD cplx TimesI(float k, cplx a) {
    return cplx{-(k * a.i), k * a.r};
}

// Modulus m faded towards the fluid of bulk modulus c33 by the source taper:
// taper*m in single precision plus (1 - taper)*c33 in double, rounded once
// (the elastic kernels' rule).
SIM25D_HD float FadeToFluid(float taper, float m, float c33) {
    return static_cast<float>(static_cast<double>(taper * m) +
                              (1.0 - static_cast<double>(taper)) * static_cast<double>(c33));
}

// The visco-elastic kernels keep the blend in single precision.
SIM25D_HD float FadeToFluidSingle(float taper, float m, float c33) {
    return taper * m + (1.0f - taper) * c33;
}

// Entry index of the damping table, or the factor 1 beyond it.
SIM25D_HD float DampEntry(const float* table, int index) {
    return index < kDampEntries ? table[index] : 1.0f;
}

// Distances of a cell from the edges of the bands of one pair (top and bottom,
// or left and right) that hold it; toLow and toHigh are its distances from the
// two edges. A grid thinner than two bands may put the cell in both: the smaller
// distance comes first. Returns how many bands hold the cell.
SIM25D_HD int BandDistances(bool low, bool high, int toLow, int toHigh, int& rFirst, int& rSecond) {
    rFirst = low ? toLow : toHigh;
    rSecond = toHigh;
    if (low && high && rSecond < rFirst) {
        rSecond = rFirst;
        rFirst = toHigh;
    }
    return (low && high) ? 2 : 1;
}

// Factors by which the time step damps a value of cell (ix, iz) after its
// update. The top and bottom bands (rows within kDampEntries of either edge)
// take the entry of the distance to the nearest edge; between them the left and
// right bands take the entry of the distance to their own side. On a grid
// thinner than two bands a cell lies in both bands of a pair and is damped
// twice, the band of the smaller distance first. Returns the number of factors.
SIM25D_HD int BorderFactors(const TUpdateArea& a, int ix, int iz, float& first, float& second) {
    const int gx = a.nx, gz = a.nz;
    const int rows = MinInt(kDampEntries, gz);
    const bool top = iz < rows;
    const bool bottom = gz - 1 - iz < rows;
    int rFirst, rSecond, n;
    if (top || bottom) {
        n = BandDistances(top, bottom, iz, gz - 1 - iz, rFirst, rSecond);
        // In the top and bottom bands the distance to the nearest side caps the distances.
        const int cap = MinInt(ix, gx - 1 - ix);
        rFirst = MinInt(rFirst, cap);
        rSecond = MinInt(rSecond, cap);
    } else {
        const int cols = MinInt(kDampEntries, gx);
        const bool left = ix < cols;
        const bool right = gx - 1 - ix < cols;
        if (!left && !right) return 0;
        n = BandDistances(left, right, ix, gx - 1 - ix, rFirst, rSecond);
    }
    first = DampEntry(a.k, a.kShift + rFirst);
    second = DampEntry(a.k, a.kShift + rSecond);
    return n;
}

SIM25D_HD void Damp(cplx& v, int n, float first, float second) {
    if (n > 0) {
        v.r *= first;
        v.i *= first;
    }
    if (n > 1) {
        v.r *= second;
        v.i *= second;
    }
}

// Damps the updated values of cell (ix, iz) by the cell's border factors.
template <class... Values>
SIM25D_HD void DampBorder(const TUpdateArea& a, int ix, int iz, Values&... values) {
    float first = 1.0f, second = 1.0f;
    const int n = BorderFactors(a, ix, iz, first, second);
    (Damp(values, n, first, second), ...);
}

// Column and row of an update thread; false outside the active window.
SIM25D_HD bool UpdateCell(const TUpdateArea& a, TThreadPos t, int& ix, int& iz) {
    ix = a.ix0 + t.blockX * t.blockDimX + t.threadX;
    iz = a.iz0 + t.blockY * t.blockDimY + t.threadY;
    return ix <= a.ixEnd && iz <= a.izEnd;
}

// Index of a thread of a one-dimensional launch.
SIM25D_HD int ListIndex(TThreadPos t) {
    return t.blockX * t.blockDimX + t.threadX;
}

} // namespace devk
