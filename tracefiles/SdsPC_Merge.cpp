// Appending shots to an open SDS or SEG-Y file, splitting a file into pieces
// of bounded size, and summing two trace files.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
// Rounds the horizontal source-receiver distance to the nearest whole unit: offsets of 3 and 4
// give 5.5, stored as 5. Anything too large for int32_t, and NaN as well, fails the comparison and
// becomes INT_MAX, so the cast stays in range.
int32_t Distance(const SDS_TRACEINFO& r) {
    const double dx = double(r.srcX) - r.recX, dy = double(r.srcY) - r.recY;
    const double d = std::sqrt(dx * dx + dy * dy) + 0.5;
    return d < INT_MAX ? static_cast<int32_t>(d) : INT_MAX;
}

// Adds a half and cuts toward zero, so 2.5 gives 3 while -2.7 gives -2.2 and then -2. Results
// outside int32_t are clamped to its limits, and NaN, which fails the first comparison, becomes 0.
int32_t TruncHalf(double v) {
    const double r = std::trunc(v + 0.5);
    if (!(r > INT_MIN)) return std::isnan(r) ? 0 : INT_MIN;
    return r < INT_MAX ? static_cast<int32_t>(r) : INT_MAX;
}

// Coordinates shared by the merge and split headers, in host order.
void SetSegyCoordinates(SGY_TRACEHEADER& h, const SDS_TRACEINFO& r, int elevSign) {
    // Field positions are the 1-based byte numbers of the SEG-Y trace header. The caller picks the
    // sign of both elevations: appending passes -1, splitting passes 1.
    h.SetI32(37, Distance(r));
    h.SetI32(41, CSdsPC::ScaleCoordinate(elevSign * double(r.recZ), CSdsPC::ELEV_SCALER));
    h.SetI32(45, CSdsPC::ScaleCoordinate(elevSign * double(r.srcZ), CSdsPC::ELEV_SCALER));
    // Both scalers are stored next to the values they were applied to, because a reader needs them
    // to turn the scaled integers back into coordinates.
    h.SetI16(69, static_cast<int16_t>(CSdsPC::ELEV_SCALER));
    h.SetI16(71, static_cast<int16_t>(CSdsPC::COOR_SCALER));
    h.SetI32(73, CSdsPC::ScaleCoordinate(r.srcX, CSdsPC::COOR_SCALER));
    h.SetI32(77, CSdsPC::ScaleCoordinate(r.srcY, CSdsPC::COOR_SCALER));
    h.SetI32(81, CSdsPC::ScaleCoordinate(r.recX, CSdsPC::COOR_SCALER));
    h.SetI32(85, CSdsPC::ScaleCoordinate(r.recY, CSdsPC::COOR_SCALER));
    h.SetI32(181, TruncHalf(r.recX));
    h.SetI32(185, TruncHalf(r.recY));
}

void SetSdsCoordinates(SDS_TRACEHEADER& h, const SDS_TRACEINFO& r) {
    const int32_t sx = CSdsPC::ScaleCoordinate(r.srcX, CSdsPC::COOR_SCALER);
    const int32_t rx = CSdsPC::ScaleCoordinate(r.recX, CSdsPC::COOR_SCALER);
    h.SetWord(3, CSdsPC::COOR_SCALER);
    h.SetWord(5, sx);
    // The midpoint is taken from the two scaled integers. The sum is formed in 64 bits, since two
    // large int32_t values of the same sign would overflow before the division by 2.
    h.SetWord(6, static_cast<int32_t>((static_cast<long long>(sx) + rx) / 2));
    h.SetWord(7, rx);
    h.SetWord(18, CSdsPC::ScaleCoordinate(r.srcY, CSdsPC::COOR_SCALER));
    h.SetWord(19, CSdsPC::ScaleCoordinate(r.recY, CSdsPC::COOR_SCALER));
}

// True when fmt holds exactly one integer conversion (%d or %i, with flags
// and width) and otherwise only "%%": the name format of the split outputs.
bool IsOneIntFormat(const char* fmt) {
    int conversions = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') continue;
        // A lone % at the end of the string lands on the terminator here, matches nothing below
        // and returns false, so the loop does not step past the end.
        ++p;
        if (*p == '%') continue;
        while (*p == '-' || *p == '0' || *p == '+' || *p == ' ')
            ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        // Length modifiers, precision and * are refused along with other conversions:
        // "shot%03d.sgy" passes, "%ld", "%.3d" and "%*d" do not.
        if (*p != 'd' && *p != 'i') return false;
        ++conversions;
    }
    return conversions == 1;
}
} // namespace

// Appends count traces as one new shot and extends the trace table to match. The samples in data
// are stored row by row, one row per time sample with count values in it. The caller's records are
// copied, so the positions and numbers assigned here do not show up in them. A count of zero
// succeeds without touching the file.
bool CSdsPC::OnSaveMerge(int count, float* data, SDS_TRACEINFO* records) {
    if ((m_TypeFile != TYPEFILE_SDS && m_TypeFile != TYPEFILE_SEGY) || !m_pSR || m_nTraceCount < 1 || !m_fp ||
        !records || !data || count < 0)
        return false;
    if (count == 0) return true;
    const int old = m_nTraceCount;
    const int n = m_nTraceLen;
    const SDS_TRACEINFO last = m_pSR[old - 1];
    const bool segy = (m_TypeFile == TYPEFILE_SEGY);
    const int headerSize = segy ? SGY_HEADER_SIZE : SDS_HEADER_SIZE;

    // The last trace's header is the template of every appended header.
    SGY_TRACEHEADER sgy;
    SDS_TRACEHEADER sds;
    long long traceBytes = 0;
    long long samples = 0;
    if (segy) {
        if (ReadAt(last.nFilePos, sgy.b, sizeof(sgy.b)) != 0) return false;
        // Brings the header into host order so that its fields can be read and set. The same call
        // with the same flag, made on each copy before it is written, returns it to the byte order
        // of the file.
        ProverkaHederaSEGY(&sgy, m_nSwap);
        const int bps = SgyBytesPerSample(m_nDataFormat);
        if (bps < 1) return false;
        samples = sgy.I16(115);
        traceBytes = samples * bps;
    } else {
        if (ReadAt(last.nFilePos, sds.b, sizeof(sds.b)) != 0) return false;
        const char* f = sds.Format();
        const bool known = (f[0] == 'I' && (f[1] == '2' || f[1] == '4')) || (f[0] == 'R' && f[1] == '4') ||
                           (f[0] == 'T' && f[1] == '1');
        // The format has to be recognised before SizeOfFormat serves as a divisor two lines
        // further down.
        if (sds.Word(10) >= sds.Word(11) || sds.Word(14) == 0 || !known) return false;
        traceBytes = GetTraceLenSDS(&sds);
        samples = traceBytes / SizeOfFormat(f);
    }
    // Appended traces reuse the last header and its byte length, so that trace must hold exactly
    // as many samples as the open file reports; otherwise the fixed stride used below would not
    // fit the n samples written.
    if (samples != n || n < 1) {
        u_Print("Error! OnSaveMerge(%s): the last trace holds %lld samples, the file %d\n", m_szFileName,
                samples, n);
        return false;
    }
    // The end comes from the last trace, not from the file size, so stray bytes behind that trace
    // get overwritten. In SEG-Y, a last trace at 3600 with a 240-byte header and 1000 four-byte
    // samples gives 7840.
    const long long oldEnd = last.nFilePos + headerSize + traceBytes;

    // A plain array, because it takes the place of m_pSR, which is released with delete[]. Until
    // that hand-over each early return has to free it by hand.
    SDS_TRACEINFO* table = new (std::nothrow) SDS_TRACEINFO[static_cast<size_t>(old) + count];
    std::unique_ptr<float[]> trace(new (std::nothrow) float[n]);
    if (!table || !trace) {
        delete[] table;
        return false;
    }
    std::memcpy(table, m_pSR, sizeof(SDS_TRACEINFO) * old);
    std::memcpy(table + old, records, sizeof(SDS_TRACEINFO) * count);
    for (int k = 0; k < count; ++k) {
        SDS_TRACEINFO& r = table[old + k];
        // New traces lie back to back with equal length: with 4240 bytes per trace, the third one
        // (k = 2) starts 8480 bytes after the old end.
        r.nFilePos = oldEnd + static_cast<long long>(k) * (headerSize + traceBytes);
        r.nRecord = last.nRecord;
        if (!segy) {
            // In SDS the appended traces form the part after the last one and continue its trace
            // numbering. For SEG-Y the caller's nPart and nTraceInRecord are kept and go into
            // bytes 21 and 25 of the header.
            r.nPart = last.nPart + 1;
            r.nTraceInRecord = last.nTraceInRecord + k + 1;
        }
    }
    SDS_TRACEINFO* oldTable = m_pSR;
    const long long oldSize = m_nFileSize;
    // The new table and count are installed before writing because SetTrace addresses a trace by
    // its index, and the indices from old upward exist only in this table. The old pointer is kept
    // for the way back.
    m_pSR = table;
    m_nTraceCount = old + count;

    // Traces first, the binary header's count last: a failure cuts the file
    // back to its old end, so it never claims traces it does not hold.
    bool ok = true;
    for (int k = 0; ok && k < count; ++k) {
        const int t = old + k;
        const SDS_TRACEINFO& r = table[t];
        if (segy) {
            // Starts from a copy of the template in host order, so fields that are not set below
            // keep the values of the last trace.
            SGY_TRACEHEADER h = sgy;
            // Sequence numbers count from 1 through the whole file: after 100 existing traces the
            // first new one gets 101. Bytes 13 to 16 restart at 1 within the appended shot.
            h.SetI32(1, t + 1);
            h.SetI32(5, t + 1);
            h.SetI32(9, last.nPart + 1);
            h.SetI32(17, last.nPart + 1);
            h.SetI32(13, k + 1);
            h.SetI32(21, r.nPart);
            h.SetI32(25, r.nTraceInRecord);
            SetSegyCoordinates(h, r, -1);
            ProverkaHederaSEGY(&h, m_nSwap);
            ok = WriteAt(r.nFilePos, h.b, sizeof(h.b)) == 0;
        } else {
            SDS_TRACEHEADER h = sds;
            h.SetWord(0, k + 1);
            h.SetWord(1, r.nTraceInRecord);
            h.SetWord(2, r.nTraceInRecord);
            h.SetWord(4, r.nPart);
            SetSdsCoordinates(h, r);
            ok = WriteAt(r.nFilePos, h.b, sizeof(h.b)) == 0;
        }
        if (!ok) break;
        // Picks column k out of the row-ordered input: with count = 3 and k = 1, sample j = 2 is
        // data[7].
        for (int j = 0; j < n; ++j)
            trace[j] = data[static_cast<size_t>(j) * count + k];
        ok = SetTrace(t, trace.get(), n);
        // The size moves on only after header and samples are both written, so it covers complete
        // traces; the truncation below relies on that.
        if (ok) m_nFileSize = r.nFilePos + headerSize + traceBytes;
    }
    if (ok && segy) {
        // The field at offset 3212 has 16 bits, so the total is capped: 70000 traces are recorded
        // as 64000. It is swapped under the same flag as the trace headers.
        uint16_t total = static_cast<uint16_t>(m_nTraceCount > 64000 ? 64000 : m_nTraceCount);
        if (m_nSwap) s_Swap_u_short_2(&total);
        ok = WriteAt(3212, &total, 2) == 0;
    }
    // Flushing has to come before the size check, because s_FileSize looks the file up by name and
    // would miss bytes still held in the stream's buffer.
    ok = ok && fflush(m_fp) == 0;
    // Bytes past the last trace (left by an earlier broken write) would be
    // read as a further trace: the file ends with the appended shot.
    if (ok && s_FileSize(m_szFileName) > m_nFileSize) ok = s_TruncateFile(m_fp, m_nFileSize);
    if (!ok) {
        u_Print(
            "Error! OnSaveMerge(%s): %d traces could not be appended; the file is cut back to %d traces\n",
            m_szFileName, count, old);
        s_TruncateFile(m_fp, oldEnd);
        delete[] table;
        // Puts table, count and size back together, so the object describes the file as it was
        // before the call.
        m_pSR = oldTable;
        m_nTraceCount = old;
        m_nFileSize = oldSize;
        return false;
    }
    delete[] oldTable;
    return true;
}

// Copies the traces into numbered files whose size stays below maxBytes. With order given, entry k
// names the zero-based source trace in nTraceInRecord and supplies the coordinates for the
// rewritten header, so the array needs m_nTraceCount entries. Without it, traces go out in file
// order with their headers unchanged.
bool CSdsPC::OnSaveSplit(long long maxBytes, const char* nameFormat, SDS_TRACEINFO* order) {
    if ((m_TypeFile != TYPEFILE_SDS && m_TypeFile != TYPEFILE_SEGY) || !m_pSR || !m_fp) return false;
    if (m_nTraceCount < 1) return true;
    // The caller's name format goes to snprintf: only one integer conversion
    // is accepted, so that no other argument is ever read.
    if (!nameFormat || !IsOneIntFormat(nameFormat)) {
        u_Print("Error! OnSaveSplit: the name format '%s' must hold one %%d conversion and no other\n",
                nameFormat ? nameFormat : "");
        return false;
    }
    const bool segy = (m_TypeFile == TYPEFILE_SEGY);
    const int headerSize = segy ? SGY_HEADER_SIZE : SDS_HEADER_SIZE;
    SGY_FILEHEADER fileHeader;
    if (segy && ReadAt(0, fileHeader.b, sizeof(fileHeader.b)) != 0) return false;
    std::vector<unsigned char> buf;
    FILE* out = nullptr;
    std::string outName;
    long long outBytes = 0;
    int outTraces = 0, outIndex = 0;
    auto closeOut = [&]() -> bool {
        bool good = true;
        if (segy && out) {
            // Each piece gets the original file header with its own trace count, known only once
            // the piece is complete. Shifting out the high byte first gives big-endian order on
            // any host: 300 is stored as 1 and 44.
            SGY_FILEHEADER fh = fileHeader;
            const int c = outTraces > 64000 ? 64000 : outTraces;
            fh.b[3212] = static_cast<unsigned char>(c >> 8);
            fh.b[3213] = static_cast<unsigned char>(c & 0xFF);
            good = s_SeekTo(out, 0) && s_WriteAll(out, fh.b, sizeof(fh.b));
        }
        // The close stands first in the expression so that it runs even when rewriting the header
        // has failed.
        good = s_CloseFile(out) && good;
        return good;
    };
    bool ok = true;
    for (int k = 0; ok && k < m_nTraceCount; ++k) {
        const int src = order ? order[k].nTraceInRecord : k;
        if (src < 0 || src >= m_nTraceCount) {
            ok = false;
            break;
        }
        unsigned char header[SGY_HEADER_SIZE];
        long long dataLen = 0;
        if (ReadAt(m_pSR[src].nFilePos, header, headerSize) != 0) {
            ok = false;
            break;
        }
        if (segy) {
            SGY_TRACEHEADER h;
            std::memcpy(h.b, header, sizeof(h.b));
            // Only the copy h is swapped, to work out the data length. The bytes in header stay as
            // read and are written that way unless order replaces them.
            ProverkaHederaSEGY(&h, m_nSwap);
            dataLen = GetTraceLenSDS(&h);
            if (order) {
                // The rewritten header goes out big-endian.
                SetSegyCoordinates(h, order[k], 1);
                if (s_HostIsLittleEndian()) ProverkaHederaSEGY(&h, 1);
                std::memcpy(header, h.b, sizeof(h.b));
            }
        } else {
            SDS_TRACEHEADER h;
            std::memcpy(h.b, header, sizeof(h.b));
            dataLen = GetTraceLenSDS(&h);
            if (h.Word(3) == 0 || SizeOfPointSDS(&h) < 1) {
                ok = false;
                break;
            }
            if (order) {
                SetSdsCoordinates(h, order[k]);
                std::memcpy(header, h.b, sizeof(h.b));
            }
        }
        if (dataLen < 1) {
            ok = false;
            break;
        }
        if (buf.size() < static_cast<size_t>(dataLen)) buf.resize(static_cast<size_t>(dataLen));
        // Continues from where the header read left the stream, so nothing may move m_fp between
        // ReadAt and this line.
        if (!s_ReadAll(m_fp, buf.data(), static_cast<size_t>(dataLen))) {
            ok = false;
            break;
        }
        // With a limit of 10000, a 3600-byte file header and traces of 4240 bytes, the first trace
        // brings the piece to 7840; the second would make 12080 and so opens the next file. A
        // trace too big for the limit still gets a file to itself.
        if (!out || outBytes + headerSize + dataLen >= maxBytes) {
            if (out && !closeOut()) {
                ok = false;
                break;
            }
            char name[4096];
            std::snprintf(name, sizeof(name), nameFormat, outIndex++);
            outName = name;
            out = fopen(name, "wb");
            if (!out) {
                ok = false;
                break;
            }
            outBytes = 0;
            outTraces = 0;
            if (segy) {
                ok = s_WriteAll(out, fileHeader.b, sizeof(fileHeader.b));
                outBytes = SGY_FILEHEADER_SIZE;
            }
        }
        ok = ok && s_WriteAll(out, header, headerSize) &&
             s_WriteAll(out, buf.data(), static_cast<size_t>(dataLen));
        outBytes += headerSize + dataLen;
        ++outTraces;
    }
    if (out) {
        // Only the piece in progress is abandoned after a failure; pieces closed earlier stay on
        // disk.
        if (ok)
            ok = closeOut();
        else
            s_AbandonFile(out, outName.c_str());
    }
    return ok;
}

// Adds two files sample by sample and saves the sum under path. Both are first laid out on regular
// grids by GetDataBufer, and since nothing is resampled here, their steps must agree on both axes.
bool CSdsPC::OnSave2(const char* path, const char* first, const char* second) {
    CSdsPC a, b;
    CSizeN sa, sb;
    CRectR ra, rb;
    if (!a.OnOpen(first) || !b.OnOpen(second)) return false;
    std::unique_ptr<float[]> pa(a.GetDataBufer(sa, ra));
    std::unique_ptr<float[]> pb(b.GetDataBufer(sb, rb));
    // The steps below divide by the node count minus one, so each axis needs at least two nodes.
    if (!pa || !pb || sa.cx < 2 || sa.cy < 2 || sb.cx < 2 || sb.cy < 2) return false;
    const double dxa = (ra.right - ra.left) / (sa.cx - 1), dta = (ra.bottom - ra.top) / (sa.cy - 1);
    const double dxb = (rb.right - rb.left) / (sb.cx - 1), dtb = (rb.bottom - rb.top) / (sb.cy - 1);
    // The tolerance is relative to the size of the steps: 2 and 2.000001 count as equal, 2 and
    // 2.001 do not.
    auto same = [](double u, double v) { return std::fabs(u - v) <= 1e-6 * (std::fabs(u) + std::fabs(v)); };
    if (!same(dxa, dxb) || !same(dta, dtb)) return false;
    CRectR rect(ra.left < rb.left ? ra.left : rb.left, ra.top < rb.top ? ra.top : rb.top,
                ra.right < rb.right ? ra.right : rb.right, ra.bottom < rb.bottom ? ra.bottom : rb.bottom);
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    // The half rounds the number of intervals and the one adds the closing node: a span of 100 at
    // step 25 gives 5.5, hence 5 nodes.
    CSizeN size(static_cast<int>((rect.right - rect.left) / dxa + 1.5),
                static_cast<int>((rect.bottom - rect.top) / dta + 1.5));
    const long long total = static_cast<long long>(size.cx) * size.cy;
    std::unique_ptr<float[]> sum(new (std::nothrow) float[total]());
    if (!sum) return false;
    // On identical grids the computed size equals that of the inputs, so one running index serves
    // the three buffers.
    if (ra == rb && sa == sb) {
        for (long long i = 0; i < total; ++i)
            sum[i] = pa[i] + pb[i];
    } else {
        const float* bufs[2] = {pa.get(), pb.get()};
        const CRectR* rects[2] = {&ra, &rb};
        const CSizeN* sizes[2] = {&sa, &sb};
        for (int j = 0; j < size.cy; ++j)
            for (int i = 0; i < size.cx; ++i) {
                const double x = rect.left + i * dxa, t = rect.top + j * dta;
                for (int f = 0; f < 2; ++f) {
                    const double u = (x - rects[f]->left) / dxa + 0.5, v = (t - rects[f]->top) / dta + 0.5;
                    // Tested before the cast, because truncation would turn -0.4 into index 0 and
                    // add an edge sample to a node outside the file. A file that does not reach a
                    // node adds nothing to it.
                    if (u < 0 || v < 0) continue;
                    const int ix = static_cast<int>(u), it = static_cast<int>(v);
                    if (ix < sizes[f]->cx && it < sizes[f]->cy)
                        sum[static_cast<size_t>(j) * size.cx + i] +=
                            bufs[f][static_cast<size_t>(it) * sizes[f]->cx + ix];
                }
            }
    }
    a.Clear();
    b.Clear();
    return OnSave(path, sum.get(), rect, size, 0, 0, false, nullptr, DATAUNIT_NONE);
}
