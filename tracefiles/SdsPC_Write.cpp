// Writing trace samples and trace coordinates into an SDS or SEG-Y file
// opened for update.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <climits>
#include <cmath>
#include <memory>
#include <new>

namespace {
// Horizontal source-receiver distance rounded to the nearest integer; z plays no part. The test d
// < INT_MAX keeps the cast in range and is false for a NaN as well, so both a huge and an
// undefined distance come out as INT_MAX. Example: dx = 3 and dy = 4.2 give 5.16 + 0.5 = 5.66,
// stored as 5.
int32_t Offset(const C3DPointR& src, const C3DPointR& rec) {
    const double d = std::sqrt((src.x - rec.x) * (src.x - rec.x) + (src.y - rec.y) * (src.y - rec.y)) + 0.5;
    return (d < INT_MAX) ? static_cast<int32_t>(d) : INT_MAX;
}

// Adds one half and drops the fraction, so 2.5 gives 3 and -2.5 gives -2. Results beyond the int32
// range stop at INT_MIN or INT_MAX. The negated comparison also catches NaN, which becomes 0,
// because casting such values directly would be undefined.
int32_t TruncHalfUp(double v) {
    const double r = std::trunc(v + 0.5);
    if (!(r > INT_MIN)) return std::isnan(r) ? 0 : INT_MIN;
    return (r < INT_MAX) ? static_cast<int32_t>(r) : INT_MAX;
}
} // namespace

// Writes at most m_nTraceLen samples of trace n in the file's own sample format, leaving the trace
// header as it is. The caller's buffer is working space: unscaling and the IBM conversion
// overwrite its first k samples, so the caller must not expect its values back.
bool CSdsPC::SetTrace(int n, float* samples, int count) {
    // The check has to precede the m_pSR[n] lookup below, which does no range test of its own.
    if (!CheckTraceNumber(n, "")) return false;
    int k = m_nTraceLen < count ? m_nTraceLen : count;
    if (k < 0) k = 0;
    // Samples in memory carry the factor m_dScale, so it is divided out before coding: with a
    // scale of 2, a value of 10 is stored as 5. A scale of 0 means no scaling here and avoids a
    // division by zero.
    if (m_dScale != 0.0 && m_dScale != 1.0)
        for (int i = 0; i < k; ++i)
            samples[i] = static_cast<float>(samples[i] / m_dScale);

    const long long filePos = m_pSR[n].nFilePos;
    if (m_TypeFile == TYPEFILE_SDS) {
        std::unique_ptr<unsigned char[]> coded;
        const void* data = samples;
        size_t bytes = 0;
        if (m_nDataFormat == SGYDT_FLOAT)
            bytes = sizeof(float) * k;
        else if (m_nDataFormat == SGYDT_INT2) {
            // With k = 0 the buffer still has room for one sample, and the write below then covers
            // 0 bytes.
            coded.reset(new (std::nothrow) unsigned char[2 * (k > 0 ? k : 1)]);
            if (!coded) {
                u_Print("SetTrace SDS: memory allocation error!\n");
                return false;
            }
            for (int i = 0; i < k; ++i) {
                const int16_t v = s_RoundToInt16(samples[i]);
                std::memcpy(coded.get() + 2 * i, &v, 2);
            }
            data = coded.get();
            bytes = 2 * static_cast<size_t>(k);
        } else if (m_nDataFormat == SGYDT_T1) {
            // The start value's high byte lives in the trace's last byte, so
            // the whole trace is coded: samples past k repeat the last one.
            SDS_TRACEHEADER h;
            if (!GetTraceHeader(n, h)) {
                u_Print("SetTrace SDS file writing error: !fread\n");
                return false;
            }
            // The length comes from this trace's own header, not from m_nTraceLen, since the coded
            // block must end exactly where the stored trace ends. At one byte per sample, len is
            // also the byte count.
            const long long len = GetTraceLenSDS(&h);
            // At least one sample is needed because the padding below repeats sample k - 1.
            if (len < 2 || k < 1) {
                u_Print("SetTrace SDS file writing error: the T1 trace #%d cannot take %d samples\n", n, k);
                return false;
            }
            std::unique_ptr<float[]> full(new (std::nothrow) float[len]);
            coded.reset(new (std::nothrow) unsigned char[len]);
            if (!full || !coded) {
                u_Print("SetTrace SDS: memory allocation error!\n");
                return false;
            }
            // With k = 3 and len = 5 the coded input is s0, s1, s2, s2, s2. If k exceeds len, the
            // surplus samples are dropped.
            for (long long i = 0; i < len; ++i)
                full[i] = samples[i < k ? i : k - 1];
            s_EncodeT1(full.get(), static_cast<int>(len), coded.get());
            data = coded.get();
            bytes = static_cast<size_t>(len);
        } else {
            u_Print(
                "SetTrace SDS: the data type saving is not supported. (Only FLOAT, SHORT and BYTE values are "
                "supported.)\n");
            return false;
        }
        // nFilePos points at the trace header, so the samples start SDS_HEADER_SIZE bytes later. A
        // result of 1 is reported as a positioning failure and other nonzero results as a write
        // failure; the SEG-Y branch and both coordinate writers follow the same convention.
        const int rc = WriteAt(filePos + SDS_HEADER_SIZE, data, bytes);
        if (rc == 1) {
            u_Print("SetTrace SDS file writing error: !fseek (%lld from %lld, #id=%d)\n",
                    filePos + SDS_HEADER_SIZE, m_nFileSize, n);
            return false;
        }
        if (rc != 0) {
            u_Print("SetTrace SDS file writing error: !fwrite\n");
            return false;
        }
        fflush(m_fp);
        return true;
    }
    if (m_TypeFile == TYPEFILE_SEGY) {
        std::unique_ptr<unsigned char[]> coded;
        const void* data = samples;
        // This size serves both four-byte formats, FLOAT and IBM; the INT2 branch replaces it with
        // two bytes per sample.
        size_t bytes = sizeof(float) * k;
        if (m_nDataFormat == SGYDT_IBM) {
            // Converted in place, so data still points at the right bytes, but the caller's array
            // then holds IBM bit patterns rather than usable floats.
            for (int i = 0; i < k; ++i)
                s_float_to_IBM(&samples[i]);
        } else if (m_nDataFormat == SGYDT_INT2) {
            coded.reset(new (std::nothrow) unsigned char[2 * (k > 0 ? k : 1)]);
            if (!coded) {
                u_Print("SetTrace SGY: memory allocation error!\n");
                return false;
            }
            for (int i = 0; i < k; ++i) {
                int16_t v = s_RoundToInt16(samples[i]);
                // Written in the file's byte order (big-endian for the system's own files).
                if (m_nSwap) s_Swap_short_2(&v);
                std::memcpy(coded.get() + 2 * i, &v, 2);
            }
            data = coded.get();
            bytes = 2 * static_cast<size_t>(k);
        } else if (m_nDataFormat != SGYDT_FLOAT) {
            u_Print("SetTrace SGY: the data type saving is not supported. (Only FLOAT and SHORT values are "
                    "supported.)\n");
            return false;
        }
        const int rc = WriteAt(filePos + SGY_HEADER_SIZE, data, bytes);
        if (rc == 1) {
            u_Print("SetTrace SGY file writing error: !fseek (%lld from %lld)\n", filePos + SGY_HEADER_SIZE,
                    m_nFileSize);
            return false;
        }
        if (rc != 0) {
            u_Print("SetTrace SGY file writing error: !fwrite\n");
            return false;
        }
        fflush(m_fp);
        return true;
    }
    u_Print("Saving to this format is not supported\n");
    return false;
}

// Reads the trace header, changes the position fields and writes the full 240 bytes back, so the
// other fields survive. The caller must have checked n, because m_pSR[n] is indexed directly.
// Without bDepth, the elevations in the header and in the trace table stay as they were.
bool CSdsPC::WriteCoordSegy(int n, const C3DPointR& src, const C3DPointR& rec, bool bDepth) {
    SGY_TRACEHEADER h;
    if (!GetTraceHeader(n, h, 0)) {
        u_Print("Save coord to Header error\n");
        return false;
    }
    // To host order and back again with the file's own byte order.
    ProverkaHederaSEGY(&h, m_nSwap);
    h.SetI32(37, Offset(src, rec));
    // The scaler is stored together with the coordinates at 73 to 88, which are scaled by the same
    // constant; changing one without the other would make readers misplace the trace.
    h.SetI16(71, static_cast<int16_t>(COOR_SCALER));
    h.SetI32(73, ScaleCoordinate(src.x, COOR_SCALER));
    h.SetI32(77, ScaleCoordinate(src.y, COOR_SCALER));
    h.SetI32(81, ScaleCoordinate(rec.x, COOR_SCALER));
    h.SetI32(85, ScaleCoordinate(rec.y, COOR_SCALER));
    // Bytes 181 and 185 take the receiver position in whole units, without COOR_SCALER.
    h.SetI32(181, TruncHalfUp(rec.x));
    h.SetI32(185, TruncHalfUp(rec.y));
    SDS_TRACEINFO& r = m_pSR[n];
    if (bDepth) {
        h.SetI16(69, static_cast<int16_t>(ELEV_SCALER));
        // Depths are positive down while these SEG-Y fields hold elevations, positive up, hence
        // the minus: a receiver at depth 120 is stored as elevation -120, scaled.
        h.SetI32(41, ScaleCoordinate(-rec.z, ELEV_SCALER));
        h.SetI32(45, ScaleCoordinate(-src.z, ELEV_SCALER));
        r.srcZ = static_cast<float>(src.z);
        r.recZ = static_cast<float>(rec.z);
    }
    // The trace table takes the unscaled coordinates narrowed to float, not the scaled integers of
    // the header.
    r.srcX = static_cast<float>(src.x);
    r.srcY = static_cast<float>(src.y);
    r.recX = static_cast<float>(rec.x);
    r.recY = static_cast<float>(rec.y);
    // Must follow the last Set call: from here on the multi-byte fields are in file order and the
    // accessors would misread them if the file is swapped.
    ProverkaHederaSEGY(&h, m_nSwap);
    const int rc = WriteAt(r.nFilePos, h.b, sizeof(h.b));
    if (rc == 1) {
        u_Print("CoordToHeader SGY file writing error: !fseek (%lld from %lld, #id=%d)\n",
                static_cast<long long>(r.nFilePos), m_nFileSize, n);
        return false;
    }
    if (rc != 0) {
        u_Print("CoordToHeader SGY file writing error: !fwrite\n");
        return false;
    }
    fflush(m_fp);
    return true;
}

// SDS counterpart of WriteCoordSegy with the same read, change and write-back. No byte swap is
// needed because the SDS header is in host order.
bool CSdsPC::WriteCoordSds(int n, const C3DPointR& src, const C3DPointR& rec, bool bDepth) {
    SDS_TRACEHEADER h;
    if (!GetTraceHeader(n, h)) {
        u_Print("Save coord to Header error\n");
        return false;
    }
    h.SetWord(3, COOR_SCALER);
    SDS_TRACEINFO& r = m_pSR[n];
    // The two branches lay different fields over the same bytes: offsets 72 and 76 hold source Y
    // and source depth as floats here, but words 18 and 19, source Y and receiver Y as integers,
    // in the other branch. Byte 66 tells a reader which view applies.
    if (bDepth) {
        // The VSP 'Z' view: receiver X, Y as scaled words, depths as floats.
        h.b[66] = 'Z';
        h.SetWord(5, ScaleCoordinate(rec.x, COOR_SCALER));
        h.SetWord(6, ScaleCoordinate(rec.y, COOR_SCALER));
        h.SetF32At(32, static_cast<float>(rec.z));
        h.SetF32At(68, static_cast<float>(ScaleCoordinate(src.x, COOR_SCALER)));
        h.SetF32At(72, static_cast<float>(ScaleCoordinate(src.y, COOR_SCALER)));
        h.SetF32At(76, static_cast<float>(src.z));
        r.srcZ = static_cast<float>(src.z);
        r.recZ = static_cast<float>(rec.z);
    } else {
        const int32_t sx = ScaleCoordinate(src.x, COOR_SCALER);
        const int32_t rx = ScaleCoordinate(rec.x, COOR_SCALER);
        h.SetWord(5, sx);
        h.SetWord(7, rx);
        // Word 6 is the source-receiver midpoint in X. The sum is taken in 64 bits since two valid
        // coordinates can overflow 32: 2000000000 + 1000000000 does not fit, yet its half,
        // 1500000000, does.
        h.SetWord(6, static_cast<int32_t>((static_cast<long long>(sx) + rx) / 2));
        h.SetWord(18, ScaleCoordinate(src.y, COOR_SCALER));
        h.SetWord(19, ScaleCoordinate(rec.y, COOR_SCALER));
    }
    r.srcX = static_cast<float>(src.x);
    r.srcY = static_cast<float>(src.y);
    r.recX = static_cast<float>(rec.x);
    r.recY = static_cast<float>(rec.y);
    const int rc = WriteAt(r.nFilePos, h.b, sizeof(h.b));
    if (rc == 1) {
        u_Print("CoordToHeader SDS file writing error: !fseek (%lld from %lld, #id=%d)\n",
                static_cast<long long>(r.nFilePos), m_nFileSize, n);
        return false;
    }
    if (rc != 0) {
        u_Print("CoordToHeader SDS file writing error: !fwrite\n");
        return false;
    }
    fflush(m_fp);
    return true;
}

// Plan-view variant: the zero depths only fill the 3-D points and, with bDepth false, reach
// neither the header nor the table.
bool CSdsPC::SaveCoordToHeader(int n, CPointR src, CPointR rec) {
    if (!CheckTraceNumber(n, "")) return false;
    const C3DPointR s(src.x, src.y, 0.0), r(rec.x, rec.y, 0.0);
    if (m_TypeFile == TYPEFILE_SEGY) return WriteCoordSegy(n, s, r, false);
    if (m_TypeFile == TYPEFILE_SDS) return WriteCoordSds(n, s, r, false);
    u_Print("Saving to QVF is not supported\n");
    return false;
}

// Variant with depths, which also updates the elevations; on an SDS file it turns the header into
// the 'Z' view. As in the 2-D variant, n is checked here on behalf of the writers, and a file that
// is neither SEG-Y nor SDS is refused unchanged.
bool CSdsPC::SaveCoordToHeader(int n, C3DPointR src, C3DPointR rec) {
    if (!CheckTraceNumber(n, "")) return false;
    if (m_TypeFile == TYPEFILE_SEGY) return WriteCoordSegy(n, src, rec, true);
    if (m_TypeFile == TYPEFILE_SDS) return WriteCoordSds(n, src, rec, true);
    u_Print("Saving to QVF is not supported\n");
    return false;
}
