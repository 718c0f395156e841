// Point-list and reference-polyline records of receivers and shot points.
#include "model/AcquisitionRecords.h"

#include <cstring>

#include "model/TextScan.h"

// Turns point lists and reference polylines into keyed text records and back, and moves points
// onto such a polyline. The polyline functions reuse the body record of CPolygon: the writer puts
// the caller's key in place of its first three characters, and the reader puts "lh=" back. For
// projection by distance, MoveStartVertex runs first and gives PlaceByDistance its start vertex;
// ProjectAcross needs no such step.
void WritePointRecord(CString& text, const char* key, const std::vector<CGeoPoint>& points) {
    CNumericLocaleScope locale;
    text = key;
    size_t threshold = 65;
    for (const CGeoPoint& p : points) {
        text.AppendFormat(" %lg %lg", double(p.x), double(p.z));
        // The threshold counts the whole text, key and line breaks included, so an overlong line
        // does not shift later breaks: after a break at length 70 the next is still due past 130.
        if (text.GetLength() > threshold) {
            text += "\r\n";
            threshold += 65;
        }
    }
}

bool ReadPointRecord(const CString& text, const char* key, std::vector<CGeoPoint>& points,
                     CReadNotes* notes) {
    points.clear();
    CTextCursor c(text.GetString(), TokenRule::Prefix, notes);
    c.SkipBlanks();
    if (c.AtEnd()) return false;
    // A foreign key and a key without numbers both give true with an empty list.
    if (!c.AtKey(key)) return true;
    for (;;) {
        c.SkipBlanks();
        float x, z;
        if (!c.Float(x)) break;
        if (!c.Float(z)) {
            CReadNotes::Add(notes, "ends with an x that has no z: drops %g", double(x));
            break;
        }
        points.push_back(CGeoPoint(x, z));
    }
    c.SkipBlanks();
    if (!c.AtEnd())
        CReadNotes::Add(notes, "drops '%s', which is not a number", Excerpt(c.Rest()).GetString());
    return true;
}

bool WritePolylineRecord(CString& text, const char* key, CPolygon& polyline) {
    if (polyline.m_vOutline.size() < 2) return false;
    CString record;
    polyline.SaveToString(record, 0);
    text = key;
    for (size_t i = 3; i < record.GetLength(); i++) {
        const char ch = record.GetAt(i);
        text += ch == '=' ? '*' : ch;
    }
    return true;
}

bool ReadPolylineRecord(const CString& text, CPolygon& polyline, CString* why, CReadNotes* notes) {
    CString record("lh=");
    // Skips a key of nine characters such as "rsx= rsz=" without comparing it, so the caller must
    // pass the right record and the writer's key must keep that length.
    for (size_t i = 9; i < text.GetLength(); i++) {
        const char ch = text.GetAt(i);
        record += ch == '*' ? '=' : ch;
    }
    polyline.Clear();
    CString rest;
    if (!polyline.ReadRecord(record, &rest, why, notes)) return false;
    CTextCursor r(rest.GetString());
    r.SkipBlanks();
    if (!r.AtEnd()) {
        // Shown as the file has it, with '*' for '='.
        CString unread = Excerpt(r.Rest());
        for (size_t i = 0; i < unread.GetLength(); i++)
            if (unread.GetAt(i) == '=') unread.SetAt(i, '*');
        CReadNotes::Add(notes, "drops '%s' (keys out of order or unknown)", unread.GetString());
    }
    return true;
}

int MoveStartVertex(CPolygon& polyline, double b, bool horizontal) {
    std::vector<CGeoPoint>& v = polyline.m_vOutline;
    auto along = [horizontal](const CGeoPoint& p) { return horizontal ? double(p.x) : double(p.z); };
    if (v.empty() || b < along(v[0])) return 0;
    for (size_t k = 1; k < v.size(); k++) {
        if (b < along(v[k])) {
            CGeoPoint& a = v[k - 1];
            const CGeoPoint& e = v[k];
            // The vertex before e is at or before b and e is past it, so the divisor is positive
            // and t lies in [0, 1). With a = (0, 100), e = (10, 200) and b = 4 along x, t is 0.4
            // and a becomes (4, 140).
            const double t = (b - along(a)) / (along(e) - along(a));
            if (horizontal)
                a = CGeoPoint(float(b), float(a.z + t * (double(e.z) - a.z)));
            else
                a = CGeoPoint(float(a.x + t * (double(e.x) - a.x)), float(b));
            return int(k - 1);
        }
    }
    return 0;
}

double PlaceByDistance(const CPolygon& polyline, int start, double dist, double step,
                       std::vector<CGeoPoint>& points) {
    for (CGeoPoint& p : points) {
        CGeoPoint q;
        if (polyline.GetCoordByDist(dist, q, start)) p = q;
        // Advances even when a point was not placed, so the later ones keep their spacing. Three
        // points from 0 with step 25 use 0, 25 and 50, and 75 is returned.
        dist += step;
    }
    return dist;
}

void ProjectAcross(const CPolygon& polyline, std::vector<CGeoPoint>& points, bool horizontal) {
    for (CGeoPoint& p : points) {
        if (horizontal)
            p.z = float(polyline.GetYbyX(p.x, false));
        else
            p.x = float(polyline.GetXbyY(p.z));
    }
}
