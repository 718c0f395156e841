// The shot-point set of the model: shot points, layout kind, the current shot
// number that run control selects, radial-VSP lists and a reference polyline.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/CString.h"
#include "model/Polygon.h"

class CReadNotes;
class CVekDoc;

class CExplodingPoints {
  public:
    CExplodingPoints();
    CExplodingPoints(const CExplodingPoints&) = default;
    CExplodingPoints& operator=(const CExplodingPoints&) = default;
    virtual ~CExplodingPoints();

    void Clear();
    void GetExplodingPoints(std::vector<CGeoPoint>& out) const { out = m_vPoints; }
    void SetPosition(int index, const CGeoPoint& p);
    void SetPointsRange(int first, int last) {
        m_nFirstInRange = first;
        m_nLastInRange = last;
    }
    // Current shot, 1-based; -1 for none. Run control sets it before each shot.
    int GetCurPoint() const { return m_nCurPoint; }
    void SetCurPoint(int shot) { m_nCurPoint = shot; }
    // Radius (angle, radians) of shot n counted from 1; 0 unless the list holds
    // one value per shot and n is a shot.
    float GetPointRadVSPRadius(int n) const;
    float GetPointRadVSPAngle(int n) const;

    void LoadFromSourceParameters(CVekDoc* doc);
    void StoreToSourceParameters(CVekDoc*) {}
    int LoadExplPoints(CString& text);
    int SaveExplPoints(CString& text);
    bool ReadExplPoints(const CString& text, CReadNotes* notes);
    int LoadReferencePolyline(CString& text);
    int SaveReferencePolyline(CString& text);
    bool ReadReferencePolyline(const CString& text, CString* why, CReadNotes* notes);

    // Regular shot line of gcn[0] shots from the sx, sy ranges.
    void PrepareBeforeProjection(CVekDoc* doc, int horizontal);
    int ProjectOnPolygon(const CPolygon* polyline, int horizontal, int byDistance, const CGeoPoint& spacing,
                         std::vector<CGeoPoint>* points);

    CVekDoc* m_pDoc;
    int32_t m_nCurPoint;
    uint32_t m_nKind;
    std::vector<CGeoPoint> m_vPoints;
    std::vector<float> m_vRadVSPRadius;
    std::vector<float> m_vRadVSPAngle;
    CPolygon m_RefPolyline;
    int32_t m_nLastInRange;
    int32_t m_nFirstInRange;
    int32_t m_bHorizontal;
};
