// Chief header of the engine's model document: the base document with its
// parameter grids, the model rasterised onto the computation grid, horizons,
// time lists, the geometry of the current shot and the source wavelet.
#pragma once

#include <vector>

#include "foundation/CString.h"
#include "model/GridAnizotropy.h"
#include "model/ModelAccess.h"
#include "model/Signal.h"
#include "model/VekDoc.h"

// Per-column extent of shot and receiver positions on one grid row.
struct TIMELIST {
    double xmin;
    double xmax;
    double row;   // a whole number
    double count; // weight; 0 = empty
};

// Source direction codes of GetSourceDirectionType.
enum {
    SRC_OMNI = 0,
    SRC_VERT_MONOPOLE = 1,
    SRC_HORZ_MONOPOLE = 2,
    SRC_VERT_DIPOLE = 3,
    SRC_HORZ_DIPOLE = 4,
    SRC_COUPLED = 5,
    SRC_SLIDING = 6
};

// The model document as the engine uses it; one per process (g_Doc), loaded
// and queried by the main thread only. Owns the rasterised arrays, the time
// lists, the horizons and the parameter grids. Reads g_strModelNameP and
// g_bMultiVekFiles (ModelGlobals.h).
class CRudUzadorazDoc : public CVekDoc {
  public:
    CRudUzadorazDoc();
    ~CRudUzadorazDoc() override;

    // ---- loading (RudUzadorazDoc.cpp) ----
    void SetPathName(const char* path);
    // Loads the model file (single-file mode) or the shot's file "%s%d.vek"
    // (multi-file mode, keeping the first load's wavelet). False with one
    // message when the file cannot be opened or read.
    bool LoadData(int shot);
    int GetLastShot() const { return m_nLastShot; }
    void FreeArrays();

    // ---- run switches filled by the task reader ----
    // Names the file of a parameter-grid slot (GRID_FILE_*); null or "" empties
    // it. A name of more than 4095 characters is refused with a message and
    // leaves the slot empty.
    bool SetGridFileName(int slot, const char* name);
    // Gather components from the task's text: "A" or "a" anywhere turns all
    // four on; otherwise each of X, Y, Z, C (either case) turns its own on and
    // the others off. Null (no key) turns all four on.
    void SetSgyComponents(const char* text);

    // ---- flag-word queries ----
    bool IsExplodingPoint() const { return m_Header.m_Gcn[2] == 0; }
    bool IsExplodingSurface() const { return m_Header.m_Gcn[2] == 1; }
    bool IsExplodingHorizon() const { return m_Header.m_Gcn[2] == 2; }
    bool AreRecieversVertical() const { return m_Header.m_Gcr[1] == 1; }
    bool IsModelVSP() const { return m_Header.m_Gcr[1] == 1 && m_Header.m_Gcn[3] != 1; }
    bool DoTruncateEnd() const { return Gcr4() & GCR4_TRUNCATE_END; }
    bool IsSurfaceInvisible() const { return !(Gcr4() & GCR4_SURFACE); }
    bool IsSurfaceFree() const { return (Gcr4() & GCR4_SURFACE) && (Gcr4() & GCR4_FREE_SURFACE); }
    bool IsSurfaceStatic() const { return (Gcr4() & GCR4_SURFACE) && !(Gcr4() & GCR4_FREE_SURFACE); }
    bool IsAttenuationUsed() const { return Gcr4() & GCR4_ATTENUATION; }
    bool IsTimeFieldProduced() const { return (Gcr4() & GCR4_TIME_FIELD) || (Gcr5() & 0x1); }
    int GetTimeFieldType() const;
    double GetSignFrequency() const { return m_Header.Range(RG_S, RA_T).step; }
    static double GetSuppression() { return 0.05; }
    bool DoSourceWaveSuppression() const { return GetSourceDirectionType() <= 4 && (Gcr5() & 0x2); }
    void DisableSourceWaveSuppression() { m_Header.m_Gcr[5] = int32_t(Gcr5() & ~0x2u); }

    int GetSourceDirectionType() const;
    bool SetSourceDirectionType(int code);
    bool IsSourceCoupledForces() const { return m_Header.m_Gcr[2] == 1; }
    bool IsSourceSliding() const { return m_Header.m_Gcr[2] == 2; }
    bool IsSourceShear() const;
    bool IsSourceMonopole() const { return m_Header.m_Gcr[2] == 0 && (Gcr5() & GCR5_MONOPOLE); }
    bool IsSourceVerticalMonopole() const { return m_Header.m_Gcr[2] == 0 && GetSourceDirectionType() == 1; }
    bool IsSourceHorizontalMonopole() const {
        return m_Header.m_Gcr[2] == 0 && GetSourceDirectionType() == 2;
    }
    bool IsSourceVerticalDipole() const { return m_Header.m_Gcr[2] == 0 && GetSourceDirectionType() == 3; }
    bool IsSourceHorizontalDipole() const { return m_Header.m_Gcr[2] == 0 && GetSourceDirectionType() == 4; }
    bool IsSourceVertical() const;
    bool IsSourceHorizontal() const { return (Gcr5() & GCR5_HORIZONTAL) && !(Gcr5() & GCR5_VERTICAL); }
    bool IsSourceOmnidirectional() const;

    // ---- geometry of the current shot (RudUzadorazDoc_Shot.cpp) ----
    // Padded-grid node of (row, column) is row * (n + 2p) + column; coordinate
    // lists hold x then z of each point (m).
    void GetCurShotpoints(int pad, std::vector<double>& coords, std::vector<int>& nodes);
    void GetCurShotpoints(int pad, std::vector<double>& coords, std::vector<int>& nodes,
                          std::vector<double>& angles);
    // Receivers inside the grid as (column, row) pairs; prints the summary line.
    void GetCurReceivers(int pad, std::vector<int>& nodes);
    void GetCurReceivers(int pad, std::vector<double>& coords, std::vector<int>& nodes);
    void CalcRecvPositions(CPolygon& out, const CGeoPoint& shot);
    void AddRecvPositions(std::vector<CGeoPoint>& list, const CGeoPoint& shot);
    int GetCurExplPointX(int offset);
    int GetCurExplPointZ(int offset);
    // Index of the current shot in the shot list, clamped; -1 for an empty list.
    int CurShotIndex() const;

    // ---- rasterisation (RudUzadorazDoc_Raster.cpp) ----
    bool ComputeArrays(CSizeN& size, CRectR& rect, int mask);
    bool ComputeArrays(double dx, double dz, int mask);
    CRectN ArrayCoords(const CRectR& rect) const;
    CRectN ArrayBounds(CRectR& rect) const;
    bool PrepareCompGridParameters();
    bool PrepareCompGridParameters(int& index, CPolygon& receivers, bool limitDepth);
    double GetMinCV(bool noAnisotropy);
    double GetMaxCV(bool noAnisotropy);
    double GetMinSV(bool noAnisotropy);

    // ---- horizons, time lists, protocol (RudUzadorazDoc_Horizons.cpp, _Protocol.cpp) ----
    bool PrepareHorizons(bool all);
    bool PolygonToHorizons(int n);
    void AddHorizon(CPolygon& h);
    int PrepareTimeList(int first, int last, bool converted);
    CString GetTimeFileName(const CPointR& point, bool shear) const;
    CString GetTimeFileName(int column, bool shear) const;
    void Protocol(int direction, bool unused);

    // ---- source wavelet (RudUzadorazDoc_Signal.cpp) ----
    bool PrepareSignal(bool monopole);

    CGridAnizotropy m_GridAnizotropy;
    std::vector<CPolygon> m_arHorizons;
    double m_dHorizonMaxAngle; // degrees; 90 = no limit
    bool m_bMergeQvf;
    bool m_bMergeSgy;
    bool m_bSgyComponentX, m_bSgyComponentY, m_bSgyComponentZ, m_bSgyComponentC;
    char m_szPathName[4096];
    int m_nLastShot;
    float* m_pCV;      // m/s
    float* m_pDensity; // kg/m3
    float* m_pSV;      // m/s
    CRectR m_rcGrid;
    CSizeN m_szGrid;
    TIMELIST* m_pTimeList;
    TIMELIST* m_pTimeList2;

    static const uint32_t GCR5_VERTICAL = 0x80;
    static const uint32_t GCR5_HORIZONTAL = 0x100;
    static const uint32_t GCR5_MONOPOLE = 0x400;

  private:
    uint32_t Gcr4() const { return uint32_t(m_Header.m_Gcr[4]); }
    uint32_t Gcr5() const { return uint32_t(m_Header.m_Gcr[5]); }
    void FreeTimeLists();
    // Extreme velocity of the polygons combined with that of the parameter
    // grids (loaded when absent), halved for an exploding horizon.
    double CombineWithGrid(double polygons, bool shear, bool larger, bool noAnisotropy);
    // Node coordinates of the rasterised grid, rounded to single precision.
    float NodeX(int i) const;
    float NodeZ(int j) const;
    // Line source along the shots' reference polyline (four-list form).
    bool LineSource(int pad, std::vector<double>& coords, std::vector<int>& nodes,
                    std::vector<double>& angles);
    void HorizonPass(int n, int c0, int c1, bool below, CPolygon& h);
};
