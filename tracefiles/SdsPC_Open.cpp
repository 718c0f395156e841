// Opening a trace file: type, size, stream, and the trace table from the
// ".cr2" cache or from a scan of every trace header.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {
// Copies src into a buffer of 4096 bytes, cutting it at 4095 characters.
void CopyPath(char (&dst)[4096], const char* src) {
    const size_t n = strnlen(src, sizeof(dst) - 1);
    std::memmove(dst, src, n);
    dst[n] = 0;
}
} // namespace

void CSdsPC::DeriveTraceAxes() {
    const SDS_TRACEINFO* r = m_pSR;
    const int n = m_nTraceCount;
    auto pairStep = [r](int i) {
        const double a = std::fabs(double(r[i + 1].srcX) - r[i].srcX);
        const double b = std::fabs(double(r[i + 1].recX) - r[i].recX);
        return a > b ? a : b;
    };
    double step = 0.0;
    for (int i = 0; i + 1 < n && step == 0.0; ++i)
        step = pairStep(i);
    double lo = r[0].srcX, hi = r[0].srcX;
    for (int i = 0; i < n; ++i) {
        const double v[2] = {r[i].srcX, r[i].recX};
        for (double x : v) {
            if (x < lo) lo = x;
            if (x > hi) hi = x;
        }
    }
    m_traseXY[0] = lo;
    m_traseXY[1] = hi;
    if (step == 0.0) step = (hi - lo) / n;
    m_traseXY[2] = (step == 0.0) ? 1.0 : step;

    // A short axis in small units was stored in seconds (legacy SEG-Y files
    // with the interval in milliseconds): bring it to milliseconds. An axis
    // sampled at 0.1 unit or more is already in milliseconds or metres,
    // however short the record.
    if (m_traseParam[1] < 100 && m_traseParam[2] < 0.1)
        for (double& v : m_traseParam)
            v *= 1000.0;
    // Microsecond headers of SDS files with sub-millisecond steps.
    if (m_traseParam[1] > 100000)
        for (double& v : m_traseParam)
            v /= 1000.0;
    std::memset(m_szComponents, 0, sizeof(m_szComponents));
}

bool CSdsPC::OnOpen(const char* path, int bUpdate, int bDepth, double dScale) {
    Clear();
    if (!path) path = "";
    CopyPath(m_szFileName, path);

    if (!bUpdate) {
        const size_t len = std::strlen(m_szFileName);
        for (size_t i = 0; i + 1 < arPathSubst.size(); ++i) {
            const CString& prefix = arPathSubst[i];
            const CString& repl = arPathSubst[i + 1];
            const size_t plen = prefix.GetLength();
            if (plen == 0 || std::strncmp(m_szFileName, prefix.GetString(), plen) != 0) continue;
            if (len + repl.GetLength() - plen >= 4096) continue;
            char joined[4096];
            std::snprintf(joined, sizeof(joined), "%s%s", repl.GetString(), m_szFileName + plen);
            CopyPath(m_szFileName, joined);
            break;
        }
    }

    TYPEFILE type;
    if (!GetTypeFromFileName(m_szFileName, type)) {
        u_Print("File name '%s' has incorrect extension. It have to be from the set '.sgy', '.kti', '.rec', "
                "'.qvf'!\n",
                m_szFileName);
        m_dScale = dScale;
        return false;
    }
    m_TypeFile = type;

    // The size of the file the name leads to (a symbolic link is followed).
    struct stat st;
    m_nFileSize = (stat(m_szFileName, &st) == 0) ? static_cast<long long>(st.st_size) : 0;
    m_bUpdate = bUpdate ? 1 : 0;
    m_fp = fopen(m_szFileName, m_bUpdate ? "rb+" : "rb");
    if (!m_fp) {
        m_dScale = dScale;
        return false;
    }

    if (GetInfoHeaderFromFile(m_szFileName, 0)) {
        bool scale = false;
        if (m_TypeFile == TYPEFILE_SEGY) {
            if (m_nUnit == 0) {
                if (bDepth)
                    for (double& v : m_traseParam)
                        v *= 1000.0;
                scale = true;
            }
        } else if (m_nUnit == 0)
            scale = true;
        if (scale && m_traseParam[1] < 100) {
            for (double& v : m_traseParam)
                v *= 1000.0;
            m_nUnit = DATAUNIT_MSEC;
        }
        if (m_TypeFile == TYPEFILE_QVF && m_szComponents[0] == 0) {
            QVF_FILEHEADER h;
            if (ReadAt(0, &h, sizeof(h)) == 0) {
                std::memcpy(m_szComponents, h.szComponents, 8);
                for (int i = (h.nComponents < 0 ? 0 : h.nComponents); i < 8; ++i)
                    m_szComponents[i] = 0;
                SetInfoHeaderFromFile(m_szFileName, m_bInfoFromCache);
            }
        }
        m_dScale = dScale;
        return true;
    }

    // Scanned open: whatever the rejected cache left is discarded.
    delete[] m_pSR;
    m_pSR = nullptr;
    m_nTraceCount = 0;
    m_nTraceLen = 0;
    m_nSwap = 0;
    m_nMaxPart = 1;
    m_nDataFormat = 0;
    m_cComponent = ' ';
    std::memset(m_szComponents, 0, sizeof(m_szComponents));
    for (int i = 0; i < 3; ++i)
        m_traseParam[i] = m_traseXY[i] = m_axis3Param[i] = 0.0;
    if (SETPOS(m_fp, 0) != 0) {
        Clear();
        m_dScale = dScale;
        return false;
    }
    m_nUnit = bDepth ? DATAUNIT_METRE : DATAUNIT_MSEC;
    GetInfoTraceFromFile(m_szFileName);

    CString note;
    bool ok = false;
    const CString infPath = SideFileName(m_szFileName, ".inf");
    if (m_TypeFile != TYPEFILE_QVF && !ValidateDescriptors(infPath.GetString()))
        ok = false;
    else if (m_TypeFile == TYPEFILE_SDS)
        ok = ScanSds(note);
    else if (m_TypeFile == TYPEFILE_SEGY)
        ok = ScanSegy(note);
    else if (m_TypeFile == TYPEFILE_QVF)
        ok = ScanQvf(note);
    else
        u_Print("Error: wrong file type or file name extension!\n");

    if (ok && m_nTraceCount < 1) ok = false;
    if (!ok) {
        if (!note.IsEmpty()) u_Print("%s", note.GetString());
        Clear();
        m_dScale = dScale;
        return false;
    }

    Rotate();
    if (m_TypeFile != TYPEFILE_QVF) DeriveTraceAxes();
    if (m_nTraceLen > 1) m_traseParam[2] = (m_traseParam[1] - m_traseParam[0]) / (m_nTraceLen - 1);
    m_dScale = dScale;
    return true;
}
