// Receiver set: records, regular receiver line and projection onto a polyline.
#include "model/Receivers.h"

#include <cmath>

#include "model/AcquisitionRecords.h"
#include "model/VekDoc.h"

CReceivers::CReceivers() : m_nKind(LAYOUT_HORIZONTAL), m_pDoc(nullptr), m_nSelected(-1), m_bHorizontal(0) {
    Clear();
}

// Delegates to the default constructor first, so each member is initialised before the assignment
// copies over it.
CReceivers::CReceivers(const CReceivers& other) : CReceivers() {
    *this = other;
}

CReceivers& CReceivers::operator=(const CReceivers& other) {
    if (this != &other) {
        m_nKind = other.m_nKind;
        m_RefPolyline = other.m_RefPolyline;
        // Only the pointer is copied: both sets then refer to the same document, and neither
        // deletes it.
        m_pDoc = other.m_pDoc;
        m_vPoints = other.m_vPoints;
        m_nSelected = other.m_nSelected;
        m_bHorizontal = other.m_bHorizontal;
    }
    return *this;
}

CReceivers::~CReceivers() {}

// Kind, horizontal flag and document pointer survive. Since ReadReceivers calls this, a reference
// polyline has to be read after the receivers or it is lost.
void CReceivers::Clear() {
    m_vPoints.clear();
    m_nSelected = -1;
    m_RefPolyline.Clear();
}

void CReceivers::LoadFromShotgatherParameters(CVekDoc* doc) {
    const CDocHeader& h = doc->m_Header;
    // The explicit bit takes precedence over gcr[1]. The flag m_bHorizontal below looks at gcr[1]
    // alone, so it is also set for an explicit layout with gcr[1] at 0.
    if (uint32_t(h.m_Gcr[4]) & GCR4_RECV_EXPLICIT)
        m_nKind = LAYOUT_EXPLICIT;
    else
        m_nKind = h.m_Gcr[1] != 0 ? LAYOUT_VERTICAL : LAYOUT_HORIZONTAL;
    m_bHorizontal = h.m_Gcr[1] == 0 ? 1 : 0;
}

bool CReceivers::ReadReceivers(const CString& text, CReadNotes* notes) {
    Clear();
    return ReadPointRecord(text, "afx= afz=", m_vPoints, notes);
}

int CReceivers::LoadReceivers(CString& text) {
    return ReadReceivers(text, nullptr) ? 1 : 0;
}

int CReceivers::SaveReceivers(CString& text) {
    WritePointRecord(text, "afx= afz=", m_vPoints);
    return 1;
}

bool CReceivers::ReadReferencePolyline(const CString& text, CString* why, CReadNotes* notes) {
    return ReadPolylineRecord(text, m_RefPolyline, why, notes);
}

int CReceivers::LoadReferencePolyline(CString& text) {
    return ReadReferencePolyline(text, nullptr, nullptr) ? 1 : 0;
}

int CReceivers::SaveReferencePolyline(CString& text) {
    return WritePolylineRecord(text, "rfx= rfz=", m_RefPolyline) ? 1 : 0;
}

// Explicit receivers are left untouched. Otherwise the own list is rebuilt and the document's
// ranges are changed as well, because r and fz are references into its header.
void CReceivers::PrepareBeforeProjection(CVekDoc* doc, int horizontal) {
    CDocHeader& h = doc->m_Header;
    if (uint32_t(h.m_Gcr[4]) & GCR4_RECV_EXPLICIT) return;
    m_vPoints.clear();
    DOC_RANGE& fx = h.Range(RG_F, RA_X);
    DOC_RANGE& fy = h.Range(RG_F, RA_Y);
    DOC_RANGE& fz = h.Range(RG_F, RA_Z);
    // Along x (horizontal) or z (vertical): from the range's minimum in steps,
    // keeping the receivers within the model extent; the first one kept
    // becomes the range's minimum.
    const bool across = horizontal != 0;
    DOC_RANGE& r = across ? fx : fy;
    const CDiapazon& extent = across ? h.m_X : h.m_Y;
    // A step this close to zero would make the division below useless, so the list stays empty.
    if (std::fabs(r.step) > double(float(1e-4))) {
        // Counts both ends: 0 to 100 in steps of 25 gives int(4 + 1.0001) = 5 receivers. The extra
        // 0.0001 keeps a quotient such as 3.99995 from losing the last one.
        const int count = int((r.max - r.min) / r.step + double(1.0001f));
        const float step = float(r.step);
        const float fixed = float(across ? fz.min : fx.min);
        float v = float(r.min);
        bool first = true;
        for (int i = 0; i < count; i++, v += step) {
            // Positions outside the extent are skipped but still stepped over, so the kept ones
            // stay on the original grid. From 0 in steps of 25 with an extent starting at 10, the
            // first receiver and the new minimum are 25.
            if (extent.min <= v && v <= extent.max) {
                m_vPoints.push_back(across ? CGeoPoint(v, fixed) : CGeoPoint(fixed, v));
                if (first) r.min = v;
                first = false;
            }
        }
    }
    // Has to follow the loop setup, since a horizontal line takes its fixed depth from the old
    // fz.min.
    fz = fy;
}

int CReceivers::ProjectOnPolygon(const CPolygon* polyline, int horizontal, int byDistance,
                                 const CGeoPoint& spacing, std::vector<CGeoPoint>* points, int) {
    if (polyline == nullptr || polyline->m_vOutline.size() < 2) return 0;
    // After this the work is done on the own copy, so the caller's polyline is not modified. The
    // test skips copying the member onto itself.
    if (polyline != &m_RefPolyline) m_RefPolyline = *polyline;
    std::vector<CGeoPoint>& list = points ? *points : m_vPoints;
    if (list.empty()) return 1;
    CPolygon& line = m_RefPolyline;

    if (!byDistance) {
        ProjectAcross(line, list, horizontal != 0);
        return 1;
    }
    if (m_pDoc == nullptr) return 0;

    const CDocHeader& h = m_pDoc->m_Header;
    // Both ends of the original spread must be read before PlaceByDistance moves the points of the
    // list.
    const double b = horizontal ? list.front().x : list.front().z;
    const double m = horizontal ? list.back().x : list.back().z;
    const int start = MoveStartVertex(line, b, horizontal != 0);
    const double step = horizontal ? h.Range(RG_F, RA_X).step : h.Range(RG_F, RA_Y).step;
    double dist = PlaceByDistance(line, start, 0.0, step, list);

    // Extend the spread along the polyline until it reaches the far end m of
    // the original spread (half a spacing short of it for a horizontal line).
    const double s = horizontal ? spacing.x : spacing.z;
    // With a spacing of 10 and a far end at 100, a horizontal spread is extended while x is below
    // 95; a negative spacing makes half negative and mirrors the test.
    const double half = horizontal ? 0.5 * s : 0.0;
    auto along = [horizontal](const CGeoPoint& p) { return horizontal ? double(p.x) : double(p.z); };
    const bool forward = s > 0 && b < m;
    const bool backward = s < 0 && b > m;
    auto short_of_end = [&](const CGeoPoint& p) {
        return forward ? m > along(p) + half : m < along(p) + half;
    };
    // Without a positive spacing the walk along the line would not advance.
    if (step > 0 && (forward || backward) && short_of_end(list.back())) {
        CGeoPoint q;
        while (line.GetCoordByDist(dist, q, start)) {
            // The point is stored before the end test, so the one that reaches the end is kept.
            // The walk also ends when GetCoordByDist yields no further point.
            list.push_back(q);
            dist += step;
            if (!short_of_end(q)) break;
        }
    }
    return 1;
}
