// Helpers of the engine-document tests: loading fixtures through LoadData,
// guarding the model's process-wide values, and writing small QVF grids.
#pragma once

#include <string>
#include <vector>

#include "model/RudUzadorazDoc.h"

// Loads tests/fixtures/model/<file> into doc in single-file mode.
bool LoadEngineFixture(CRudUzadorazDoc& doc, const char* file);

// Restores the multi-file switch and the model name base on scope exit.
class CModelGlobalsGuard {
  public:
    CModelGlobalsGuard();
    ~CModelGlobalsGuard();

  private:
    int m_bMulti;
    std::string m_strName;
};

// A fresh empty folder under the system temporary folder, removed on scope exit.
class CTempFolder {
  public:
    CTempFolder();
    ~CTempFolder();
    std::string Path(const char* name) const { return m_strPath + "/" + name; }

  private:
    std::string m_strPath;
};

// Writes a one-block QVF model grid with axis 1 along x (nx nodes from x0 by
// dx, m) and axis 2 along depth (nz nodes from z0 by dz, m). Each component
// holds nx * nz values, node (i, j) at j * nx + i; they are interleaved as
// the format requires.
bool WriteQvfGrid(const std::string& path, const char* letters, int nx, int nz, float x0, float dx, float z0,
                  float dz, const std::vector<std::vector<float>>& components);
