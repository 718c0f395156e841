// Model-wide searches: extreme velocities of the bodies and the body at a point.
#include <cmath>

#include "model/VekDoc.h"

// Velocities of 100 m/s or less mark bodies without a velocity (air, voids).
static const double kSlowestCounted = 100;

double CVekDoc::ExtremeVelocity(int valueIndex, bool wantMax, bool applyAnisotropy) {
    bool taken = false;
    double best = 0;
    for (size_t i = m_Polygons.size(); i-- > 0;) {
        CPolygon& poly = m_Polygons[i];
        poly.UpdateBasePoints(poly, m_Header);
        double v = wantMax ? poly.GetMaxValue(valueIndex) : poly.GetMinValue(valueIndex);
        if (v <= kSlowestCounted) continue;
        // Anisotropy widens the range of velocities by up to epsilon.
        const double e = poly.m_fEpsilon;
        if (applyAnisotropy && e > -1 && e < 1) {
            const double a = std::fmin(std::fabs(e), 1 - std::fabs(e));
            v *= wantMax ? 1 + a : 1 - a;
        }
        if (!taken || (wantMax ? v > best : v < best)) best = v;
        taken = true;
    }
    return best;
}

double CVekDoc::GetMinCV(bool noAnisotropy) {
    return ExtremeVelocity(GPI_CV, false, !noAnisotropy);
}

double CVekDoc::GetMaxCV(bool noAnisotropy) {
    return ExtremeVelocity(GPI_CV, true, !noAnisotropy);
}

double CVekDoc::GetMinSV(bool) {
    const double sv = ExtremeVelocity(GPI_SV, false, true);
    if (sv != 0) return sv;
    return ExtremeVelocity(GPI_CV, false, true) / 1.4142135623730951;
}

double CVekDoc::GetMaxSV(bool noAnisotropy) {
    const double sv = ExtremeVelocity(GPI_SV, true, !noAnisotropy);
    if (sv != 0) return sv;
    return ExtremeVelocity(GPI_CV, true, !noAnisotropy) / 1.4142135623730951;
}

int CVekDoc::GetPolygonByPoint(float x, float z) const {
    for (int i = int(m_Polygons.size()) - 1; i >= 0; i--)
        if (m_Polygons[i].IsPointInside(x, z)) return i;
    return -1;
}
