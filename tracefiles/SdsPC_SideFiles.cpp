// Side files of a trace file: the ".inf" header description and the ".cr2"
// trace-table cache.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/stat.h>

namespace {
// Default for one descriptor. kind 0 means a 16-bit and 1 a 32-bit integer. pos is the 1-based
// byte position in the trace header, or the factor itself in the kmTrs and kmCrd entries; -1 means
// the header has no such value.
struct SpyDefault {
    int16_t kind;
    double pos;
};

// Defaults of the eleven descriptors: SDS column and SEG-Y/QVF column.
const SpyDefault kSdsDefaults[SPY_COUNT] = {{1, 21}, {1, 73},  {1, 29},  {1, 77}, {1, -1}, {1, -1},
                                            {1, 17}, {1, 1.0}, {1, 1.0}, {1, 13}, {1, -1}};
// The order is that of the names in ValidateDescriptors. The coordinate positions 73 to 85 are the
// ones CreateSGYHeaderTrace fills, and the two scalers have kind 0 because they are 16-bit fields
// there.
const SpyDefault kSegyDefaults[SPY_COUNT] = {{1, 73}, {1, 77},  {1, 81},  {1, 85}, {1, 45}, {1, 41},
                                             {1, 17}, {1, 1.0}, {1, 1.0}, {0, 71}, {0, 69}};

// Keys of the description file; "Part0=" and "Part1=" both name descriptor 6.
struct InfKey {
    const char* key;
    int index;
};
const InfKey kInfKeys[] = {{"ShotX=", SPY_SHOT_X},
                           {"ShotY=", SPY_SHOT_Y},
                           {"RecvX=", SPY_RECV_X},
                           {"RecvY=", SPY_RECV_Y},
                           {"ShotZ=", SPY_SHOT_Z},
                           {"RecvZ=", SPY_RECV_Z},
                           {"Part0=", SPY_PART},
                           {"Part1=", SPY_PART},
                           {"kmTrs=", SPY_KM_TRS},
                           {"kmCrd=", SPY_KM_CRD},
                           {"CoorScaler=", SPY_COOR_SCALER},
                           {"ElevScaler=", SPY_ELEV_SCALER}};

// Applies one line such as "ShotX=long,73", "RecvX=nouse" or "kmCrd=0.01". The line is cut at a
// semicolon in place. A key must start in the first column, and a line that cannot be understood
// leaves the descriptor as it was.
void ApplyInfLine(SPY_INFO* spy, char* line) {
    char* comment = std::strchr(line, ';');
    if (comment) *comment = 0;
    // The shortest keys have six characters, so anything below seven has no room for a value.
    if (std::strlen(line) < 7) return;
    for (const InfKey& k : kInfKeys) {
        const size_t klen = std::strlen(k.key);
        if (std::strncmp(line, k.key, klen) != 0) continue;
        const char* value = line + klen;
        SPY_INFO& d = spy[k.index];
        // From this index on, the value is a bare number without a type. For kmTrs and kmCrd it is
        // the factor; for the two scalers it is a position, and nKind 0 makes it a 16-bit field.
        // Text that is not a number reads as 0 and is ignored.
        if (k.index >= SPY_KM_TRS) {
            const double v = std::atof(value);
            if (v > 0) {
                d.dPos = v;
                d.nKind = 0;
                d.nFlag = 0;
            }
            return;
        }
        const char* comma = std::strchr(value, ',');
        if (!comma) {
            // A negative kind makes ReadDescribed report no value, so the matching record field
            // keeps what it had.
            if (std::strncmp(value, "nouse", 5) == 0) {
                d.nKind = -1;
                d.dPos = -1;
            }
            return;
        }
        // Comparing the length as well demands the exact type name: "longer,73" or a blank before
        // the comma is not accepted.
        const size_t tlen = static_cast<size_t>(comma - value);
        int kind = -2;
        if (tlen == 5 && std::strncmp(value, "short", 5) == 0)
            kind = 0;
        else if ((tlen == 4 && std::strncmp(value, "long", 4) == 0) ||
                 (tlen == 5 && std::strncmp(value, "INT32", 5) == 0))
            kind = 1;
        const double pos = std::atof(comma + 1);
        if (kind == -2 || pos <= 0) return;
        d.nKind = static_cast<int16_t>(kind);
        d.dPos = pos;
        // Both part keys fill the same descriptor, and the flag records which of them was used.
        if (k.index == SPY_PART) d.nFlag = (std::strncmp(k.key, "Part1=", 6) == 0) ? 1 : 0;
        return;
    }
}

// Value of a descriptor in a header of headerSize bytes; false when the
// descriptor is unused or lies outside the header.
bool ReadDescribed(const SPY_INFO& d, const unsigned char* header, int headerSize, double& value) {
    // value is left untouched on false. The size test comes before the cast, so a huge position
    // cannot overflow the int. In a 240-byte header, a 4-byte value may start at position 237 at
    // the latest, since 236 + 4 = 240.
    if (d.nKind < 0 || !(d.dPos > 0) || d.dPos > headerSize) return false;
    const int off = static_cast<int>(d.dPos) - 1;
    const int width = (d.nKind == 0) ? 2 : 4;
    if (off < 0 || off + width > headerSize) return false;
    if (width == 2) {
        int16_t v;
        // memcpy is used because a described position need not be aligned. The bytes are taken in
        // host order, so a SEG-Y header must have been swapped first.
        std::memcpy(&v, header + off, 2);
        value = v;
    } else {
        int32_t v;
        std::memcpy(&v, header + off, 4);
        value = v;
    }
    return true;
}

// Positive scalers multiply and negative ones divide, so -100 gives 0.01. Values from -1 to 1,
// including an unset 0, mean no scaling.
double ScalerFactor(double s) {
    if (s > 1) return s;
    if (s < -1) return 1.0 / -s;
    return 1.0;
}

template <typename T> bool ReadOne(FILE* fp, T& v) {
    return fread(&v, sizeof(T), 1, fp) == 1;
}

// Needed besides the ordering tests on a cached axis, because an infinite end value would still be
// greater than the start.
bool AllFinite(const double (&axis)[3]) {
    return std::isfinite(axis[0]) && std::isfinite(axis[1]) && std::isfinite(axis[2]);
}
} // namespace

// The extension is added to the full name, not exchanged: "line.sgy" becomes "line.sgy.inf".
CString CSdsPC::SideFileName(const char* path, const char* ext) {
    CString name(path ? path : "");
    name += ext;
    return name;
}

// Loads the defaults first and lets the ".inf" file override single entries, so the descriptors
// are defined even when there is no such file. m_TypeFile must be known beforehand, as it selects
// the table of defaults.
void CSdsPC::GetInfoTraceFromFile(const char* path) {
    const SpyDefault* defaults = (m_TypeFile == TYPEFILE_SDS) ? kSdsDefaults : kSegyDefaults;
    for (int i = 0; i < SPY_COUNT; ++i) {
        m_spy_info[i].nKind = defaults[i].kind;
        m_spy_info[i].dPos = defaults[i].pos;
        m_spy_info[i].nFlag = 0;
    }
    const CString infPath = SideFileName(path, ".inf");
    FILE* fp = fopen(infPath.GetString(), "rt");
    if (!fp) return;
    char line[100];
    while (fgets(line, sizeof(line), fp)) {
        const size_t len = std::strlen(line);
        // The rest of a line longer than 99 characters is not a new line.
        if (len == sizeof(line) - 1 && line[len - 1] != '\n') {
            ApplyInfLine(m_spy_info, line);
            int ch;
            while ((ch = fgetc(fp)) != EOF && ch != '\n') {
            }
            continue;
        }
        ApplyInfLine(m_spy_info, line);
    }
    fclose(fp);
}

// Reports descriptors that reach past the trace header; ReadDescribed would just skip them
// silently. The two km entries are left out because they hold factors, not positions.
bool CSdsPC::ValidateDescriptors(const char* infPath) {
    const int headerSize = (m_TypeFile == TYPEFILE_SDS) ? SDS_HEADER_SIZE : SGY_HEADER_SIZE;
    static const char* const names[SPY_COUNT] = {"ShotX", "ShotY",      "RecvX",     "RecvY",
                                                 "ShotZ", "RecvZ",      "Part",      "kmTrs",
                                                 "kmCrd", "CoorScaler", "ElevScaler"};
    for (int i = 0; i < SPY_COUNT; ++i) {
        if (i == SPY_KM_TRS || i == SPY_KM_CRD) continue;
        const SPY_INFO& d = m_spy_info[i];
        if (d.nKind < 0 || !(d.dPos > 0)) continue;
        const int width = (d.nKind == 0) ? 2 : 4;
        // A 4-byte value at position 238 of a 240-byte header would end at byte 241 and is
        // refused.
        if (d.dPos - 1 + width > headerSize) {
            u_Print("Error! %s: %s position %g lies outside the %d-byte trace header (a %d-byte value "
                    "needs a position from 1 to %d)\n",
                    infPath, names[i], d.dPos, headerSize, width, headerSize - width + 1);
            return false;
        }
    }
    return true;
}

// Fills a record from a raw trace header by way of the descriptors. Fields whose descriptor is
// unused keep their earlier contents. The header must be in host byte order.
bool CSdsPC::SetTraceInfo(SDS_TRACEINFO& rec, const void* header, PARTITITION_INFO* /*part*/) {
    const unsigned char* h = static_cast<const unsigned char*>(header);
    const int size = (m_TypeFile == TYPEFILE_SDS) ? SDS_HEADER_SIZE : SGY_HEADER_SIZE;
    double s = 0;
    const double d0 = ReadDescribed(m_spy_info[SPY_COOR_SCALER], h, size, s) ? ScalerFactor(s) : 1.0;
    const double g = ReadDescribed(m_spy_info[SPY_ELEV_SCALER], h, size, s) ? ScalerFactor(s) : 1.0;
    double d = d0;
    const SPY_INFO& km = m_spy_info[SPY_KM_CRD];
    // The user's factor applies to X and Y on top of the header scaler, while depths use the
    // elevation scaler alone. A raw 123456 with scaler -100 and factor 1 becomes 1234.56.
    if (km.nKind >= 0 && km.dPos > 0) d *= km.dPos;
    double v = 0;
    if (ReadDescribed(m_spy_info[SPY_SHOT_X], h, size, v)) rec.srcX = static_cast<float>(v * d);
    if (ReadDescribed(m_spy_info[SPY_SHOT_Y], h, size, v)) rec.srcY = static_cast<float>(v * d);
    if (ReadDescribed(m_spy_info[SPY_RECV_X], h, size, v)) rec.recX = static_cast<float>(v * d);
    if (ReadDescribed(m_spy_info[SPY_RECV_Y], h, size, v)) rec.recY = static_cast<float>(v * d);
    if (ReadDescribed(m_spy_info[SPY_SHOT_Z], h, size, v)) rec.srcZ = static_cast<float>(v * g);
    if (ReadDescribed(m_spy_info[SPY_RECV_Z], h, size, v)) rec.recZ = static_cast<float>(v * g);
    if (ReadDescribed(m_spy_info[SPY_PART], h, size, v)) rec.nPart = static_cast<int32_t>(v);
    return true;
}

// Loads the trace table from the ".cr2" cache, reading the fields in exactly the order
// SetInfoHeaderFromFile writes them. Members are overwritten as the reading goes on, so after a
// false result they may hold a mixture of old and cached values and must be set anew.
bool CSdsPC::GetInfoHeaderFromFile(const char* path, int bSkipLengthCheck) {
    const CString cachePath = SideFileName(path, ".cr2");
    const char* name = cachePath.GetString();
    FILE* fp = fopen(name, "rb");
    if (!fp) return false;
    // Raised once the cache file opens, before its contents are judged. While it is set,
    // SetInfoHeaderFromFile refuses calls with bWrite 0.
    m_bInfoFromCache = 1;
    struct stat st;
    const long long cacheSize = (stat(name, &st) == 0) ? static_cast<long long>(st.st_size) : 0;

    bool ok = false;
    int32_t version = 0, count = 0, len = 0, swap = 0, maxPart = 0, format = 0, unit = 0;
    int64_t dataLen = 0, stamp = 0;
    double scale = 1.0;
    // Runs once; a break from any check leads to the shared fclose with ok still false.
    do {
        if (!ReadOne(fp, version)) {
            u_Print("%s is not used, fread error\n", name);
            break;
        }
        if (version != 2) {
            u_Print("%s is not used (version control), data=%d version, realSrc=%d version\n", name, version,
                    2);
            break;
        }
        if (!ReadOne(fp, dataLen)) {
            u_Print("%s is not used, fread error\n", name);
            break;
        }
        // A cache describes one state of its data file: it is used only for a
        // file of exactly the size it records (never for an empty one).
        if (!bSkipLengthCheck && (dataLen != m_nFileSize || m_nFileSize <= 0)) {
            u_Print("%s is not used (file lenght control), data=%lld, real=%lld\n", name,
                    static_cast<long long>(dataLen), m_nFileSize);
            break;
        }
        // The time stamp is read just to get past it and is not compared with anything.
        if (!ReadOne(fp, stamp) || !ReadOne(fp, count)) {
            u_Print("%s is not used, fread error\n", name);
            break;
        }
        // The table must fit in the cache file that holds it.
        if (count <= 0 || (cacheSize > 0 && count > (cacheSize - 220) / 44)) {
            u_Print("%s is not used, TraceCount=%d\n", name, count);
            break;
        }
        if (!ReadOne(fp, len)) {
            u_Print("%s is not used, fread error\n", name);
            break;
        }
        if (len <= 0) {
            u_Print("%s is not used, TraceLen error\n", name);
            break;
        }
        m_nTraceCount = count;
        m_nTraceLen = len;
        // The comparisons are negated so that NaN fails them. A positive step also matters because
        // CacheFitsFile divides by it.
        if (fread(m_traseParam, sizeof(double), 3, fp) != 3 || !(m_traseParam[2] > 0) ||
            !(m_traseParam[0] < m_traseParam[1]) || !AllFinite(m_traseParam)) {
            u_Print("%s is not used, traseParam error\n", name);
            break;
        }
        if (fread(m_traseXY, sizeof(double), 3, fp) != 3 || !AllFinite(m_traseXY)) {
            // Clears the members so that a partial or non-finite triple does not stay behind.
            m_traseXY[0] = m_traseXY[1] = m_traseXY[2] = 0;
            u_Print("%s is not used, traseXY error\n", name);
            break;
        }
        if (!ReadOne(fp, swap)) {
            u_Print("%s is not used, Swap error\n", name);
            break;
        }
        if (!ReadOne(fp, maxPart)) {
            u_Print("%s is not used, maxPart error\n", name);
            break;
        }
        if (!ReadOne(fp, format)) {
            u_Print("%s is not used, DataType error\n", name);
            break;
        }
        m_nSwap = swap;
        m_nMaxPart = maxPart;
        m_nDataFormat = format;
        // The cached descriptors replace those set up by GetInfoTraceFromFile, so they match the
        // way the cached records were made.
        if (fread(m_spy_info, sizeof(SPY_INFO), SPY_COUNT, fp) != SPY_COUNT) {
            u_Print("%s is not used\n", name);
            break;
        }
        // The old table is released before the new one is requested. If the allocation fails,
        // m_pSR is null and the cache is not used.
        delete[] m_pSR;
        m_pSR = new (std::nothrow) SDS_TRACEINFO[count]();
        if (!m_pSR) break;
        if (fread(m_pSR, sizeof(SDS_TRACEINFO), static_cast<size_t>(count), fp) !=
                static_cast<size_t>(count) ||
            !ReadOne(fp, unit) || !ReadOne(fp, scale))
            break;
        m_nUnit = unit;
        m_dScale = scale;
        // Has to wait until the table and the scalar members are loaded, since it checks them
        // against each other and the data file.
        if (!bSkipLengthCheck && !CacheFitsFile(name)) break;
        // The component letters are an optional tail: a cache that ends before them is still
        // accepted, and the members keep their present values.
        char letters[8];
        if (fread(letters, 1, 8, fp) == 8) {
            std::memcpy(m_szComponents, letters, 8);
            char current;
            if (ReadOne(fp, current)) m_cComponent = current;
        }
        ok = true;
    } while (false);
    fclose(fp);
    return ok;
}

// Tests whether the loaded members could describe the open data file at all, so that later reads,
// which rely on the cached positions, stay inside it. It reads no trace data.
bool CSdsPC::CacheFitsFile(const char* cachePath) const {
    // Where the traces of each format begin, the header each one starts with,
    // and the fewest bytes a trace takes: its header and the two data bytes a
    // scan requires, or, in a QVF file, one 4-byte value of a column (the
    // block header is shared by its columns).
    long long start = 0, header = SDS_HEADER_SIZE, leastTrace = SDS_HEADER_SIZE + 2;
    bool formatOk = m_nDataFormat == SGYDT_INT4 || m_nDataFormat == SGYDT_INT2 ||
                    m_nDataFormat == SGYDT_FLOAT || m_nDataFormat == SGYDT_T1;
    if (m_TypeFile == TYPEFILE_SEGY) {
        start = SGY_FILEHEADER_SIZE;
        header = SGY_HEADER_SIZE;
        leastTrace = SGY_HEADER_SIZE + 2;
        formatOk = SgyBytesPerSample(m_nDataFormat) > 0;
    } else if (m_TypeFile == TYPEFILE_QVF) {
        header = QVF_HEADER_SIZE;
        leastTrace = 4;
        formatOk = true;
    }
    // Bytes left for further traces once the first header has its place. In a SEG-Y file of 4324
    // bytes with a 3600-byte file header and 240-byte trace headers, room is 484; at 242 bytes per
    // trace, that allows 484 / 242 + 1 = 3 traces.
    const long long room = m_nFileSize - start - header;
    if (room < 0 || m_nTraceCount > room / leastTrace + 1) {
        u_Print("%s is not used, TraceCount=%d\n", cachePath, m_nTraceCount);
        return false;
    }
    // No trace holds more samples than its file has bytes, and the sample
    // axis counts the samples of a trace (a one-sample axis is not measured).
    const double axisSamples = (m_traseParam[1] - m_traseParam[0]) / m_traseParam[2] + 1.5;
    // An axis from 0 to 2000 with step 4 gives 501.5, cut to 501, which must equal the trace
    // length.
    if (m_nTraceLen > m_nFileSize || (m_nTraceLen > 1 && std::trunc(axisSamples) != m_nTraceLen)) {
        u_Print("%s is not used, TraceLen error\n", cachePath);
        return false;
    }
    if (m_nMaxPart < 1 || m_nMaxPart > m_nTraceCount) {
        u_Print("%s is not used, maxPart error\n", cachePath);
        return false;
    }
    if (!formatOk) {
        u_Print("%s is not used, DataType error\n", cachePath);
        return false;
    }
    // Each position is checked because traces are later fetched by seeking straight to it, without
    // another scan. For QVF the space required is that of the block header.
    for (int i = 0; i < m_nTraceCount; ++i) {
        const long long pos = m_pSR[i].nFilePos;
        if (pos < start || !FitsInFile(pos, header)) {
            u_Print("%s is not used: trace #%d lies at byte %lld, outside the traces of the %lld-byte data "
                    "file\n",
                    cachePath, i, pos, m_nFileSize);
            return false;
        }
    }
    return true;
}

// Writes the cache, despite its name. With bWrite 0 it writes nothing and just reports whether the
// call was legitimate. The order and widths of the fields must match GetInfoHeaderFromFile; a
// change of layout needs a new version number in both places, or old caches would be misread.
bool CSdsPC::SetInfoHeaderFromFile(const char* path, int bWrite) {
    if (!m_pSR) {
        u_Print("Coordinates buffer error\n");
        return false;
    }
    if (m_bInfoFromCache && !bWrite) {
        u_Print("SetInfoHeaderFromFile illegal call\n");
        return false;
    }
    if (!bWrite) return true;
    // Set before the file is opened, so it stays set even if opening fails.
    m_bInfoFromCache = 1;
    const CString cachePath = SideFileName(path, ".cr2");
    FILE* fp = fopen(cachePath.GetString(), "wb");
    if (!fp) {
        u_Print("Open %s error\n", cachePath.GetString());
        return false;
    }
    const int32_t version = 2;
    // The size of the data file ties the cache to it: when the size differs on the next opening,
    // the cache is rejected.
    const int64_t dataLen = m_nFileSize;
    const int64_t stamp = static_cast<int64_t>(time(nullptr));
    // Copies in fixed-width variables, because the writes below give their sizes as literal byte
    // counts.
    const int32_t count = m_nTraceCount, len = m_nTraceLen, swap = m_nSwap, maxPart = m_nMaxPart,
                  format = m_nDataFormat, unit = m_nUnit;
    fwrite(&version, 4, 1, fp);
    fwrite(&dataLen, 8, 1, fp);
    fwrite(&stamp, 8, 1, fp);
    fwrite(&count, 4, 1, fp);
    fwrite(&len, 4, 1, fp);
    fwrite(m_traseParam, sizeof(double), 3, fp);
    fwrite(m_traseXY, sizeof(double), 3, fp);
    fwrite(&swap, 4, 1, fp);
    fwrite(&maxPart, 4, 1, fp);
    fwrite(&format, 4, 1, fp);
    fwrite(m_spy_info, sizeof(SPY_INFO), SPY_COUNT, fp);
    if (count > 0) fwrite(m_pSR, sizeof(SDS_TRACEINFO), static_cast<size_t>(count), fp);
    fwrite(&unit, 4, 1, fp);
    fwrite(&m_dScale, sizeof(double), 1, fp);
    // These nine bytes form the tail that the reader treats as optional, so they have to stay at
    // the end.
    fwrite(m_szComponents, 1, 8, fp);
    fwrite(&m_cComponent, 1, 1, fp);
    fclose(fp);
    return true;
}
