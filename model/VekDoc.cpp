// The model document object: lifetime, moving shots and receivers, and the
// velocity-density correlation table.
#include "model/VekDoc.h"

#include <cstring>

#include "foundation/Archive.h"
#include "model/ModelGlobals.h"
#include "model/TextScan.h"

// Holds the document's lifetime, the moves of shots and receivers, and the loading of the
// correlation rows. Both moves measure the distance from a current reference point to the new
// position and shift the matching header range by it, which keeps the range's length. They then
// store the position as the range's current value and as one end of the RG_M ranges: the shot in
// min, the receiver in max. The constructor points both lists back at this document and nulls the
// signal table before Clear, which frees it.
CVekDoc::CVekDoc()
    : m_bLoaded(false), m_fVersion(0), m_nPrSig(4), m_pSignTbl(nullptr), m_nSignTbl(0), m_dSignDT(0.0002),
      m_dSignT1(0), m_nSignMinPhase(0), m_dFi0(0), m_dSuprCoef(1), m_nViscoLevel(3) {
    m_ExplPoints.m_pDoc = this;
    m_Receivers.m_pDoc = this;
    Clear();
}

CVekDoc::~CVekDoc() {
    FreeSignalTable();
}

// Nulling the pointer and count lets Clear and the destructor both call this without freeing
// twice.
void CVekDoc::FreeSignalTable() {
    delete[] m_pSignTbl;
    m_pSignTbl = nullptr;
    m_nSignTbl = 0;
}

void CVekDoc::Clear() {
    m_Header.Clear();
    m_Polygons.clear();
    m_bLoaded = false;
    FreeSignalTable();
}

void CVekDoc::SetNewBound(const CDiapazon& x, const CDiapazon& y) {
    m_Header.m_X.min = x.min;
    m_Header.m_X.max = x.max;
    m_Header.m_X.step = x.step;
    m_Header.m_Y.min = y.min;
    m_Header.m_Y.max = y.max;
    m_Header.m_Y.step = y.step;
}

void CVekDoc::MoveShotgather(const CGeoPoint& p) {
    CReceivers& r = m_Receivers;
    const int k = r.m_nSelected;
    // Without a selected receiver there is no reference to shift from: only
    // the positions are stored.
    if (k >= 0 && size_t(k) < r.m_vPoints.size()) {
        const CGeoPoint ref = r.m_vPoints[k];
        if (r.m_nKind == LAYOUT_HORIZONTAL) {
            // With a range of 100 to 500 and the selected receiver at 200, a move to 250 gives d =
            // 50 and a range of 150 to 550. The points in m_vPoints are not changed here.
            const double d = double(p.x) - ref.x;
            m_Header.Range(RG_F, RA_X).min += d;
            m_Header.Range(RG_F, RA_X).max += d;
        } else if (r.m_nKind == LAYOUT_VERTICAL) {
            const double d = double(p.z) - ref.z;
            m_Header.Range(RG_F, RA_Y).min += d;
            m_Header.Range(RG_F, RA_Y).max += d;
        } else {
            // In any other layout only the selected point moves. Dropping the selection means that
            // a further call without a new one stores positions only.
            r.m_vPoints[k] = CGeoPoint(p.x, p.z);
            r.m_nSelected = -1;
        }
    }
    m_Header.Range(RG_F, RA_X).cur = p.x;
    m_Header.Range(RG_F, RA_Y).cur = p.z;
    m_Header.Range(RG_M, RA_X).max = p.x;
    m_Header.Range(RG_M, RA_Y).max = p.z;
}

void CVekDoc::SetExplodingPoint(const CGeoPoint& p) {
    CExplodingPoints& e = m_ExplPoints;
    const int c = e.m_nCurPoint;
    const int n = int(e.m_vPoints.size());
    // An empty shot list has no reference point: only the positions are stored.
    if (n > 0) {
        // The current shot number c counts from 1, and is clamped to a valid index: with n = 5, c
        // = 3 gives 2, c = 0 gives 0 and c = 9 gives 4.
        const int k = c <= 0 ? 0 : (c - 1 < n - 1 ? c - 1 : n - 1);
        const CGeoPoint ref = e.m_vPoints[k];
        // A nonzero m_Gcn[3] makes the shots shift in depth; otherwise they shift along x.
        DOC_RANGE& r = m_Header.m_Gcn[3] != 0 ? m_Header.Range(RG_S, RA_Y) : m_Header.Range(RG_S, RA_X);
        const double d = m_Header.m_Gcn[3] != 0 ? double(p.z) - ref.z : double(p.x) - ref.x;
        r.min += d;
        r.max += d;
    }
    if (uint32_t(m_Header.m_Gcr[4]) & GCR4_SHOTS_EXPLICIT) {
        if (c >= 1 && c <= n) e.m_vPoints[c - 1] = CGeoPoint(p.x, p.z);
        // With the number reset, the next call measures from the first point until a shot is
        // chosen again.
        e.m_nCurPoint = -1;
    }
    m_Header.Range(RG_S, RA_X).cur = p.x;
    m_Header.Range(RG_S, RA_Y).cur = p.z;
    m_Header.Range(RG_M, RA_X).min = p.x;
    m_Header.Range(RG_M, RA_Y).min = p.z;
}

void CVekDoc::GetExplodingPoint(CGeoPoint& p, bool* pointSource) {
    p = CGeoPoint(float(m_Header.Range(RG_S, RA_X).min), float(m_Header.Range(RG_S, RA_Z).min));
    if (pointSource) *pointSource = m_Header.m_Gcn[2] == 0;
}

void CVekDoc::RestrictExplPointsRange(int first, int last) {
    m_Header.m_Gcn[4] = first;
    m_Header.m_Gcr[3] = last;
    m_Header.m_Gcr[4] = int32_t(uint32_t(m_Header.m_Gcr[4]) & ~uint32_t(GCR4_RANGE_A | GCR4_RANGE_B));
}

int CVekDoc::LoadCorrelationTable() {
    // Restores the working text before each read, so a load does not depend on what an earlier one
    // left in the buffer.
    std::memcpy(g_szCorrelationTable, g_szCorrelationTableInit, sizeof(g_szCorrelationTableInit));
    CArchive ar;
    ar.m_lpszText = g_szCorrelationTable;
    ar.m_bStoring = false;
    return LoadCorrelationTableSub(ar);
}

int CVekDoc::LoadCorrelationTableSub(CArchive& ar) {
    static const char* const kColumns[3] = {"dp=", "dq=", "dr="};
    std::vector<CGeoPointInfo> rows;
    CString line;
    while (ar.ReadString(line)) {
        if (StartsWith(line, "||")) continue;
        NormalizeInputStr(line);
        if (line.GetLength() <= 2) continue;
        for (int col = 0; col < 3; col++) {
            if (!StartsWith(line, kColumns[col])) continue;
            // Numbers up to the first text that is not one (the trailing comment).
            CTextCursor c(line.GetString() + 3);
            double v;
            // A number's place in its line is its row: "dp=1 2" and "dq=5 6" give the rows (1, 5)
            // and (2, 6). The longest column sets the row count, and a repeated key starts again
            // at row 0.
            for (size_t pos = 0; c.Double(v); pos++) {
                if (rows.size() <= pos) rows.resize(pos + 1);
                rows[pos].SetValue(col, v, true);
            }
        }
    }
    m_Header.m_Aproximator.SetInfo(&rows);
    return 1;
}
