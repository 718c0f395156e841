// SDS trace format: header builder, size rules, header reads and the scan
// that builds the trace table of an SDS file.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {
// Header value of an axis value in header units: (v * f + 0.5) truncated
// toward zero, clamped to the 32-bit range.
int32_t AxisWord(double v, double f) {
    const double w = std::trunc(v * f + 0.5);
    // The negated test is also true for NaN, which therefore gives INT_MIN.
    if (!(w > INT_MIN)) return INT_MIN;
    if (!(w < INT_MAX)) return INT_MAX;
    return static_cast<int32_t>(w);
}

// The tolerance is one millionth of the value, or 1e-6 absolute for magnitudes up to 1, so a step
// of 1.9999999 left by floating-point division still counts as 2.
bool IsWhole(double v) {
    return std::fabs(v - std::floor(v + 0.5)) <= 1e-6 * (std::fabs(v) > 1.0 ? std::fabs(v) : 1.0);
}

// Header unit factor of an axis: the smallest of 1, 1000 and 1000000 in which
// the step is at least 1 and, where one exists, a whole number, so that a
// step such as 1.5 ms is stored as 1500 rather than rounded to 2.
double AxisFactor(const double axis[3]) {
    const double step = axis[2];
    const double factors[3] = {1.0, 1000.0, 1000000.0};
    int first = 2;
    if (step >= 1)
        first = 0;
    else if (step * 1000 >= 1)
        first = 1;
    const double biggest = std::fabs(axis[0]) > std::fabs(axis[1]) ? std::fabs(axis[0]) : std::fabs(axis[1]);
    for (int i = first; i < 3; ++i) {
        const double f = factors[i];
        // Stops before a factor would push the largest axis value plus one step out of the 32-bit
        // range. With values up to 3000000 and a step of 1.5, factor 1000 would need 3e9, so
        // factor 1 is returned although the step is not whole in it.
        if ((biggest + std::fabs(step)) * f >= 2147483647.0) break;
        if (IsWhole(step * f)) return f;
    }
    return factors[first];
}
} // namespace

// Prepares a coordinate for a header that also carries the scaler: positive scalers divide and
// negative ones multiply, the reverse of what the reader applies. With scaler -100, 12.34 is
// stored as 1234. Scalers of 1, 0 and -1 leave the value as it is, and NaN becomes 0.
int32_t CSdsPC::ScaleCoordinate(double v, int scaler) {
    float t = static_cast<float>(v);
    if (scaler > 1)
        t = t / static_cast<float>(scaler);
    else if (scaler < -1)
        t = t * static_cast<float>(-scaler);
    const double r = std::floor(static_cast<double>(t) + 0.5);
    if (!(r > INT_MIN)) return std::isnan(r) ? 0 : INT_MIN;
    if (!(r < INT_MAX)) return INT_MAX;
    return static_cast<int32_t>(r);
}

// Fills the header for one trace; axis holds first value, last value and step. Word n begins at
// 1-based byte 4n + 1, which ties this layout to the default SDS descriptors: source X at position
// 21 is word 5, and the scaler at 13 is word 3. A nonzero word 3 also matters because ScanSds
// skips traces where it is 0.
SDS_TRACEHEADER CSdsPC::CreateSDSHeaderTrace(const int counters[2], SDS_TRACEINFO rec, const double axis[3],
                                             int format) {
    SDS_TRACEHEADER h;
    h.Clear();
    h.SetWord(0, counters[0]);
    h.SetWord(1, counters[1]);
    h.SetWord(2, counters[0]);
    h.SetWord(3, COOR_SCALER);
    h.SetWord(4, counters[0]);
    const int32_t sx = ScaleCoordinate(rec.srcX, COOR_SCALER);
    const int32_t rx = ScaleCoordinate(rec.recX, COOR_SCALER);
    h.SetWord(5, sx);
    // The midpoint of source and receiver is summed in 64 bits, since two large coordinates could
    // overflow an int.
    h.SetWord(6, static_cast<int32_t>((static_cast<long long>(sx) + rx) / 2));
    h.SetWord(7, rx);
    // Four characters are copied without a terminator. Format codes other than 0 and 1 get the
    // one-byte tag.
    std::memcpy(h.Format(), format == 0 ? "R4  " : (format == 1 ? "I2  " : "T1  "), 4);

    const double f = AxisFactor(axis);
    const int32_t first = AxisWord(axis[0], f);
    const int32_t step = AxisWord(axis[2], f);
    // The end word follows from the sample count, so that a reader's
    // (end - first) / step gives back every sample even when the axis values
    // are not whole numbers in header units.
    long long end;
    // For an axis from 0 to 2000 with step 4, n is floor(500 + 1.5) = 501 and the end word is
    // 2004, so a reader gets 2004 / 4 = 501 samples. A step that is not positive cannot give a
    // count, so the end is then taken from the last axis value plus the step.
    if (step > 0 && axis[2] > 0) {
        // In double, exact for every end an int can hold; an axis of more
        // samples than that ends at the largest word.
        const double n = std::floor((axis[1] - axis[0]) / axis[2] + 1.5);
        const double last = first + (n >= 1 ? n : 1.0) * step;
        end = last < INT_MAX ? static_cast<long long>(last) : INT_MAX;
    } else
        end = static_cast<long long>(AxisWord(axis[1], f)) + step;
    if (end > INT_MAX) end = INT_MAX;
    h.SetWord(10, first);
    h.SetWord(11, static_cast<int32_t>(end));
    h.SetWord(12, first);
    h.SetWord(13, static_cast<int32_t>(end));
    h.SetWord(14, step);
    // Any value but -100 will do for the scan, which with -100 takes words 12 and 13 for depths;
    // here those words repeat the axis range.
    h.SetWord(15, 100);
    // The third letter, at byte 66, is what ScanSds tests for 'V' or 'Z'. Here it is '0', so the
    // trace is read with the ordinary layout.
    std::memcpy(h.b + 64, "SP01", 4);
    std::memcpy(h.b + 68, "    ", 4);
    h.SetWord(18, ScaleCoordinate(rec.srcY, COOR_SCALER));
    h.SetWord(19, ScaleCoordinate(rec.recY, COOR_SCALER));
    return h;
}

// Bytes per sample from the first two letters of the tag. An unknown tag gives 0, which turns the
// trace length into 0 and makes the scan stop there.
int CSdsPC::SizeOfFormat(const char* format) {
    if (!format) return 0;
    if (format[0] == 'I' && format[1] == '2') return 2;
    if ((format[0] == 'I' || format[0] == 'R') && format[1] == '4') return 4;
    if (format[0] == 'T' && format[1] == '1') return 1;
    return 0;
}

int CSdsPC::SizeOfPointSDS(const SDS_TRACEHEADER* h) {
    if (!h || h->Word(10) >= h->Word(11) || h->Word(14) <= 0) return 0;
    return SizeOfFormat(h->Format());
}

// Length of the sample data in bytes, without the header. The end word is exclusive: first 0, end
// 2004 and step 4 in format R4 give 501 samples and 2004 bytes. The step is tested before it is
// used as divisor, and 0 means an unusable header.
long long CSdsPC::GetTraceLenSDS(const SDS_TRACEHEADER* h) {
    if (!h || h->Word(10) >= h->Word(11) || h->Word(14) <= 0) return 0;
    const long long samples = (static_cast<long long>(h->Word(11)) - h->Word(10)) / h->Word(14);
    return SizeOfFormat(h->Format()) * samples;
}

// Reads the header from disk through the position kept in the trace table. h may already be
// overwritten when the checks on the scaler word and the sample size return false.
bool CSdsPC::GetTraceHeader(int n, SDS_TRACEHEADER& h) {
    if (m_TypeFile != TYPEFILE_SDS || !m_pSR || n < 0 || n >= m_nTraceCount || !m_fp) return false;
    if (ReadAt(m_pSR[n].nFilePos, h.b, sizeof(h.b)) != 0) return false;
    return h.Word(3) != 0 && SizeOfPointSDS(&h) > 0;
}

// Same lookup for the VSP layout, but without the test of the sample range and format.
bool CSdsPC::GetTraceHeader(int n, SDS_TRACEHEADER_VSP& h) {
    if (m_TypeFile != TYPEFILE_SDS || !m_pSR || n < 0 || n >= m_nTraceCount || !m_fp) return false;
    if (ReadAt(m_pSR[n].nFilePos, h.b, sizeof(h.b)) != 0) return false;
    return h.Word(3) != 0;
}

// Expects the file at its beginning. The first header supplies the axis, format and expected trace
// length; then the file is rewound and walked trace by trace. A failed read or unusable header
// ends the walk and keeps the records gathered so far, with the reason in note. A result of 2 from
// SkipTraceData instead fails the whole scan.
bool CSdsPC::ScanSds(CString& note) {
    SDS_TRACEHEADER h;
    if (fread(h.b, sizeof(h.b), 1, m_fp) != 1) {
        note = "!fread(sds) Trace #1\n";
        return false;
    }
    if (h.Word(14) <= 0) {
        note.Format("Error! %s: trace #1 has the sample step %d in its header (word 14); a positive step "
                    "is required\n",
                    m_szFileName, h.Word(14));
        return false;
    }
    m_traseParam[0] = h.Word(10);
    m_traseParam[2] = h.Word(14);
    // The end word is one step past the last sample, so 2004 with step 4 gives 2000. The double
    // arithmetic keeps the subtraction from overflowing.
    m_traseParam[1] = static_cast<double>(h.Word(11)) - h.Word(14);
    m_nTraceLen = static_cast<int>((static_cast<long long>(h.Word(11)) - h.Word(10)) / h.Word(14));
    const char* fmt = h.Format();
    if (fmt[0] == 'I' && fmt[1] == '2')
        m_nDataFormat = SGYDT_INT2;
    else if (fmt[0] == 'I' && fmt[1] == '4')
        m_nDataFormat = SGYDT_INT4;
    else if (fmt[0] == 'R' && fmt[1] == '4')
        m_nDataFormat = SGYDT_FLOAT;
    else if (fmt[0] == 'T' && fmt[1] == '1')
        m_nDataFormat = SGYDT_T1;
    else
        m_nDataFormat = SGYDT_NONE;

    const long long len = GetTraceLenSDS(&h);
    // Catches an unknown format or empty range, which give 0, as well as a lone one-byte sample.
    if (len < 2) {
        note.Format("Trace #1 is not read!\n");
        return false;
    }
    if (m_nFileSize > 0 && m_nFileSize < len + SDS_HEADER_SIZE) {
        note.Format("Error! %s: the file (%lld bytes) ends inside its first trace (%lld bytes)\n",
                    m_szFileName, m_nFileSize, len + SDS_HEADER_SIZE);
        return false;
    }
    if (SETPOS(m_fp, 0) != 0) {
        note = "Error: !FSETPOS (0)\n";
        return false;
    }
    int capacity = 0;
    // The first trace's length yields just an estimate of the trace count, because lengths may
    // differ; ReserveRecord is therefore asked before each record is stored.
    if (!StartTable(m_nFileSize / (len + SDS_HEADER_SIZE), capacity, note)) return false;
    int k = 0;
    for (;;) {
        long long pos = 0;
        if (GETPOS(m_fp, pos) != 0) {
            note.Format("Trace #%d of %d is not read!(FGETPOS error 1)\n", k, capacity);
            break;
        }
        if (fread(h.b, sizeof(h.b), 1, m_fp) != 1) {
            note.Format("Trace #%d of %d is not read!(fread error 1)\n", k, capacity);
            break;
        }
        const long long dataLen = GetTraceLenSDS(&h);
        if (dataLen < 2) {
            note.Format("Trace #%d of %d is not read!(GetTraceLenSDS error 1)\n", k, capacity);
            break;
        }
        const int skip = SkipTraceData(pos, SDS_HEADER_SIZE, dataLen, k, capacity, note);
        if (skip == 1) break;
        if (skip == 2) return false;
        // The samples have been skipped by now, so the next pass starts at the following header. k
        // stays put, and the table has no gap for the dead trace.
        if (h.Word(3) == 0) continue; // dead trace
        if (!ReserveRecord(k, capacity, note)) break;
        SDS_TRACEINFO& r = m_pSR[k];
        // The descriptors fill the record first; the special layouts below then overwrite the
        // fields they store elsewhere.
        SetTraceInfo(r, h.b, nullptr);
        r.nFilePos = pos;
        if (h.Word(15) == -100) {
            r.srcZ = static_cast<float>(h.Word(12));
            r.recZ = static_cast<float>(h.Word(13));
        }
        const char view = static_cast<char>(h.b[66]);
        if (view == 'V' || view == 'Z') {
            // VSP header: X and Y were stored scaled like every coordinate;
            // depths are plain floats.
            double s = 1.0;
            // Turns the stored scaler into a multiplier: -100 gives 0.01, so 123400 becomes 1234.
            const double scaler = h.Word(3);
            if (scaler > 1)
                s = scaler;
            else if (scaler < -1)
                s = 1.0 / -scaler;
            r.srcX = static_cast<float>(h.F32At(68) * s);
            r.srcY = static_cast<float>(h.F32At(72) * s);
            r.srcZ = h.F32At(76);
            r.recY = static_cast<float>(h.Word(6) * s);
            // The two layouts use the same two places in opposite roles: for 'V' the float at 32
            // is the receiver X and word 5 its depth, for 'Z' word 5 is the X and the float at 32
            // the depth.
            if (view == 'V') {
                r.recX = static_cast<float>(h.F32At(32) * s);
                r.recZ = static_cast<float>(h.Word(5));
            } else {
                r.recX = static_cast<float>(h.Word(5) * s);
                r.recZ = h.F32At(32);
            }
        }
        ++k;
    }
    m_nTraceCount = k;
    if (k < 1) {
        u_Print("CSdsPC::OnOpen failed: m_nTraceCount<=0\n");
        return false;
    }
    return true;
}
