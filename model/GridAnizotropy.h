// Optional parameter grids of the model (raster velocities and density,
// Thomsen parameters, tilt, azimuth and quality factors) loaded from trace
// files and sampled at a point by the nearest node.
#pragma once

#include "foundation/CString.h"

class CSdsPC;
class CRudUzadorazDoc;

// File-name slots of the grids, in the order of the task reader.
enum {
    GRID_FILE_QP = 0,
    GRID_FILE_QS,
    GRID_FILE_GAMMA,
    GRID_FILE_AZIMUTH,
    GRID_FILE_EPSILON,
    GRID_FILE_DELTA,
    GRID_FILE_PHI,
    GRID_FILE_RASTER,
    GRID_FILE_FORMUPR, // named-stiffness dictionary, only stored here
    GRID_FILE_COUNT
};

// Grids, in storage order.
enum {
    GRID_QP = 0,
    GRID_QS,
    GRID_GAMMA,
    GRID_AZIMUTH,
    GRID_EPSILON,
    GRID_DELTA,
    GRID_PHI,
    GRID_CV,
    GRID_DENSITY,
    GRID_SV,
    GRID_COUNT
};

// Owns the grids (one common rectangle and size, row by row: column i of
// row j is element j * columns + i) and the trace files they were read
// from, which stay open while the grids are loaded. Loaded and cleared by
// the main thread; worker threads only read the point values.
class CGridAnizotropy {
  public:
    CGridAnizotropy();
    CGridAnizotropy(const CGridAnizotropy&) = delete;
    CGridAnizotropy& operator=(const CGridAnizotropy&) = delete;
    virtual ~CGridAnizotropy();

    // Clears, then loads every file named in a slot. True when at least one
    // grid was loaded and all loaded grids agree in x extent and node counts;
    // a grid that disagrees ends the load with false, keeping those before it.
    // A file whose grid has fewer than two columns or rows, or a zero or
    // non-finite width or height, is refused with a message: no node could be
    // found in it.
    bool LoadGrids();
    // Closes the files and frees the grids; names, size and rectangle stay.
    void Clear();
    void UnloadGrids() { Clear(); }

    bool IsCV_Present() const { return m_pGrid[GRID_CV] != nullptr; }
    bool IsDencityPresent() const { return m_pGrid[GRID_DENSITY] != nullptr; }
    bool IsSV_Present() const { return m_pGrid[GRID_SV] != nullptr; }
    bool IsEpsilonPresent() const { return m_pGrid[GRID_EPSILON] != nullptr; }
    bool IsDeltaPresent() const { return m_pGrid[GRID_DELTA] != nullptr; }
    bool IsGammaPresent() const { return m_pGrid[GRID_GAMMA] != nullptr; }
    bool IsPhiPresent() const { return m_pGrid[GRID_PHI] != nullptr; }
    bool IsAzimuthPresent() const { return m_pGrid[GRID_AZIMUTH] != nullptr; }

    // Nearest-node values at (x, z) in metres; 0 without the grid or outside
    // the rectangle (its edges belong to it).
    float GetCompressionalVelocity(double x, double z) const { return Value(GRID_CV, x, z); }
    float GetDensity(double x, double z) const { return Value(GRID_DENSITY, x, z); }
    float GetShearVelocity(double x, double z) const { return Value(GRID_SV, x, z); }
    float GetEpsilon(double x, double z) const { return Value(GRID_EPSILON, x, z); }
    float GetDelta(double x, double z) const { return Value(GRID_DELTA, x, z); }
    float GetGamma(double x, double z) const { return Value(GRID_GAMMA, x, z); }
    float GetPhiMedia(double x, double z) const { return Value(GRID_PHI, x, z); }
    float GetAzimuth(double x, double z) const { return Value(GRID_AZIMUTH, x, z); }
    float GetQp(double x, double z) const { return Value(GRID_QP, x, z); }
    float GetQs(double x, double z) const { return Value(GRID_QS, x, z); }
    float Value(int grid, double x, double z) const;

    // True when the epsilon, delta or tilt slot names a file.
    bool IsAnisotropyInQvf() const;

    // Extreme velocities of the loaded grids, m/s; values below 300 are not
    // counted. With noAnisotropy false a node's epsilon widens its velocity.
    float GetMinCV(bool noAnisotropy) const;
    float GetMaxCV(bool noAnisotropy) const;
    float GetMinSV(bool noAnisotropy) const;

    char m_szFileName[GRID_FILE_COUNT][4096];
    double m_dLeft, m_dRight, m_dTop, m_dBottom; // x of first/last column, depth of first/last row, m
    CSizeN m_Size;
    float* m_pGrid[GRID_COUNT];
    CSdsPC* m_pFile[GRID_FILE_RASTER + 1];
    CRudUzadorazDoc* m_pDoc;

  private:
    // Size and rectangle of the grids from the first grid loaded.
    void SetFrame(const CSizeN& size, const CRectR& rect);
    // 1 when the P-velocity grid was read, 0 when not, -1 when refused.
    int LoadRaster();
    // Reads one whole-file grid into slot; -1 when the file is refused or
    // disagrees with the grids before it, 0 when absent or unreadable, 1 loaded.
    int LoadParameter(int slot, int grid, bool first);
};
