// Multi-component model grids, vertical-profile grids and snapshot series
// written as QVF files (components interleaved value by value).
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>

namespace {
// The grids of one model call and their letters, in argument order; a missing
// second or third grid without a letter string is derived from P velocity.
struct ModelGrids {
    // Entries are packed from index 0 and count tells how many are valid. Entry 0 belongs to the
    // first argument, which is the source for derived grids.
    const float* grid[3];
    char letter[3];
    int derive[3]; // InterpolatePQR target code, or -1 when the grid is given
    int count;
};

// Without letters there are three entries, and a missing second or third grid is marked for
// derivation. With letters a missing one is dropped: P and R given with "PQR" yields two entries,
// P and R.
ModelGrids CollectGrids(const float* p, const float* q, const float* r, const char* letters) {
    static const char kDefault[3] = {'P', 'Q', 'R'};
    const float* given[3] = {p, q, r};
    const size_t len = letters ? std::strlen(letters) : 0;
    ModelGrids g{};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !given[i] && letters) continue;
        g.grid[g.count] = given[i];
        // The letter follows the argument position i, not the packed position, so R keeps its own
        // letter when Q is absent. A string too short for the position falls back to the default
        // letter.
        g.letter[g.count] = (static_cast<size_t>(i) < len) ? letters[i] : kDefault[i];
        g.derive[g.count] = given[i] ? -1 : i;
        ++g.count;
    }
    return g;
}

// Interleaves the grids of n points into one buffer, component fastest.
std::unique_ptr<float[]> Interleave(const ModelGrids& g, long long n) {
    std::unique_ptr<float[]> out(new (std::nothrow) float[n * g.count]);
    if (!out) return out;
    for (int c = 0; c < g.count; ++c) {
        float* dst = out.get() + c;
        if (g.derive[c] < 0)
            for (long long i = 0; i < n; ++i)
                dst[i * g.count] = g.grid[c][i];
        else
            for (long long i = 0; i < n; ++i)
                dst[i * g.count] = CSdsPC::InterpolatePQR(0, g.derive[c], g.grid[0][i]);
    }
    return out;
}

// Writes header and values to a new file; a failed write removes the file.
bool WriteQvfFile(const char* path, const QVF_FILEHEADER& h, const float* values, long long count) {
    FILE* fp = fopen(path, "wb");
    if (!fp) return false;
    bool ok =
        s_WriteAll(fp, &h, sizeof(h)) && s_WriteAll(fp, values, sizeof(float) * static_cast<size_t>(count));
    return s_FinishFile(fp, path, ok);
}

void SetLetters(QVF_FILEHEADER& h, const ModelGrids& g) {
    h.nComponents = g.count;
    // Sets the letters without a terminator, so it relies on a header fresh from s_NewQvfHeader.
    for (int c = 0; c < g.count; ++c)
        h.szComponents[c] = g.letter[c];
}

// The unit decides both fields: seconds or milliseconds select timeCode and "Gath". For other
// units the presence of a letter string separates "Time" from "Modl". The axis code is copied as
// four bytes without a terminator, so both code strings need at least four characters.
void SetKind(QVF_FILEHEADER& h, DATAUNIT unit, const char* letters, const char* timeCode,
             const char* otherCode) {
    const bool time = (unit == DATAUNIT_SEC || unit == DATAUNIT_MSEC);
    std::memcpy(h.szAxisCode, time ? timeCode : otherCode, 4);
    std::strcpy(h.szKind, time ? "Gath" : (letters ? "Time" : "Modl"));
}

// The file keeps time in seconds, so a millisecond axis is divided by 1000; other units are stored
// unscaled. A range of 0 to 2000 ms over 501 rows gives 0, 2 and a step of 0.004. ny must be at
// least 2, which the public save methods check.
void SetTimeAxis(QVF_FILEHEADER& h, const CRectR& rect, int ny, DATAUNIT unit) {
    const float k = (unit == DATAUNIT_MSEC) ? 1000.0f : 1.0f;
    h.fAxis2[0] = static_cast<float>(rect.top) / k;
    h.fAxis2[1] = static_cast<float>(rect.bottom) / k;
    h.fAxis2[2] = static_cast<float>((static_cast<float>(rect.bottom) - static_cast<float>(rect.top)) /
                                     static_cast<float>(ny - 1)) /
                  k;
}

// Writes up to three grids of one shape as one QVF block, components
// interleaved; axis 1 and the source position come from the caller.
bool WriteModelGrid(const char* path, const float* p, const float* q, const float* r, const char* letters,
                    const CRectR& rect, const CSizeN& size, DATAUNIT unit, const float axis1[3], float srcX,
                    float srcZ, const char* timeCode, const char* otherCode) {
    // The buffer is filled before the output is opened, so running out of memory leaves an
    // existing file alone.
    const ModelGrids g = CollectGrids(p, q, r, letters);
    const long long n = static_cast<long long>(size.cx) * size.cy;
    std::unique_ptr<float[]> values = Interleave(g, n);
    if (!values) return false;
    QVF_FILEHEADER h = s_NewQvfHeader(path);
    SetLetters(h, g);
    for (int i = 0; i < 3; ++i)
        h.fAxis1[i] = axis1[i];
    h.fSrcX = srcX;
    h.fSrcZ = srcZ;
    SetTimeAxis(h, rect, size.cy, unit);
    h.nSize[0] = size.cx;
    h.nSize[1] = size.cy;
    // A single grid has two real axes; the other two sizes are 1 so that the product of the sizes
    // still gives the number of points.
    h.nSize[2] = 1;
    h.nSize[3] = 1;
    h.nDims = 2;
    SetKind(h, unit, letters, timeCode, otherCode);
    return WriteQvfFile(path, h, values.get(), n * g.count);
}
} // namespace

// The extension of path selects the form. A QVF file takes the grids together, with missing ones
// derived when no letters are given. SDS and SEG-Y hold one grid per file, so further grids go to
// sibling files and nothing is derived.
bool CSdsPC::OnSaveModel(const char* path, float* p, float* q, float* r, CRectR rect, CSizeN size,
                         SDS_TRACEINFO* /*info*/, const char* letters, DATAUNIT unit) {
    if (!p || !path || size.cy <= 1 || size.cx <= 0) return false;
    const size_t len = std::strlen(path);
    TYPEFILE type = TYPEFILE_QVF;
    // A name without a dot four characters from its end is taken as QVF. An SDS or SEG-Y type is
    // set only inside this branch, so len - 4 can be used later to cut off the extension.
    if (len > 4 && path[len - 4] == '.') {
        const char* ext = path + len - 4;
        if (strcasecmp(ext, ".rec") == 0 || strcasecmp(ext, ".sec") == 0)
            type = TYPEFILE_SDS;
        else if (strcasecmp(ext, ".sgy") == 0)
            type = TYPEFILE_SEGY;
        else if (strcasecmp(ext, ".qvf") != 0)
            return false;
    }
    if (type != TYPEFILE_QVF) {
        if (!OnSave(path, p, rect, size, 0, 0, false, nullptr, unit)) return false;
        const float* side[2] = {q, r};
        const char defaults[2] = {'Q', 'R'};
        const size_t nLetters = letters ? std::strlen(letters) : 0;
        for (int i = 0; i < 2; ++i) {
            if (!side[i]) continue;
            // Position 0 of the letters belongs to P, hence the i + 1. Letters that do not reach
            // this far leave Q or R.
            const char letter = (nLetters > static_cast<size_t>(i + 1)) ? letters[i + 1] : defaults[i];
            // Builds the name from the stem, the letter and an upper-case extension: model.rec
            // with Q becomes model_Q.REC. P has already been saved under path itself.
            std::string name(path, len - 4);
            name += '_';
            name += letter;
            name += (type == TYPEFILE_SDS) ? ".REC" : ".SGY";
            if (!OnSave(name.c_str(), const_cast<float*>(side[i]), rect, size, 0, 0, false, nullptr, unit))
                return false;
        }
        return true;
    }

    // A single column has no spacing, so its step is set to 1 instead of dividing by zero.
    const float axis1[3] = {static_cast<float>(rect.left), static_cast<float>(rect.right),
                            size.cx > 1 ? static_cast<float>((rect.right - rect.left) / (size.cx - 1))
                                        : 1.0f};
    return WriteModelGrid(path, p, q, r, letters, rect, size, unit, axis1, 0.0f, 0.0f, "XTZY", "XZTY");
}

// Variant of OnSaveModel for columns along depth; it writes QVF alone and needs at least two
// columns because the step divides by size.cx - 1. When info is given it must hold a record for
// each column.
bool CSdsPC::OnSaveModelVSP(const char* path, float* p, float* q, float* r, CRectR rect, CSizeN size,
                            SDS_TRACEINFO* info, const char* letters, DATAUNIT unit) {
    TYPEFILE type;
    if (!p || !path || size.cy <= 1 || size.cx <= 1 || !GetTypeFromFileName(path, type) ||
        type != TYPEFILE_QVF)
        return false;
    // Columns lie along depth: their receiver depths when records are given.
    float lo = static_cast<float>(rect.left), hi = static_cast<float>(rect.right);
    float srcX = 0.0f, srcZ = 0.0f;
    if (info) {
        // The records need not be ordered by depth, so the smallest and largest are searched. The
        // header stores just this range and an even step, not the individual depths.
        lo = hi = info[0].recZ;
        for (int i = 1; i < size.cx; ++i) {
            if (info[i].recZ < lo) lo = info[i].recZ;
            if (info[i].recZ > hi) hi = info[i].recZ;
        }
        // One source position is stored for the whole grid, taken from the first record.
        srcX = info[0].srcX;
        srcZ = info[0].srcZ;
    }
    const float axis1[3] = {lo, hi, (hi - lo) / static_cast<float>(size.cx - 1)};
    return WriteModelGrid(path, p, q, r, letters, rect, size, unit, axis1, srcX, srcZ, "ZTXY", "ZXTY");
}

// Extends an existing series at its end. fp must be open for reading and writing, and count must
// match the sizes in fresh. Values lie snapshot after snapshot, so growing the third size and
// adding data at the end is enough. The file is left open for the caller in each case.
bool CSdsPC::AppendSnapshot(FILE* fp, const char* path, const QVF_FILEHEADER& fresh, const float* values,
                            long long count) {
    QVF_FILEHEADER old;
    if (!s_SeekTo(fp, 0) || !s_ReadAll(fp, &old, sizeof(old))) return false;
    // Appended values are read with the old header, so the plane sizes and the number of
    // components must agree. A file with several blocks is refused, because its end is not the end
    // of the first block's series.
    if (old.nSize[0] != fresh.nSize[0] || old.nSize[1] != fresh.nSize[1] ||
        old.nComponents != fresh.nComponents || old.nBlocks > 1 || old.nBlock != 0) {
        u_Print("File header is not supported addition new data\n");
        u_Print("nx=(%d,%d), ny=(%d,%d), components=(%d,%d), blocks=%d, block index=%d\n", fresh.nSize[0],
                old.nSize[0], fresh.nSize[1], old.nSize[1], fresh.nComponents, old.nComponents, old.nBlocks,
                old.nBlock);
        return false;
    }
    const long long oldBytes = s_QvfDataBytes(old);
    const long long size = s_FileSize(path);
    if (size < 0) {
        u_Print("Unable to get file's %s stat!\n", path);
        return false;
    }
    // The series must hold exactly what its header claims, or the new
    // snapshots would land at the wrong time index.
    if (oldBytes < 0 || size != QVF_HEADER_SIZE + oldBytes) {
        u_Print("Error! %s holds %lld bytes but its header claims %lld: no snapshot is appended\n", path,
                size, QVF_HEADER_SIZE + oldBytes);
        return false;
    }
    QVF_FILEHEADER grown = old;
    grown.nSize[2] += fresh.nSize[2];
    // The series keeps its old start and takes the end of the new data. Three snapshots from 0 to
    // 0.2 and one more at 0.3 give four in all and a step of 0.3 / 3 = 0.1.
    grown.fAxis3[1] = fresh.fAxis3[1];
    // At least 2, so that the division by total - 1 cannot be by zero.
    const int total = grown.nSize[2] < 2 ? 2 : grown.nSize[2];
    grown.fAxis3[2] = (grown.fAxis3[1] - grown.fAxis3[0]) / static_cast<float>(total - 1);

    // Values first, header last: a failure leaves the old series as it was.
    const bool ok = s_SeekTo(fp, size) &&
                    s_WriteAll(fp, values, sizeof(float) * static_cast<size_t>(count)) && fflush(fp) == 0 &&
                    s_SeekTo(fp, 0) && s_WriteAll(fp, &grown, sizeof(grown)) && fflush(fp) == 0;
    if (!ok) {
        u_Print("Error! %s: the snapshot could not be appended; the series is left as it was\n", path);
        // Cuts off values already added and puts the old header back, because the failure may have
        // come after part of the new header was written. The return value stays false either way.
        s_TruncateFile(fp, size);
        if (s_SeekTo(fp, 0)) s_WriteAll(fp, &old, sizeof(old));
    }
    return ok;
}

// Adds snapshots to a QVF file, or creates it when there is none to extend. The size, cube and
// arrays describe only the new snapshots; size.cz may be 1, while the other two need 2 or more for
// their steps. At least one of a, b and c is needed, and d alone is refused.
bool CSdsPC::OnAddToQVF_SNAP(const char* path, C3DSizeN& size, CCubeR& cube, const char* letters,
                             CPointR& point, float* a, float* b, float* c, float* d) {
    TYPEFILE type;
    if (size.cx < 2 || size.cy < 2 || size.cz < 1 || (!a && !b && !c) || !path ||
        !GetTypeFromFileName(path, type) || type != TYPEFILE_QVF)
        return false;
    const float* arrays[4] = {a, b, c, d};
    const size_t nLetters = letters ? std::strlen(letters) : 0;
    QVF_FILEHEADER h = s_NewQvfHeader(path);
    const float* given[4];
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        if (!arrays[i]) continue;
        // The letter is looked up by argument position while the component slot is packed, so with
        // "ABCD" and b missing the stored letters are A and C. A position without a letter gets a
        // question mark.
        h.szComponents[count] = (static_cast<size_t>(i) < nLetters) ? letters[i] : '?';
        given[count++] = arrays[i];
    }
    h.nComponents = count;
    const int nx = size.cx, ny = size.cy, nz = size.cz;
    h.fAxis1[0] = static_cast<float>(cube.x1);
    h.fAxis1[1] = static_cast<float>(cube.x2);
    h.fAxis1[2] = static_cast<float>((cube.x2 - cube.x1) / (nx - 1));
    h.fAxis2[0] = static_cast<float>(cube.y1);
    h.fAxis2[1] = static_cast<float>(cube.y2);
    h.fAxis2[2] = static_cast<float>((cube.y2 - cube.y1) / (ny - 1));
    h.fAxis3[0] = static_cast<float>(cube.z1);
    h.fAxis3[1] = static_cast<float>(cube.z2);
    // With one snapshot there is no interval to divide, so the step is the length of the given
    // range.
    h.fAxis3[2] = static_cast<float>(nz >= 2 ? (cube.z2 - cube.z1) / (nz - 1) : cube.z2 - cube.z1);
    h.fSrcX = static_cast<float>(point.x);
    h.fSrcZ = static_cast<float>(cube.z1);
    h.nSize[0] = nx;
    h.nSize[1] = ny;
    h.nSize[2] = nz;
    h.nSize[3] = 1;
    h.nDims = 3;
    std::memcpy(h.szAxisCode, "XZTY", 4);
    std::strcpy(h.szKind, "Snap");

    const long long points = static_cast<long long>(nx) * ny * nz;
    const long long total = points * count;
    // The interleaved copy is complete before the file is opened, so a shortage of memory cannot
    // disturb an existing series.
    std::unique_ptr<float[]> values(new (std::nothrow) float[total]);
    if (!values) {
        u_Print("Memory allocation error: new float[%lld]\n", total);
        return false;
    }
    for (int k = 0; k < count; ++k)
        for (long long i = 0; i < points; ++i)
            values[i * count + k] = given[k][i];

    // Mode "rb+" opens an existing file without emptying it and fails when there is none, which
    // leads to a new file below.
    FILE* fp = fopen(path, "rb+");
    if (fp) {
        QVF_FILEHEADER probe;
        // Tests merely whether a whole header can be read; AppendSnapshot reads it again from the
        // start. A shorter file is treated as absent and replaced.
        if (s_ReadAll(fp, &probe, sizeof(probe))) {
            bool ok = AppendSnapshot(fp, path, h, values.get(), total);
            // The close stands first so that it is carried out after a failed append too, and its
            // own failure counts. A refused append returns from here and does not go on to
            // overwrite the series.
            ok = s_CloseFile(fp) && ok;
            return ok;
        }
        s_CloseFile(fp);
    }
    return WriteQvfFile(path, h, values.get(), total);
}
