// Text records of a model body: the polygon record with its fixed key order,
// the 3-D orientation record, and a one-line layer description.
#include <cmath>

#include "model/Polygon.h"
#include "model/TextScan.h"

namespace {

// Records break into lines of about this many characters.
const size_t kLineWidth = 65;

// Appends " x z" pairs, breaking the line with eol whenever the record has
// grown past the current line budget.
template <class TPoint>
void AppendPairs(CString& text, const std::vector<TPoint>& points, size_t& lines, const char* eol) {
    for (const TPoint& p : points) {
        text.AppendFormat(" %lg %lg", double(p.x), double(p.z));
        // The budget covers the whole text so far, not the current line: with lines at 1 the first
        // pair that takes the text past 65 characters is followed by a break, and the limit then
        // rises to 130. The test runs after a pair is written, so a pair is not split, but a line
        // may run a little over.
        if (text.GetLength() > kLineWidth * lines) {
            text += eol;
            lines++;
        }
    }
}

// Appends one value to a value list, breaking it like the pair lists.
void AppendListValue(const CString& text, CString& list, double v, size_t& lines) {
    list.AppendFormat(" %lg", v);
    // The list is still separate from text, since the caller appends it only when it is complete,
    // so both lengths are added to get the position in the record. The key in front of the list is
    // not counted.
    if (text.GetLength() + list.GetLength() > kLineWidth * lines) {
        list += "\n";
        lines++;
    }
}

// Builds the reason of a failure from the expectation and the token at the cursor, so it has to be
// called before the cursor moves on. A null why means that the caller wants no reason.
void Fail(CString* why, const char* what, const CTextCursor& c) {
    if (why) why->Format("%s, found '%s'", what, c.Token().GetString());
}

// Reads "x z" pairs up to the first text that is not a number; a lone x
// there is dropped.
template <class TPoint>
void ReadPairs(CTextCursor& c, std::vector<TPoint>& points, const char* key, CReadNotes* notes) {
    for (;;) {
        c.SkipBlanks();
        float x, z;
        // Text that is not a number is the normal end of the list, usually the next key. For "1 2
        // 3 lpgr=" the point (1, 2) is stored, the 3 is dropped with a note, and reading goes on
        // at "lpgr=".
        if (!c.Float(x)) return;
        if (!c.Float(z)) {
            CReadNotes::Add(notes, "'%s' ends with an x that has no z: drops %g", key, double(x));
            return;
        }
        points.push_back(TPoint(x, z));
    }
}

// Ties a key of the record to the index used in both m_dValue and m_bPresent.
struct ValueKey {
    const char* key;
    int index;
};

// SaveToString writes the lists in table order and ReadRecord looks for them in the same order, so
// reordering entries changes the record format.
const ValueKey kMainValues[] = {{"lp=", GPI_CV}, {"lq=", GPI_DENS}, {"lr=", GPI_SV}};
const ValueKey kExtraValues[] = {{"llp=", 3}, {"llq=", 4}, {"llr=", 5},
                                 {"lls=", 6}, {"llt=", 7}, {"llu=", 8}};

// One value list, read up to the first text that is not a number: value i
// goes to base point i, the first one also to the default values. Further
// values are absent when zero. Values beyond the base points (beyond the
// first without base points) have no place and are dropped.
void ReadValueList(CTextCursor& c, CPolygon& poly, const ValueKey& vk, bool extra, CReadNotes* notes) {
    c.SkipBlanks();
    const size_t bases = poly.m_vBasePoints.size();
    // Without base points there is still one place, the default value in m_Info.
    const size_t places = bases == 0 ? 1 : bases;
    const size_t kShown = 5;
    CString dropped;
    size_t count = 0;
    double v;
    for (; c.Double(v); count++) {
        // A zero in a main list is a real value and counts as present; in an extra list zero marks
        // an absent value, which is what SaveToString writes for it.
        const bool present = !extra || v != 0;
        if (count < bases) {
            CBasePoint& b = poly.m_vBasePoints[count];
            b.SetValue(vk.index, v, present);
            // GPI_EXTRA_USED is the flag SaveToString tests for all the extra keys; in this
            // function it is set only while the GPI_LAST_EXTRA list is read.
            if (vk.index == GPI_LAST_EXTRA) b.SetValuePresent(GPI_EXTRA_USED, present);
        }
        if (count == 0) {
            poly.m_Info.SetValue(vk.index, v, present);
            if (vk.index == GPI_LAST_EXTRA) poly.m_Info.SetValuePresent(GPI_EXTRA_USED, present);
        }
        // Only the first five dropped values are collected, so a very long list cannot flood the
        // note. With 3 base points and 9 values, the fourth to the eighth are shown and " ..."
        // stands for the ninth; with 8 values all five dropped ones are shown, without dots.
        if (count >= places && count < places + kShown) dropped.AppendFormat(" %lg", v);
    }
    if (count > places)
        CReadNotes::Add(notes, "'%s' lists %zu values for %zu base points: drops%s%s", vk.key, count, bases,
                        dropped.GetString(), count > places + kShown ? " ..." : "");
}

} // namespace

// Replaces text with the complete record. The key order is a contract with ReadRecord, which tests
// each key once and in sequence, so a key added or moved here needs the same change there.
bool CPolygon::SaveToString(CString& text, int) {
    // Has to stay in scope for all the formatting below, because printf-style %f and %lg take
    // their decimal point from the numeric locale.
    CNumericLocaleScope locale;
    text.Format("lh= '%s' ls= %u lac= %f las= %f laa= %f lab=%f tf=%f tg=%f", m_strName.GetString(),
                unsigned(m_nState), double(m_fEpsilon), double(m_fDelta), double(m_fQp), double(m_fQs),
                double(m_fTilt), double(m_fGamma));
    text.AppendFormat(" tf1=%f tf2=%f tf3=%f tdn1=%f tdn2=%f tdn3=%f tdt1=%f tdt2=%f tdt3=%f ",
                      double(m_fFractTilt[0]), double(m_fFractTilt[1]), double(m_fFractTilt[2]),
                      double(m_fFractDN[0]), double(m_fFractDN[1]), double(m_fFractDN[2]),
                      double(m_fFractDT[0]), double(m_fFractDT[1]), double(m_fFractDT[2]));
    text.AppendFormat("tfb=%u ", unsigned(m_nFractBits));
    size_t lines = 1;
    // With an empty name and zeros the fields above already take 221 characters, yet lines becomes
    // only 2, a budget of 130. The first outline pairs are therefore each followed by a break
    // until the budget has caught up with the text.
    if (text.GetLength() > kLineWidth) {
        text += "\r\n";
        lines = 2;
    }
    // The outline and spline keys are written even for empty lists, while the base point key is
    // left out when there are none; ReadRecord then finds no base points and puts the values into
    // m_Info alone.
    text += "lx= lz=";
    AppendPairs(text, m_vOutline, lines, "\r\n");
    text.AppendFormat(" lpgr=%lg ", m_dSplineStep);
    text += "lxp= lzp=";
    AppendPairs(text, m_vSplinePoints, lines, "\r\n");
    if (!m_vBasePoints.empty()) {
        text += " li= lk=";
        AppendPairs(text, m_vBasePoints, lines, "\n");
    }

    for (const ValueKey& vk : kMainValues) {
        CString list;
        if (!m_vBasePoints.empty()) {
            // Values are matched to base points by position, so a gap cannot be expressed and the
            // list stops at the first point without the value. If points 0, 1 and 3 have it, only
            // the first two are written.
            for (size_t i = 0; i < m_vBasePoints.size() && m_vBasePoints[i].m_bPresent[vk.index]; i++)
                AppendListValue(text, list, m_vBasePoints[i].m_dValue[vk.index], lines);
        } else if (m_Info.m_bPresent[vk.index])
            list.Format(" %lg", m_Info.m_dValue[vk.index]);
        // The list stays empty when the first base point, or m_Info without base points, lacks the
        // value. The key is then omitted, and on reading the value remains as Clear left it.
        if (!list.IsEmpty()) {
            text.AppendFormat(" %s", vk.key);
            text += list;
        }
    }

    text.AppendFormat(" lg= '%s'", m_strLabel.GetString());
    text.AppendFormat(" lt= %d", int(m_nTag));

    // Unlike the main lists, these are written under every key and for every base point, with 0
    // where GPI_EXTRA_USED is not set, so positions stay aligned without a stop at gaps.
    for (const ValueKey& vk : kExtraValues) {
        CString list;
        if (!m_vBasePoints.empty()) {
            for (const CBasePoint& b : m_vBasePoints)
                AppendListValue(text, list, b.m_bPresent[GPI_EXTRA_USED] ? b.m_dValue[vk.index] : 0.0, lines);
        } else
            list.Format(" %lg", m_Info.m_bPresent[GPI_EXTRA_USED] ? m_Info.m_dValue[vk.index] : 0.0);
        text.AppendFormat(" %s", vk.key);
        text += list;
    }
    return true;
}

bool CPolygon::LoadFromString(const CString& text, CString* rest) {
    return ReadRecord(text, rest, nullptr, nullptr);
}

// Clears the body first, so its earlier contents are lost even when reading fails. Keys are
// optional but must come in the order tested here: a key that is out of place is not picked up
// later and ends up in rest with the text after it. On failure the body is empty, false is
// returned and rest is untouched; why, notes and rest may be null.
bool CPolygon::ReadRecord(const CString& text, CString* rest, CString* why, CReadNotes* notes) {
    Clear();
    CTextCursor c(text.GetString(), TokenRule::Prefix, notes);
    c.SkipBlanks();
    bool ok = !c.AtEnd();
    if (!ok && why) *why = "empty body record";

    if (ok && c.AtKey("lh=")) {
        ok = c.Quoted(m_strName);
        if (!ok) Fail(why, "expected the body name between single quotes after 'lh='", c);
    }

    struct FloatKey {
        const char* key;
        float* field;
    };
    // Both "la=" and "lac=" fill m_fEpsilon, so records with either key load, though SaveToString
    // writes only "lac=". If both occur in this order, the second wins.
    const FloatKey scalars[] = {
        {"la=", &m_fEpsilon},       {"lac=", &m_fEpsilon},      {"las=", &m_fDelta},
        {"laa=", &m_fQp},           {"lab=", &m_fQs},           {"tf=", &m_fTilt},
        {"tg=", &m_fGamma},         {"tf1=", &m_fFractTilt[0]}, {"tf2=", &m_fFractTilt[1]},
        {"tf3=", &m_fFractTilt[2]}, {"tdn1=", &m_fFractDN[0]},  {"tdn2=", &m_fFractDN[1]},
        {"tdn3=", &m_fFractDN[2]},  {"tdt1=", &m_fFractDT[0]},  {"tdt2=", &m_fFractDT[1]},
        {"tdt3=", &m_fFractDT[2]}};

    if (ok && c.AtKey("ls=")) {
        ok = c.Word32(m_nState);
        if (!ok) Fail(why, "expected the state word (an unsigned 32-bit integer) after 'ls='", c);
    }
    for (const FloatKey& fk : scalars) {
        // Stops at the first bad number so that why keeps the reason and token of that failure.
        if (!ok) break;
        if (c.AtKey(fk.key)) {
            ok = c.Float(*fk.field);
            if (!ok) {
                CString what(0, "expected a number after '%s'", fk.key);
                Fail(why, what.GetString(), c);
            }
        }
    }
    if (ok && c.AtKey("tfb=")) {
        ok = c.Word32(m_nFractBits);
        if (!ok) Fail(why, "expected the fracture word (an unsigned 32-bit integer) after 'tfb='", c);
    }
    // Fields before the bad one are already set, so Clear takes them back and no half-read body is
    // left.
    if (!ok) {
        Clear();
        return false;
    }
    if (c.AtKey("lx= lz=")) ReadPairs(c, m_vOutline, "lx= lz=", notes);
    if (c.AtKey("lpgr=")) c.Double(m_dSplineStep); // a step that is not a number leaves 10
    if (c.AtKey("lxp= lzp=")) ReadPairs(c, m_vSplinePoints, "lxp= lzp=", notes);
    if (c.AtKey("li= lk=")) ReadPairs(c, m_vBasePoints, "li= lk=", notes);
    // The value lists must follow the base points, because ReadValueList takes the number of
    // places from m_vBasePoints as it stands.
    for (const ValueKey& vk : kMainValues)
        if (c.AtKey(vk.key)) ReadValueList(c, *this, vk, false, notes);
    if (c.AtKey("lg=")) {
        ok = c.Quoted(m_strLabel);
        if (!ok) Fail(why, "expected the label between single quotes after 'lg='", c);
    }
    if (ok && c.AtKey("lt=")) {
        c.SkipBlanks();
        ok = c.Int32(m_nTag);
        if (!ok) Fail(why, "expected an integer after 'lt='", c);
    }
    for (const ValueKey& vk : kExtraValues)
        if (ok && c.AtKey(vk.key)) ReadValueList(c, *this, vk, true, notes);

    // By now outline, points and values may be filled; a bad label or tag discards them all.
    if (!ok) {
        Clear();
        return false;
    }
    if (rest) *rest = c.Rest();
    return true;
}

bool CPolygon::Save3dToString(CString& text, int) {
    CNumericLocaleScope locale;
    text.Format(" ta=%f tz=%f tfa1=%f tfz1=%f tfa2=%f tfz2=%f tfa3=%f tfz3=%f ", double(m_f3DAlpha),
                double(m_f3DAzimuth), double(m_fFract3DAlpha[0]), double(m_fFract3DAzimuth[0]),
                double(m_fFract3DAlpha[1]), double(m_fFract3DAzimuth[1]), double(m_fFract3DAlpha[2]),
                double(m_fFract3DAzimuth[2]));
    return true;
}

bool CPolygon::Load3dFromString(const CString& text, CString* rest) {
    return Read3dRecord(text, rest, nullptr, nullptr);
}

// Does not clear the body at the start, unlike ReadRecord: it adds angles to a body already read,
// and a key that is missing keeps its present angle. Text with none of the keys succeeds and is
// handed back through rest.
bool CPolygon::Read3dRecord(const CString& text, CString* rest, CString* why, CReadNotes* notes) {
    struct Key {
        const char* key;
        float* field;
    };
    const Key keys[] = {{"ta=", &m_f3DAlpha},           {"tz=", &m_f3DAzimuth},
                        {"tfa1=", &m_fFract3DAlpha[0]}, {"tfz1=", &m_fFract3DAzimuth[0]},
                        {"tfa2=", &m_fFract3DAlpha[1]}, {"tfz2=", &m_fFract3DAzimuth[1]},
                        {"tfa3=", &m_fFract3DAlpha[2]}, {"tfz3=", &m_fFract3DAzimuth[2]}};
    CTextCursor c(text.GetString(), TokenRule::Prefix, notes);
    c.SkipBlanks();
    for (const Key& k : keys) {
        if (c.AtKey(k.key) && !c.Float(*k.field)) {
            // Half an orientation record is no orientation: the body is
            // emptied rather than left with a mix of old and new angles.
            CString what(0, "expected a number after '%s'", k.key);
            Fail(why, what.GetString(), c);
            Clear();
            return false;
        }
    }
    if (rest) *rest = c.Rest();
    return true;
}

// Replaces text with one row of body values and the fracture count, then one row per fracture. A
// thickness of 0 asks for the body's own from GetThickness. Without POLY_3D_ORIENTATION the tilt
// takes the place of the alpha angle and the azimuth is written as 0.
bool CPolygon::Get3DAVOString(CString& text, double thickness) {
    const bool o3d = (m_nState & POLY_3D_ORIENTATION) != 0;
    if (thickness == 0) thickness = GetThickness();
    const double values[] = {m_Info.m_dValue[GPI_DENS],
                             thickness,
                             m_Info.m_dValue[GPI_CV],
                             m_Info.m_dValue[GPI_SV],
                             m_fEpsilon,
                             m_fDelta,
                             m_fGamma,
                             o3d ? m_f3DAlpha : m_fTilt,
                             o3d ? m_f3DAzimuth : 0.0f,
                             m_fQp,
                             m_fQs};
    CNumericLocaleScope locale;
    text.Empty();
    // Values are rounded to whole numbers: 2.65 comes out as 3. The width of 4 is a minimum, so
    // longer numbers push the columns apart instead of being cut.
    for (double v : values)
        text.AppendFormat(" %4.0f", v);
    const int n = GetNumFract();
    text.AppendFormat(" %4d", n);
    // The count also serves as the index limit for the fracture arrays, of which the records above
    // carry three entries each.
    for (int i = 0; i < n; i++)
        text.AppendFormat("\n %4.0f %4.0f %4.0f %4.0f", double(m_fFractDN[i]), double(m_fFractDT[i]),
                          double(o3d ? m_fFract3DAlpha[i] : m_fFractTilt[i]),
                          double(o3d ? m_fFract3DAzimuth[i] : 0.0f));
    return true;
}
