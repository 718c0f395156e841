// Header of one block of a QVF grid file (296 bytes, host byte order).
#pragma once

#include <cstddef>
#include <cstdint>

// Axis triples are first value, last value, step. Time axes are in seconds.
struct QVF_FILEHEADER {
    char szTitle[20];     // "Binary. FD-Grid ____"
    char szName[80];      // "Model", zero padded
    char szProduct[16];   // "BrimcovePro", zero padded
    char szPath[16];      // first 16 characters of the writer's path
    float fAxis1[3];      // axis 1 (traces): first, last, step
    float fSrcX;          // source X of the block
    float fAxis2[3];      // axis 2 (samples): first, last, step
    float fSrcZ;          // source Z of the block
    float fAxis3[3];      // axis 3: first, last, step
    float fReserved1;     // 0
    float fAxis4[3];      // axis 4: always 0, 0, 0
    float fReserved2;     // 0
    int32_t nSize[4];     // values along axes 1 to 4
    char reserved[20];    // zero
    int32_t nOne;         // 1
    int32_t nBlocks;      // blocks in the file
    int32_t nBlock;       // index of this block, from 0
    int32_t nComponents;  // 1 to 8
    int32_t nDims;        // 2 grid, 3 snapshot series
    char szComponents[8]; // component letters, in interleaving order
    char szAxisCode[4];   // e.g. "XTZY": the second letter 'T' marks a time axis 2
    int32_t nReserved3;   // 0
    char szKind[28];      // "Gath", "Modl", "Snap" or "Time"
};

static_assert(sizeof(QVF_FILEHEADER) == 296, "QVF block header is 296 bytes");
static_assert(offsetof(QVF_FILEHEADER, fAxis1) == 132, "axis 1 at 132");
static_assert(offsetof(QVF_FILEHEADER, fSrcZ) == 160, "source Z at 160");
static_assert(offsetof(QVF_FILEHEADER, nSize) == 196, "sizes at 196");
static_assert(offsetof(QVF_FILEHEADER, nOne) == 232, "one at 232");
static_assert(offsetof(QVF_FILEHEADER, nComponents) == 244, "components at 244");
static_assert(offsetof(QVF_FILEHEADER, szComponents) == 252, "letters at 252");
static_assert(offsetof(QVF_FILEHEADER, szAxisCode) == 260, "axis code at 260");
static_assert(offsetof(QVF_FILEHEADER, szKind) == 268, "kind at 268");
