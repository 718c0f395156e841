// Reading traces and single samples of an open trace file as floats.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {
// Decodes count samples of a SEG-Y code from raw bytes in file order; bSwap
// tells whether the file's integers are in the other byte order.
void DecodeSegy(const unsigned char* raw, int code, int count, bool bSwap, float* out) {
    for (int j = 0; j < count; ++j) {
        switch (code) {
        // These bytes are copied unchanged, whatever bSwap says; big-endian IEEE floats have a
        // code of their own below.
        case SGYDT_FLOAT:
            std::memcpy(&out[j], raw + 4 * j, 4);
            break;
        case SGYDT_IBM:
            out[j] = s_DecodeIBM(raw + 4 * j);
            break;
        case SGYDT_INT4: {
            int32_t v;
            // The sample goes through a local variable because raw need not be aligned for an int,
            // and so that swapping leaves the raw bytes as they were.
            std::memcpy(&v, raw + 4 * j, 4);
            if (bSwap) s_Swap_int_4(&v);
            out[j] = static_cast<float>(v);
            break;
        }
        case SGYDT_INT2: {
            int16_t v;
            std::memcpy(&v, raw + 2 * j, 2);
            if (bSwap) s_Swap_short_2(&v);
            out[j] = static_cast<float>(v);
            break;
        }
        case SGYDT_IEEE_BE: {
            // Shifting the bytes together gives the same bits on a host of either byte order, so
            // bSwap plays no part: 3F 80 00 00 becomes 0x3F800000, which is 1.0.
            const unsigned char* b = raw + 4 * j;
            const uint32_t bits =
                (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
            if (((bits >> 23) & 0xFF) == 0xFF)
                out[j] = 0.0f; // infinity or NaN
            else
                std::memcpy(&out[j], &bits, 4);
            break;
        }
        // A code without a case above yields zeros rather than an error, so the caller still gets
        // count values.
        default:
            out[j] = 0.0f;
            break;
        }
    }
}

// Decodes count SDS samples of the given format word from host-order bytes.
void DecodeSds(const unsigned char* raw, const char* fmt, int count, float* out) {
    // Raw must hold 2 * count bytes for "I2" and 4 * count for the rest, since a format word that
    // is neither "I2" nor "I4" is taken as a 4-byte float. "T1" samples must not come here;
    // ReadTraceSds decodes them separately.
    for (int j = 0; j < count; ++j) {
        if (fmt[0] == 'I' && fmt[1] == '2') {
            int16_t v;
            std::memcpy(&v, raw + 2 * j, 2);
            out[j] = static_cast<float>(v);
        } else if (fmt[0] == 'I' && fmt[1] == '4') {
            int32_t v;
            std::memcpy(&v, raw + 4 * j, 4);
            out[j] = static_cast<float>(v);
        } else
            std::memcpy(&out[j], raw + 4 * j, 4);
    }
}
} // namespace

// A header whose Word(3) is zero is rejected like a failed read. On success the file stands just
// behind the header, and ReadTraceSds reads the samples on from there without another seek. The
// reader argument only names the caller in the messages.
bool CSdsPC::ReadLiveSdsHeader(int n, SDS_TRACEHEADER& h, const char* reader) {
    const int rc = ReadAt(m_pSR[n].nFilePos, h.b, sizeof(h.b));
    if (rc == 1) {
        u_Print("%s SDS file reading error: !FSETPOS\n", reader);
        return false;
    }
    if (rc != 0 || h.Word(3) == 0) {
        u_Print("%s SDS file reading error: !fread\n", reader);
        return false;
    }
    return true;
}

// At most capacity samples are stored and nRead tells how many; it is set only on success.
// GetTrace fills the rest of the buffer.
bool CSdsPC::ReadTraceSds(int n, float* out, int capacity, int& nRead) {
    SDS_TRACEHEADER h;
    if (!ReadLiveSdsHeader(n, h, "GetTrace")) return false;
    const int bps = SizeOfPointSDS(&h);
    if (bps < 1) {
        u_Print("GetTrace SDS file reading error: wrong SizeOfPointSDS\n");
        return false;
    }
    const long long samples = GetTraceLenSDS(&h) / bps;
    // The comparison is made in long long before the cast, so a huge length in a damaged header is
    // cut to capacity instead of wrapping.
    const int k = static_cast<int>(samples < capacity ? samples : capacity);
    const bool t1 = (h.Format()[0] == 'T' && h.Format()[1] == '1');
    const long long dataPos = m_pSR[n].nFilePos + SDS_HEADER_SIZE;
    // Other formats read no more than capacity samples, but a "T1" buffer is sized by the header's
    // own claim, one byte per sample. The claim is therefore held against the file, and against
    // INT_MAX because the decoder takes an int count.
    if (t1 && (samples > INT_MAX || !FitsInFile(dataPos, samples))) {
        u_Print("Error! %s: trace #%d claims %lld bytes of samples from byte %lld, past the end of the "
                "%lld-byte file\n",
                m_szFileName, n, samples, dataPos, m_nFileSize);
        return false;
    }
    // A "T1" trace keeps its start value's high byte in its last byte: read it whole.
    const long long bytes = t1 ? samples : static_cast<long long>(k) * bps;
    std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[bytes > 0 ? bytes : 1]);
    if (!raw) {
        u_Print("GetTrace SDS: memory allocation error! (new buf==NULL)\n");
        return false;
    }
    if (bytes > 0 && fread(raw.get(), 1, static_cast<size_t>(bytes), m_fp) != static_cast<size_t>(bytes)) {
        u_Print("GetTrace SDS file reading error: !fread\n");
        return false;
    }
    if (t1) {
        // The decoder writes every sample of the trace, which can be more than out holds, so it
        // works in a full-length buffer and only the first k values are copied.
        std::unique_ptr<float[]> all(new (std::nothrow) float[samples > 0 ? samples : 1]);
        if (!all) {
            u_Print("GetTrace SDS: memory allocation error! (new buf==NULL)\n");
            return false;
        }
        s_DecodeT1(raw.get(), static_cast<int>(samples), all.get());
        std::memcpy(out, all.get(), sizeof(float) * k);
    } else
        DecodeSds(raw.get(), h.Format(), k, out);
    nRead = k;
    return true;
}

// The whole trace is read even if capacity is smaller, so a trace cut off by the end of the file
// fails although its first samples exist. Only the samples that fit are decoded.
bool CSdsPC::ReadTraceSegy(int n, float* out, int capacity, int& nRead) {
    SGY_TRACEHEADER h;
    const int rc = ReadAt(m_pSR[n].nFilePos, h.b, sizeof(h.b));
    if (rc == 1) {
        u_Print("GetTrace SGY file reading error: !FSETPOS\n");
        return false;
    }
    if (rc != 0) {
        u_Print("GetTrace SGY file reading error: !fread\n");
        return false;
    }
    // A header that fails the check gives bps 0, which the test below rejects together with a
    // negative sample count. Without that test the count would turn into a huge size_t.
    const int bps = (ProverkaHederaSEGY(&h, m_nSwap) != 0) ? SizeOfPointSDS(&h) : 0;
    const int samples = h.I16(115);
    if (bps == 0 || samples < 0) {
        u_Print("GetTrace SGY file reading error: wrong trace header\n");
        return false;
    }
    const size_t bytes = static_cast<size_t>(samples) * bps;
    std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[bytes > 0 ? bytes : 1]);
    if (!raw) {
        u_Print("GetTrace SGY: memory allocation error! (new buf==NULL)\n");
        return false;
    }
    if (fread(raw.get(), 1, bytes, m_fp) != bytes) {
        u_Print("GetTrace SGY file reading error: !fread\n");
        return false;
    }
    const int k = samples < capacity ? samples : capacity;
    DecodeSegy(raw.get(), m_nDataFormat, k, m_nSwap != 0, out);
    nRead = k;
    return true;
}

// The samples of a column don't lie next to each other: a whole row of columns, with all
// components interleaved, comes between two of them. Each sample is therefore read by position.
bool CSdsPC::ReadTraceQvf(int n, float* out, int capacity, int& nRead) {
    const SDS_TRACEINFO& r = m_pSR[n];
    QVF_FILEHEADER h;
    long long dataBytes = 0;
    if (ReadAt(r.nFilePos, &h, sizeof(h)) != 0 || !ValidQvfHeader(h, dataBytes)) {
        u_Print("GetTrace QVF file reading error: !fread\n");
        return false;
    }
    const int c = QvfComponentIndex(h);
    const int n1 = h.nSize[0], n2 = h.nSize[1], n3 = h.nSize[2];
    // The clamped index is written back to the member, so a block with fewer axis-3 values also
    // changes the selection for later reads. m_axis3Param likewise follows the block read last.
    if (m_nAxis3Index > n3 - 1) m_nAxis3Index = n3 - 1;
    if (m_nAxis3Index < 0) m_nAxis3Index = 0;
    for (int i = 0; i < 3; ++i)
        m_axis3Param[i] = h.fAxis3[i];
    if (n3 > 1) m_axis3Param[2] = (m_axis3Param[1] - m_axis3Param[0]) / (n3 - 1);
    const long long plane =
        (n3 > 1 && m_nAxis3Index > 0) ? static_cast<long long>(m_nAxis3Index) * n1 * n2 : 0;
    const int i = r.nTraceInRecord;
    if (i < 0 || i >= n1) {
        u_Print("GetTrace QVF file reading error: %s: trace #%d is column %d of a block of %d columns\n",
                m_szFileName, n, i, n1);
        return false;
    }
    const int k = n2 < capacity ? n2 : capacity;
    // ScanQvf has already multiplied m_traseParam by 1000 for times, while the header just read is
    // in file units. It needs the same factor before the two can be compared.
    const double unit = (m_nUnit == DATAUNIT_MSEC) ? 1000.0 : 1.0;
    const double t0 = h.fAxis2[0] * unit, dt = h.fAxis2[2] * unit;
    // The window ends one step after the last axis value and excludes that end, so rounding can't
    // drop the last sample. For an axis 0 .. 1000 step 10, hi is 1010: t = 1000 is read and t =
    // 1010 gives zero.
    const double lo = m_traseParam[0], hi = m_traseParam[1] + m_traseParam[2];
    // With 100 columns, 2 components and component 1, row 2 of column 3 in the first plane lies 4
    // + 8 * (3 + 2 * 100) = 1628 bytes behind the block header.
    const long long base = r.nFilePos + QVF_HEADER_SIZE + 4LL * c;
    const long long stride = 4LL * h.nComponents;
    int j = 0;
    for (; j < k; ++j) {
        const double t = t0 + j * dt;
        if (t < lo || t >= hi) {
            // A sample outside the table's axis still counts as read, so the fill in GetTrace
            // doesn't overwrite it with a neighbour's value.
            out[j] = 0.0f;
            continue;
        }
        const long long pos = base + stride * (i + plane + static_cast<long long>(j) * n1);
        if (ReadAt(pos, &out[j], 4) != 0) {
            u_Print("GetTrace QVF file reading error: !fread at sample %d of trace #%d\n", j, n);
            return false;
        }
    }
    nRead = j;
    return true;
}

// The buffer is cleared first, so a bad trace number leaves zeros in it. A file type without a
// reader here also gives zeros, but returns true.
bool CSdsPC::GetTrace(int n, float* out, int capacity) {
    if (capacity < 0) capacity = 0;
    if (capacity > 0) std::memset(out, 0, sizeof(float) * capacity);
    if (!CheckTraceNumber(n, "~~")) return false;
    int nRead = 0;
    bool ok = true;
    if (m_TypeFile == TYPEFILE_SDS)
        ok = ReadTraceSds(n, out, capacity, nRead);
    else if (m_TypeFile == TYPEFILE_SEGY)
        ok = ReadTraceSegy(n, out, capacity, nRead);
    else if (m_TypeFile == TYPEFILE_QVF)
        ok = ReadTraceQvf(n, out, capacity, nRead);
    if (!ok) return false;
    // A short trace is continued by its last value.
    for (int j = nRead; j < capacity; ++j)
        out[j] = (j < 2) ? 0.0f : out[j - 1];
    // Scaling comes after the fill so that the continued values are scaled exactly once, like the
    // samples. NaN is replaced last, which also catches one that arises from the scaling.
    ApplyScale(out, capacity);
    for (int j = 0; j < capacity; ++j)
        if (std::isnan(out[j])) out[j] = 0.0f;
    return true;
}

// Resamples a trace to the axis given as first, last and step. The caller's out must hold the R
// samples worked out below; work, if given, must hold N samples, which is never more than
// m_nTraceLen.
bool CSdsPC::GetTrace(int n, float* out, const double axis[3], float* work) {
    const double first = axis[0], last = axis[1], step = axis[2];
    // One is added because both ends count, and a half so that the cast rounds to nearest: 0 ..
    // 1000 step 10 gives 101.5, hence 101 samples. A zero step asks for the first point alone.
    const double requested = (step != 0.0) ? (last - first) / step + 1.5 : 1.0;
    // The condition is negated so that NaN from a damaged axis fails too; casting NaN or too large
    // a value to int would be undefined.
    if (!(requested < INT_MAX)) {
        u_Print("Error! GetTrace(%s): the axis %g .. %g step %g asks for %g samples\n", m_szFileName, first,
                last, step, requested);
        return false;
    }
    const int R = requested >= 1 ? static_cast<int>(requested) : 0;
    if (R < 1) {
        u_Print("----- GetTrace failed: tracelenR=%d <= 0.\n\n", R);
        return false;
    }
    // Requested points outside the file's own axis are skipped in the loop below and keep this
    // zero.
    std::memset(out, 0, sizeof(float) * R);
    const double f0 = m_traseParam[0], f1 = m_traseParam[1], fs = m_traseParam[2];
    // The file's own count follows from its axis; a damaged axis cannot make it
    // exceed the samples per trace, which every buffer of the trace is sized by.
    const double own = (GetNumTrace() > 0 && f0 < f1 && fs > 0) ? (f1 - f0) / fs + 1.5 : 0.0;
    // The added half is still in own, so the limit is one above the trace length: with 101 samples
    // per trace 101.5 passes and 102.5 is refused. NaN is refused as well.
    if (!(own < m_nTraceLen + 1)) {
        u_Print("Error! %s: its sample axis %g .. %g step %g gives %.0f samples; its traces hold %d\n",
                m_szFileName, f0, f1, fs, std::trunc(own), m_nTraceLen);
        return false;
    }
    const int N = static_cast<int>(own);
    // On identical axes no interpolation is needed and the trace goes straight into out. N comes
    // from the same formula as R, so it can't exceed the buffer.
    if (step == fs && first == f0 && last == f1) return GetTrace(n, out, N);
    std::unique_ptr<float[]> owned;
    float* buf = work;
    if (!buf) {
        if (N < 1) {
            u_Print("----- GetTrace failed: tracelen=%d <= 0.\n\n", N);
            return false;
        }
        owned.reset(new (std::nothrow) float[N]);
        if (!owned) {
            u_Print("----- Memory allocation error in GetTrace: new float[%d].\n\n", N);
            return false;
        }
        buf = owned.get();
    }
    if (!GetTrace(n, buf, N)) return false;
    for (int i = 0; i < R; ++i) {
        const double t = first + i * step;
        // A relative slack keeps the last requested time despite rounding of i * step.
        if (t > last + std::fabs(step) * 1e-6) break;
        // From here u is the requested time as a fractional index into buf.
        const double u = (t - f0) / fs;
        if (!(u >= 0 && u < N)) continue;
        const int j = static_cast<int>(u);
        // A point within 0.01 of the sample below it takes that sample unchanged, and so does one
        // past the last sample, where buf[j + 1] doesn't exist. Otherwise the value is linear
        // between neighbours: u = 2.25 between 4 and 8 gives 5.
        if (u == j || std::fabs(u - j) < 0.01 || j == N - 1)
            out[i] = buf[j];
        else
            out[i] = static_cast<float>(buf[j] + (u - j) * (buf[j + 1] - buf[j]));
        if (step == 0.0) break;
    }
    return true;
}

// Only the header and the one sample are read. Unlike ReadTraceSds, a format that isn't listed
// below is an error here, not taken as a float.
bool CSdsPC::GetValueSds(int n, int position, float* value) {
    SDS_TRACEHEADER h;
    if (!ReadLiveSdsHeader(n, h, "GetValue")) return false;
    const int bps = SizeOfPointSDS(&h);
    if (bps < 1) {
        u_Print("GetValue SDS file reading error: can't read trace values of size SizeOfPointSDS=%d\n", bps);
        return false;
    }
    const long long L = GetTraceLenSDS(&h) / bps;
    if (position < 0 || position >= L) {
        u_Print("GetValue SDS file reading error: wrong nPos=%d: the trace length=%lld\n", position, L);
        return false;
    }
    const char* fmt = h.Format();
    // "T1" is left out because part of its start value sits in the trace's last byte, so a sample
    // can't be decoded from its own bytes alone.
    const bool supported =
        (fmt[0] == 'R' && fmt[1] == '4') || (fmt[0] == 'I' && (fmt[1] == '2' || fmt[1] == '4'));
    if (!supported) {
        u_Print("GetValue SDS file reading error: unsupported format %c%c\n", fmt[0], fmt[1]);
        return false;
    }
    unsigned char raw[4];
    // Samples start right behind the trace header: position 10 at 2 bytes per sample is 20 bytes
    // into the data.
    const int rc2 = ReadAt(m_pSR[n].nFilePos + SDS_HEADER_SIZE + static_cast<long long>(position) * bps, raw,
                           static_cast<size_t>(bps));
    if (rc2 != 0) {
        u_Print(rc2 == 1 ? "GetValue SDS file reading error: !FSETPOS\n"
                         : "GetValue SDS file reading error: !fread\n");
        return false;
    }
    DecodeSds(raw, fmt, 1, value);
    return true;
}

bool CSdsPC::GetValueSegy(int n, int position, float* value) {
    SGY_TRACEHEADER h;
    const int rc = ReadAt(m_pSR[n].nFilePos, h.b, sizeof(h.b));
    if (rc != 0) {
        u_Print(rc == 1 ? "GetValue SGY file reading error: !FSETPOS\n"
                        : "GetValue SGY file reading error: !fread\n");
        return false;
    }
    const int bps = (ProverkaHederaSEGY(&h, m_nSwap) != 0) ? SizeOfPointSDS(&h) : 0;
    if (bps == 0) {
        u_Print("GetValue SGY file reading error: wrong trace header\n");
        return false;
    }
    const int samples = h.I16(115);
    // The position must be checked before the read, because an offset past the trace could still
    // lie inside the file and return unrelated bytes as a sample.
    if (position < 0 || position >= samples) {
        u_Print("GetValue SGY file reading error: wrong nPos=%d: the trace length=%d\n", position, samples);
        return false;
    }
    // This format is reported but counts as success with the value 0. DecodeSegy has no case for
    // it by name.
    if (m_nDataFormat == SGYDT_INT_KRUTOJ) {
        u_Print("GetValue SGY file reading error: unsupported format SGYDT_INT_KRUTOJ=%d\n", m_nDataFormat);
        *value = 0.0f;
        return true;
    }
    unsigned char raw[4];
    const int rc2 = ReadAt(m_pSR[n].nFilePos + SGY_HEADER_SIZE + static_cast<long long>(position) * bps, raw,
                           static_cast<size_t>(bps));
    if (rc2 != 0) {
        u_Print(rc2 == 1 ? "GetValue SGY file reading error: !FSETPOS\n"
                         : "GetValue SGY file reading error: !fread\n");
        return false;
    }
    DecodeSegy(raw, m_nDataFormat, 1, m_nSwap != 0, value);
    return true;
}

bool CSdsPC::GetValueQvf(int n, int position, float* value) {
    const SDS_TRACEINFO& r = m_pSR[n];
    QVF_FILEHEADER h;
    long long dataBytes = 0;
    if (ReadAt(r.nFilePos, &h, sizeof(h)) != 0 || !ValidQvfHeader(h, dataBytes)) {
        u_Print("GetValue QVF file reading error: !fread\n");
        return false;
    }
    const int c = QvfComponentIndex(h);
    const int n1 = h.nSize[0], n2 = h.nSize[1], n3 = h.nSize[2];
    if (position < 0 || position >= n2) {
        u_Print("GetValue QVF file reading error: wrong nPos=%d: the trace length=%d\n", position, n2);
        return false;
    }
    const int i = r.nTraceInRecord;
    if (i < 0 || i >= n1) {
        u_Print("GetValue QVF file reading error: wrong trace number=%d: the trace count=%d\n", i, n1);
        return false;
    }
    const double unit = (m_nUnit == DATAUNIT_MSEC) ? 1000.0 : 1.0;
    // The position is turned into a time with the same scaling and window as in ReadTraceQvf.
    // There a sample outside the window becomes zero and the trace goes on; here it is an error.
    const double t = h.fAxis2[0] * unit + position * (h.fAxis2[2] * unit);
    if (t < m_traseParam[0] || t >= m_traseParam[1] + m_traseParam[2]) {
        // Whole units of any size; adding 0 shows -0 as 0.
        u_Print("GetValue QVF file reading error: wrong trace position \"time\"=%.0f\n", std::trunc(t) + 0.0);
        return false;
    }
    // The index is clamped in a local copy, so reading one value leaves the selected axis-3 index
    // alone. A negative index ends up in the first plane through the test below.
    int index3 = m_nAxis3Index;
    if (index3 > n3 - 1) index3 = n3 - 1;
    const long long plane = (n3 > 1 && index3 > 0) ? static_cast<long long>(index3) * n1 * n2 : 0;
    const long long pos = r.nFilePos + QVF_HEADER_SIZE + 4LL * c +
                          4LL * h.nComponents * (i + plane + static_cast<long long>(position) * n1);
    if (ReadAt(pos, value, 4) != 0) {
        u_Print("GetValue QVF file reading error: !fread\n");
        return false;
    }
    return true;
}

// A file type without a reader returns true and leaves value untouched. Scaling is applied only
// after a successful read, to match what GetTrace delivers.
bool CSdsPC::GetValue(int n, int position, float* value) {
    if (!CheckTraceNumber(n, "~~")) return false;
    bool ok = true;
    if (m_TypeFile == TYPEFILE_SDS)
        ok = GetValueSds(n, position, value);
    else if (m_TypeFile == TYPEFILE_SEGY)
        ok = GetValueSegy(n, position, value);
    else if (m_TypeFile == TYPEFILE_QVF)
        ok = GetValueQvf(n, position, value);
    else
        return true;
    if (ok) ApplyScale(value, 1);
    return ok;
}

bool CSdsPC::GetValue(CPointR src, CPointR rec, int position, float* value) {
    return GetValue(C3DPointR(src), C3DPointR(rec), position, value);
}

// The trace is looked up by its source and receiver points. A negative number means none was
// found, and value is then left as it was.
bool CSdsPC::GetValue(C3DPointR src, C3DPointR rec, int position, float* value) {
    const int n = FindTrace(src, rec, 1.0);
    if (n < 0) return false;
    return GetValue(n, position, value);
}
