// The model document: header, bodies, shot points and receivers, source
// signal settings and modelling settings, with the model text file reader and
// writer and the values of a body at a point.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/CString.h"
#include "model/DocHeader.h"
#include "model/ExplodingPoints.h"
#include "model/ModelFunctions.h"
#include "model/ModelGlobals.h"
#include "model/ModelingData.h"
#include "model/Polygon.h"
#include "model/Receivers.h"

class CArchive;
class CVekLineReader;

// One geological model. The engine's document derives from it; a process holds
// one, loaded and queried on the main thread only. Reads g_AnisOrientation and
// g_FractOrientation when writing, sets them when reading.
class CVekDoc {
  public:
    CVekDoc();
    CVekDoc(const CVekDoc&) = delete;
    CVekDoc& operator=(const CVekDoc&) = delete;

    virtual void SetNewBound(const CDiapazon& x, const CDiapazon& y);
    virtual void MoveShotgather(const CGeoPoint& p);
    virtual void SetExplodingPoint(const CGeoPoint& p);
    virtual void GetExplodingPoint(CGeoPoint& p, bool* pointSource);
    virtual void Clear();
    virtual ~CVekDoc();
    // Reads the model file from a reading archive, or writes it to a storing one.
    // What the file format drops (values beyond the base points, a lone x, text
    // after the last value, a line after the last record) is dropped with a
    // "Warning!" line naming the file (see SetSourceName) and the line. A load
    // that would leave the document incomplete (a file ending inside the header,
    // a value that is missing or not a number, a body or polyline record that
    // cannot be read, a line after which reading would stop) prints one error
    // line naming the file, the line and what was expected, leaves the document
    // cleared and returns false.
    virtual bool Serialize(CArchive& ar);
    // Strips comments ("||"), line numbers ("001|", "___|") and blanks; -1 for an
    // empty line, the line number when there was one, else 0.
    virtual int NormalizeInputStr(CString& line);

    // Values of a body at a point (index: 0 CV, 1 density, 2 SV, 3 epsilon,
    // 4 delta, 5 tilt, 6 3-D tilt, 7 3-D azimuth); a null point gives the
    // body's own values.
    virtual double GetValueByPolygon(const CPolygon& polygon, int index, const CGeoPoint* point);
    virtual double GetIndexedValueByPolygon(const CPolygon& polygon, int index, const CGeoPoint* point,
                                            int unused);
    virtual double GetCVByPolygon(const CPolygon& polygon, const CGeoPoint* point);
    virtual double GetDensByPolygon(const CPolygon& polygon, const CGeoPoint* point);
    virtual double GetSVByPolygon(const CPolygon& polygon, const CGeoPoint* point);
    virtual double GetEpsilonByPolygon(const CPolygon& polygon, const CGeoPoint* point);
    virtual double GetDeltaByPolygon(const CPolygon& polygon, const CGeoPoint* point);
    virtual double GetQpByPolygon(const CPolygon& polygon, const CGeoPoint* point);
    virtual double GetQsByPolygon(const CPolygon& polygon, const CGeoPoint* point);
    virtual double GetGammaByPolygon(const CPolygon& polygon, const CGeoPoint* point);
    virtual void SetIndexedValueByPolygon(CPolygon& polygon, int index, double value);

    // Name of the file being read, used in the reader's error messages.
    void SetSourceName(const char* name) { m_strSourceName = name ? name : ""; }
    const CString& GetSourceName() const { return m_strSourceName; }

    void RestrictExplPointsRange(int first, int last);

    // Correlation table from the built-in text, or from any reading archive.
    int LoadCorrelationTable();
    int LoadCorrelationTableSub(CArchive& ar);

    // Model-wide searches over the bodies, last to first (later bodies lie on top).
    double GetMinCV(bool noAnisotropy);
    double GetMaxCV(bool noAnisotropy);
    double GetMinSV(bool unused);
    double GetMaxSV(bool noAnisotropy);
    int GetPolygonByPoint(float x, float z) const;

    bool m_bLoaded;
    CDocHeader m_Header;
    std::vector<CPolygon> m_Polygons;
    CExplodingPoints m_ExplPoints;
    CReceivers m_Receivers;
    float m_fVersion;   // number of the last "ver" section read
    int32_t m_nPrSig;   // source pulse kind; 3 = tabulated
    double* m_pSignTbl; // tabulated source signal (owned, new[])
    int32_t m_nSignTbl;
    double m_dSignDT; // sample interval of the table, s
    double m_dSignT1; // time of the reference sample, s
    int32_t m_nSignMinPhase;
    double m_dFi0;
    double m_dSuprCoef;
    int32_t m_nViscoLevel;
    CModelingData_2D m_Data2D;
    CModelingData_RT m_DataRT;
    CModelingData_HT m_DataHT;
    CModelingData_25D m_Data25D;

  private:
    double ExtremeVelocity(int valueIndex, bool wantMax, bool applyAnisotropy);

    // Reading (VekDoc_SerializeRead.cpp, VekDoc_SerializeSections.cpp).
    bool ReadDocument(CVekLineReader& in);
    bool ReadHeader(CVekLineReader& in, CString& line);
    bool ReadHeaderLine(CVekLineReader& in, const CString& line, bool& isHeader);
    void ReadModelName(CVekLineReader& in, const CString& line);
    bool ReadRecords(CVekLineReader& in, CString& line);
    bool SkipUnknownLine(CVekLineReader& in, CString& line);
    bool ReadSections(CVekLineReader& in, CString& line);
    // One line of a section each; taken is false for a line the section does not know.
    bool ReadSignalLine(CVekLineReader& in, const CString& line, bool& taken);
    bool ReadSignalTable(CVekLineReader& in, const CString& line);
    bool ReadOrientationLine(CVekLineReader& in, CString& line, bool& taken);
    bool ReadOrientationList(CVekLineReader& in, CString& line);
    bool ReadSettingsLine(CVekLineReader& in, const CString& line, bool& taken);
    // Completion of derived values after a load (VekDoc_Complete.cpp).
    void CompleteLoaded();
    // Writing (VekDoc_SerializeWrite.cpp).
    void WriteDocument(CArchive& ar);
    void WriteSections(CArchive& ar);
    void FreeSignalTable();

    CString m_strSourceName;
};
