// Helpers of the engine-document tests.
#include "EngineTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "foundation/CString.h"
#include "model/ModelGlobals.h"
#include "tracefiles/QvfHeader.h"

// Loads engine fixtures, keeps process-wide model values and temporary folders from leaking
// between tests, and writes small QVF grids. LoadEngineFixture holds a CModelGlobalsGuard during
// the load, so the multi-file switch and the model name are back to their former values when it
// returns, whether or not the load worked.
bool LoadEngineFixture(CRudUzadorazDoc& doc, const char* file) {
    CModelGlobalsGuard guard;
    g_bMultiVekFiles = 0;
    doc.SetPathName(FixturePath(file).c_str());
    return doc.LoadData(0);
}

CModelGlobalsGuard::CModelGlobalsGuard() : m_bMulti(g_bMultiVekFiles), m_strName(g_strModelNameP) {}

CModelGlobalsGuard::~CModelGlobalsGuard() {
    g_bMultiVekFiles = m_bMulti;
    // The name is a fixed char array; snprintf keeps the copy within it and terminated.
    std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "%s", m_strName.c_str());
}

CTempFolder::CTempFolder() {
    // mkdtemp overwrites the X characters, so this must be a writable array.
    char pattern[] = "/tmp/sim25d_model_XXXXXX";
    const char* made = mkdtemp(pattern);
    m_strPath = made ? made : "/tmp";
}

CTempFolder::~CTempFolder() {
    // "/tmp" means that no folder was made, and the shared folder must not be deleted.
    if (m_strPath != "/tmp" && os::DeleteFolderRecursive(m_strPath.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << m_strPath;
}

bool WriteQvfGrid(const std::string& path, const char* letters, int nx, int nz, float x0, float dx, float z0,
                  float dz, const std::vector<std::vector<float>>& components) {
    QVF_FILEHEADER h;
    std::memset(&h, 0, sizeof(h));
    std::memcpy(h.szTitle, "Binary. FD-Grid ____", 20);
    std::strcpy(h.szName, "Model");
    std::strcpy(h.szProduct, "BrimcovePro");
    h.fAxis1[0] = x0;
    // The axis ends at its last node: 5 nodes from 0 by 10 m end at 40.
    h.fAxis1[1] = x0 + (nx - 1) * dx;
    h.fAxis1[2] = dx;
    h.fAxis2[0] = z0;
    h.fAxis2[1] = z0 + (nz - 1) * dz;
    h.fAxis2[2] = dz;
    h.nSize[0] = nx;
    h.nSize[1] = nz;
    h.nSize[2] = 1;
    h.nSize[3] = 1;
    h.nOne = 1;
    h.nBlocks = 1;
    h.nBlock = 0;
    h.nComponents = int32_t(components.size());
    h.nDims = 2;
    std::memcpy(h.szComponents, letters, std::min(std::strlen(letters), sizeof(h.szComponents)));
    std::memcpy(h.szAxisCode, "XZTY", 4);
    std::strcpy(h.szKind, "Modl");
    std::vector<float> values;
    // Components a and b are stored as a0 b0 a1 b1.
    for (int k = 0; k < nx * nz; k++)
        for (const std::vector<float>& c : components)
            values.push_back(c[size_t(k)]);
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) return false;
    const bool ok = std::fwrite(&h, sizeof(h), 1, fp) == 1 &&
                    std::fwrite(values.data(), sizeof(float), values.size(), fp) == values.size();
    // Closing comes first, so the file is closed even after a failed write.
    return std::fclose(fp) == 0 && ok;
}
