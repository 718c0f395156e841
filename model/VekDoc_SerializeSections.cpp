// Reading the model file's versioned sections: source-signal settings, 3-D
// orientation of the bodies with model-wide switches, and modelling settings.
#include <cstring>
#include <new>
#include <strings.h>

#include "model/ModelGlobals.h"
#include "model/TextScan.h"
#include "model/VekDoc.h"
#include "model/VekLineReader.h"

namespace {

// Reads the three sections of the model file line by line through one shared line buffer.
// ReadSections finds each section by its "ver" line and hands the lines in between to the reader
// for that section, which stores what it knows and clears taken for what it does not. A false
// result ends the reading at once, while oddities that can be skipped raise a warning and reading
// goes on. The orientation reader fetches further lines from the stream itself, one per body, so
// the bodies must already be loaded.
bool IsVersionLine(const CString& line) {
    return StartsWith(line, "ver");
}

// Blank lines and "||" comments are nothing to warn about.
bool IsSilentLine(const CString& line) {
    CTextCursor c(line.GetString());
    c.SkipBlanks();
    return c.AtEnd() || c.Starts("||");
}

// Indexed by the section number in ReadSections, so the order must follow the cases of its switch.
const char* const kSectionContents[] = {"signal settings", "3-D orientations or model switches",
                                        "modelling settings"};

} // namespace

// On entry line must already hold the first "ver" line; with anything else in it no section is
// read and the result is still true. After each section it holds the "ver" line that ended it, or
// is empty at the end of the file, so the remaining passes find nothing to do.
bool CVekDoc::ReadSections(CVekLineReader& in, CString& line) {
    // Sections are known by their order; the number after "ver" only sets the version.
    for (int section = 0; section < 3; section++) {
        // Set before the version test, so that the default also applies when the file has no
        // second section; a ViscoLevel line read later overrides it.
        if (section == 1) m_nViscoLevel = 1; // files without the key predate visco-elastic levels
        if (!IsVersionLine(line)) continue;
        double version;
        if (!ParseDoubleText(line.GetString() + 3, version))
            return in.Fail(in.LineNo(), "expected a version number after 'ver', found '%s'",
                           line.GetString() + 3);
        // Each section overwrites the version, so the last one wins: a file with ver5.0, ver5.1
        // and ver8.0 leaves 8.0.
        m_fVersion = float(version);
        bool ok = true;
        while (ok && in.Next(line) && !IsVersionLine(line)) {
            // Two of the readers only clear this flag, so it must start true again for each line.
            bool taken = true;
            switch (section) {
            case 0:
                ok = ReadSignalLine(in, line, taken);
                break;
            case 1:
                ok = ReadOrientationLine(in, line, taken);
                break;
            default:
                ok = ReadSettingsLine(in, line, taken);
                break;
            }
            if (ok && !taken && !IsSilentLine(line))
                in.Warn(in.LineNo(), "ignores '%s', which is none of the %s of this section",
                        Excerpt(line.GetString()).GetString(), kSectionContents[section]);
        }
        if (!ok) return false;
        if (!IsVersionLine(line)) line.Empty(); // the end of the file
    }
    if (IsVersionLine(line))
        in.Warn(in.LineNo(), "a model file has three sections: ignores '%s' and the rest of the file",
                Excerpt(line.GetString()).GetString());
    return true;
}

bool CVekDoc::ReadSignalLine(CVekLineReader& in, const CString& line, bool& taken) {
    struct Real {
        const char* key;
        size_t skip;
        double* field;
    };
    // The skip is the key length plus one separator character, which is passed over unchecked:
    // "Fi0=30" has its number at offset 4.
    const Real reals[] = {{"Fi0", 4, &m_dFi0},
                          {"SuprCoef", 9, &m_dSuprCoef},
                          {"SignDT", 7, &m_dSignDT},
                          {"SignT1", 7, &m_dSignT1}};
    const char* text = line.GetString();
    if (StartsWith(line, "PrSig")) {
        // The length test keeps the offset inside the string: a bare "PrSig" has 5 characters and
        // is refused before text + 6 would pass its terminator.
        if (line.GetLength() < 6 || !ParseIntText(text + 6, m_nPrSig))
            return in.Fail(in.LineNo(), "expected an integer pulse kind in '%s'", text);
        return true;
    }
    if (StartsWith(line, "signtbl=")) return ReadSignalTable(in, line);
    for (const Real& r : reals) {
        if (!StartsWith(line, r.key)) continue;
        if (line.GetLength() < r.skip || !ParseDoubleText(text + r.skip, *r.field))
            return in.Fail(in.LineNo(), "expected a number in '%s'", text);
        return true;
    }
    taken = false;
    return true;
}

// Works in two passes: the first counts the values and finds where the list stops, the second
// parses them into an array of exactly that size. For "signtbl=1;2;;3" the first pass counts 2 and
// stops at the empty value, the warning reports ";3" as dropped, and the table holds 1 and 2.
bool CVekDoc::ReadSignalTable(CVekLineReader& in, const CString& line) {
    // Values each end with ';' and stop at the first empty one; text after
    // the last ';' is no value.
    FreeSignalTable();
    const char* const first = line.GetString() + std::strlen("signtbl=");
    size_t count = 0;
    const char* p = first;
    for (const char* semi; (semi = std::strchr(p, ';')) != nullptr && semi != p; p = semi + 1)
        count++;
    CTextCursor after(p);
    after.SkipBlanks();
    if (!after.AtEnd())
        in.Warn(in.LineNo(), "the signal table drops '%s' after value %zu (a value ends with ';'%s)",
                Excerpt(after.Rest()).GetString(), count,
                *p == ';' ? " and an empty one ends the table" : "");
    if (count == 0) return true;

    // The nothrow form turns a lack of memory into an ordinary read failure with a line number
    // instead of an exception.
    m_pSignTbl = new (std::nothrow) double[count];
    if (m_pSignTbl == nullptr)
        return in.Fail(in.LineNo(), "Memory Allocation Error: cannot hold %zu signal values", count);
    p = first;
    for (size_t i = 0; i < count; i++) {
        // The first pass has already found a ';' for each of these values, so strchr cannot return
        // null here.
        const char* semi = std::strchr(p, ';');
        const CString value = line.Mid(size_t(p - line.GetString()), size_t(semi - p));
        if (!ParseDoubleText(value.GetString(), m_pSignTbl[i])) {
            FreeSignalTable();
            return in.Fail(in.LineNo(), "expected a number before ';' as signal value %zu, found '%s'", i + 1,
                           value.GetString());
        }
        p = semi + 1;
    }
    // The count is stored last, once every value has been parsed, so it never covers a value that
    // failed.
    m_nSignTbl = int32_t(count);
    return true;
}

// The line is not const because "3D:" makes the list reader advance through the following lines in
// the same buffer.
bool CVekDoc::ReadOrientationLine(CVekLineReader& in, CString& line, bool& taken) {
    struct Integer {
        const char* key;
        int32_t* field;
    };
    // These keys include the '=', so the value starts right after the key; the signal keys leave
    // it out and carry an offset instead.
    const Integer integers[] = {{"SignMinPhase=", &m_nSignMinPhase}, {"ViscoLevel=", &m_nViscoLevel}};
    struct Switch {
        const char* key;
        bool* field;
    };
    // These point at globals, not members, so reading a file changes the orientation for all code
    // that uses them.
    const Switch switches[] = {{"AnisOrientation=", &g_AnisOrientation},
                               {"FractOrientation=", &g_FractOrientation}};

    if (StartsWith(line, "3D:")) return ReadOrientationList(in, line);
    const char* text = line.GetString();
    for (const Integer& k : integers) {
        if (!StartsWith(line, k.key)) continue;
        if (!ParseIntText(text + std::strlen(k.key), *k.field))
            return in.Fail(in.LineNo(), "expected an integer after '%s', found '%s'", k.key,
                           text + std::strlen(k.key));
        return true;
    }
    for (const Switch& s : switches) {
        if (!StartsWith(line, s.key)) continue;
        // Only "vert" (in any case) is vertical; anything else, even "vert "
        // with a trailing blank, is horizontal.
        const char* value = text + std::strlen(s.key);
        *s.field = strcasecmp(value, "vert") == 0;
        if (!*s.field && strcasecmp(value, "horz") != 0)
            in.Warn(in.LineNo(), "'%s' is neither 'vert' nor 'horz': taken as horizontal", text);
        return true;
    }
    taken = false;
    return true;
}

// A short or unreadable list is no error: it warns and returns true, so that the rest of the file
// can still load.
bool CVekDoc::ReadOrientationList(CVekLineReader& in, CString& line) {
    // One orientation line per body, in body order.
    for (size_t j = 0; j < m_Polygons.size(); j++) {
        if (!in.Next(line)) {
            in.Warn(in.LineNo(),
                    "the file ends after %zu of %zu 3-D orientation lines; the other bodies keep "
                    "their orientation",
                    j, m_Polygons.size());
            // Cleared so that the caller cannot mistake leftover text for a "ver" line.
            line.Empty();
            return true;
        }
        NormalizeInputStr(line);
        CString rest, why;
        CReadNotes notes;
        CString what(0, "the 3-D orientation of body %zu", j + 1);
        if (!m_Polygons[j].Read3dRecord(line, &rest, &why, &notes)) {
            in.Warn(in.LineNo(),
                    "%s cannot be read (%s): body %zu is emptied, and the bodies after it keep their "
                    "orientation",
                    what.GetString(), why.GetString(), j + 1);
            // The remaining orientation lines go back to ReadSections, which treats them as
            // ordinary lines of this section.
            return true;
        }
        in.WarnNotes(in.LineNo(), what.GetString(), notes);
        CTextCursor r(rest.GetString());
        r.SkipBlanks();
        if (!r.AtEnd())
            in.Warn(in.LineNo(), "%s drops '%s' (keys out of order or unknown)", what.GetString(),
                    Excerpt(r.Rest()).GetString());
    }
    return true;
}

bool CVekDoc::ReadSettingsLine(CVekLineReader& in, const CString& line, bool& taken) {
    // The four settings groups take turns on one copy, each getting what the one before left,
    // while line stays whole for the messages.
    CString work = line;
    CReadNotes notes;
    if (!m_Data2D.FromString(work, &notes) || !m_DataRT.FromString(work, &notes) ||
        !m_DataHT.FromString(work, &notes) || !m_Data25D.FromString(work, &notes))
        return in.Fail(in.LineNo(), "cannot read the value in '%s'", line.GetString());
    in.WarnNotes(in.LineNo(), "the settings line", notes);
    // Text left over was claimed by no group. ReadSections then warns with the line as it stood in
    // the file, and values already read from it stay set.
    taken = work.IsEmpty();
    return true;
}
