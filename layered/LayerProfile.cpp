// Sampling of the model under a vertical line into horizontal layers.
#include "layered/Haskel.h"

#include <cmath>

#include "foundation/Print.h"
#include "model/RudUzadorazDoc.h"

namespace {

// Sampling interval in depth, m.
constexpr float kSampleStep = 2.0f;
// Properties that differ by more than this start a new layer.
constexpr double kLayerTolerance = 1e-5;

// Properties of one depth sample, in the units of the model.
struct Sample {
    float cv = 0, dens = 0, sv = 0;
    float eps = 0, del = 0, gam = 0;
    float tilt = 0, azimuth = 0; // degrees
    float qp = 0, qs = 0;
    int fractures = 0;
    float dn[3] = {}, dt[3] = {}, fractTilt[3] = {}, fractAzimuth[3] = {};
};

// Thomsen parameters and weaknesses may be given in percent (15 for 0.15):
// large values are scaled down until they look like fractions.
float FromPercent(float v) {
    if (std::fabs(double(v)) > 0.4) v = v * 0.01f;
    while (std::isfinite(v) && std::fabs(double(v)) > 0.4)
        v = v * 0.1f;
    return v;
}

bool HasGrid(const CGridAnizotropy& grids, int grid) {
    return grids.m_pGrid[grid] != nullptr;
}

// The grid value where that grid is loaded, else the polygon's.
float GridOr(const CGridAnizotropy& grids, int grid, double x, double z, float polygonValue) {
    return HasGrid(grids, grid) ? grids.Value(grid, x, z) : polygonValue;
}

void FromPolygon(CRudUzadorazDoc& doc, const CPolygon& polygon, float x, float z, bool attenuation,
                 Sample& s) {
    const CGeoPoint point(x, z);
    const bool orientation3d = (polygon.m_nState & POLY_3D_ORIENTATION) != 0;
    s.cv = float(doc.GetIndexedValueByPolygon(polygon, GPI_CV, &point, 0));
    s.dens = float(doc.GetIndexedValueByPolygon(polygon, GPI_DENS, &point, 0));
    s.sv = float(doc.GetIndexedValueByPolygon(polygon, GPI_SV, &point, 0));
    s.eps = polygon.m_fEpsilon;
    s.del = polygon.m_fDelta;
    s.gam = polygon.m_fGamma;
    s.tilt = orientation3d ? polygon.m_f3DAlpha : polygon.m_fTilt;
    s.azimuth = orientation3d ? polygon.m_f3DAzimuth : 0.0f;
    s.qp = attenuation ? polygon.m_fQp : 0.0f;
    s.qs = attenuation ? polygon.m_fQs : 0.0f;
    s.fractures = int(polygon.m_nFractBits & 3u);
    for (int j = 0; j < s.fractures; j++) {
        s.dn[j] = polygon.m_fFractDN[j];
        s.dt[j] = polygon.m_fFractDT[j];
        s.fractTilt[j] = orientation3d ? polygon.m_fFract3DAlpha[j] : polygon.m_fFractTilt[j];
        s.fractAzimuth[j] = orientation3d ? polygon.m_fFract3DAzimuth[j] : 0.0f;
    }
}

// The values of the sample at (x, z) in polygon k (-1: none). Grids stand in
// for the bodies where no body holds the point, and inside the first body
// (the model's background) wherever they are loaded.
Sample TakeSample(CRudUzadorazDoc& doc, int k, float x, float z, bool attenuation) {
    const CGridAnizotropy& g = doc.m_GridAnizotropy;
    const double gx = x, gz = z;
    Sample s;
    if (k < 0) {
        s.cv = g.GetCompressionalVelocity(gx, gz);
        s.dens = g.GetDensity(gx, gz);
        s.sv = g.GetShearVelocity(gx, gz);
        s.eps = g.GetEpsilon(gx, gz);
        s.del = g.GetDelta(gx, gz);
        s.gam = g.GetGamma(gx, gz);
        s.tilt = g.GetPhiMedia(gx, gz);
        s.azimuth = g.GetAzimuth(gx, gz);
        if (attenuation && HasGrid(g, GRID_QP)) {
            s.qp = g.GetQp(gx, gz);
            s.qs = g.GetQs(gx, gz);
        }
        return s;
    }
    const CPolygon& polygon = doc.m_Polygons[size_t(k)];
    FromPolygon(doc, polygon, x, z, attenuation, s);
    if (k > 0) return s;

    if (g.IsCV_Present()) {
        s.cv = g.GetCompressionalVelocity(gx, gz);
        s.dens = g.GetDensity(gx, gz);
        s.sv = g.GetShearVelocity(gx, gz);
    } else {
        s.dens = GridOr(g, GRID_DENSITY, gx, gz, s.dens);
        s.sv = GridOr(g, GRID_SV, gx, gz, s.sv);
    }
    s.eps = GridOr(g, GRID_EPSILON, gx, gz, s.eps);
    s.del = GridOr(g, GRID_DELTA, gx, gz, s.del);
    s.gam = GridOr(g, GRID_GAMMA, gx, gz, s.gam);
    s.tilt = GridOr(g, GRID_PHI, gx, gz, s.tilt);
    s.azimuth = GridOr(g, GRID_AZIMUTH, gx, gz, s.azimuth);
    if (attenuation && HasGrid(g, GRID_QP)) {
        s.qp = g.GetQp(gx, gz);
        s.qs = g.GetQs(gx, gz);
    }
    return s;
}

void Complete(const CDocHeader& header, Sample& s) {
    const CGeoPointInfoAproximator& table = header.m_Aproximator;
    if (s.dens <= 0.2f && s.cv > 300) s.dens = float(table.Interpolate(GPI_CV, GPI_DENS, s.cv));
    if (s.sv <= 0.2f && s.cv > 300) s.sv = float(table.Interpolate(GPI_CV, GPI_SV, s.cv));
    s.eps = FromPercent(s.eps);
    s.del = FromPercent(s.del);
    s.gam = FromPercent(s.gam);
    for (int j = 0; j < s.fractures; j++) {
        s.dn[j] = FromPercent(s.dn[j]);
        s.dt[j] = FromPercent(s.dt[j]);
    }
}

bool Differs(float a, float b) {
    return std::fabs(double(a) - double(b)) > kLayerTolerance;
}

// Orientation and fractures alone start no layer.
bool StartsLayer(const CLayerProfile& p, int i, const Sample& s) {
    return Differs(s.dens, p.density[i]) || Differs(s.cv, p.vp[i]) || Differs(s.sv, p.vs[i]) ||
           Differs(s.eps, p.epsilon[i]) || Differs(s.del, p.delta[i]) || Differs(s.gam, p.gamma[i]) ||
           Differs(s.qp, p.qp[i]) || Differs(s.qs, p.qs[i]);
}

void Store(CLayerProfile& p, int i, const Sample& s) {
    p.density[i] = s.dens;
    p.vp[i] = s.cv;
    p.vs[i] = s.sv;
    p.epsilon[i] = s.eps;
    p.delta[i] = s.del;
    p.gamma[i] = s.gam;
    p.tilt[i] = s.tilt;
    p.azimuth[i] = s.azimuth;
    p.qp[i] = s.qp;
    p.qs[i] = s.qs;
    p.fractCount[i] = float(s.fractures);
    for (int j = 0; j < s.fractures; j++) {
        p.fractDN[i][j] = s.dn[j];
        p.fractDT[i][j] = s.dt[j];
        p.fractTilt[i][j] = s.fractTilt[j];
        p.fractAzimuth[i][j] = s.fractAzimuth[j];
    }
}

// The last layer reaches the bottom of the area: depth minus the layers above.
void CloseLastLayer(CLayerProfile& p, double depth) {
    double above = 0;
    for (int i = 0; i + 1 < p.n; i++)
        above += p.thickness[i];
    p.thickness[p.n - 1] = float(depth - above);
}

// Index of the last polygon holding the point (later polygons lie on top).
int ContainingPolygon(const CRudUzadorazDoc& doc, float x, float z) {
    for (int k = int(doc.m_Polygons.size()) - 1; k >= 0; k--)
        if (doc.m_Polygons[size_t(k)].IsPointInside(x, z)) return k;
    return -1;
}

} // namespace

bool IsEmptyLayer(const CLayerProfile& p, int i) {
    return int(p.vp[i]) == 0 || int(p.vs[i]) == 0 || int(p.density[i]) == 0;
}

int ReadHaskelParameters(CRudUzadorazDoc& doc, CLayerProfile& profile, float x) {
    doc.m_GridAnizotropy.LoadGrids();
    doc.GetMaxCV(true); // brings every polygon's base points up to date
    const DOC_RANGE& area = doc.m_Header.Range(RG_G, RA_Y);
    const double top = area.min;
    const double depth = area.max - top;
    if (!(depth > 0)) {
        profile.n = 0;
        return 0;
    }
    const bool attenuation = doc.IsAttenuationUsed();
    const int m = int(depth * 0.5 + 0.5);

    // The first layer counts one sampling step more than the samples it holds:
    // each interface lies one step below the sample where the change is seen.
    float layerDepth = 0;
    float sampledDepth = 0;
    int previous = -1;
    for (int i = 0; i <= m + 1; i++) {
        const float z = float(top + double(kSampleStep) * i);
        const int k = ContainingPolygon(doc, x, z);
        if (k >= 0 && k != previous) {
            CPolygon& polygon = doc.m_Polygons[size_t(k)];
            polygon.UpdateBasePoints(polygon, doc.m_Header);
        }
        previous = k;
        Sample s = TakeSample(doc, k, x, z, attenuation);
        Complete(doc.m_Header, s);

        if (i == 0) {
            Store(profile, 0, s);
            profile.n = 1;
            layerDepth = sampledDepth = kSampleStep;
        } else {
            layerDepth += kSampleStep;
            sampledDepth += kSampleStep;
            if (StartsLayer(profile, profile.n - 1, s)) {
                if (profile.n == kMaxLayers) {
                    u_Warning("Warning! The layered profile at x=%g m needs more than %d layers; the layers "
                              "below %g m are merged into the last one.\n",
                              double(x), kMaxLayers, double(z));
                    CloseLastLayer(profile, depth);
                    return 0;
                }
                profile.thickness[profile.n - 1] = layerDepth;
                Store(profile, profile.n, s);
                profile.n++;
                layerDepth = 0;
            }
        }
        // Depths count from the top of the area, so the last layer always ends
        // at its bottom.
        if (double(sampledDepth) > depth) {
            CloseLastLayer(profile, depth);
            return 0;
        }
    }
    CloseLastLayer(profile, depth);
    return 0;
}
