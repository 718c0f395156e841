// SEG-Y format: header builders, header checks and byte order, and the scan
// that builds the trace table of a SEG-Y file.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {
// Binary-header fields that are stored big-endian (1-based positions).
const int kFileFields32[] = {3201, 3205, 3209};
// The swap routines reverse just the listed fields. A field that the builders set or the scan
// reads has to appear in these tables, or it stays in the wrong byte order.
const int kFileFields16[] = {3213, 3215, 3217, 3219, 3221, 3223, 3225, 3227, 3255, 3599};
const int kTraceFields32[] = {1,  5,  9,  13, 17, 21, 25, 37,  41,  45,  49, 53,
                              57, 61, 65, 73, 77, 81, 85, 181, 185, 189, 193};
const int kTraceFields16[] = {29, 33, 35, 69, 71, 89, 103, 115, 117};

// Reversing twice restores the header, so the same routine serves for writing from host order and
// for reading into it.
void SwapFileHeader(SGY_FILEHEADER* h) {
    for (int pos : kFileFields32)
        s_ReverseBytes(h->b + pos - 1, 4);
    for (int pos : kFileFields16)
        s_ReverseBytes(h->b + pos - 1, 2);
}

void SwapTraceHeader(SGY_TRACEHEADER* h) {
    for (int pos : kTraceFields32)
        s_ReverseBytes(h->b + pos - 1, 4);
    for (int pos : kTraceFields16)
        s_ReverseBytes(h->b + pos - 1, 2);
}

// Sample interval in microseconds, as both the binary and every trace header
// store it: a step in seconds (unit 0) times 1e6, in milliseconds or metres
// times 1000. The field is 16 bits wide; larger values keep their low 16 bits.
uint16_t IntervalMicro(double step, DATAUNIT unit) {
    // Both 0.002 s and 2 ms give 2000. A step of 100 ms gives 100000, of which the low 16 bits are
    // 34464.
    const double m = step * ((unit == DATAUNIT_SEC) ? 1e6 : 1000.0);
    const double r = std::floor(m + 0.5);
    // Zero, negative and NaN intervals become 0, and the upper bound keeps the cast to uint32_t
    // defined.
    if (!(r > 0) || !(r < 4294967296.0)) return 0;
    return static_cast<uint16_t>(static_cast<uint32_t>(r) & 0xFFFFu);
}

// Counts both ends of the axis: 0 to 2000 with step 4 gives floor(500 + 1.5) = 501. The extra half
// absorbs a quotient such as 499.9999. The result is capped at 32767, the largest count the signed
// 16-bit header field can hold, and a zero step counts as one sample.
int SampleCount(const double axis[3]) {
    if (!(axis[2] != 0)) return 1;
    const double n = std::floor((axis[1] - axis[0]) / axis[2] + 1.5);
    if (!(n < 32767)) return 32767;
    return n < 0 ? 0 : static_cast<int>(n);
}

// NaN needs its own test because it would pass both range checks and reach the cast. Fractions are
// cut toward zero.
int16_t Clamp16(double v) {
    if (std::isnan(v)) return 0;
    if (v < -32768) return -32768;
    if (v > 32767) return 32767;
    return static_cast<int16_t>(v);
}

int32_t Clamp32(double v) {
    if (std::isnan(v)) return 0;
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int32_t>(v);
}

void PutLine(SGY_FILEHEADER& h, int line, const char* text) {
    // Every line is exactly 80 characters: blank padded, a longer text cut.
    unsigned char* dst = h.b + 80 * (line - 1);
    std::memset(dst, ' ', 80);
    const size_t n = std::strlen(text);
    std::memcpy(dst, text, n < 80 ? n : 80);
}
} // namespace

// An unknown code gives 0, which makes the trace length 0 and so stops the scan.
int CSdsPC::SgyBytesPerSample(int code) {
    switch (code) {
    case SGYDT_IBM:
    case SGYDT_INT4:
    case SGYDT_INT_KRUTOJ:
    case SGYDT_IEEE_BE:
    case SGYDT_FLOAT:
        return 4;
    case SGYDT_INT2:
        return 2;
    default:
        return 0;
    }
}

// Builds the text part and the binary part in host byte order and swaps the binary fields at the
// end, so the result can be written as it is. axis holds first value, last value and step. Format
// 0 declares IBM floats; other formats declare 16-bit integers.
SGY_FILEHEADER CSdsPC::CreateSGYHeaderFile(int nTraces, const double axis[3], DATAUNIT unit, int format) {
    static const char* const unitText[4] = {"sec", "msec", "m", " "};
    static const char* const formatText[3] = {"16 bit IBM floating point", "32 bit IBM short", "byte"};
    // Folds the unit into 0 to 3 so that it can index the text table, even when it is negative: -1
    // becomes 3, the blank text.
    const int u = ((static_cast<int>(unit) % 4) + 4) % 4;
    const int fm = ((format % 3) + 3) % 3;
    const bool depth = (unit == DATAUNIT_METRE);
    SGY_FILEHEADER h;
    h.Clear();
    char line[256];
    PutLine(h, 1, "C 1");
    std::snprintf(line, sizeof(line), "C 2 %-76s",
                  depth ? "__ SEGY in Depth Format __" : "__ SEGY in Time Format __");
    PutLine(h, 2, line);
    // The field widths add up to a full line: 4 characters of prefix, 30 of label, 10 of number
    // and 36 of unit make 80.
    std::snprintf(line, sizeof(line), "C 3 %30s%10.2f%-36s",
                  depth ? "__ Start Depth:" : "__ Start Time:", axis[0], unitText[u]);
    PutLine(h, 3, line);
    std::snprintf(line, sizeof(line), "C 4 %30s%10.2f%-36s",
                  depth ? "__ Stop Depth:" : "__ Stop Time:", axis[1], unitText[u]);
    PutLine(h, 4, line);
    std::snprintf(line, sizeof(line), "C 5 %30s%10.2f%-36s", "__ Sampling Step:", axis[2], unitText[u]);
    PutLine(h, 5, line);
    std::snprintf(line, sizeof(line), "C 6 %-30s%-46s", "__ Format:", formatText[fm]);
    PutLine(h, 6, line);
    for (int i = 7; i <= 40; ++i) {
        std::snprintf(line, sizeof(line), "C%2d %-76s", i, " ");
        PutLine(h, i, line);
    }
    // Covers exactly the 40 text lines and has to run before the binary fields are compared with
    // or read by others; those begin at byte 3201 and are not text.
    s_ASCII_to_EBCDIC_n(reinterpret_cast<char*>(h.b), 3200);

    const uint16_t interval = IntervalMicro(axis[2], unit);
    const int samples = SampleCount(axis);
    h.SetI32(3201, 1);
    h.SetI32(3205, 1);
    h.SetI32(3209, 1);
    // The field is 16 bits wide, so a larger count is held at 64000 instead of wrapping to a small
    // number.
    h.SetU16(3213, static_cast<uint16_t>(nTraces > 64000 ? 64000 : (nTraces < 0 ? 0 : nTraces)));
    h.SetI16(3215, 0);
    h.SetU16(3217, interval);
    h.SetU16(3219, interval);
    h.SetI16(3221, static_cast<int16_t>(samples));
    h.SetI16(3223, static_cast<int16_t>(samples));
    h.SetI16(3225, format == 0 ? SGYDT_IBM : SGYDT_INT2);
    h.SetI16(3227, 32);
    h.SetI16(3255, bFOOTinHeaders ? 2 : 1);
    // The start is read back in milliseconds (or metres).
    h.SetI16(3599, Clamp16(axis[0] * (unit == DATAUNIT_SEC ? 1000.0 : 1.0)));
    // Must stay the last step: the setters above work in host order, and a field set after the
    // swap would end up reversed.
    if (s_HostIsLittleEndian()) SwapFileHeader(&h);
    return h;
}

// Builds one trace header, in file byte order on return. The trace counters go to the sequence
// fields and the part number to the record fields. The positions of coordinates, elevations and
// scalers are the ones the default SEG-Y descriptors read.
SGY_TRACEHEADER CSdsPC::CreateSGYHeaderTrace(const int counters[2], SDS_TRACEINFO rec, const double axis[3],
                                             DATAUNIT unit) {
    SGY_TRACEHEADER h;
    h.Clear();
    h.SetI32(1, counters[0]);
    h.SetI32(5, counters[0]);
    h.SetI32(9, rec.nPart);
    h.SetI32(13, counters[1]);
    h.SetI32(17, rec.nPart);
    h.SetI32(21, rec.nPart);
    h.SetI32(25, rec.nTraceInRecord);
    h.SetI16(29, 1);
    h.SetI16(35, 1);
    const double dx = double(rec.srcX) - rec.recX, dy = double(rec.srcY) - rec.recY;
    // Horizontal distance from source to receiver, rounded by adding half before the fraction is
    // cut: differences of 300 and 400 give 500.
    h.SetI32(37, Clamp32(std::sqrt(dx * dx + dy * dy) + 0.5));
    // Depths are positive down in the record and elevations positive up in the header, hence the
    // minus signs. ScanSegy turns them back unless ELEV_TO_Z is set.
    h.SetI32(41, ScaleCoordinate(-rec.recZ, ELEV_SCALER));
    h.SetI32(45, ScaleCoordinate(-rec.srcZ, ELEV_SCALER));
    h.SetI16(69, Clamp16(ELEV_SCALER));
    h.SetI16(71, Clamp16(COOR_SCALER));
    h.SetI32(73, ScaleCoordinate(rec.srcX, COOR_SCALER));
    h.SetI32(77, ScaleCoordinate(rec.srcY, COOR_SCALER));
    h.SetI32(81, ScaleCoordinate(rec.recX, COOR_SCALER));
    h.SetI32(85, ScaleCoordinate(rec.recY, COOR_SCALER));
    h.SetI16(89, 1);
    h.SetI16(115, static_cast<int16_t>(SampleCount(axis)));
    h.SetU16(117, IntervalMicro(axis[2], unit));
    h.SetI32(181, Clamp32(std::trunc(rec.recX + 0.5)));
    h.SetI32(185, Clamp32(std::trunc(rec.recY + 0.5)));
    int inl = counters[1], xl = counters[0];
    if (PROMAX) {
        // The part number gives the line and the counter the place along it; LINES_ALONG_Y decides
        // which of them becomes the inline. The counter starts at 1, so it is lowered by one:
        // counter 3 with step 10 and start 100 gives 120. The part number is used as it stands.
        if (LINES_ALONG_Y) {
            inl = (counters[1] - 1) * INLINE_STEP + INLINE_START;
            xl = rec.nPart * CROSSLINE_STEP + CROSSLINE_START;
        } else {
            inl = rec.nPart * INLINE_STEP + INLINE_START;
            xl = (counters[1] - 1) * CROSSLINE_STEP + CROSSLINE_START;
        }
    }
    h.SetI32(189, inl);
    h.SetI32(193, xl);
    if (s_HostIsLittleEndian()) SwapTraceHeader(&h);
    return h;
}

// Finds the byte order by plausibility: a format code outside 1 to 7 or a negative sample count in
// host order leads to a swap in place. Code 1 read in the wrong order is 256, for instance. The
// fields are then tested again, and 0 is returned if they still make no sense. ScanSegy keeps the
// swap flag for the trace headers.
int CSdsPC::ProverkaHederaSEGY(SGY_FILEHEADER* h, int& swap) {
    const int samples = h->I16(3221);
    const int code = h->I16(3225);
    const bool bad = code < 1 || code > 7;
    swap = (bad || samples < 0) ? 1 : 0;
    if (swap) SwapFileHeader(h);
    const int samples2 = h->I16(3221);
    const int code2 = h->I16(3225);
    if (samples2 < 2 || code2 < 1 || code2 > 7) return 0;
    // Settles two fields in memory: a unit code other than 2 is taken as 1, and a zero interval
    // becomes 1 microsecond so that the sample step cannot be 0.
    if (h->I16(3255) != 2) h->SetI16(3255, 1);
    if (h->U16(3217) == 0) h->SetU16(3217, 1);
    return code2;
}

// Brings a trace header to host order using the decision made for the file header. The returned
// format is the file's, since nothing in the trace header is tested here.
int CSdsPC::ProverkaHederaSEGY(SGY_TRACEHEADER* h, int swap) const {
    if (swap) SwapTraceHeader(h);
    return m_nDataFormat;
}

int CSdsPC::SizeOfPointSDS(const SGY_TRACEHEADER* /*h*/) const {
    return SgyBytesPerSample(m_nDataFormat);
}

// Takes the sample count from the trace's own header, which must already be in host order. A
// negative count gives a negative length, which the scan rejects along with other lengths below 2.
long long CSdsPC::GetTraceLenSDS(const SGY_TRACEHEADER* h) const {
    if (!h) return 0;
    return static_cast<long long>(h->I16(115)) * SizeOfPointSDS(h);
}

// With check 0 the bytes are returned in the order they have in the file. Otherwise they are
// swapped as the file requires and the sample size is tested.
bool CSdsPC::GetTraceHeader(int n, SGY_TRACEHEADER& h, int check) {
    if (m_TypeFile != TYPEFILE_SEGY || !m_pSR || n < 0 || n >= m_nTraceCount || !m_fp) return false;
    if (ReadAt(m_pSR[n].nFilePos, h.b, sizeof(h.b)) != 0) return false;
    if (!check) return true;
    ProverkaHederaSEGY(&h, m_nSwap);
    return SizeOfPointSDS(&h) > 0;
}

// Expects the file at its beginning. The file header fixes format, byte order and time axis, and
// the first trace is read to estimate the number of traces before the walk starts. A later bad
// header ends the walk but keeps the records found so far, while a result of 2 from SkipTraceData
// fails the scan.
bool CSdsPC::ScanSegy(CString& note) {
    SGY_FILEHEADER fh;
    if (fread(fh.b, sizeof(fh.b), 1, m_fp) != 1) {
        u_Print("--%s", "fread(sgy_file) error!\n");
        return false;
    }
    m_nDataFormat = ProverkaHederaSEGY(&fh, m_nSwap);
    if (m_nDataFormat == 0) {
        u_Print("--%s", "File Header error!\n");
        return false;
    }
    m_nTraceLen = fh.I16(3221);
    m_traseParam[0] = ZERO_TOP ? 0.0 : fh.I16(3599);
    // Microseconds become milliseconds: 2000 gives 2. With 501 samples and a start of 0, the last
    // sample is then at 1000.
    m_traseParam[2] = fh.U16(3217) * 0.001;
    m_traseParam[1] = (m_nTraceLen - 1) * m_traseParam[2] + m_traseParam[0];
    const SPY_INFO& km = m_spy_info[SPY_KM_TRS];
    // Start, end and step take the same factor, so the sample count they imply does not change.
    if (km.nKind >= 0 && km.dPos > 0)
        for (double& v : m_traseParam)
            v *= km.dPos;

    SGY_TRACEHEADER th;
    long long len = 0;
    bool firstOk = fread(th.b, sizeof(th.b), 1, m_fp) == 1;
    if (!firstOk)
        u_Print("--%s", "fread(sgy) error at trace #1!\n");
    else {
        ProverkaHederaSEGY(&th, m_nSwap);
        len = GetTraceLenSDS(&th);
        if (SizeOfPointSDS(&th) == 0 || len < 2) {
            u_Print("--Trace Header of thace #1 is wrong!");
            firstOk = false;
        }
    }
    const long long estimate = firstOk ? (m_nFileSize - SGY_FILEHEADER_SIZE) / (len + SGY_HEADER_SIZE) : 0;
    if (estimate < 1) {
        if (firstOk)
            u_Print("--Error! %s: the file (%lld bytes) ends inside its first trace\n", m_szFileName,
                    m_nFileSize);
        u_Print("--Only #%d traces were read!\n", static_cast<int>(estimate < 0 ? 0 : estimate));
        return false;
    }
    // The first trace was read just to measure it; going back lets the loop record it like the
    // others.
    if (SETPOS(m_fp, SGY_FILEHEADER_SIZE) != 0) {
        u_Print("--%s", "FSETPOS error\n");
        return false;
    }
    int capacity = 0;
    if (!StartTable(estimate, capacity, note)) return false;
    int k = 0;
    for (;;) {
        long long pos = 0;
        if (GETPOS(m_fp, pos) != 0) {
            note.Format("Trace #%d of %d is not read!(FGETPOS error 1)\n", k, capacity);
            break;
        }
        if (fread(th.b, sizeof(th.b), 1, m_fp) != 1) {
            note.Format("Trace #%d of %d is not read!(fread error)\n", k, capacity);
            break;
        }
        const long long dataLen = (ProverkaHederaSEGY(&th, m_nSwap) != 0) ? GetTraceLenSDS(&th) : 0;
        if (dataLen < 2) {
            note.Format("Trace Header of trace #%d of %d is wrong!\n", k, capacity);
            break;
        }
        const int skip = SkipTraceData(pos, SGY_HEADER_SIZE, dataLen, k, capacity, note);
        if (skip == 1) break;
        if (skip == 2) return false;
        // SkipTraceData has already moved past the samples, so skipping the record here leaves the
        // file at the next header.
        if (th.I16(29) == 2) continue; // dead trace
        if (!ReserveRecord(k, capacity, note)) break;
        SDS_TRACEINFO& r = m_pSR[k];
        SetTraceInfo(r, th.b, nullptr);
        if (!ELEV_TO_Z) {
            // Elevations (positive up) become depths (positive down).
            r.srcZ = -r.srcZ;
            r.recZ = -r.recZ;
        }
        // SetTraceInfo fills nPart through the descriptors; these two numbers come from fixed
        // header fields instead.
        r.nRecord = th.I32(9);
        r.nTraceInRecord = th.I32(13);
        r.nFilePos = pos;
        ++k;
    }
    m_nTraceCount = k;
    if (k < 1) {
        note.Format("Only %d traces have been loaded!\n", k);
        return false;
    }
    return true;
}
