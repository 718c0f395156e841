// 3-D volume files: an SDS or SEG-Y file of nx x ny zero traces on a regular
// receiver grid, and writing a sub-box of a volume into such a file.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {
// Sample intervals above this many microseconds are stored in milliseconds,
// with the factor kmTrs=1000 in the ".inf" side file telling the reader so.
constexpr double kMaxMicroInterval = 32000.0;

// Clears out side files left by an earlier file of the same name, so that a new volume is not
// paired with an old trace table or scale factor.
void RemoveSideFiles(const char* path) {
    static const char* const kExt[3] = {".inf", ".cr2", ".cr0"};
    for (const char* ext : kExt) {
        const CString side = CSdsPC::SideFileName(path, ext);
        if (s_FileExists(side.GetString())) std::remove(side.GetString());
    }
}

// The stream is closed before ok is tested, so a failed print still closes it, and a failed close
// also makes the result false.
bool WriteKmTrs(const char* path) {
    const CString inf = CSdsPC::SideFileName(path, ".inf");
    FILE* fp = fopen(inf.GetString(), "w");
    if (!fp) return false;
    const bool ok = std::fprintf(fp, "kmTrs=%f\n", 1000.0) > 0;
    return s_CloseFile(fp) && ok;
}

// Stores the low 16 bits of v with the high byte first, as SEG-Y headers need whatever the host
// order: 4000 = 0x0FA0 becomes 0F A0. Higher bits are dropped.
void PutBE16(unsigned char* p, int v) {
    p[0] = static_cast<unsigned char>((v >> 8) & 0xFF);
    p[1] = static_cast<unsigned char>(v & 0xFF);
}

// Rounds half up and keeps the result within 1..32767, so it stays positive in a signed 16-bit
// field: 40.5 gives 41, 0.2 gives 1 and 50000 gives 32767.
int ClampInterval(double v) {
    const double r = std::floor(v + 0.5);
    return r < 1 ? 1 : (r > 32767 ? 32767 : static_cast<int>(r));
}
} // namespace

// Traces are written with X running fastest, as number iy * nx + ix, which is the numbering
// Save3D_data uses to find them again. The cube bounds are grid coordinates; node positions go
// through UnRotate before they are stored.
bool CSdsPC::Create3D_file(const char* path, C3DSizeN size, CCubeR cube, float, DATAUNIT, int) {
    const time_t started = time(nullptr);
    char when[64] = "";
    ctime_r(&started, when);
    u_Print("Create3D_file started in %s\n", when);
    if (!path) return false;
    const char* slash = std::strrchr(path, '/');
    if (slash) {
        const std::string folder(path, static_cast<size_t>(slash - path));
        // The folder string is empty for a path such as "/a.sgy", where there is nothing to look
        // up.
        if (!folder.empty() && access(folder.c_str(), F_OK) != 0) {
            u_Print("Create3D_file error: %s is not accessed\n", folder.c_str());
            return false;
        }
    }
    RemoveSideFiles(path);
    const size_t len = std::strlen(path);
    if (len < 5 || path[len - 4] != '.') return false;
    const char* ext = path + len - 4;
    TYPEFILE type;
    if (strcasecmp(ext, ".rec") == 0 || strcasecmp(ext, ".sec") == 0)
        type = TYPEFILE_SDS;
    else if (strcasecmp(ext, ".sgy") == 0)
        type = TYPEFILE_SEGY;
    else {
        u_Print("Create3D_file (%s) error: format is not supported\n", path);
        return false;
    }
    const int nx = size.cx, ny = size.cy, nz = size.cz;
    // A volume one node wide in X or Y is a plain section, so OnSave writes it with the remaining
    // horizontal axis as its X. A 1 x 1 size matches neither case and is refused below.
    if (nz >= 2 && !(nx >= 2 && ny >= 2)) {
        if (ny == 1 && nx >= 2)
            return OnSave(path, nullptr, CRectR(cube.x1, cube.z1, cube.x2, cube.z2), CSizeN(nx, nz), 0, 0,
                          false, nullptr, DATAUNIT_NONE);
        if (nx == 1 && ny >= 2)
            return OnSave(path, nullptr, CRectR(cube.y1, cube.z1, cube.y2, cube.z2), CSizeN(ny, nz), 0, 0,
                          true, nullptr, DATAUNIT_NONE);
    }
    if (nx < 2 || ny < 2 || nz < 2) {
        u_Print("Create3D_file (%s), size error: X=%d, Y=%d, Z=%d\n", path, nx, ny, nz);
        return false;
    }
    FILE* fp = fopen(path, "wb");
    if (!fp) {
        u_Print("Create3D_file (%s), open file error", path);
        return false;
    }
    // Both ends of the cube are nodes, hence n - 1 steps: 0 to 100 with nx = 5 gives dx = 25. The
    // size check above keeps these divisors at 1 or more.
    const double dx = (cube.x2 - cube.x1) / (nx - 1);
    const double dy = (cube.y2 - cube.y1) / (ny - 1);
    const double dz = (cube.z2 - cube.z1) / (nz - 1);
    const double axis[3] = {cube.z1, cube.z2, dz};
    const bool segy = (type == TYPEFILE_SEGY);
    // Dividing milliseconds by 0.001 gives microseconds: dz = 4 is 4000 and fits, dz = 50 is 50000
    // and exceeds the limit. SDS output never takes this route.
    const bool msInterval = segy && dz / 0.001 > kMaxMicroInterval;

    SDS_TRACEHEADER sdsTemplate;
    long long traceBytes = 4LL * nz;
    if (!segy) {
        const int counters[2] = {1, 1};
        // One header is built for the whole file and patched per trace below. The byte count of
        // the samples is taken from that header, so header and data agree in length.
        sdsTemplate = CreateSDSHeaderTrace(counters, SDS_TRACEINFO{}, axis, 0);
        traceBytes = GetTraceLenSDS(&sdsTemplate);
    }
    // Zero samples: IEEE and IBM zeros are both four zero bytes.
    std::unique_ptr<unsigned char[]> zeros(
        new (std::nothrow) unsigned char[traceBytes > 0 ? traceBytes : 1]());
    if (!zeros) {
        u_Print("Memory allocation error %dB", static_cast<int>(traceBytes));
        s_AbandonFile(fp, path);
        return false;
    }
    const long long traces = static_cast<long long>(nx) * ny;
    const long long expected = segy ? SGY_FILEHEADER_SIZE + traces * (SGY_HEADER_SIZE + traceBytes)
                                    : traces * (SDS_HEADER_SIZE + traceBytes);
    u_Print("File length is %d MB", static_cast<int>(expected / 1000000));

    bool ok = true;
    if (segy) {
        SGY_FILEHEADER fh = CreateSGYHeaderFile(static_cast<int>(traces), axis, DATAUNIT_MSEC, 0);
        // These fields are overwritten with millisecond values: dz = 50 is stored as 50, and z1 =
        // 2000 as 2. Each trace header needs the same interval patch, and the factor follows in
        // the side file.
        if (msInterval) {
            PutBE16(fh.b + 3216, ClampInterval(dz));
            PutBE16(fh.b + 3218, ClampInterval(dz));
            PutBE16(fh.b + 3598, static_cast<int>(std::floor(cube.z1 / 1000.0 + 0.5)));
        }
        if (!s_WriteAll(fp, fh.b, sizeof(fh.b))) {
            u_Print("Create3D_file (%s), write error\n", path);
            s_AbandonFile(fp, path);
            return false;
        }
    }
    for (int iy = 0; ok && iy < ny; ++iy) {
        const CPointR rowStart = UnRotate(cube.x1, cube.y1 + iy * dy);
        for (int ix = 0; ok && ix < nx; ++ix) {
            const CPointR rec = UnRotate(cube.x1 + ix * dx, cube.y1 + iy * dy);
            // With PROMAX set, source and receiver coincide at the node; otherwise all traces of a
            // row share the row's first node as their source.
            const CPointR src = PROMAX ? rec : rowStart;
            SDS_TRACEINFO r{};
            r.srcX = static_cast<float>(src.x);
            r.srcY = static_cast<float>(src.y);
            r.recX = static_cast<float>(rec.x);
            r.recY = static_cast<float>(rec.y);
            const int index = iy * nx + ix;
            if (segy) {
                r.nPart = iy;
                // The SEG-Y counters start at 1, while the SDS words below start at 0.
                const int counters[2] = {index + 1, ix + 1};
                SGY_TRACEHEADER th = CreateSGYHeaderTrace(counters, r, axis, DATAUNIT_MSEC);
                if (msInterval) PutBE16(th.b + 116, ClampInterval(dz));
                ok = s_WriteAll(fp, th.b, sizeof(th.b));
            } else {
                SDS_TRACEHEADER th = sdsTemplate;
                th.SetWord(0, index);
                th.SetWord(1, ix);
                th.SetWord(2, index);
                th.SetWord(4, index);
                const int32_t sx = ScaleCoordinate(r.srcX, COOR_SCALER);
                const int32_t rx = ScaleCoordinate(r.recX, COOR_SCALER);
                th.SetWord(5, sx);
                // The sum is formed in 64 bits because two large scaled coordinates can overflow
                // 32. The halving drops the fraction: 10 and 25 give 17.
                th.SetWord(6, static_cast<int32_t>((static_cast<long long>(sx) + rx) / 2));
                th.SetWord(7, rx);
                th.SetWord(8, 0);
                th.SetWord(18, ScaleCoordinate(r.srcY, COOR_SCALER));
                th.SetWord(19, ScaleCoordinate(r.recY, COOR_SCALER));
                ok = s_WriteAll(fp, th.b, sizeof(th.b));
            }
            ok = ok && s_WriteAll(fp, zeros.get(), static_cast<size_t>(traceBytes));
            if (!ok)
                u_Print("Create3D_file (%s), write error: X=%g (point=%d), Y=%g (point=%d)\n", path, rec.x,
                        ix, rec.y, iy);
        }
    }
    ok = s_FinishFile(fp, path, ok);
    // Without the factor a reader would take the interval as 1000 times too small, so the volume
    // is removed when its side file cannot be written.
    if (ok && msInterval && !WriteKmTrs(path)) {
        std::remove(path);
        ok = false;
    }
    if (!ok) {
        u_Print("Create3D_file (%s), write error\n", path);
        return false;
    }
    u_Print("Create3D_file(%s) elapsed time %6.0f seconds.\n\n", path, difftime(time(nullptr), started));
    return true;
}

// Updates an existing volume in place, one trace at a time. A trace that cannot be read is skipped
// and the rest still go in, with false returned at the end; a failed write stops at once. Traces
// already written keep their new values in both cases.
bool CSdsPC::Save3D_data(C3DSizeN size, CCubeR /*cube*/, CCubeN box, float* volume, unsigned char* mask,
                         int add) {
    const time_t started = time(nullptr);
    if (!volume || size.cz < 1) return false;
    std::unique_ptr<float[]> trace(new (std::nothrow) float[size.cz]);
    if (!trace) return false;
    const int s0 = box.z1, s1 = box.z2, y0 = box.y1, x0 = box.x1;
    const long long W = box.Width(), L = box.Length();
    bool allRead = true;
    for (int iy = box.y1; iy <= box.y2; ++iy) {
        for (int ix = box.x1; ix <= box.x2; ++ix) {
            // L is the row stride of both mask and volume, and W * L is the size of one sample
            // layer. With L = 4 and W = 3, the node one row down and two across has plan 6, and
            // its third sample is volume[2 * 12 + 6] = volume[30].
            const long long plan = (iy - y0) * L + (ix - x0);
            if (mask && mask[plan] == 0) continue;
            const int n = iy * size.cx + ix;
            // The whole trace is read even when values are replaced, because SetTrace writes it
            // back whole and samples outside the box must survive.
            if (!GetTrace(n, trace.get(), size.cz)) {
                u_Print("!GetTrace(nx=%d, ny=%d)\n", ix, iy);
                allRead = false;
                continue;
            }
            // Clipping moves only the start of the loop; the layer is still counted from s0. With
            // s0 = -2, sample 0 takes layer 2 of the volume.
            for (int s = (s0 > 0 ? s0 : 0); s <= s1 && s < size.cz; ++s) {
                const float v = volume[(s - s0) * W * L + plan];
                trace[s] = add ? trace[s] + v : v;
            }
            if (!SetTrace(n, trace.get(), size.cz)) {
                u_Print("!SetTrace(nx=%d, ny=%d)\n", ix, iy);
                u_Print("Save3D_data returns false\n");
                return false;
            }
        }
    }
    u_Print("Save3D_data(%s) elapsed time %6.0f seconds.\n\n", m_szFileName,
            difftime(time(nullptr), started));
    return allRead;
}
