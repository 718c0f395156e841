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

// Reads up to n numbers off a header line into out, stopping early where the
// line (or its "||" comment) ends; the fields after the last number read keep
// their values. Returns how many were read, or -1, changing nothing, when a
// word where a number belongs is not one. Text after the numbers goes to
// extra, except a trailing "||" comment.
template <class T, class V, bool (CTextCursor::*Read)(V&)>
int ReadValues(const char* text, T* out, int n, CString& extra) {
    CTextCursor c(text);
    V v[8];
    int read = 0;
    for (; read < n; read++) {
        c.SkipBlanks();
        if (c.AtEnd() || c.Starts("||")) break;
        if (!(c.*Read)(v[read])) return -1;
    }
    for (int i = 0; i < read; i++)
        out[i] = T(v[i]);
    c.SkipBlanks();
    extra.Empty();
    if (!c.Starts("||")) extra = c.Rest();
    return read;
}

// A header record with fewer values than its key takes is read as far as it
// goes; the warning names the key and what was kept.
void WarnShortRecord(CVekLineReader& in, const char* key, int read, int count) {
    if (read < count)
        in.Warn(in.LineNo(), "'%s' has %d of its %d values; the other%s keep%s %s value%s", key, read, count,
                count - read > 1 ? "s" : "", count - read > 1 ? "" : "s", count - read > 1 ? "their" : "its",
                count - read > 1 ? "s" : "");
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
        if (line.GetLength() <= 2) {
            in.Warn(in.LineNo(), "ignores the line '%s', too short for a header key", line.GetString());
            continue;
        }
        bool isHeader = false;
        if (!ReadHeaderLine(in, line, isHeader)) return false;
        if (!isHeader) return true;
    }
}

void CVekDoc::ReadModelName(CVekLineReader& in, const CString& line) {
    // The name runs between the first two single quotes.
    const char* text = line.GetString();
    const char* open = std::strchr(text, '\'');
    if (open == nullptr) {
        m_Header.m_strName = line;
        in.Warn(in.LineNo(), "the model name is not between single quotes; the whole line is the name");
        return;
    }
    const char* close = std::strchr(open + 1, '\'');
    CString name;
    for (const char* q = open + 1; *q != 0 && q != close; q++)
        name += *q;
    m_Header.m_strName = name;
    if (close == nullptr) {
        in.Warn(in.LineNo(), "the model name has no closing quote; it runs to the end of the line");
        return;
    }
    CTextCursor after(close + 1);
    after.SkipBlanks();
    if (!after.AtEnd() && !after.Starts("||"))
        in.Warn(in.LineNo(), "ignores '%s' after the model name", Excerpt(after.Rest()).GetString());
}

bool CVekDoc::ReadHeaderLine(CVekLineReader& in, const CString& line, bool& isHeader) {
    CDocHeader& h = m_Header;
    const char* text = line.GetString();
    isHeader = true;
    static const char* const kCorrelationKeys[] = {"dp=", "dq=", "dr=", "du=", "dv=", "dw=", "dh="};
    for (const char* key : kCorrelationKeys)
        if (StartsWith(line, key)) return true; // correlation rows come from the built-in table only

    if (StartsWith(line, "lbh=")) {
        ReadModelName(in, line);
        return true;
    }

    // Each header key takes a fixed number of values; a record that ends
    // early sets the values it has, text after them is ignored, but a word
    // that is not a number fails the load.
    CString extra;
    const char* key = nullptr;
    struct Extent {
        const char* key;
        CDiapazon* range;
    };
    const Extent extents[] = {{"lbx=", &h.m_X}, {"lbz=", &h.m_Z}, {"lbt=", &h.m_T}, {"lby=", &h.m_Y}};
    for (const Extent& e : extents) {
        if (!StartsWith(line, e.key)) continue;
        double v[3] = {e.range->min, e.range->max, e.range->step};
        const int read = ReadValues<double, double, &CTextCursor::Double>(text + 4, v, 3, extra);
        if (read < 0)
            return in.Fail(in.LineNo(),
                           "expected three numbers (minimum, maximum, step) after '%s', found '%s'", e.key,
                           text + 4);
        e.range->min = v[0];
        e.range->max = v[1];
        e.range->step = v[2];
        if (e.range == &h.m_Y && h.m_Y.min == 0 && h.m_Y.max == 0)
            h.m_Y.max = 1000; // an unset depth extent defaults to 1 km
        key = e.key;
        WarnShortRecord(in, key, read, 3);
    }

    struct Words {
        const char* key;
        int32_t* words;
        int count;
    };
    const Words words[] = {
        {"lbs=", &h.m_nLbs, 1}, {"gcn=", h.m_Gcn, 5}, {"gcr=", h.m_Gcr, 6}, {"gst=", h.m_Gst, 8}};
    for (const Words& w : words) {
        if (key != nullptr || !StartsWith(line, w.key)) continue;
        const int read =
            ReadValues<int32_t, uint32_t, &CTextCursor::Word32>(text + 4, w.words, w.count, extra);
        if (read < 0)
            return in.Fail(in.LineNo(), "expected %d integer%s (32-bit words) after '%s', found '%s'",
                           w.count, w.count > 1 ? "s" : "", w.key, text + 4);
        // Only a sixth word read from the file is in its inverted file form.
        if (w.words == h.m_Gcr && read == 6) h.m_Gcr[5] ^= int32_t(GCR5_FILE_INVERTED);
        key = w.key;
        WarnShortRecord(in, key, read, w.count);
    }

    for (const RangeKey& rk : kRangeKeys) {
        if (key != nullptr || std::strncmp(text, rk.key, 3) != 0) continue;
        DOC_RANGE& r = h.Range(rk.group, rk.axis);
        double v[3] = {r.min, r.max, r.step};
        const int read = ReadValues<double, double, &CTextCursor::Double>(text + 3, v, 3, extra);
        if (read < 0)
            return in.Fail(in.LineNo(),
                           "expected three numbers (minimum, maximum, step) after '%s', found '%s'", rk.key,
                           text + 3);
        r.min = v[0];
        r.max = v[1];
        r.step = v[2];
        key = rk.key;
        WarnShortRecord(in, key, read, 3);
    }
    if (key == nullptr) {
        isHeader = false;
        return true;
    }
    if (!extra.IsEmpty())
        in.Warn(in.LineNo(), "ignores '%s' after the values of '%s'", Excerpt(extra.GetString()).GetString(),
                key);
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
// line that ends one becomes the current line. A "ver" line ends a record
// too: without bodies the writer puts the first section right after the
// shot record.
static CString GatherRecord(CVekDoc& doc, CVekLineReader& in, CString& line) {
    CString record = line;
    CString next;
    while (NextRecordLine(doc, in, next)) {
        if (next.GetLength() <= 1 || next.Find('=') >= 0 || StartsWith(next, "ver")) break;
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

// Text that a record reader left unread.
static void WarnUnread(CVekLineReader& in, int line, const char* what, const CString& rest) {
    CTextCursor r(rest.GetString());
    r.SkipBlanks();
    if (!r.AtEnd())
        in.Warn(line, "%s drops '%s' (keys out of order or unknown)", what, Excerpt(r.Rest()).GetString());
}

bool CVekDoc::ReadRecords(CVekLineReader& in, CString& line) {
    CString why;
    CReadNotes notes;
    m_Receivers.LoadFromShotgatherParameters(this);
    SkipBlankLines(*this, in, line);
    if (StartsWith(line, "afx= afz=")) {
        const int at = in.LineNo();
        m_Receivers.ReadReceivers(GatherRecord(*this, in, line), &notes);
        in.WarnNotes(at, "the receiver record", notes);
    }
    SkipBlankLines(*this, in, line);
    if (StartsWith(line, "rfx= rfz=")) {
        const int at = in.LineNo();
        notes.m_vItems.clear();
        if (!m_Receivers.ReadReferencePolyline(GatherRecord(*this, in, line), &why, &notes))
            return in.Fail(at, "cannot read the receivers' reference polyline: %s", why.GetString());
        in.WarnNotes(at, "the receivers' reference polyline", notes);
    }
    m_ExplPoints.m_nKind = LAYOUT_HORIZONTAL;
    m_ExplPoints.LoadFromSourceParameters(this);
    SkipBlankLines(*this, in, line);
    if (StartsWith(line, "asx= asz=")) {
        const int at = in.LineNo();
        notes.m_vItems.clear();
        m_ExplPoints.ReadExplPoints(GatherRecord(*this, in, line), &notes);
        in.WarnNotes(at, "the shot-point record", notes);
        m_Header.m_Gcn[0] = int32_t(m_ExplPoints.m_vPoints.size());
    }
    SkipBlankLines(*this, in, line);
    if (StartsWith(line, "rsx= rsz=")) {
        const int at = in.LineNo();
        notes.m_vItems.clear();
        if (!m_ExplPoints.ReadReferencePolyline(GatherRecord(*this, in, line), &why, &notes))
            return in.Fail(at, "cannot read the shots' reference polyline: %s", why.GetString());
        in.WarnNotes(at, "the shots' reference polyline", notes);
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
        // A body that cannot be read would end the reading of every later body
        // and of the sections: the load fails instead.
        CPolygon body;
        CString rest;
        CString what(0, "body %zu", m_Polygons.size() + 1);
        notes.m_vItems.clear();
        if (!body.ReadRecord(record, &rest, &why, &notes))
            return in.Fail(at, "cannot read %s: %s", what.GetString(), why.GetString());
        in.WarnNotes(at, what.GetString(), notes);
        WarnUnread(in, at, what.GetString(), rest);
        m_Polygons.push_back(body);
    }
    if (!line.IsEmpty() && !StartsWith(line, "ver")) return SkipUnknownLine(in, line);
    return true;
}

bool CVekDoc::SkipUnknownLine(CVekLineReader& in, CString& line) {
    // Reading stops at a line that is no record and no section: harmless at
    // the end of the file, but anything after it would be lost.
    const int at = in.LineNo();
    const CString unknown = Excerpt(line.GetString());
    CString next;
    while (NextRecordLine(*this, in, next)) {
        if (IsBlankLine(next) || StartsWith(next, "||")) continue;
        return in.Fail(at,
                       "unexpected line '%s'; expected a receiver, shot or body record or a versioned "
                       "section ('ver'), and reading would stop here, losing line %d and what follows",
                       unknown.GetString(), in.LineNo());
    }
    in.Warn(at, "ignores the line '%s', which is no record and no section", unknown.GetString());
    line.Empty();
    return true;
}
