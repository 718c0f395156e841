// Reading the model file: line normalisation, the header section and the
// receiver, shot and body records.
#include <cstring>

#include "foundation/Archive.h"
#include "model/TextScan.h"
#include "model/VekDoc.h"
#include "model/VekLineReader.h"

namespace {

// The twenty range keys in file order: group letter, then axis letter.
struct RangeKey {
    const char* key;
    int group;
    int axis;
};
const RangeKey kRangeKeys[] = {
    {"gx=", RG_G, RA_X}, {"gz=", RG_G, RA_Z}, {"gy=", RG_G, RA_Y}, {"gt=", RG_G, RA_T}, {"fx=", RG_F, RA_X},
    {"fz=", RG_F, RA_Z}, {"fy=", RG_F, RA_Y}, {"ft=", RG_F, RA_T}, {"sx=", RG_S, RA_X}, {"sz=", RG_S, RA_Z},
    {"sy=", RG_S, RA_Y}, {"st=", RG_S, RA_T}, {"hx=", RG_H, RA_X}, {"hz=", RG_H, RA_Z}, {"hy=", RG_H, RA_Y},
    {"ht=", RG_H, RA_T}, {"mx=", RG_M, RA_X}, {"mz=", RG_M, RA_Z}, {"my=", RG_M, RA_Y}, {"mt=", RG_M, RA_T}};

const char* const kBodyStarts[] = {"lh=", "ls=", "la=", "lx= lz=", "li= lk=", "lp=", "lq=", "lr=", "lg="};

// The rest of a header line after its values: nothing, or a "||" comment.
bool AtLineEnd(CTextCursor& c) {
    c.SkipBlanks();
    return c.AtEnd() || c.Starts("||");
}

bool ReadReals(const char* text, double* out, int n) {
    CTextCursor c(text);
    double v[4];
    for (int i = 0; i < n; i++)
        if (!c.Double(v[i])) return false;
    if (!AtLineEnd(c)) return false;
    for (int i = 0; i < n; i++)
        out[i] = v[i];
    return true;
}

bool ReadWords(const char* text, int32_t* out, int n) {
    CTextCursor c(text);
    uint32_t v[8];
    for (int i = 0; i < n; i++)
        if (!c.Word32(v[i])) return false;
    if (!AtLineEnd(c)) return false;
    for (int i = 0; i < n; i++)
        out[i] = int32_t(v[i]);
    return true;
}

bool IsBodyStart(const CString& line) {
    if (line.GetLength() <= 1) return false;
    for (const char* key : kBodyStarts)
        if (StartsWith(line, key)) return true;
    return false;
}

bool IsBlankLine(const CString& line) {
    for (size_t i = 0; i < line.GetLength(); i++)
        if (line.GetAt(i) != ' ' && line.GetAt(i) != '\t') return false;
    return true;
}

} // namespace

int CVekDoc::NormalizeInputStr(CString& line) {
    if (line.IsEmpty()) return -1;
    if (line.GetLength() >= 2 && StartsWith(line, "||")) {
        line.Empty();
        return 0;
    }
    line.TrimLeft();
    line.TrimRight();
    if (line.GetLength() < 2) return 0;
    if (line.GetAt(0) == '_') {
        size_t n = 0;
        while (line.GetAt(n) == '_')
            n++;
        if (line.GetAt(n) == '|') n++;
        line.Delete(0, int(n));
        line.TrimLeft();
        return 0;
    }
    if (line.GetAt(0) >= '0' && line.GetAt(0) <= '9' && line.GetLength() > 3 && line.GetAt(3) == '|') {
        int number = 0;
        size_t n = 0;
        while (line.GetAt(n) >= '0' && line.GetAt(n) <= '9')
            number = number * 10 + (line.GetAt(n++) - '0');
        if (line.GetAt(n) == '|') n++;
        line.Delete(0, int(n));
        line.TrimLeft();
        line.TrimRight();
        return number;
    }
    return 0;
}

bool CVekDoc::Serialize(CArchive& ar) {
    CNumericLocaleScope locale;
    if (ar.IsStoring()) {
        WriteDocument(ar);
        return true;
    }
    CVekLineReader in(ar, m_strSourceName.GetString());
    if (ReadDocument(in)) return true;
    Clear();
    return false;
}

bool CVekDoc::ReadDocument(CVekLineReader& in) {
    Clear();
    m_bLoaded = true;
    CString line;
    if (!ReadHeader(in, line)) return false;

    CDocHeader& h = m_Header;
    if (h.m_Y.max - h.m_Y.min == 0) h.m_Y = h.m_Z;
    const double ft = h.Range(RG_F, RA_T).min, ht = h.Range(RG_H, RA_T).min;
    h.m_T.min = ft < ht ? ft : ht;
    if (h.Range(RG_G, RA_T).max > 0) h.m_T.max = h.Range(RG_G, RA_T).max;

    if (!ReadRecords(in, line) || !ReadSections(in, line)) return false;
    CompleteLoaded();
    return true;
}

bool CVekDoc::ReadHeader(CVekLineReader& in, CString& line) {
    for (;;) {
        if (!in.Next(line))
            return in.Fail(in.LineNo(),
                           "the file ends inside the header; expected the receiver, shot and body records "
                           "and the versioned sections after it");
        if (StartsWith(line, "||")) continue;
        NormalizeInputStr(line);
        if (IsBlankLine(line)) continue;
        bool isHeader = false;
        if (!ReadHeaderLine(in, line, isHeader)) return false;
        if (!isHeader) return true;
    }
}

bool CVekDoc::ReadHeaderLine(CVekLineReader& in, const CString& line, bool& isHeader) {
    CDocHeader& h = m_Header;
    const char* text = line.GetString();
    isHeader = true;
    static const char* const kCorrelationKeys[] = {"dp=", "dq=", "dr=", "du=", "dv=", "dw=", "dh="};
    for (const char* key : kCorrelationKeys)
        if (StartsWith(line, key)) return true; // correlation rows come from the built-in table only

    if (StartsWith(line, "lbh=")) {
        CTextCursor c(text + 4);
        CString name;
        if (!c.Quoted(name) || !AtLineEnd(c))
            return in.Fail(in.LineNo(), "expected the model name between single quotes after 'lbh='");
        h.m_strName = name;
        return true;
    }

    struct Extent {
        const char* key;
        CDiapazon* range;
    };
    const Extent extents[] = {{"lbx=", &h.m_X}, {"lbz=", &h.m_Z}, {"lbt=", &h.m_T}, {"lby=", &h.m_Y}};
    for (const Extent& e : extents) {
        if (!StartsWith(line, e.key)) continue;
        double v[3];
        if (!ReadReals(text + 4, v, 3))
            return in.Fail(in.LineNo(),
                           "expected three numbers (minimum, maximum, step) after '%s', found '%s'", e.key,
                           text + 4);
        e.range->min = v[0];
        e.range->max = v[1];
        e.range->step = v[2];
        if (e.range == &h.m_Y && v[0] == 0 && v[1] == 0)
            h.m_Y.max = 1000; // an unset depth extent defaults to 1 km
        return true;
    }

    struct Words {
        const char* key;
        int32_t* words;
        int count;
    };
    const Words words[] = {
        {"lbs=", &h.m_nLbs, 1}, {"gcn=", h.m_Gcn, 5}, {"gcr=", h.m_Gcr, 6}, {"gst=", h.m_Gst, 8}};
    for (const Words& w : words) {
        if (!StartsWith(line, w.key)) continue;
        if (!ReadWords(text + 4, w.words, w.count))
            return in.Fail(in.LineNo(), "expected %d integer%s (32-bit words) after '%s', found '%s'",
                           w.count, w.count > 1 ? "s" : "", w.key, text + 4);
        if (w.words == h.m_Gcr) h.m_Gcr[5] ^= int32_t(GCR5_FILE_INVERTED);
        return true;
    }

    for (const RangeKey& rk : kRangeKeys) {
        if (std::strncmp(text, rk.key, 3) != 0) continue;
        double v[3];
        if (!ReadReals(text + 3, v, 3))
            return in.Fail(in.LineNo(),
                           "expected three numbers (minimum, maximum, step) after '%s', found '%s'", rk.key,
                           text + 3);
        DOC_RANGE& r = h.Range(rk.group, rk.axis);
        r.min = v[0];
        r.max = v[1];
        r.step = v[2];
        return true;
    }
    isHeader = false;
    return true;
}

// Reads the next line that is not a comment, normalised; an empty line at the
// end of the file.
static bool NextRecordLine(CVekDoc& doc, CVekLineReader& in, CString& line) {
    for (;;) {
        if (!in.Next(line)) {
            line.Empty();
            return false;
        }
        if (StartsWith(line, "||")) continue;
        doc.NormalizeInputStr(line);
        return true;
    }
}

// Receiver, polyline and shot records run on over lines without '='; the
// line that ends one becomes the current line.
static CString GatherRecord(CVekDoc& doc, CVekLineReader& in, CString& line) {
    CString record = line;
    CString next;
    while (NextRecordLine(doc, in, next)) {
        if (next.GetLength() <= 1 || next.Find('=') >= 0) break;
        record += " ";
        record += next;
    }
    line = next;
    return record;
}

static void SkipBlankLines(CVekDoc& doc, CVekLineReader& in, CString& line) {
    while (IsBlankLine(line) && NextRecordLine(doc, in, line)) {
    }
    if (IsBlankLine(line)) line.Empty();
}

bool CVekDoc::ReadRecords(CVekLineReader& in, CString& line) {
    CString why;
    m_Receivers.LoadFromShotgatherParameters(this);
    SkipBlankLines(*this, in, line);
    if (StartsWith(line, "afx= afz=")) {
        const int at = in.LineNo();
        if (!m_Receivers.ReadReceivers(GatherRecord(*this, in, line), &why))
            return in.Fail(at, "cannot read the receiver record: %s", why.GetString());
    }
    SkipBlankLines(*this, in, line);
    if (StartsWith(line, "rfx= rfz=")) {
        const int at = in.LineNo();
        if (!m_Receivers.ReadReferencePolyline(GatherRecord(*this, in, line), &why))
            return in.Fail(at, "cannot read the receivers' reference polyline: %s", why.GetString());
    }
    m_ExplPoints.m_nKind = LAYOUT_HORIZONTAL;
    m_ExplPoints.LoadFromSourceParameters(this);
    SkipBlankLines(*this, in, line);
    if (StartsWith(line, "asx= asz=")) {
        const int at = in.LineNo();
        if (!m_ExplPoints.ReadExplPoints(GatherRecord(*this, in, line), &why))
            return in.Fail(at, "cannot read the shot-point record: %s", why.GetString());
        m_Header.m_Gcn[0] = int32_t(m_ExplPoints.m_vPoints.size());
    }
    SkipBlankLines(*this, in, line);
    if (StartsWith(line, "rsx= rsz=")) {
        const int at = in.LineNo();
        if (!m_ExplPoints.ReadReferencePolyline(GatherRecord(*this, in, line), &why))
            return in.Fail(at, "cannot read the shots' reference polyline: %s", why.GetString());
    }
    SkipBlankLines(*this, in, line);

    while (IsBodyStart(line)) {
        // A body runs on to the next "lh=" line, a "ver" line or the end of the file.
        const int at = in.LineNo();
        CString record = line;
        line.Empty();
        CString next;
        while (in.Next(next)) {
            if (StartsWith(next, "ver")) {
                line = next;
                break;
            }
            if (StartsWith(next, "||")) continue;
            NormalizeInputStr(next);
            if (StartsWith(next, "lh=")) {
                line = next;
                break;
            }
            record += " ";
            record += next;
        }
        CPolygon body;
        CString rest;
        const int index = int(m_Polygons.size()) + 1;
        if (!body.ReadRecord(record, &rest, &why))
            return in.Fail(at, "cannot read body %d: %s", index, why.GetString());
        CTextCursor r(rest.GetString());
        r.SkipBlanks();
        if (!r.AtEnd())
            return in.Fail(at, "cannot read body %d: unexpected '%s' (keys out of order or unknown)", index,
                           r.Token().GetString());
        m_Polygons.push_back(body);
    }
    if (!line.IsEmpty() && !StartsWith(line, "ver"))
        return in.Fail(in.LineNo(),
                       "unexpected line '%s'; expected a receiver, shot or body record or a versioned "
                       "section ('ver')",
                       line.Left(60).GetString());
    return true;
}
