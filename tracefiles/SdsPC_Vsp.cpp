// Grids written with caller-supplied SDS trace headers (standard or VSP),
// empty SEG-Y files rebuilt from a trace-table cache, and 2-D grids added
// into an existing file.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>

namespace {
// Writes one SDS trace: the header, then (word 11 - word 10) / word 14
// samples of trace i of the grid (zeros past it or for a null grid), coded in
// the header's own sample format. A header without samples is skipped.
bool WriteSdsTrace(FILE* fp, const SDS_TRACEHEADER& h, const float* data, int nx, int nt, int i) {
    // Returning true without writing lets the caller go on to the next trace, so the file may hold
    // fewer traces than the grid has columns.
    if (h.Word(10) >= h.Word(11) || h.Word(14) == 0) return true;
    // The end word lies one step past the last sample, so no 1 is added: words 0, 1000 and 4 give
    // 250 samples. A negative step gives a count below 1 and is skipped too.
    const long long count = (static_cast<long long>(h.Word(11)) - h.Word(10)) / h.Word(14);
    if (count < 1 || count > (1 << 28)) return true;
    // Both buffers are sized for the widest code, 4 bytes a sample. The float buffer starts as
    // zeros, which is what remains for samples beyond nt or when data is null.
    std::unique_ptr<float[]> v(new (std::nothrow) float[count]());
    std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[4 * count]);
    if (!v || !raw) return false;
    // The grid is stored one time row after another, so trace i is a column and its samples lie nx
    // apart.
    for (long long j = 0; j < count && j < nt && data; ++j)
        v[j] = data[j * nx + i];
    const char* f = h.Format();
    size_t bytes = 4 * static_cast<size_t>(count);
    if (f[0] == 'I' && f[1] == '2') {
        for (long long j = 0; j < count; ++j) {
            const int16_t s = s_RoundToInt16(v[j]);
            std::memcpy(raw.get() + 2 * j, &s, 2);
        }
        bytes = 2 * static_cast<size_t>(count);
    } else if (f[0] == 'I' && f[1] == '4') {
        for (long long j = 0; j < count; ++j) {
            // Rounds half up in double precision, where both 32-bit limits are exact, and
            // saturates: 2.5 gives 3, and 3e9 gives INT32_MAX.
            const double r = std::floor(v[j] + 0.5);
            const int32_t s =
                (r > 2147483647.0) ? INT32_MAX : (r < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(r));
            std::memcpy(raw.get() + 4 * j, &s, 4);
        }
    } else if (f[0] == 'T' && f[1] == '1') {
        if (count < 2) return true;
        s_EncodeT1(v.get(), static_cast<int>(count), raw.get());
        bytes = static_cast<size_t>(count);
    } else if (f[0] == 'R' && f[1] == '4')
        std::memcpy(raw.get(), v.get(), bytes);
    else
        return true; // a code without samples: the header has no data to follow
    // The header goes out only here, after the last return that skips a trace; written earlier, it
    // would stand in the file with no samples behind it.
    return s_WriteAll(fp, h.b, sizeof(h.b)) && s_WriteAll(fp, raw.get(), bytes);
}

// Two axes agree when they differ by no more than float rounding of a value
// that went through a file.
bool Near(double a, double b) {
    // The tolerance is relative above 1 and absolute below it: values near 20000 may differ by
    // 0.2, values near 0 by 0.00001. A NaN compares false and so never agrees.
    const double m = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
    return std::fabs(a - b) <= 1e-5 * (m > 1.0 ? m : 1.0);
}
} // namespace

// Saves nx traces of nt samples, each under its own header from records, which holds nx SDS
// headers back to back. For SEG-Y the headers are translated and the samples become IBM floats;
// for the other trace types the headers are written as SDS. vspLayout tells how the coordinate
// words are to be read.
bool CSdsPC::OnSaveVSP(const char* path, float* data, const CSizeN& size, unsigned char* records,
                       int vspLayout) {
    if (!path) return false;
    const size_t n = strnlen(path, 255);
    std::memcpy(m_szFileName, path, n);
    m_szFileName[n] = 0;
    TYPEFILE type;
    // type is used further down only when this is true; all other names return before that.
    const bool traceFile = GetTypeFromFileName(path, type) && type != TYPEFILE_QVF;
    if (!traceFile) u_Print("File '%s' is not saved: processing output in QVF is not supported.\n", path);
    const int nx = size.cx, nt = size.cy;
    // These checks come before fopen because mode "wb" empties an existing file.
    if (nx < 2 || nt < 2 || !records) return false;
    if (!traceFile) {
        u_Print("File '%s' is not saved: VSP output in QVF or SGY is not supported.\n", path);
        return false;
    }
    std::unique_ptr<float[]> trace(new (std::nothrow) float[nt]);
    if (!trace) {
        u_Print("Memory allocation error: new pTmp==NULL\n");
        return false;
    }
    FILE* fp = fopen(path, "wb");
    if (!fp) return false;
    // Copies header i out of the byte array, so records needs no alignment and the caller's
    // headers stay unchanged when a copy is edited.
    auto record = [records](int i) {
        SDS_TRACEHEADER h;
        std::memcpy(h.b, records + static_cast<size_t>(i) * sizeof(h.b), sizeof(h.b));
        return h;
    };
    bool ok = true;
    if (type == TYPEFILE_SEGY) {
        // A SEG-Y file gets one axis for all its traces, taken from the first header; the time
        // words of the later headers are not consulted.
        const SDS_TRACEHEADER first = record(0);
        // The header's end word lies one step past the last sample.
        const double axis[3] = {static_cast<double>(first.Word(10)),
                                static_cast<double>(first.Word(11)) - first.Word(14),
                                static_cast<double>(first.Word(14))};
        // The axis now ends on the last sample, so 1 is added, and the extra 0.5 rounds: words 0,
        // 1000 and 4 give 996 / 4 + 1.5 = 250.5, cut to 250, the same count WriteSdsTrace finds. A
        // zero step gives 0 and is refused.
        const int samples = first.Word(14) != 0 ? static_cast<int>((axis[1] - axis[0]) / axis[2] + 1.5) : 0;
        if (samples < 1) {
            s_AbandonFile(fp, path);
            return false;
        }
        const SGY_FILEHEADER fh = CreateSGYHeaderFile(nx, axis, DATAUNIT_MSEC, 0);
        if (!s_WriteAll(fp, fh.b, sizeof(fh.b))) {
            u_Print("File '%s' is not saved: !fwrite.\n", path);
            s_AbandonFile(fp, path);
            return false;
        }
        std::unique_ptr<float[]> out(new (std::nothrow) float[samples]);
        ok = out != nullptr;
        for (int i = 0; ok && i < nx; ++i) {
            const SDS_TRACEHEADER h = record(i);
            SDS_TRACEINFO rec{};
            // The same word means different things in the two layouts: word 5 is the receiver X in
            // a VSP header but the source X in a standard one. Standard headers supply no depths
            // here, so srcZ and recZ stay zero.
            if (vspLayout) {
                rec.srcX = h.F32At(68);
                rec.srcY = h.F32At(72);
                rec.srcZ = h.F32At(76);
                rec.recX = static_cast<float>(h.Word(5));
                rec.recY = static_cast<float>(h.Word(6));
                rec.recZ = h.F32At(32);
            } else {
                rec.srcX = static_cast<float>(h.Word(5));
                rec.recX = static_cast<float>(h.Word(7));
                rec.srcY = static_cast<float>(h.Word(18));
                rec.recY = static_cast<float>(h.Word(19));
            }
            rec.nPart = h.Word(4);
            for (int j = 0; j < samples; ++j) {
                // out is refilled for each trace because the IBM conversion changes it in place;
                // data itself is left as it was.
                out[j] = (data && j < nt) ? data[static_cast<size_t>(j) * nx + i] : 0.0f;
                s_float_to_IBM(&out[j]);
            }
            const int counters[2] = {h.Word(4), h.Word(2)};
            const SGY_TRACEHEADER th = CreateSGYHeaderTrace(counters, rec, axis, DATAUNIT_MSEC);
            ok = s_WriteAll(fp, th.b, sizeof(th.b)) && s_WriteAll(fp, out.get(), sizeof(float) * samples);
        }
    } else {
        for (int i = 0; ok && i < nx; ++i) {
            SDS_TRACEHEADER h = record(i);
            // VSP headers are forced to the float code, so WriteSdsTrace stores the grid values
            // unrounded. Standard headers keep their own code and may store integers or T1.
            if (vspLayout) {
                h.SetWord(3, 1);
                std::memcpy(h.Format(), "R4  ", 4);
            }
            ok = WriteSdsTrace(fp, h, data, nx, nt, i);
        }
    }
    return s_FinishFile(fp, path, ok);
}

// Variant for typed VSP headers, written as SDS only. All traces are stored as R4 whatever code
// the headers carry, and a single trace is accepted here.
bool CSdsPC::OnSaveVSP(const char* path, float* data, const CSizeN& size, SDS_TRACEHEADER_VSP* records) {
    if (!path) return false;
    const size_t len = std::strlen(path);
    // Only a three-letter extension other than .rec or .sec is refused; a name without a dot in
    // that place passes.
    if (len > 4 && path[len - 4] == '.' && strcasecmp(path + len - 4, ".rec") != 0 &&
        strcasecmp(path + len - 4, ".sec") != 0)
        return false;
    const int nx = size.cx, nt = size.cy;
    if (nx < 1 || nt < 2 || !records) return false;
    FILE* fp = fopen(path, "wb");
    if (!fp) return false;
    bool ok = true;
    for (int i = 0; ok && i < nx; ++i) {
        SDS_TRACEHEADER h;
        std::memcpy(h.b, records[i].b, sizeof(h.b));
        h.SetWord(3, 1);
        std::memcpy(h.Format(), "R4  ", 4);
        ok = WriteSdsTrace(fp, h, data, nx, nt, i);
    }
    return s_FinishFile(fp, path, ok);
}

// Builds a SEG-Y file of zero samples whose headers come from the cached trace table. The data
// file name is the side file name less its last four characters: "line.sgy.cr2" gives "line.sgy".
bool CSdsPC::CreateSGYfile_fromDAT(const char* sidePath) {
    const size_t len = sidePath ? std::strlen(sidePath) : 0;
    if (len < 5) {
        u_Print("File name '%s' has incorrect extension. It have to be from the set '.cr0', '.cr2'!\n",
                sidePath ? sidePath : "");
        return false;
    }
    if (sidePath[len - 4] != '.') {
        u_Print("File extention '%s' has incorrect extension. It have to be from the set '.cr0', '.cr2'!\n",
                sidePath);
        return false;
    }
    const std::string data(sidePath, len - 4);
    TYPEFILE type;
    if (!GetTypeFromFileName(data.c_str(), type) || type != TYPEFILE_SEGY) return false;
    // An existing data file is never overwritten, since its real samples would be replaced by
    // zeros.
    if (s_FileExists(data.c_str())) {
        u_Print("CreateSGYfile_fromDAT error: %s already exist\n", data.c_str());
        return false;
    }
    // The table is loaded into a separate object, so the file this object has open is not
    // disturbed.
    CSdsPC cache;
    cache.m_TypeFile = TYPEFILE_SEGY;
    if (!cache.GetInfoHeaderFromFile(data.c_str(), 1)) return false;
    const DATAUNIT unit = static_cast<DATAUNIT>(cache.m_nUnit);
    const double* axis = cache.m_traseParam;
    // The samples of every trace; a SEG-Y trace header counts at most 32767.
    const double count = (axis[1] - axis[0]) / axis[2] + 1.5;
    // Written as a negated range so that NaN, which a zero step can produce, is refused as well as
    // infinity. The test must precede the conversion to int, which is undefined for such values.
    if (!(count >= 1 && count < 32768)) {
        u_Print("Error! %s: its axis %g .. %g step %g gives %.0f samples per trace; a SEG-Y trace holds 1 to "
                "32767\n",
                sidePath, axis[0], axis[1], axis[2], std::trunc(count));
        return false;
    }
    const int samples = static_cast<int>(count);
    FILE* fp = fopen(data.c_str(), "wb");
    if (!fp) {
        u_Print("CreateSGYfile_fromDAT (%s), open file error", data.c_str());
        return false;
    }
    const SGY_FILEHEADER fh = CreateSGYHeaderFile(cache.m_nTraceCount, axis, unit, 0);
    if (!s_WriteAll(fp, fh.b, sizeof(fh.b))) {
        u_Print("CreateSGYfile_fromDAT (%s), write error\n", data.c_str());
        s_AbandonFile(fp, data.c_str());
        return false;
    }
    // One zero buffer serves every trace; no conversion is needed because zero has the same bytes
    // in IEEE and IBM form.
    const std::unique_ptr<float[]> zeros(new (std::nothrow) float[samples > 0 ? samples : 1]());
    bool ok = zeros != nullptr;
    for (int j = 0; ok && j < cache.m_nTraceCount; ++j) {
        if (j % 1000 == 0) u_Print("*");
        if (j % 100000 == 0) u_Print("\n<%d> trace write...\n", j);
        const SDS_TRACEINFO& rec = cache.m_pSR[j];
        // The first counter runs through the file from 1; the second is the cached number of the
        // trace within its record.
        const int counters[2] = {j + 1, rec.nTraceInRecord};
        const SGY_TRACEHEADER th = CreateSGYHeaderTrace(counters, rec, axis, unit);
        ok = s_WriteAll(fp, th.b, sizeof(th.b)) && s_WriteAll(fp, zeros.get(), sizeof(float) * samples);
        if (!ok) u_Print("CreateSGYfile_fromDAT (%s), write error: i=%d\n", data.c_str(), j);
    }
    if (!s_FinishFile(fp, data.c_str(), ok)) return false;
    u_Print("\nCreateSGYfile_fromDAT (%s), ...OK\n", data.c_str());
    return true;
}

// Reads this object's file as a grid and adds it to path through a second object, which gets this
// object's unit but otherwise starts fresh.
bool CSdsPC::AddToFile2D(const char* path) {
    CSizeN size;
    CRectR rect;
    std::unique_ptr<float[]> grid(GetDataBuferSimple(size, rect));
    if (!grid) {
        u_Print("AddToFile2D error: input file isn't read.\n");
        return false;
    }
    CSdsPC target;
    target.m_nUnit = m_nUnit;
    return target.OnAddToFile2D(path, grid.get(), rect, size);
}

// Creates path from the grid if it does not exist; otherwise replaces it with the sum of both
// grids. Values are added node by node without interpolation, which is why size and bounds must
// match.
bool CSdsPC::OnAddToFile2D(const char* path, float* data, const CRectR& rect, const CSizeN& size) {
    if (!path || !data) return false;
    if (!s_FileExists(path)) return OnSave(path, data, rect, size, 0, 0, false, nullptr, DATAUNIT_NONE);
    // An existing target must be a grid of the same shape: anything else is
    // refused rather than overwritten.
    CSdsPC target;
    CSizeN old;
    CRectR oldRect;
    std::unique_ptr<float[]> sum;
    // sum stays null both when the file cannot be opened and when its grid cannot be read, so one
    // test below covers the two.
    if (target.OnOpen(path)) sum.reset(target.GetDataBuferSimple(old, oldRect));
    target.Clear();
    if (!sum) {
        u_Print("Error! OnAddToFile2D: %s exists but cannot be read; nothing is added\n", path);
        return false;
    }
    // Sizes must be equal exactly, bounds only within Near, since they may have been rounded when
    // the file was written.
    if (!(old == size) || !Near(oldRect.left, rect.left) || !Near(oldRect.right, rect.right) ||
        !Near(oldRect.top, rect.top) || !Near(oldRect.bottom, rect.bottom)) {
        u_Print("Error! OnAddToFile2D: %s holds %d x %d values over (%g, %g)-(%g, %g), the grid %d x %d over "
                "(%g, %g)-(%g, %g); nothing is added\n",
                path, old.cx, old.cy, oldRect.left, oldRect.top, oldRect.right, oldRect.bottom, size.cx,
                size.cy, rect.left, rect.top, rect.right, rect.bottom);
        return false;
    }
    // The product is taken in 64 bits, as a large grid can hold more values than an int counts.
    const long long n = static_cast<long long>(size.cx) * size.cy;
    for (long long i = 0; i < n; ++i)
        sum[i] += data[i];
    // The sum goes to a side name first, so that a failed write keeps the old file.
    const std::string name(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    // The mark goes before the extension, so "line.rec" becomes "line~add.rec" and the side name
    // still has the extension of the target.
    const std::string tmp = name.substr(0, dot) + "~add" + name.substr(dot);
    if (!OnSave(tmp.c_str(), sum.get(), rect, size, 0, 0, false, nullptr, DATAUNIT_NONE)) return false;
    // On POSIX systems rename replaces the old file in one step, so path holds either the old grid
    // or the full sum. If it fails, the side file is removed and the old file remains.
    if (std::rename(tmp.c_str(), path) != 0) {
        u_Print("Error! OnAddToFile2D: %s cannot replace %s\n", tmp.c_str(), path);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool CSdsPC::CreateFileMidVel(CString, CString, double, double) {
    return true;
}
