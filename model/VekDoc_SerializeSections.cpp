// Reading the model file's versioned sections: source-signal settings, 3-D
// orientation of the bodies with model-wide switches, and modelling settings.
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

#include "model/ModelGlobals.h"
#include "model/TextScan.h"
#include "model/VekDoc.h"
#include "model/VekLineReader.h"

namespace {

bool IsVersionLine(const CString& line) {
    return StartsWith(line, "ver");
}

// "vert" or "horz" in any case, blanks around allowed.
bool ReadOrientation(const char* text, bool& vertical) {
    while (*text == ' ' || *text == '\t')
        text++;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        n--;
    if (n != 4) return false;
    if (strncasecmp(text, "vert", 4) == 0)
        vertical = true;
    else if (strncasecmp(text, "horz", 4) == 0)
        vertical = false;
    else
        return false;
    return true;
}

} // namespace

bool CVekDoc::ReadSections(CVekLineReader& in, CString& line) {
    // Sections are known by their order; the number after "ver" only sets the version.
    for (int section = 0; section < 3; section++) {
        if (section == 1) m_nViscoLevel = 1; // files without the key predate visco-elastic levels
        if (!IsVersionLine(line)) continue;
        double version;
        if (!ParseDoubleText(line.GetString() + 3, version))
            return in.Fail(in.LineNo(), "expected a version number after 'ver', found '%s'",
                           line.GetString() + 3);
        m_fVersion = float(version);
        bool ok;
        switch (section) {
        case 0:
            ok = ReadSignalSection(in, line);
            break;
        case 1:
            ok = ReadOrientationSection(in, line);
            break;
        default:
            ok = ReadSettingsSection(in, line);
            break;
        }
        if (!ok) return false;
    }
    return true;
}

bool CVekDoc::ReadSignalSection(CVekLineReader& in, CString& line) {
    struct Real {
        const char* key;
        size_t skip;
        double* field;
    };
    const Real reals[] = {{"Fi0", 4, &m_dFi0},
                          {"SuprCoef", 9, &m_dSuprCoef},
                          {"SignDT", 7, &m_dSignDT},
                          {"SignT1", 7, &m_dSignT1}};
    while (in.Next(line)) {
        if (IsVersionLine(line)) return true;
        const char* text = line.GetString();
        if (StartsWith(line, "PrSig")) {
            if (line.GetLength() < 6 || !ParseIntText(text + 6, m_nPrSig))
                return in.Fail(in.LineNo(), "expected an integer pulse kind in '%s'", text);
            continue;
        }
        if (StartsWith(line, "signtbl=")) {
            if (!ReadSignalTable(in, line)) return false;
            continue;
        }
        for (const Real& r : reals) {
            if (!StartsWith(line, r.key)) continue;
            if (line.GetLength() < r.skip || !ParseDoubleText(text + r.skip, *r.field))
                return in.Fail(in.LineNo(), "expected a number in '%s'", text);
            break;
        }
    }
    line.Empty();
    return true;
}

bool CVekDoc::ReadSignalTable(CVekLineReader& in, const CString& line) {
    FreeSignalTable();
    std::vector<double> values;
    const char* p = line.GetString() + std::strlen("signtbl=");
    for (;;) {
        const char* semi = std::strchr(p, ';');
        if (semi == nullptr) {
            CTextCursor c(p);
            c.SkipBlanks();
            if (!c.AtEnd())
                return in.Fail(in.LineNo(), "signal value '%s' is not ended by ';'", c.Token().GetString());
            break;
        }
        CString value;
        for (const char* q = p; q < semi; q++)
            value += *q;
        double v;
        if (!ParseDoubleText(value.GetString(), v))
            return in.Fail(in.LineNo(), "expected a number before ';' as signal value %zu, found '%s'",
                           values.size() + 1, value.GetString());
        values.push_back(v);
        p = semi + 1;
    }
    if (values.empty()) return true;
    m_pSignTbl = new (std::nothrow) double[values.size()];
    if (m_pSignTbl == nullptr)
        return in.Fail(in.LineNo(), "Memory Allocation Error: cannot hold %zu signal values", values.size());
    std::memcpy(m_pSignTbl, values.data(), values.size() * sizeof(double));
    m_nSignTbl = int32_t(values.size());
    return true;
}

bool CVekDoc::ReadOrientationSection(CVekLineReader& in, CString& line) {
    struct Integer {
        const char* key;
        int32_t* field;
    };
    const Integer integers[] = {{"SignMinPhase=", &m_nSignMinPhase}, {"ViscoLevel=", &m_nViscoLevel}};
    struct Switch {
        const char* key;
        bool* field;
    };
    const Switch switches[] = {{"AnisOrientation=", &g_AnisOrientation},
                               {"FractOrientation=", &g_FractOrientation}};

    while (in.Next(line)) {
        if (IsVersionLine(line)) return true;
        const char* text = line.GetString();
        if (StartsWith(line, "3D:")) {
            // One orientation line per body, in body order.
            for (size_t j = 0; j < m_Polygons.size() && in.Next(line); j++) {
                NormalizeInputStr(line);
                CString rest, why;
                if (!m_Polygons[j].Read3dRecord(line, &rest, &why))
                    return in.Fail(in.LineNo(), "cannot read the 3-D orientation of body %zu: %s", j + 1,
                                   why.GetString());
                CTextCursor r(rest.GetString());
                r.SkipBlanks();
                if (!r.AtEnd())
                    return in.Fail(in.LineNo(),
                                   "expected the 3-D orientation of body %zu ('ta=' ...), found '%s'", j + 1,
                                   r.Token().GetString());
            }
            continue;
        }
        for (const Integer& k : integers)
            if (StartsWith(line, k.key) && !ParseIntText(text + std::strlen(k.key), *k.field))
                return in.Fail(in.LineNo(), "expected an integer after '%s', found '%s'", k.key,
                               text + std::strlen(k.key));
        for (const Switch& s : switches)
            if (StartsWith(line, s.key) && !ReadOrientation(text + std::strlen(s.key), *s.field))
                return in.Fail(in.LineNo(), "expected 'vert' or 'horz' after '%s', found '%s'", s.key,
                               text + std::strlen(s.key));
    }
    line.Empty();
    return true;
}

bool CVekDoc::ReadSettingsSection(CVekLineReader& in, CString& line) {
    while (in.Next(line)) {
        if (IsVersionLine(line)) return true;
        CString work = line;
        if (!m_Data2D.FromString(work) || !m_DataRT.FromString(work) || !m_DataHT.FromString(work) ||
            !m_Data25D.FromString(work))
            return in.Fail(in.LineNo(), "cannot read the value in '%s'", line.GetString());
    }
    line.Empty();
    return true;
}
