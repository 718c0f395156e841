// Model bodies: lifetime, state word, orientation and value queries.
#include "model/Polygon.h"

#include <cmath>

// Manages the contents of a model body and answers queries on its state, angles and values.
// Construction goes through ClearFields, and copying through CopyFields. The bits of m_nState
// decide how other members are read: with POLY_3D_ORIENTATION the angle getters return the stored
// 3-D angles, without it the tilt in the section plane. The two angle setters store both forms
// together, so the getters agree whichever way the bit stands. Value queries look at the base
// points first and use m_Info where those hold nothing positive.
CPolygon::CPolygon() {
    ClearFields();
}

CPolygon::CPolygon(const CPolygon& other) {
    ClearFields();
    CopyFields(other);
}

CPolygon& CPolygon::operator=(const CPolygon& other) {
    if (this != &other) CopyFields(other);
    return *this;
}

CPolygon::~CPolygon() {}

// Lists the members one by one. A new member must be added here and in ClearFields, or copies
// would lose it and new bodies would start with it undefined.
void CPolygon::CopyFields(const CPolygon& other) {
    m_strLabel = other.m_strLabel;
    m_strName = other.m_strName;
    m_vOutline = other.m_vOutline;
    m_vSplinePoints = other.m_vSplinePoints;
    m_vBasePoints = other.m_vBasePoints;
    m_Info = other.m_Info;
    m_nState = other.m_nState;
    m_fEpsilon = other.m_fEpsilon;
    m_fDelta = other.m_fDelta;
    m_fQp = other.m_fQp;
    m_fQs = other.m_fQs;
    m_fTilt = other.m_fTilt;
    m_fGamma = other.m_fGamma;
    m_f3DAlpha = other.m_f3DAlpha;
    m_f3DAzimuth = other.m_f3DAzimuth;
    for (int i = 0; i < 3; i++) {
        m_fFractTilt[i] = other.m_fFractTilt[i];
        m_fFractDN[i] = other.m_fFractDN[i];
        m_fFractDT[i] = other.m_fFractDT[i];
        m_fFract3DAlpha[i] = other.m_fFract3DAlpha[i];
        m_fFract3DAzimuth[i] = other.m_fFract3DAzimuth[i];
    }
    m_nFractBits = other.m_nFractBits;
    m_nTag = other.m_nTag;
    m_dSplineStep = other.m_dSplineStep;
}

void CPolygon::ClearFields() {
    m_strLabel.Empty();
    m_strName.Empty();
    m_vOutline.clear();
    m_vSplinePoints.clear();
    m_vBasePoints.clear();
    m_Info.Clear();
    m_nState = 0;
    m_fEpsilon = m_fDelta = m_fQp = m_fQs = 0;
    m_fTilt = m_fGamma = m_f3DAlpha = m_f3DAzimuth = 0;
    for (int i = 0; i < 3; i++) {
        m_fFractTilt[i] = m_fFractDN[i] = m_fFractDT[i] = 0;
        m_fFract3DAlpha[i] = m_fFract3DAzimuth[i] = 0;
    }
    m_nFractBits = 0;
    m_nTag = 0;
    // The one default that is not zero: ApplySplineSmoothing refuses a step that is not positive.
    m_dSplineStep = 10;
}

void CPolygon::Clear() {
    ClearFields();
}

void CPolygon::SetStateBit(int n, bool on) {
    // The bit number is taken modulo 32, which keeps the shift defined: 33 means bit 1 and -1
    // means bit 31.
    const uint32_t mask = 1u << (unsigned(n) & 31u);
    if (on)
        m_nState |= mask;
    else
        m_nState &= ~mask;
}

// The lowest set bit wins: with bits 11 and 13 set the result is 1.
int CPolygon::GetGroup() const {
    for (int g = 0; g < 5; g++)
        if (m_nState & (1u << (10 + g))) return g;
    return -1;
}

bool CPolygon::SetGroup(int g) {
    if (g < -1 || g > 4) return false;
    // All five group bits go first, so a body ends up in one group at most; g = -1 leaves it in
    // none. A refused g leaves the word unchanged.
    m_nState &= ~uint32_t(POLY_GROUP_MASK);
    if (g >= 0) m_nState |= 1u << (10 + g);
    return true;
}

float CPolygon::Get3DAlpha() const {
    return (m_nState & POLY_3D_ORIENTATION) ? m_f3DAlpha : m_fTilt;
}

double CPolygon::Get3DAzimuth() const {
    return (m_nState & POLY_3D_ORIENTATION) ? m_f3DAzimuth : 0.0;
}

double CPolygon::Get3DFractAlpha(int i) const {
    // GetNumFract is at most 3, so this test also keeps i inside the arrays.
    if (i < 0 || i >= GetNumFract()) return 0;
    return (m_nState & POLY_3D_ORIENTATION) ? m_fFract3DAlpha[i] : m_fFractTilt[i];
}

double CPolygon::Get3DFractAzimuth(int i) const {
    if (i < 0 || i >= GetNumFract() || !(m_nState & POLY_3D_ORIENTATION)) return 0;
    return m_fFract3DAzimuth[i];
}

// Brings an angle into the range above -180 up to and including 180: 270 becomes -90 and -180
// becomes 180. SectionTilt relies on this when it compares with exactly 90.
static double WrapAngle(double a) {
    while (a > 180)
        a -= 360;
    while (a <= -180)
        a += 360;
    return a;
}

// Apparent tilt, in the section plane, of an axis tilted by alpha from the
// vertical towards the azimuth (both degrees). An axis at azimuth +-90 lies
// across the section and shows no tilt in it; tan(90 deg) is finite in
// floating point, so that case must not go through the formula (it would
// give 45 degrees). A horizontal axis (|alpha| = 90) along any other azimuth
// gives +-90 through the formula.
static float SectionTilt(double azimuth, double alpha) {
    if (std::fabs(azimuth) == 90) return 0;
    const double k = std::acos(-1.0) / 180;
    // For alpha 45 and azimuth 60 this is atan(1 * 0.5), about 26.6 degrees; at azimuth 0 a tilt
    // of 45 stays 45.
    return float(std::atan(std::tan(alpha * k) * std::cos(azimuth * k)) / k);
}

// Leaves the state word alone: until POLY_3D_ORIENTATION is set, Get3DAlpha returns the section
// tilt computed here.
void CPolygon::Set3DAzimuthAlpha(double azimuth, double alpha) {
    azimuth = WrapAngle(azimuth);
    alpha = WrapAngle(alpha);
    m_f3DAlpha = float(alpha);
    m_f3DAzimuth = float(azimuth);
    m_fTilt = SectionTilt(azimuth, alpha);
}

void CPolygon::Set3DFractAzimuthAlpha(int i, double azimuth, double alpha) {
    // Tests against the array size and not GetNumFract, so the angles may be set before the number
    // of sets.
    if (i < 0 || i > 2) return;
    azimuth = WrapAngle(azimuth);
    alpha = WrapAngle(alpha);
    m_fFract3DAlpha[i] = float(alpha);
    m_fFract3DAzimuth[i] = float(azimuth);
    m_fFractTilt[i] = SectionTilt(azimuth, alpha);
}

bool CPolygon::IsLiquid() const {
    for (const CBasePoint& b : m_vBasePoints)
        if (b.m_dValue[GPI_SV] > 0) return false;
    // The default value counts even when base points exist: a positive S value in either place
    // makes the body solid.
    return m_Info.m_dValue[GPI_SV] <= 0;
}

double CPolygon::GetMaxValue(int index) const {
    if (m_vBasePoints.empty()) return m_Info.m_dValue[index];
    double v = m_vBasePoints[0].m_dValue[index];
    for (size_t i = 1; i < m_vBasePoints.size(); i++) {
        const double b = m_vBasePoints[i].m_dValue[index];
        if (b > 0 && b > v) v = b;
    }
    // Values of zero or less count as absent. Base points with 0, 1800 and 2100 give 2100; if none
    // is positive the default value is returned.
    return v > 0 ? v : m_Info.m_dValue[index];
}

double CPolygon::GetMinValue(int index) const {
    bool found = false;
    double v = 0;
    for (const CBasePoint& b : m_vBasePoints) {
        const double x = b.m_dValue[index];
        if (x > 0 && (!found || x < v)) {
            v = x;
            found = true;
        }
    }
    return found ? v : m_Info.m_dValue[index];
}

// Makes an index cyclic: -1 gives n - 1 and n gives 0. The loops need n > 0, which both callers
// check beforehand.
static int WrapIndex(int i, int n) {
    while (i < 0)
        i += n;
    while (i > n - 1)
        i -= n;
    return i;
}

CGeoPoint CPolygon::GetPoint(int i) const {
    const int n = int(m_vOutline.size());
    if (n == 0) return CGeoPoint(0, 0);
    return m_vOutline[WrapIndex(i, n)];
}

bool CPolygon::IsSplinePolygon() const {
    return m_vSplinePoints.size() >= 3 && m_vOutline.size() >= m_vSplinePoints.size();
}

CGeoPoint CPolygon::GetPointEx(int i) const {
    if (!IsSplinePolygon()) return GetPoint(i);
    return m_vSplinePoints[WrapIndex(i, int(m_vSplinePoints.size()))];
}

double CPolygon::GetThickness() const {
    if (m_vOutline.empty()) return 0;
    double zMin = m_vOutline[0].z, zMax = m_vOutline[0].z;
    for (const CGeoPoint& p : m_vOutline) {
        if (p.z < zMin) zMin = p.z;
        if (p.z > zMax) zMax = p.z;
    }
    return zMax - zMin;
}

// Turns an outline index into a control point index by walking both lists together. With control
// points at outline vertices 0, 10 and 20, k = 10 gives 1 and k = 14 gives 2, the next control
// point along the curve.
int CPolygon::InitialIndex(int k) const {
    if (!IsSplinePolygon() || k < 0) return k;
    size_t j = 0, c = 0;
    while (j < m_vOutline.size() && c < m_vSplinePoints.size()) {
        if (int(j) == k) return int(c);
        const double dx = double(m_vOutline[j].x) - m_vSplinePoints[c].x;
        const double dz = double(m_vOutline[j].z) - m_vSplinePoints[c].z;
        // The limit is a squared distance, so points within 0.01 match. On a match j stays, and
        // the count rises before the next vertex is tested.
        if (dx * dx + dz * dz < 1e-4)
            c++;
        else
            j++;
    }
    return k;
}

static bool NearVertex(const CGeoPoint& v, const CBasePoint& b) {
    return std::fabs(double(v.x) - b.x) < 0.001 && std::fabs(double(v.z) - b.z) < 0.001;
}

bool CPolygon::AreBasePointsAtNodes() const {
    const int n = int(m_vOutline.size());
    for (int b = int(m_vBasePoints.size()) - 1; b >= 0; b--) {
        const CBasePoint& bp = m_vBasePoints[b];
        bool found = false;
        // Searches forward from vertex b and then back from b - 1, which covers the whole outline.
        // Base points stored in vertex order are found at the first try.
        for (int k = b; k < n && !found; k++)
            found = NearVertex(m_vOutline[k], bp);
        for (int k = (b > n ? n - 1 : b - 1); k >= 0 && !found; k--)
            found = NearVertex(m_vOutline[k], bp);
        if (!found) return false;
    }
    return true;
}
