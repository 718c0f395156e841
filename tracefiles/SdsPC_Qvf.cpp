// QVF grid format: block sizes, header checks and the scan that turns every
// column of every block into one trace of the table.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cstring>
#include <new>

// The length is in bytes, for one component of one column: 500 rows give 2000. A null header gives
// 0.
long long CSdsPC::GetTraceLenSDS(const QVF_FILEHEADER* h) {
    return h ? static_cast<long long>(h->nSize[1]) * 4 : 0;
}

int CSdsPC::SizeOfPointSDS(const QVF_FILEHEADER* /*h*/) {
    return 4;
}

// The product is built in double because four int sizes can overflow an integer before the limit
// is tested; 4.0e18 still fits in long long. A grid of 100 x 50 x 1 x 1 with 2 components gives 4
// * 2 * 5000 = 40000 bytes. dataBytes is set only when the header passes.
bool CSdsPC::ValidQvfHeader(const QVF_FILEHEADER& h, long long& dataBytes) const {
    if (h.nComponents < 1 || h.nComponents > 8) return false;
    double bytes = 4.0 * h.nComponents;
    for (int i = 0; i < 4; ++i) {
        if (h.nSize[i] < 1) return false;
        bytes *= h.nSize[i];
    }
    if (bytes > 4.0e18) return false;
    dataBytes = static_cast<long long>(bytes);
    return true;
}

// The search runs from the last component down, so of two equal letters the higher index wins.
// Without a match component 0 is used.
int CSdsPC::QvfComponentIndex(const QVF_FILEHEADER& h) const {
    const int count = (h.nComponents < 8) ? h.nComponents : 8;
    for (int c = count - 1; c >= 0; --c)
        if (h.szComponents[c] == m_cComponent) return c;
    return 0;
}

// The file must stand at the first block header on entry. Breaking out of either pass keeps the
// blocks found so far, so note can hold a message even when the result is true.
bool CSdsPC::ScanQvf(CString& note) {
    QVF_FILEHEADER h;
    long long dataBytes = 0;
    if (fread(&h, sizeof(h), 1, m_fp) != 1) {
        note = "Error (non-stop): !fread(&qvf_file)\n";
        return false;
    }
    if (!ValidQvfHeader(h, dataBytes)) {
        note.Format(
            "Error! %s is not a QVF grid: sizes %d x %d x %d x %d with %d components in its first header\n",
            m_szFileName, h.nSize[0], h.nSize[1], h.nSize[2], h.nSize[3], h.nComponents);
        return false;
    }
    if (m_nFileSize > 0 && QVF_HEADER_SIZE + dataBytes > m_nFileSize) {
        note.Format("Error! %s: the file (%lld bytes) ends inside its first block (%lld bytes)\n",
                    m_szFileName, m_nFileSize, QVF_HEADER_SIZE + dataBytes);
        return false;
    }
    m_nTraceLen = h.nSize[1];
    for (int i = 0; i < 3; ++i) {
        m_traseParam[i] = h.fAxis2[i];
        m_traseXY[i] = h.fAxis1[i];
        m_axis3Param[i] = h.fAxis3[i];
    }
    m_nUnit = (h.szAxisCode[1] == 'T') ? DATAUNIT_MSEC : DATAUNIT_METRE;
    // The first header's block count is only a claim; the first pass lowers it to the number of
    // blocks it could reach and check.
    m_nMaxPart = h.nBlocks > 1 ? h.nBlocks : 1;
    if (h.nSize[2] > 1) m_axis3Param[2] = (m_axis3Param[1] - m_axis3Param[0]) / (h.nSize[2] - 1);
    std::memset(m_szComponents, 0, sizeof(m_szComponents));
    std::memcpy(m_szComponents, h.szComponents, static_cast<size_t>(h.nComponents));
    long long total = h.nSize[0];

    // First pass: walk the block headers by their sizes.
    int blocks = 1;
    long long pos = 0;
    // Once a header is read the file stands at that block's data, so pos + dataBytes is the next
    // header. dataBytes therefore has to take each new block's size before the next turn.
    for (int b = 1; b < m_nMaxPart; ++b) {
        if (GETPOS(m_fp, pos) != 0) {
            note.Format("Trace #%d of %d is not read!(FGETPOS error)\n", b, m_nMaxPart);
            break;
        }
        if (SETPOS(m_fp, pos + dataBytes) != 0) {
            note.Format("Trace #%d of %d is not read!(FSETPOS error)\n", b, m_nMaxPart);
            break;
        }
        QVF_FILEHEADER next;
        long long nextBytes = 0;
        if (fread(&next, sizeof(next), 1, m_fp) != 1 || !ValidQvfHeader(next, nextBytes) ||
            (m_nFileSize > 0 && pos + dataBytes + QVF_HEADER_SIZE + nextBytes > m_nFileSize)) {
            note.Format("Trace #%d of %d is not read!(fread error)\n", b, m_nMaxPart);
            break;
        }
        ++blocks;
        dataBytes = nextBytes;
        total += next.nSize[0];
        // The block with the longest column supplies the table's sample axis; on a tie the earlier
        // block keeps it.
        if (next.nSize[1] > m_nTraceLen) {
            m_nTraceLen = next.nSize[1];
            for (int i = 0; i < 3; ++i)
                m_traseParam[i] = next.fAxis2[i];
        }
        if (next.fAxis1[0] < m_traseXY[0]) m_traseXY[0] = next.fAxis1[0];
        if (next.fAxis1[1] > m_traseXY[1]) m_traseXY[1] = next.fAxis1[1];
        if (next.fAxis1[2] < m_traseXY[2]) m_traseXY[2] = next.fAxis1[2];
    }
    m_nMaxPart = blocks;
    // Scaling waits until the pass is over, because an axis copied from a later block is still in
    // file units.
    if (m_nUnit == DATAUNIT_MSEC)
        for (double& v : m_traseParam)
            v *= 1000.0;
    if (total < 2 || total > (1 << 30)) {
        note.Format("Only %d traces were read!\n", static_cast<int>(total < 2 ? total : -1));
        return false;
    }
    if (SETPOS(m_fp, 0) != 0) {
        note = "Error: !FSETPOS 2\n";
        m_nMaxPart = 0;
        return false;
    }
    const int count = static_cast<int>(total);
    m_pSR = new (std::nothrow) SDS_TRACEINFO[count]();
    if (!m_pSR) {
        note.Format("Memory  allocation error (new SDS_TRACEINFO[%d])\n", count);
        return false;
    }
    // The count stays negative while the records are being filled; k replaces it at the end, or
    // when the seek past a block fails.
    m_nTraceCount = -count;

    // Second pass: one record per column of every block.
    int k = 0;
    for (int b = 0; b < m_nMaxPart && k < count; ++b) {
        if (GETPOS(m_fp, pos) != 0) {
            note.Format("Trace #%d of %d is not read!(FGETPOS error 2)\n", b, m_nMaxPart);
            return false;
        }
        if (fread(&h, sizeof(h), 1, m_fp) != 1 || !ValidQvfHeader(h, dataBytes)) {
            note.Format("Trace #%d of %d is not read!(fread error)\n", b, m_nMaxPart);
            break;
        }
        long long here = 0;
        if (GETPOS(m_fp, here) != 0) {
            note.Format("Trace #%d of %d is not read!(FGETPOS error 3)\n", b, m_nMaxPart);
            return false;
        }
        // The result of this seek is tested after the loop, so the block's columns are recorded
        // even when the next block can't be reached.
        const bool skipped = SETPOS(m_fp, here + dataBytes) == 0;
        for (int i = 0; i < h.nSize[0] && k < count; ++i, ++k) {
            SDS_TRACEINFO& r = m_pSR[k];
            r.srcX = h.fSrcX;
            r.srcZ = h.fSrcZ;
            r.recX = h.fAxis1[0] + static_cast<float>(i) * h.fAxis1[2];
            r.srcY = r.recY = r.recZ = 0.0f;
            r.nPart = r.nRecord = b;
            r.nTraceInRecord = i;
            // The columns of a block share the position of its header; nTraceInRecord tells them
            // apart when samples are read.
            r.nFilePos = pos;
        }
        if (!skipped) {
            m_nTraceCount = k;
            return false;
        }
    }
    m_nTraceCount = k;
    if (k < 1) {
        u_Print("Only %d traces were read\n", k);
        return false;
    }
    return true;
}
