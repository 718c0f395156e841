// Physical values of a body at a point: interpolation between base points,
// by columns where the base points sit on outline vertices, and by weighted
// linear gradients along pairs of base points otherwise.
#include <cmath>

#include "model/VekDoc.h"

namespace {

const double kMissing = -999999;

// Value of one column of base points at depth qz: linear between the nearest
// base points above and below, or the one found.
double ColumnValue(const CPolygon& poly, float column, float qz, int index) {
    const CBasePoint* upper = nullptr;
    const CBasePoint* lower = nullptr;
    for (const CBasePoint& b : poly.m_vBasePoints) {
        if (std::fabs(double(b.x) - column) > 0.001) continue;
        if (b.z <= qz && (upper == nullptr || b.z > upper->z)) upper = &b;
        if (b.z >= qz && (lower == nullptr || b.z < lower->z)) lower = &b;
    }
    if (upper && lower) {
        const double zu = upper->z, zl = lower->z;
        if (std::fabs(zl - zu) < 0.001) return (upper->m_dValue[index] + lower->m_dValue[index]) / 2;
        return upper->m_dValue[index] * (zl - qz) / (zl - zu) +
               lower->m_dValue[index] * (qz - zu) / (zl - zu);
    }
    if (upper) return upper->m_dValue[index];
    if (lower) return lower->m_dValue[index];
    return kMissing;
}

bool IsMissing(double v) {
    return std::fabs(v - kMissing) < 1e-4;
}

// Column case; false when the point lies left or right of all base points.
bool ColumnCase(const CPolygon& poly, const CGeoPoint& q, int index, double& value) {
    bool haveL = false, haveR = false;
    float xL = 0, xR = 0;
    for (const CBasePoint& b : poly.m_vBasePoints) {
        if (b.x <= q.x && (!haveL || b.x > xL)) {
            xL = b.x;
            haveL = true;
        }
        if (b.x >= q.x && (!haveR || b.x < xR)) {
            xR = b.x;
            haveR = true;
        }
    }
    if (!haveL || !haveR) return false;
    const double left = ColumnValue(poly, xL, q.z, index);
    const double right = ColumnValue(poly, xR, q.z, index);
    if (IsMissing(left) && IsMissing(right))
        value = poly.m_Info.m_dValue[index];
    else if (IsMissing(left))
        value = right;
    else if (IsMissing(right))
        value = left;
    else if (double(xR) - xL < 0.001)
        value = (left + right) / 2;
    else
        value =
            left * (double(xR) - q.x) / (double(xR) - xL) + right * (q.x - double(xL)) / (double(xR) - xL);
    return true;
}

// General case on completed base points: every consecutive pair (0, 1),
// (2, 3), ... is a linear gradient along its segment; the segment values at
// the foot of the perpendicular from the point are blended with weights that
// fall off with the distance from the segment.
double PairsCase(const CPolygon& poly, const CGeoPoint& q, int index) {
    const std::vector<CBasePoint>& bp = poly.m_vBasePoints;
    if (bp.size() == 1) return bp[0].m_dValue[index];

    double xMin = 1e32, xMax = -1e32, zMin = 1e32, zMax = -1e32;
    for (const CBasePoint& b : bp) {
        xMin = std::fmin(xMin, b.x);
        xMax = std::fmax(xMax, b.x);
        zMin = std::fmin(zMin, b.z);
        zMax = std::fmax(zMax, b.z);
    }
    // Scale x by the depth extent and z by the horizontal extent: both axes
    // then span the same range up to a common factor.
    double sx = zMax - zMin, sz = xMax - xMin;
    for (size_t k = 0; k + 1 < bp.size(); k += 2) {
        sx = std::fmax(sx, std::fabs(double(bp[k + 1].x) - bp[k].x));
        sz = std::fmax(sz, std::fabs(double(bp[k + 1].z) - bp[k].z));
    }
    const float Sx = float(sx), Sz = float(sz);
    const float QX = q.x * Sx, QZ = q.z * Sz;

    double sum = 0, total = 0;
    bool contributed = false;
    for (size_t k = 0; k + 1 < bp.size(); k += 2) {
        const float X0 = bp[k].x * Sx, Z0 = bp[k].z * Sz;
        const float X1 = bp[k + 1].x * Sx, Z1 = bp[k + 1].z * Sz;
        const double dx = double(X1) - X0, dz = double(Z1) - Z0;
        const double C1 = Z0 * dx - X0 * dz;
        double A2, B2, C2;
        if (std::fabs(dz) > 1e-20) {
            A2 = dx / dz;
            B2 = 1;
            C2 = -QX * dx / dz - QZ;
        } else if (std::fabs(dx) > 1e-20) {
            A2 = 1;
            B2 = dz / dx;
            C2 = -QZ * dz / dx - QX;
        } else
            continue;
        const double D = B2 * dz + A2 * dx;
        if (std::fabs(D) <= 1e-20) continue;
        const float FX = float((-dx * C2 - B2 * C1) / D);
        const float FZ = float((A2 * C1 - dz * C2) / D);
        double t;
        float w;
        if (std::fabs(dx) > 1e-20) {
            t = (FX - X0) / dx;
            w = float(std::fabs(dx)) / (std::fabs(FX - X0) + std::fabs(X1 - FX));
        } else {
            t = (FZ - Z0) / dz;
            w = float(std::fabs(dz)) / (std::fabs(FZ - Z0) + std::fabs(Z1 - FZ));
        }
        // Soft clamp: beyond an end the value changes by less than half the
        // difference along the pair.
        if (t < 0) t = (std::exp(t) - 1) * 0.5;
        if (t > 1) t = 1 - (std::exp(1 - t) - 1) * 0.5;
        const double f0 = bp[k].m_dValue[index], f1 = bp[k + 1].m_dValue[index];
        const double f = f0 + (f1 - f0) * t;
        const double r =
            std::sqrt((double(FX) - QX) * (double(FX) - QX) + (double(FZ) - QZ) * (double(FZ) - QZ)) / D;
        const double m = std::fmax(std::fmax(1.0 - w, 1e-4), r);
        const double g = double(w) * w / (m * m);
        sum += f * g;
        total += g;
        contributed = true;
    }
    if (contributed && std::fabs(total) > 1e-20) return sum / total;
    return bp[0].m_dValue[index];
}

} // namespace

double CVekDoc::GetValueByPolygon(const CPolygon& polygon, int index, const CGeoPoint* point) {
    switch (index) {
    case 0:
        return GetCVByPolygon(polygon, point);
    case 1:
        return GetDensByPolygon(polygon, point);
    case 2:
        return GetSVByPolygon(polygon, point);
    default:
        return GetIndexedValueByPolygon(polygon, index, point, 0);
    }
}

double CVekDoc::GetIndexedValueByPolygon(const CPolygon& polygon, int index, const CGeoPoint* point, int) {
    switch (index) {
    case 3:
        return polygon.m_fEpsilon;
    case 4:
        return polygon.m_fDelta;
    case 5:
        return polygon.m_fTilt;
    case 6:
        return polygon.m_f3DAlpha;
    case 7:
        return polygon.m_f3DAzimuth;
    case 0:
    case 1:
    case 2:
        break;
    default:
        return 0;
    }
    if (polygon.m_vBasePoints.empty() || point == nullptr) return polygon.m_Info.m_dValue[index];
    double value;
    if (polygon.AreBasePointsAtNodes() && ColumnCase(polygon, *point, index, value)) return value;
    CPolygon completed(polygon);
    completed.UpdateBasePoints(completed, m_Header);
    return PairsCase(completed, *point, index);
}

double CVekDoc::GetCVByPolygon(const CPolygon& polygon, const CGeoPoint* point) {
    return GetIndexedValueByPolygon(polygon, GPI_CV, point, 0);
}

double CVekDoc::GetDensByPolygon(const CPolygon& polygon, const CGeoPoint* point) {
    return GetIndexedValueByPolygon(polygon, GPI_DENS, point, 0);
}

double CVekDoc::GetSVByPolygon(const CPolygon& polygon, const CGeoPoint* point) {
    return GetIndexedValueByPolygon(polygon, GPI_SV, point, 0);
}

double CVekDoc::GetEpsilonByPolygon(const CPolygon& polygon, const CGeoPoint*) {
    return polygon.m_fEpsilon;
}

double CVekDoc::GetDeltaByPolygon(const CPolygon& polygon, const CGeoPoint*) {
    return polygon.m_fDelta;
}

double CVekDoc::GetQpByPolygon(const CPolygon& polygon, const CGeoPoint*) {
    return polygon.m_fQp;
}

double CVekDoc::GetQsByPolygon(const CPolygon& polygon, const CGeoPoint*) {
    return polygon.m_fQs;
}

double CVekDoc::GetGammaByPolygon(const CPolygon& polygon, const CGeoPoint*) {
    return polygon.m_fGamma;
}

void CVekDoc::SetIndexedValueByPolygon(CPolygon& polygon, int index, double value) {
    if (index < 0 || index >= GPI_COUNT) return;
    if (!polygon.m_vBasePoints.empty())
        polygon.m_vBasePoints[0].m_dValue[index] = value;
    else
        polygon.m_Info.m_dValue[index] = value;
}
