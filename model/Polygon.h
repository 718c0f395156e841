// Model bodies and polylines: outline vertices, spline control points, base
// points with local values, default values and the anisotropy, attenuation,
// orientation and fracture scalars of a body.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/CString.h"
#include "model/GeoPoint.h"

class CDocHeader;
class CReadNotes;

// Bits of the polygon state word m_nState.
enum : uint32_t {
    POLY_HSELECTED = 0x100,
    POLY_ESELECTED = 0x200,
    POLY_GROUP_MASK = 0x7C00,   // bit 10 + g marks group g (0..4)
    POLY_MUTED = 0x8000,        // takes no part in an exploding horizon
    POLY_ANISOTROPY = 0x10000,  // epsilon, delta, gamma and tilt apply
    POLY_ATTENUATION = 0x20000, // the quality factors apply
    POLY_3D_ORIENTATION = 0x200000
};

class CPolygon {
  public:
    CPolygon();
    CPolygon(const CPolygon& other);
    CPolygon& operator=(const CPolygon& other);
    virtual ~CPolygon();

    // Text record of the body (key order fixed; see Polygon_Records.cpp).
    virtual bool LoadFromString(const CString& text, CString* rest);
    virtual bool SaveToString(CString& text, int index);
    // 3-D orientation record, read into a loaded body; a value that cannot be
    // read clears the whole body.
    virtual bool Load3dFromString(const CString& text, CString* rest);
    virtual bool Save3dToString(CString& text, int index);
    virtual void Clear();

    // As LoadFromString and Load3dFromString, with the reason of a failure in
    // why and what an accepted record dropped (extra values, a lone x, text
    // glued to a number) in notes.
    bool ReadRecord(const CString& text, CString* rest, CString* why, CReadNotes* notes);
    bool Read3dRecord(const CString& text, CString* rest, CString* why, CReadNotes* notes);
    bool Get3DAVOString(CString& text, double thickness);

    // State word, groups, fracture sets.
    bool GetStateBit(int n) const { return (m_nState >> (unsigned(n) & 31u)) & 1u; }
    void SetStateBit(int n, bool on);
    int GetGroup() const;
    bool SetGroup(int g);
    bool GetMuted() const { return (m_nState & POLY_MUTED) != 0; }
    void SetMuted(bool on) { SetStateBit(15, on); }
    bool GetHSelected() const { return (m_nState & POLY_HSELECTED) != 0; }
    void SetHSelected(bool on) { SetStateBit(8, on); }
    bool GetESelected() const { return (m_nState & POLY_ESELECTED) != 0; }
    void SetESelected(bool on) { SetStateBit(9, on); }
    int GetNumFract() const { return int(m_nFractBits & 3u); }
    void SetNumFract(int n) { m_nFractBits = (m_nFractBits & ~3u) | (uint32_t(n) & 3u); }

    // Orientation of the symmetry axis and of the fracture sets, degrees.
    float Get3DAlpha() const;
    double Get3DAzimuth() const;
    double Get3DFractAlpha(int i) const;
    double Get3DFractAzimuth(int i) const;
    void Set3DAzimuthAlpha(double azimuth, double alpha);
    void Set3DFractAzimuthAlpha(int i, double azimuth, double alpha);

    // Values and points.
    bool IsLiquid() const;
    double GetMinValue(int index) const;
    double GetMaxValue(int index) const;
    CGeoPoint GetPoint(int i) const;
    CGeoPoint GetPointEx(int i) const;
    double GetThickness() const;
    int InitialIndex(int k) const;
    bool AreBasePointsAtNodes() const;
    bool IsSplinePolygon() const;

    // Geometry (Polygon_Geometry.cpp).
    bool IsPointInside(double x, double z) const;
    bool IsCrossedBy(double z) const;
    bool IsCrossedBy(double x, double& zTop, double& zBottom) const;
    double GetYbyX(double x, bool unused) const;
    double GetMaxYbyX(double x, bool closed) const;
    double GetXbyY(double z) const;
    int GetXRange(double* xMin, double* xMax) const;
    bool GetCoordByDist(double distance, CGeoPoint& point, int start) const;
    double NormAngle(double x) const;
    void InsertPoint(int index, const CGeoPoint& point);
    void SetPoint(int i, const CGeoPoint& p);
    bool ApplySplineSmoothing(double unused);
    bool RestoreFromSplines(double unused);
    // Completes P-velocity, density and S-velocity of the base points (or of the
    // default values) from the header's correlation table; flags stay as they are.
    bool UpdateBasePoints(CPolygon& polygon, const CDocHeader& header);
    void FillAutoValues(CDocHeader* header);

    CString m_strLabel;                     // "lg=", carried through only
    CString m_strName;                      // "lh="
    std::vector<CGeoPoint> m_vOutline;      // "lx= lz=", closing edge implied
    std::vector<CGeoPoint> m_vSplinePoints; // "lxp= lzp="
    std::vector<CBasePoint> m_vBasePoints;  // "li= lk=" with "lp=" ... "llu="
    CGeoPointInfo m_Info;                   // default values
    uint32_t m_nState;                      // "ls="
    float m_fEpsilon;                       // "lac=" (or "la=")
    float m_fDelta;                         // "las="
    float m_fQp;                            // "laa="
    float m_fQs;                            // "lab="
    float m_fTilt;                          // "tf=", degrees
    float m_fGamma;                         // "tg="
    float m_f3DAlpha;                       // "ta=", degrees
    float m_f3DAzimuth;                     // "tz=", degrees
    float m_fFractTilt[3];                  // "tf1=".."tf3=", degrees
    float m_fFractDN[3];                    // "tdn1=".."tdn3="
    float m_fFractDT[3];                    // "tdt1=".."tdt3="
    float m_fFract3DAlpha[3];               // "tfa1=".."tfa3=", degrees
    float m_fFract3DAzimuth[3];             // "tfz1=".."tfz3=", degrees
    uint32_t m_nFractBits;                  // "tfb=", low two bits: number of sets
    int32_t m_nTag;                         // "lt=", carried through only
    double m_dSplineStep;                   // "lpgr=", metres

  private:
    void ClearFields();
    void CopyFields(const CPolygon& other);
};
