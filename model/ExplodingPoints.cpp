// Shot-point set: records, regular shot line and projection onto a polyline.
#include "model/ExplodingPoints.h"

#include "model/AcquisitionRecords.h"
#include "model/Receivers.h"
#include "model/VekDoc.h"

// Keeps the shot points and builds, reads, writes and projects them. For a regular line,
// LoadFromSourceParameters picks the layout, PrepareBeforeProjection fills m_vPoints from the
// document header, and ProjectOnPolygon can then move the points onto m_RefPolyline. Projection
// reaches the header through m_pDoc, which starts null and must be set first, while the other two
// use the document passed in. Clear leaves m_pDoc, the shot range and m_bHorizontal as they are.
CExplodingPoints::CExplodingPoints()
    : m_pDoc(nullptr), m_nCurPoint(-1), m_nKind(LAYOUT_HORIZONTAL), m_nLastInRange(32767), m_nFirstInRange(0),
      m_bHorizontal(1) {
    Clear();
}

CExplodingPoints::~CExplodingPoints() {}

void CExplodingPoints::Clear() {
    m_vPoints.clear();
    m_vRadVSPRadius.clear();
    m_vRadVSPAngle.clear();
    m_nCurPoint = -1;
    m_nKind = LAYOUT_HORIZONTAL;
    m_RefPolyline.Clear();
}

void CExplodingPoints::SetPosition(int index, const CGeoPoint& p) {
    if (index >= 0 && size_t(index) < m_vPoints.size()) m_vPoints[index] = CGeoPoint(p.x, p.z);
}

static float PerShot(const std::vector<float>& values, size_t shots, int n) {
    // Shots count from 1 here, while SetPosition takes an index from 0. A list whose length
    // differs from the number of shots is treated as absent.
    if (n <= 0 || size_t(n) > shots || values.size() != shots) return 0;
    return values[n - 1];
}

float CExplodingPoints::GetPointRadVSPRadius(int n) const {
    return PerShot(m_vRadVSPRadius, m_vPoints.size(), n);
}

float CExplodingPoints::GetPointRadVSPAngle(int n) const {
    return PerShot(m_vRadVSPAngle, m_vPoints.size(), n);
}

void CExplodingPoints::LoadFromSourceParameters(CVekDoc* doc) {
    const CDocHeader& h = doc->m_Header;
    if (h.m_Gcn[2] != 0) return;
    if (uint32_t(h.m_Gcr[4]) & GCR4_SHOTS_EXPLICIT)
        m_nKind = LAYOUT_EXPLICIT;
    else
        m_nKind = h.m_Gcn[3] != 0 ? LAYOUT_VERTICAL : LAYOUT_HORIZONTAL;
    m_bHorizontal = h.m_Gcn[3] == 0 ? 1 : 0;
}

bool CExplodingPoints::ReadExplPoints(const CString& text, CReadNotes* notes) {
    // Clear also drops the reference polyline, the radial-VSP lists and the layout kind, so this
    // record has to be read before the polyline record and before LoadFromSourceParameters.
    Clear();
    return ReadPointRecord(text, "asx= asz=", m_vPoints, notes);
}

int CExplodingPoints::LoadExplPoints(CString& text) {
    return ReadExplPoints(text, nullptr) ? 1 : 0;
}

int CExplodingPoints::SaveExplPoints(CString& text) {
    WritePointRecord(text, "asx= asz=", m_vPoints);
    return 1;
}

bool CExplodingPoints::ReadReferencePolyline(const CString& text, CString* why, CReadNotes* notes) {
    return ReadPolylineRecord(text, m_RefPolyline, why, notes);
}

int CExplodingPoints::LoadReferencePolyline(CString& text) {
    return ReadReferencePolyline(text, nullptr, nullptr) ? 1 : 0;
}

int CExplodingPoints::SaveReferencePolyline(CString& text) {
    return WritePolylineRecord(text, "rsx= rsz=", m_RefPolyline) ? 1 : 0;
}

void CExplodingPoints::PrepareBeforeProjection(CVekDoc* doc, int horizontal) {
    const CDocHeader& h = doc->m_Header;
    if (h.m_Gcn[2] != 0 || (uint32_t(h.m_Gcr[4]) & GCR4_SHOTS_EXPLICIT)) return;
    m_vPoints.clear();
    // A count of zero or less leaves the list empty. With a count of 3, sx.min 100 and sx.step 50,
    // a horizontal line gets x = 100, 150 and 200.
    const int count = h.m_Gcn[0];
    const DOC_RANGE& sx = h.Range(RG_S, RA_X);
    const DOC_RANGE& sy = h.Range(RG_S, RA_Y);
    float x = float(sx.min);
    float z = float(horizontal ? h.Range(RG_S, RA_Z).min : sy.min);
    for (int i = 0; i < count; i++) {
        m_vPoints.push_back(CGeoPoint(x, z));
        if (horizontal)
            x += float(sx.step);
        else
            z += float(sy.step);
    }
}

int CExplodingPoints::ProjectOnPolygon(const CPolygon* polyline, int horizontal, int byDistance,
                                       const CGeoPoint&, std::vector<CGeoPoint>* points) {
    // Null, or the set's own polyline, means the one already held. Another polyline is copied and
    // stays in the set even when 0 is returned below.
    if (polyline != nullptr && polyline != &m_RefPolyline) m_RefPolyline = *polyline;
    std::vector<CGeoPoint>& list = points ? *points : m_vPoints;
    CPolygon& line = m_RefPolyline;
    if (line.m_vOutline.size() < 2 || list.empty() || m_pDoc == nullptr) return 0;
    CDocHeader& h = m_pDoc->m_Header;

    if (byDistance) {
        const double b = horizontal ? list.front().x : list.front().z;
        const int start = MoveStartVertex(line, b, horizontal != 0);
        const DOC_RANGE& sx = h.Range(RG_S, RA_X);
        const DOC_RANGE& sy = h.Range(RG_S, RA_Y);
        // Read after MoveStartVertex, which may just have moved this vertex to depth b; if b
        // equals sy.min, the distance is then 0.
        const double dist = horizontal ? 0.0 : sy.min - line.m_vOutline[start].z;
        PlaceByDistance(line, start, dist, horizontal ? sx.step : sy.step, list);
    } else
        ProjectAcross(line, list, horizontal != 0);
    // Bit 31 is set in unsigned arithmetic, and only after the points were processed.
    h.m_Gcr[4] = int32_t(uint32_t(h.m_Gcr[4]) | GCR4_SHOTS_ON_LINE);
    return 1;
}
