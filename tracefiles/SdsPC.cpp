// Life cycle, accessors, components and positioning of the trace-file object.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

// Manages an object that owns an open trace file and a table with one record per trace. Loading
// code starts the table from an estimate, reserves room before storing each record and skips over
// the samples; during this the trace count is negative, which makes the accessors treat the table
// as empty. Once the count is positive, positions can be read and changed by trace number. Seeks
// go through one routine that picks the call by file size. The static settings defined here are
// shared by all objects.
int CSdsPC::COOR_SCALER = 1;
int CSdsPC::ELEV_SCALER = 1;
bool CSdsPC::PROMAX = false;
bool CSdsPC::LINES_ALONG_Y = false;
int CSdsPC::INLINE_START = 1;
int CSdsPC::INLINE_STEP = 1;
int CSdsPC::CROSSLINE_START = 1;
int CSdsPC::CROSSLINE_STEP = 1;
bool CSdsPC::ZERO_TOP = false;
bool CSdsPC::ELEV_TO_Z = false;
int CSdsPC::bFOOTinHeaders = 0;
bool CSdsPC::bRotate = false;
double CSdsPC::rX00 = 0.0;
double CSdsPC::rY00 = 0.0;
double CSdsPC::rXx0 = 1.0;
double CSdsPC::rYx0 = 0.0;
int CSdsPC::nGridStep = 0;
std::vector<CString> CSdsPC::arPathSubst;

namespace {
// A letter's position selects its name in the next table, so both must keep the same order and
// length: X is at index 4, Horizontal Particle Velocity.
const char kComponentLetters[] = "PQRZXCSTVDELFN";
const char* const kComponentNames[14] = {"Compression Velocity",
                                         "Density",
                                         "Share Velocity",
                                         "Vertical Particle Velocity",
                                         "Horizontal Particle Velocity",
                                         "Normal Stress",
                                         "Stress Shift",
                                         "Time",
                                         "Velocity Spectrum",
                                         "Depth",
                                         "Anisotropy Epsilon",
                                         "Anisotropy Delta",
                                         "Anisotropy Phi",
                                         "Number"};
} // namespace

// The file size and m_spy_info are set here because ResetFields leaves them alone, so they also
// keep their values through Clear.
CSdsPC::CSdsPC() : m_pSR(nullptr), m_fp(nullptr), m_nFileSize(0) {
    std::memset(m_spy_info, 0, sizeof(m_spy_info));
    ResetFields();
}

// Delegating to the default constructor first gives the assignment null pointers to clear instead
// of indeterminate ones.
CSdsPC::CSdsPC(const CSdsPC& other) : CSdsPC() {
    *this = other;
}

CSdsPC::~CSdsPC() {
    Clear();
}

// Overwrites the table and stream pointers without releasing them, so on an object in use it must
// be reached through Clear.
void CSdsPC::ResetFields() {
    m_szFileName[0] = 0;
    m_bInfoFromCache = 0;
    m_pSR = nullptr;
    m_fp = nullptr;
    m_nTraceCount = 0;
    m_nTraceLen = 0;
    for (int i = 0; i < 3; ++i) {
        m_traseParam[i] = 0.0;
        m_traseXY[i] = 0.0;
        m_axis3Param[i] = 0.0;
    }
    m_nfp = -1;
    m_TypeFile = TYPEFILE_SEGY;
    m_nSwap = 0;
    m_nMaxPart = 1;
    m_cComponent = ' ';
    std::memset(m_szComponents, 0, sizeof(m_szComponents));
    m_nDataFormat = 0;
    m_nUnit = DATAUNIT_MSEC;
    m_dScale = 1.0;
    m_bUpdate = 0;
    m_nAxis3Index = 0;
    m_bLargeFile = 0;
}

void CSdsPC::Clear() {
    delete[] m_pSR;
    if (m_fp) fclose(m_fp);
    ResetFields();
}

CSdsPC& CSdsPC::operator=(const CSdsPC& other) {
    if (this == &other) return *this;
    Clear();
    std::memcpy(m_szFileName, other.m_szFileName, sizeof(m_szFileName));
    m_szFileName[sizeof(m_szFileName) - 1] = 0;
    m_bUpdate = other.m_bUpdate;
    // The copy opens its own stream by name and does not share the other's handle, so each object
    // closes its own and keeps its own position. The new stream starts at byte 0, and m_fp stays
    // null if the open fails.
    if (other.m_fp) m_fp = fopen(m_szFileName, m_bUpdate ? "rb+" : "rb");
    m_nTraceCount = other.m_nTraceCount;
    // A table still being built has a negative count, so its records are not copied.
    if (other.m_pSR && other.m_nTraceCount > 0) {
        m_pSR = new (std::nothrow) SDS_TRACEINFO[other.m_nTraceCount];
        if (!m_pSR)
            u_Print("Error! Memory allocation error: m_pSR==NULL\n");
        else
            std::memcpy(m_pSR, other.m_pSR, sizeof(SDS_TRACEINFO) * other.m_nTraceCount);
    }
    m_bInfoFromCache = other.m_bInfoFromCache;
    m_nTraceLen = other.m_nTraceLen;
    for (int i = 0; i < 3; ++i) {
        m_traseParam[i] = other.m_traseParam[i];
        m_traseXY[i] = other.m_traseXY[i];
        m_axis3Param[i] = other.m_axis3Param[i];
    }
    m_TypeFile = other.m_TypeFile;
    m_nSwap = other.m_nSwap;
    m_nMaxPart = other.m_nMaxPart;
    m_cComponent = other.m_cComponent;
    std::memcpy(m_szComponents, other.m_szComponents, sizeof(m_szComponents));
    m_nDataFormat = other.m_nDataFormat;
    m_nUnit = other.m_nUnit;
    m_dScale = other.m_dScale;
    m_nFileSize = other.m_nFileSize;
    std::memcpy(m_spy_info, other.m_spy_info, sizeof(m_spy_info));
    m_nAxis3Index = other.m_nAxis3Index;
    m_bLargeFile = other.m_bLargeFile;
    return *this;
}

// Returns 0 without a table and also while the count is negative during loading.
int CSdsPC::GetNumTrace() const {
    return (m_pSR && m_nTraceCount > 0) ? m_nTraceCount : 0;
}

int CSdsPC::GetTraceLen() const {
    return (m_pSR && m_nTraceLen > 0) ? m_nTraceLen : 0;
}

int CSdsPC::GetTraceParam(double param[3]) const {
    for (int i = 0; i < 3; ++i)
        param[i] = m_traseParam[i];
    return 1;
}

int CSdsPC::SetTraceParam(const double param[3]) {
    // The axis held now must agree with the sample count before it is replaced.
    if (m_traseParam[2] == 0.0) return 0;
    const double n = (m_traseParam[1] - m_traseParam[0]) / m_traseParam[2];
    // For an axis from 0 to 1000 in steps of 4, n is 250 and the sample count must be 251. The
    // negated comparison also rejects NaN, and the limit keeps the cast to int in range.
    if (!(std::fabs(n) < 2e9) || static_cast<int>(n) + 1 != m_nTraceLen) return 0;
    for (int i = 0; i < 3; ++i)
        m_traseParam[i] = param[i];
    return 1;
}

// A bad trace number gives the origin, which a caller cannot tell from a trace really placed
// there.
CPointR CSdsPC::GetSrc(int n) const {
    if (!m_pSR || n < 0 || n >= m_nTraceCount) return CPointR(0.0, 0.0);
    return CPointR(m_pSR[n].srcX, m_pSR[n].srcY);
}

CPointR CSdsPC::GetRec(int n) const {
    if (!m_pSR || n < 0 || n >= m_nTraceCount) return CPointR(0.0, 0.0);
    return CPointR(m_pSR[n].recX, m_pSR[n].recY);
}

double CSdsPC::GetSrcZ(int n) const {
    return (m_pSR && n >= 0 && n < m_nTraceCount) ? m_pSR[n].srcZ : 0.0;
}

double CSdsPC::GetRecZ(int n) const {
    return (m_pSR && n >= 0 && n < m_nTraceCount) ? m_pSR[n].recZ : 0.0;
}

// Changes only the table in memory. Coordinates are narrowed to float, which holds whole numbers
// exactly only up to 16777216; larger ones may be rounded.
int CSdsPC::SetSrc(int n, CPointR p) {
    if (!m_pSR || n < 0 || n >= m_nTraceCount) return 0;
    m_pSR[n].srcX = static_cast<float>(p.x);
    m_pSR[n].srcY = static_cast<float>(p.y);
    return 1;
}

int CSdsPC::SetRec(int n, CPointR p) {
    if (!m_pSR || n < 0 || n >= m_nTraceCount) return 0;
    m_pSR[n].recX = static_cast<float>(p.x);
    m_pSR[n].recY = static_cast<float>(p.y);
    return 1;
}

int CSdsPC::SetSrcZ(int n, double z) {
    if (!m_pSR || n < 0 || n >= m_nTraceCount) return 0;
    m_pSR[n].srcZ = static_cast<float>(z);
    return 1;
}

int CSdsPC::SetRecZ(int n, double z) {
    if (!m_pSR || n < 0 || n >= m_nTraceCount) return 0;
    m_pSR[n].recZ = static_cast<float>(z);
    return 1;
}

char CSdsPC::GetComponentC(int i) {
    return (i >= 0 && i < 14) ? kComponentLetters[i] : '?';
}

const char* CSdsPC::GetComponentString(char c) {
    for (int i = 0; i < 14; ++i)
        if (kComponentLetters[i] == c) return kComponentNames[i];
    return "?";
}

// A letter not among the file's eight slots also drops the former selection, leaving it blank.
int CSdsPC::SetComponent(char c) {
    for (int i = 0; i < 8; ++i) {
        if (m_szComponents[i] == c) {
            m_cComponent = c;
            return 1;
        }
    }
    m_cComponent = ' ';
    return 0;
}

// A blank is accepted at once, then any listed letter. If the first slot is unset, the currently
// selected component is accepted as well.
int CSdsPC::EnableComponent(char c) const {
    if (c == ' ') return 1;
    for (int i = 0; i < 8; ++i)
        if (m_szComponents[i] == c) return 1;
    const char first = m_szComponents[0];
    const bool unset = first == 0 || first == ' ' || first == '?';
    return (unset && c == m_cComponent) ? 1 : 0;
}

int CSdsPC::SetComponentToDAT(char c) {
    if (!m_fp || m_TypeFile == TYPEFILE_QVF) return 0;
    // The letter goes into the first slot before the header call, which passes on the current
    // cache flag.
    m_szComponents[0] = c;
    SetInfoHeaderFromFile(m_szFileName, m_bInfoFromCache);
    return 1;
}

bool CSdsPC::GetTypeFromFileName(const char* path, TYPEFILE& type) {
    // The type is written even when the result is false, so an unknown extension still leaves QVF
    // in it.
    type = TYPEFILE_QVF;
    const size_t len = path ? std::strlen(path) : 0;
    if (len < 5) return false;
    const char* last4 = path + len - 4;
    if (strcasecmp(last4, ".rec") == 0 || strcasecmp(last4, ".sec") == 0) {
        type = TYPEFILE_SDS;
        return true;
    }
    // The extra length test keeps at least one character before the five-character extension, as
    // in a.segy.
    if (strcasecmp(last4, ".sgy") == 0 || (len > 5 && strcasecmp(path + len - 5, ".segy") == 0)) {
        type = TYPEFILE_SEGY;
        return true;
    }
    return strcasecmp(last4, ".qvf") == 0;
}

int CSdsPC::SETPOS(FILE* fp, long long pos) const {
    // A stream reports success without moving, so its callers must read or write strictly in
    // sequence.
    if (m_TypeFile == TYPEFILE_STREAM) return 0;
    if (!fp || pos < 0) return -1;
    // Plain fseek serves only when the file size and the target are both below the threshold and
    // the large-file flag is off; otherwise the offset goes through off_t, which is 64 bits wide
    // here.
    if (m_nFileSize < LARGE_FILE_THRESHOLD && pos < LARGE_FILE_THRESHOLD && !m_bLargeFile)
        return fseek(fp, static_cast<long>(pos), SEEK_SET);
    return fseeko(fp, static_cast<off_t>(pos), SEEK_SET);
}

// Returns 0 on success; on failure pos keeps its former value.
int CSdsPC::GETPOS(FILE* fp, long long& pos) const {
    if (!fp) return -1;
    const off_t p = ftello(fp);
    if (p < 0) return -1;
    pos = static_cast<long long>(p);
    return 0;
}

// Returns 0 when all bytes were read, 1 when the seek failed and 2 on a short read, so callers can
// tell the two failures apart. WriteAt uses the same codes.
int CSdsPC::ReadAt(long long pos, void* buf, size_t size) {
    if (SETPOS(m_fp, pos) != 0) return 1;
    return fread(buf, 1, size, m_fp) == size ? 0 : 2;
}

bool CSdsPC::FitsInFile(long long pos, long long bytes) const {
    // Subtracting from the file size avoids the overflow that pos + bytes could cause with lengths
    // taken from a damaged header.
    return pos >= 0 && bytes >= 0 && pos <= m_nFileSize && bytes <= m_nFileSize - pos;
}

int CSdsPC::WriteAt(long long pos, const void* buf, size_t size) {
    if (SETPOS(m_fp, pos) != 0) return 1;
    return fwrite(buf, 1, size, m_fp) == size ? 0 : 2;
}

bool CSdsPC::GrowTable(int& capacity) {
    // Keeps the doubling within int: the largest capacity accepted is 2^29, which grows to 2^30.
    if (capacity > (1 << 29)) return false;
    const int grown = capacity * 2;
    SDS_TRACEINFO* table = new (std::nothrow) SDS_TRACEINFO[grown]();
    if (!table) return false;
    // The old records move over before their table is freed, and a failed allocation above leaves
    // that table in place. The added records are zero from the value-initialization.
    std::memcpy(table, m_pSR, sizeof(SDS_TRACEINFO) * capacity);
    delete[] m_pSR;
    m_pSR = table;
    capacity = grown;
    m_nTraceCount = -capacity;
    return true;
}

bool CSdsPC::StartTable(long long estimate, int& capacity, CString& note) {
    // The estimate from the first trace's length only sizes the first
    // allocation: the table grows when later traces are shorter.
    capacity = static_cast<int>(estimate < 1 ? 1 : (estimate > 65536 ? 65536 : estimate));
    m_pSR = new (std::nothrow) SDS_TRACEINFO[capacity]();
    if (!m_pSR) {
        note.Format("Memory allocation error (new SDS_TRACEINFO[%d])\n", capacity);
        return false;
    }
    // The negative count marks the table as unfinished; the loader must store the real count
    // before the accessors will return records.
    m_nTraceCount = -capacity;
    return true;
}

int CSdsPC::SkipTraceData(long long pos, int headerSize, long long dataLen, int k, int capacity,
                          CString& note) {
    // With pos 3600, a 240-byte header and 4000 bytes of samples, the next trace starts at 7840.
    const long long next = pos + headerSize + dataLen;
    // A trace ending exactly at the end of the file passes. A size of 0 skips this test.
    if (m_nFileSize > 0 && next > m_nFileSize) {
        note.Format("Trace #%d of %d is not read! (the file ends inside its samples at byte %lld)\n", k,
                    capacity, m_nFileSize);
        return 1;
    }
    if (SETPOS(m_fp, next) != 0) {
        note.Format("Trace #%d of %d is not read!(FSETPOS error 2)\n", k, capacity);
        return 2;
    }
    return 0;
}

// Must be called before record k is stored. Indexes are expected to rise one at a time, since a
// single doubling is all it does: with capacity 4, k = 4 grows the table to 8.
bool CSdsPC::ReserveRecord(int k, int& capacity, CString& note) {
    if (k < capacity || GrowTable(capacity)) return true;
    note.Format("Memory allocation error (new SDS_TRACEINFO[%d])\n", capacity * 2);
    return false;
}

bool CSdsPC::CheckTraceNumber(int n, const char* prefix) const {
    // Either an open stream or a descriptor other than -1 counts as an open file.
    if (!m_pSR || n < 0 || n >= m_nTraceCount || (m_fp == nullptr && m_nfp == -1)) {
        u_Print("%sm_pSR==NULL || nNumTr<0 || nNumTr>=m_nTraceCount || (m_fp==NULL&&m_nfp==-1)\n", prefix);
        return false;
    }
    return true;
}

void CSdsPC::ApplyScale(float* values, int count) const {
    // A scale of 0 means no scaling, just like 1, so an unset factor does not wipe out the
    // samples.
    if (m_dScale == 0.0 || m_dScale == 1.0) return;
    for (int i = 0; i < count; ++i)
        values[i] = static_cast<float>(values[i] * m_dScale);
}
