// Joining per-shot files (name-1.ext, name-2.ext, ...) into one QVF file of
// one block per shot, or into one SEG-Y or SDS file trace by trace.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
// Replaces the last four characters by the shot number and ext, so shot.qvf with 3 gives
// shot-3.qvf. The path must have at least four characters; both callers check that before coming
// here.
std::string PartialName(const char* path, int k, const char* ext) {
    std::string name(path, std::strlen(path) - 4);
    return name + "-" + std::to_string(k) + ext;
}

// One per-shot QVF file that is to become a block of the joined file.
struct QvfPart {
    // Shot number from the file name, starting at 1. It is stored because missing numbers are
    // skipped and the position in the list may differ from it.
    int k;
    std::string name;
    QVF_FILEHEADER header;
    long long sliceValues; // components x axis-1 x axis-2 values
    long long slices;      // axis-3 x axis-4 sizes
};

// Checks one partial file: its header must be readable and its file must hold
// every value the header claims.
bool InspectPart(QvfPart& part) {
    FILE* fp = fopen(part.name.c_str(), "rb");
    if (!fp) {
        u_Print("Error! The partial file %s cannot be opened\n", part.name.c_str());
        return false;
    }
    const bool read = s_ReadAll(fp, &part.header, sizeof(part.header));
    s_CloseFile(fp);
    // Minus one covers an unreadable header, so it shares the message with a header whose sizes
    // s_QvfDataBytes rejects.
    const long long bytes = read ? s_QvfDataBytes(part.header) : -1;
    if (bytes < 0) {
        u_Print("Error! The partial file %s has no valid QVF header\n", part.name.c_str());
        return false;
    }
    const long long size = s_FileSize(part.name.c_str());
    // Extra bytes behind the claimed data are accepted, since CopyPart copies just what the header
    // claims. A negative size from a failed query is also caught here.
    if (size < QVF_HEADER_SIZE + bytes) {
        u_Print("Error! The partial file %s is truncated: %lld bytes, its header claims %lld\n",
                part.name.c_str(), size, QVF_HEADER_SIZE + bytes);
        return false;
    }
    const QVF_FILEHEADER& h = part.header;
    // The first factor is widened to 64 bits so that the product is not formed in int.
    part.sliceValues = static_cast<long long>(h.nComponents) * h.nSize[0] * h.nSize[1];
    part.slices = static_cast<long long>(h.nSize[2]) * h.nSize[3];
    return true;
}

// Copies the values of one partial file block slice by slice.
bool CopyPart(FILE* out, const QvfPart& part, std::vector<float>& buf) {
    FILE* in = fopen(part.name.c_str(), "rb");
    if (!in) return false;
    // Skips the part's own header, because the caller has already written a version with the block
    // fields changed.
    bool ok = s_SeekTo(in, QVF_HEADER_SIZE);
    // The buffer is shared between parts and resized when the slice size changes, so memory use
    // stays at one slice however long a part is.
    if (buf.size() != static_cast<size_t>(part.sliceValues))
        buf.assign(static_cast<size_t>(part.sliceValues), 0.0f);
    const size_t bytes = sizeof(float) * buf.size();
    for (long long s = 0; ok && s < part.slices; ++s)
        ok = s_ReadAll(in, buf.data(), bytes) && s_WriteAll(out, buf.data(), bytes);
    s_CloseFile(in);
    if (!ok) u_Print("Error! The partial file %s could not be copied\n", part.name.c_str());
    return ok;
}
} // namespace

// Works in two passes: it inspects the parts and then writes one header and data block for each.
// Numbers from 1 to n without a file are skipped.
bool CSdsPC::OnSaveNQvf2QVF(const char* path, int n) {
    if (!path || !s_HasExtension(path, "qvf")) {
        u_Print("File name '%s' has incorrect extension. It have to be from the set '.qvf'!\n",
                path ? path : "");
        return false;
    }
    // Every partial file present is checked before the output is touched: a
    // truncated or unreadable one fails the join, so that the caller keeps
    // the partial files.
    std::vector<QvfPart> parts;
    for (int k = 1; k <= n; ++k) {
        QvfPart part;
        part.k = k;
        part.name = PartialName(path, k, ".qvf");
        if (!s_FileExists(part.name.c_str())) continue;
        if (!InspectPart(part)) return false;
        parts.push_back(part);
    }
    if (parts.empty()) {
        // Without any part an output left from an earlier run would look like a result of this
        // one, so it is removed.
        std::remove(path);
        return false;
    }
    FILE* out = fopen(path, "wb");
    if (!out) return false;
    std::vector<float> buf;
    bool ok = true;
    for (size_t i = 0; ok && i < parts.size(); ++i) {
        QVF_FILEHEADER h = parts[i].header;
        h.nBlocks = static_cast<int32_t>(parts.size());
        // The block index comes from the shot number and not from the position in the list: parts
        // 1 and 3 give nBlocks 2 with indices 0 and 2.
        h.nBlock = parts[i].k - 1;
        ok = s_WriteAll(out, &h, sizeof(h)) && CopyPart(out, parts[i], buf);
    }
    if (!s_FinishFile(out, path, ok)) {
        u_Print("Error! %s could not be written; the partial files are kept\n", path);
        return false;
    }
    return true;
}

// Joins parts of type partType into the format given by the extension of path. QVF output goes to
// OnSaveNQvf2QVF, which uses neither partType nor offsetStep. For the others the output is opened
// first, and a part that cannot be read ends the join and fails it.
bool CSdsPC::OnSaveNQvf2Sgy(const char* path, int n, TYPEFILE partType, float offsetStep) {
    TYPEFILE type;
    if (!path || std::strlen(path) <= 4 || !GetTypeFromFileName(path, type)) return false;
    if (type == TYPEFILE_QVF) return OnSaveNQvf2QVF(path, n);
    // Indexed by partType, so the entries follow the order of the SDS, SEG-Y and QVF type codes;
    // the range test below keeps the index valid.
    static const char* const kExt[3] = {".rec", ".sgy", ".qvf"};
    if (partType < TYPEFILE_SDS || partType > TYPEFILE_QVF) return false;
    FILE* out = fopen(path, "wb");
    if (!out) return false;
    const double none[3] = {0, 0, 0};
    bool ok = true;
    if (type == TYPEFILE_SEGY) {
        // Neither the trace count nor the axis is known yet, so this header just holds the place
        // until the rewrite at the end.
        const SGY_FILEHEADER fh = CreateSGYHeaderFile(0, none, DATAUNIT_MSEC, 0);
        ok = s_WriteAll(out, fh.b, sizeof(fh.b));
    }
    int written = 0;
    double outAxis[3] = {0, 0, 0};
    bool haveAxis = false;
    for (int k = 1; ok && k <= n; ++k) {
        const std::string name = PartialName(path, k, kExt[partType]);
        if (!s_FileExists(name.c_str())) continue;
        CSdsPC part;
        if (!part.OnOpen(name.c_str()) || part.GetNumTrace() < 1 || part.GetTraceLen() < 1) {
            u_Print("Error! The partial file %s cannot be read\n", name.c_str());
            ok = false;
            break;
        }
        const int len = part.GetTraceLen();
        std::unique_ptr<float[]> trace(new (std::nothrow) float[len]);
        if (!trace) {
            u_Print("Memory allocation error: new float[%d]\n", len);
            ok = false;
            break;
        }
        double axis[3];
        part.GetTraceParam(axis);
        // The file header has room for one axis while parts may differ, so it takes that of the
        // part with the smallest third value. Trace headers still get the axis of their own part.
        if (!haveAxis || axis[2] < outAxis[2]) {
            std::memcpy(outAxis, axis, sizeof(outAxis));
            haveAxis = true;
        }
        for (int i = 0; ok && i < part.GetNumTrace(); ++i) {
            if (!part.GetTrace(i, trace.get(), len)) {
                u_Print("Error! Trace %d of the partial file %s cannot be read\n", i, name.c_str());
                ok = false;
                break;
            }
            ++written;
            // Works on a copy of the record, so the changes to the part number and Y reach the
            // output and not the table of the part.
            SDS_TRACEINFO rec = part.m_pSR[i];
            rec.nPart = k;
            // Spreads the shots along Y when a step is given: shot 3 with a step of 50 gets 2 * 50
            // - 200 = -100 for both source and receiver. Steps up to 0.01 keep the stored
            // coordinates.
            if (offsetStep > 0.01f) rec.srcY = rec.recY = static_cast<float>((k - 1) * offsetStep - 200.0f);
            // The first number runs through the whole output, the second restarts with each part.
            const int counters[2] = {written, i + 1};
            if (type == TYPEFILE_SEGY) {
                // Converts the buffer in place, which is harmless to the next trace because
                // GetTrace fills it again.
                for (int j = 0; j < len; ++j)
                    s_float_to_IBM(&trace[j]);
                const SGY_TRACEHEADER th = CreateSGYHeaderTrace(counters, rec, axis, DATAUNIT_MSEC);
                ok = s_WriteAll(out, th.b, sizeof(th.b)) && s_WriteAll(out, trace.get(), sizeof(float) * len);
            } else {
                const SDS_TRACEHEADER th = CreateSDSHeaderTrace(counters, rec, axis, 0);
                // The length in the header decides how many values are written; a shorter trace is
                // filled up with zeros so that the next header lies where a reader expects it.
                const long long samples = GetTraceLenSDS(&th) / 4;
                ok = s_WriteAll(out, th.b, sizeof(th.b));
                for (long long j = 0; ok && j < samples; ++j) {
                    const float v = j < len ? trace[j] : 0.0f;
                    ok = s_WriteAll(out, &v, sizeof(v));
                }
            }
        }
    }
    if (ok && type == TYPEFILE_SEGY) {
        const SGY_FILEHEADER fh = CreateSGYHeaderFile(written, outAxis, DATAUNIT_MSEC, 0);
        ok = s_SeekTo(out, 0) && s_WriteAll(out, fh.b, sizeof(fh.b));
    }
    // A join that found no trace counts as failed, so a file with nothing but a header is not
    // reported as a result.
    return s_FinishFile(out, path, ok && written > 0);
}
