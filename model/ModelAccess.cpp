// Flat access functions over the process-wide engine document g_Doc.
#include "model/ModelAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"

namespace {

// Range check shared by the body getters below, which turn the null for a bad index into 0.
const CPolygon* PolygonAt(int i) {
    if (i < 0 || size_t(i) >= g_Doc.m_Polygons.size()) return nullptr;
    return &g_Doc.m_Polygons[size_t(i)];
}

// Unsigned, so the shifts in the flag getters bring in zeros at the top. They read bit 0, bit 1,
// bits 2 to 4 and bit 7.
uint32_t Gcr5() {
    return uint32_t(g_Doc.m_Header.m_Gcr[5]);
}

// Value of an absent grid: the most negative single-precision number.
const float kNoGrid = -3.4e38f;

} // namespace

// Takes the smallest depth among the outline edges that cross x, kept within the header's depth
// range. Where no edge crosses x, the result is the header's greatest depth.
float ModelSurfaceOf(const CRudUzadorazDoc& doc, float x) {
    const CDocHeader& h = doc.m_Header;
    if (doc.m_Polygons.empty()) return float(h.m_Y.min);
    // A point beyond the model's sides gets the depth found at the nearer side.
    x = std::clamp(x, float(h.m_X.min), float(h.m_X.max));
    float s = float(h.m_Y.max);
    for (const CPolygon& poly : doc.m_Polygons) {
        const std::vector<CGeoPoint>& v = poly.m_vOutline;
        const size_t n = v.size();
        // The modulo closes the outline: with four vertices, k = 4 joins the last to the first. A
        // single vertex has no edge and is skipped.
        for (size_t k = 1; k <= n && n > 1; k++) {
            CGeoPoint a = v[k - 1];
            CGeoPoint b = v[k % n];
            if (a.x > b.x) std::swap(a, b);
            // The half-open range counts a vertex shared by two successive edges once and never
            // accepts a vertical edge, so the division below has a nonzero divisor.
            if (a.x <= x && x < b.x) {
                // An edge from (0, 100) to (200, 300) at x = 50 gives 150.
                const float zc = a.z + (x - a.x) * (b.z - a.z) / (b.x - a.x);
                s = std::min(s, zc);
            }
        }
    }
    return std::max(s, float(h.m_Y.min));
}

CRudUzadorazDoc* s_GetGeoDoc(int&) {
    return &g_Doc;
}

void s_ModelGetFilePath(int, char* path) {
    // Copies the whole buffer, not just the text, so path must have room for all of m_szPathName.
    std::memcpy(path, g_Doc.m_szPathName, sizeof(g_Doc.m_szPathName));
}

void s_ModelGetName(int, char* name) {
    // No length is passed: the caller's buffer must hold the full name and its terminator.
    if (name) std::strcpy(name, g_Doc.m_Header.m_strName.GetString());
}

int s_GetTimeFieldB(int) {
    return int(Gcr5() & 1u);
}

int s_GetSupprSV(int) {
    return int((Gcr5() >> 1) & 1u);
}

int s_GetTimeFieldEMode(int) {
    // Three bits give 0..7 and the mode counts from 1, so a word of 12 gives 3 + 1 = 4.
    return int((Gcr5() >> 2) & 7u) + 1;
}

int s_GetDirectSrc(int) {
    return int((Gcr5() >> 7) & 1u);
}

int s_ModelPosNumber(int) {
    const CDocHeader& h = g_Doc.m_Header;
    if (h.m_Gcn[2] == 1) return 1;
    // Counts both ends: last 10 and first 1 give 10 positions.
    if (h.m_Gcn[2] != 2) return h.m_Gcr[3] - h.m_Gcn[4] + 1;
    // Exploding horizons: one position per horizon group that holds a body
    // able to emit (0 for bodies without a group, g + 1 for group g).
    int count = 0;
    for (int number = 0; number <= 4; number++) {
        for (const CPolygon& poly : g_Doc.m_Polygons) {
            if (!poly.GetMuted() && poly.m_vOutline.size() >= 3 &&
                s_GetHorizonGroup(int(poly.m_nState), number)) {
                count++;
                // Leaving at the first match counts groups, not bodies: bodies in groups 0, 2 and
                // 2 give 2.
                break;
            }
        }
    }
    return count;
}

// Lists the set bits in rising order: mask 69 writes 0, 2, 6 and returns 3. Bits above 6 are
// ignored, so seven entries of room are enough.
int s_ModelGetPhParIndex(int mask, int* index) {
    int n = 0;
    for (int b = 0; b <= 6; b++)
        if (mask & (1 << b)) index[n++] = b;
    return n;
}

bool s_ModelGetProperty(int, int count, int* which, UPoint origin, USize size, UPoint low, UPoint high,
                        UPoint step, float** grids, float* owner) {
    const double gx1 = origin.x + double(size.nx - 1) * step.x;
    const double gz1 = origin.z + double(size.nz - 1) * step.z;
    // Runs from the last body to the first and skips filled nodes, so where bodies overlap the
    // higher index wins.
    for (int i = int(g_Doc.m_Polygons.size()) - 1; i >= 0; i--) {
        CPolygon& poly = g_Doc.m_Polygons[size_t(i)];
        if (poly.m_vOutline.empty()) continue;
        double xmin = poly.m_vOutline[0].x, xmax = xmin, zmin = poly.m_vOutline[0].z, zmax = zmin;
        for (const CGeoPoint& v : poly.m_vOutline) {
            xmin = std::min(xmin, double(v.x));
            xmax = std::max(xmax, double(v.x));
            zmin = std::min(zmin, double(v.z));
            zmax = std::max(zmax, double(v.z));
        }
        // Cuts the body's bounding box down to the grid and the low..high window, so that the
        // costlier inside test runs on few nodes.
        xmin = std::max({xmin, double(origin.x), double(low.x)});
        xmax = std::min({xmax, gx1, double(high.x)});
        zmin = std::max({zmin, double(origin.z), double(low.z)});
        zmax = std::min({zmax, gz1, double(high.z)});
        int c0 = int((xmin - origin.x) / step.x);
        // Truncation may land one node before the box, so the start moves up: with origin 0, step
        // 10 and xmin 25, c0 goes from 2 to 3.
        if (origin.x + float(c0) * step.x < xmin) c0++;
        const int c1 = int((xmax - origin.x) / step.x);
        int r0 = int((zmin - origin.z) / step.z);
        if (origin.z + float(r0) * step.z < zmin) r0++;
        const int r1 = int((zmax - origin.z) / step.z);
        for (int r = std::max(r0, 0); r <= r1 && r < size.nz; r++) {
            for (int c = std::max(c0, 0); c <= c1 && c < size.nx; c++) {
                const float x = origin.x + float(c) * step.x;
                const float z = origin.z + float(r) * step.z;
                const size_t node = size_t(r) * size_t(size.nx) + size_t(c);
                // The first grid doubles as the record of filled nodes, so it must start as zeros
                // and count must be at least 1.
                if (!poly.IsPointInside(x, z) || grids[0][node] != 0) continue;
                const CGeoPoint q(x, z);
                // A selector outside 0..2 stores a plain 0, so which[0] has to be a known one for
                // the fill test to work.
                for (int m = 0; m < count; m++) {
                    double v = 0;
                    switch (which[m]) {
                    case 0:
                        v = g_Doc.GetCVByPolygon(poly, &q);
                        break;
                    case 1:
                        v = g_Doc.GetDensByPolygon(poly, &q);
                        break;
                    case 2:
                        v = g_Doc.GetSVByPolygon(poly, &q);
                        break;
                    default:
                        break;
                    }
                    // A node once filled is never revisited: 0 would mark it empty.
                    grids[m][node] = which[m] >= 0 && which[m] <= 2 && v == 0 ? 0.001f : float(v);
                }
                // Body 0 is written as 0.001 to differ from an unowned node; truncating to int
                // still gives index 0.
                if (owner) owner[node] = i == 0 ? 0.001f : float(i);
            }
        }
    }
    return true;
}

int s_GetPolygonByPoint(float x, float z) {
    return g_Doc.GetPolygonByPoint(x, z);
}

float s_ModelSurface(int, float x) {
    return ModelSurfaceOf(g_Doc, x);
}

// The body's numbers count only while its state flag is set. k is 0 for epsilon and 1 for delta;
// others give 0.
double s_ModelAnisotropy(int i, int k) {
    const CPolygon* p = PolygonAt(i);
    if (!p || !(p->m_nState & POLY_ANISOTROPY)) return 0;
    return k == 0 ? p->m_fEpsilon : k == 1 ? p->m_fDelta : 0;
}

double s_GetGamma(int i) {
    const CPolygon* p = PolygonAt(i);
    return p && (p->m_nState & POLY_ANISOTROPY) ? p->m_fGamma : 0;
}

double s_GetPhiMedia(int i) {
    const CPolygon* p = PolygonAt(i);
    return p && (p->m_nState & POLY_ANISOTROPY) ? p->m_fTilt : 0;
}

double s_ModelAttenuation(int i, int k) {
    const CPolygon* p = PolygonAt(i);
    if (!p || !(p->m_nState & POLY_ATTENUATION)) return 0;
    // The selectors continue from those of s_ModelAnisotropy, so Qp is 2 and Qs is 3.
    return k == 2 ? p->m_fQp : k == 3 ? p->m_fQs : 0;
}

// A bad index returns before the arrays are touched; otherwise all three entries of each are
// written, with zeros past the fracture count.
int s_GetFract(int i, double* dn, double* dt, double* tilt) {
    const CPolygon* p = PolygonAt(i);
    if (!p) return 0;
    const int n = p->GetNumFract();
    for (int j = 0; j < 3; j++) {
        dn[j] = j < n ? p->m_fFractDN[j] : 0;
        dt[j] = j < n ? p->m_fFractDT[j] : 0;
        tilt[j] = j < n ? p->m_fFractTilt[j] : 0;
    }
    return n;
}

// Gives 2 as soon as a tilted body also has fractures, 1 if there are only tilted bodies without
// them, 0 if none is tilted. The anisotropy flag is not consulted.
int s_GetPhiFract() {
    int result = 0;
    for (const CPolygon& p : g_Doc.m_Polygons) {
        if (p.m_fTilt == 0) continue;
        if (p.GetNumFract() > 0) return 2;
        result = 1;
    }
    return result;
}

bool s_IsGridAnisotropy() {
    // This query also links the grids to the document, and needs no loaded grid.
    g_Doc.m_GridAnizotropy.m_pDoc = &g_Doc;
    return g_Doc.m_GridAnizotropy.IsAnisotropyInQvf();
}

bool s_GridAnisotropy_Init(int, int) {
    CGridAnizotropy& g = g_Doc.m_GridAnizotropy;
    g.m_pDoc = &g_Doc;
    if (!g.LoadGrids()) return false;
    // Must follow LoadGrids, which sets the depths itself. The rows are then spread over the
    // document's depth range: 101 rows over 0..2000 m lie 20 m apart, whatever depths the file
    // gave.
    g.m_dTop = g_Doc.m_Header.m_Y.min;
    g.m_dBottom = g_Doc.m_Header.m_Y.max;
    return true;
}

// The file names survive, so s_GridAnisotropy_Init can load the same grids again.
void s_GridAnisotropy_Cleanup() {
    g_Doc.m_GridAnizotropy.Clear();
    g_Doc.m_GridAnizotropy.m_pDoc = nullptr;
}

float s_GridAnisotropy_GetEpsilon(double x, double z) {
    const CGridAnizotropy& g = g_Doc.m_GridAnizotropy;
    // Keeps a missing grid apart from a point outside the rectangle, for which the lookup gives 0.
    return g.IsEpsilonPresent() ? g.GetEpsilon(x, z) : kNoGrid;
}

float s_GridAnisotropy_GetDelta(double x, double z) {
    const CGridAnizotropy& g = g_Doc.m_GridAnizotropy;
    return g.IsDeltaPresent() ? g.GetDelta(x, z) : kNoGrid;
}

float s_GridAnisotropy_GetPhiMedia(double x, double z) {
    const CGridAnizotropy& g = g_Doc.m_GridAnizotropy;
    return g.IsPhiPresent() ? g.GetPhiMedia(x, z) : kNoGrid;
}
