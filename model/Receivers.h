// The receiver set of the model: receiver points, their layout kind and a
// reference polyline along which they can be laid out.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/CString.h"
#include "model/Polygon.h"

class CReadNotes;
class CVekDoc;

// Layout kinds of receivers and shots.
enum : uint32_t { LAYOUT_HORIZONTAL = 0, LAYOUT_VERTICAL = 1, LAYOUT_EXPLICIT = 2 };

class CReceivers {
  public:
    CReceivers();
    CReceivers(const CReceivers& other);
    CReceivers& operator=(const CReceivers& other);
    virtual ~CReceivers();

    void Clear();
    void GetShotgatherPoints(std::vector<CGeoPoint>& out) const { out = m_vPoints; }

    // Layout kind and flag from the header words gcr[1] and gcr[4].
    void LoadFromShotgatherParameters(CVekDoc* doc);
    // "afx= afz=" record: 0 for an empty record, 1 otherwise.
    int LoadReceivers(CString& text);
    int SaveReceivers(CString& text);
    // As LoadReceivers (false for an empty record), noting what is dropped.
    bool ReadReceivers(const CString& text, CReadNotes* notes);
    // "rfx= rfz=" record; nothing is written for fewer than two vertices.
    int LoadReferencePolyline(CString& text);
    int SaveReferencePolyline(CString& text);
    // As LoadReferencePolyline, with the reason of a failure in why.
    bool ReadReferencePolyline(const CString& text, CString* why, CReadNotes* notes);

    // Regular receiver line from the fx, fy, fz ranges of the document.
    void PrepareBeforeProjection(CVekDoc* doc, int horizontal);
    // Projects points (the own list when null) onto the polyline; see Receivers.cpp.
    int ProjectOnPolygon(const CPolygon* polyline, int horizontal, int byDistance, const CGeoPoint& spacing,
                         std::vector<CGeoPoint>* points, int unused);

    uint32_t m_nKind;
    CPolygon m_RefPolyline;
    CVekDoc* m_pDoc;
    std::vector<CGeoPoint> m_vPoints;
    int32_t m_nSelected; // -1 for none
    int32_t m_bHorizontal;
};
