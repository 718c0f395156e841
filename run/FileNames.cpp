// Builders of the temporary and result file names, and the temporary folders.
#include "run/FileNames.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Print.h"
#include "foundation/ProcessGlobals.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/RunGlobals.h"

// Builds the path strings under which a run stores and finds its files, and creates the folders
// that hold them. The builders join the global model name, the document's current shot, a
// component and, in some names, a k2 or time value, so the same call yields another name once
// those globals change. CreateTempFolder takes its path from GetTempFolderName and is the one
// function here that touches the disk. The model folder has to be made before a shot folder, which
// lies inside it.
const char* const szFileTypeName[4] = {"Time", "Snap", "Gath", "Wave"};
// The position is the meaning: callers pick entries by number, so reordering would rename files.
// The gather joining uses 1 to 4 directly.
const char* const pszComp[17] = {"25", "Ux", "Uy", "Uz", "Uc", "Xx", "Xy", "Xz", "Xc",
                                 "Yx", "Yy", "Yz", "Yc", "Zx", "Zy", "Zz", "Zc"};

namespace {

int CurrentShot() {
    return g_Doc.m_ExplPoints.GetCurPoint();
}

// Appends v with five decimals, then drops the trailing zeros of the whole
// text and a bare decimal point: 0.00120 -> 0.0012, 10.00000 -> 10.
void AppendNumber(std::string& text, double v) {
    char number[64];
    std::snprintf(number, sizeof(number), "%.5f", v);
    text += number;
    // The five decimals guarantee a point that stops the loop, so earlier text and whole digits
    // survive: "(k2=" with 0 grows to "(k2=0.00000" and shrinks to "(k2=0".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
}

std::string ShotFolder() {
    return std::string(g_strModelNameP) + "/" + std::to_string(CurrentShot());
}

// The template with its two fields filled by first and second; "%%" gives "%".
std::string ApplyTemplate(const std::string& pattern, const char* first, const char* second) {
    // Scans once and never rereads inserted text, so a '%' in the model name stays literal.
    // "%s_%s" with "m" and "Wave" gives "m_Wave". A lone '%' at the end is copied as it stands.
    std::string out;
    int field = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        const char next = pattern[++i];
        if (next == 's')
            out += field++ == 0 ? first : second;
        else
            out += next;
    }
    return out;
}

CString ToCString(const std::string& text) {
    return CString(text.c_str());
}

} // namespace

// Consumes '%' and the character after it as a pair, so "%%s" is a literal percent sign followed
// by "s" and counts no field. The text must not be null.
bool IsValidFileTemplate(const char* text) {
    int fields = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        // After a final '%' p stands on the terminator, which is neither 's' nor '%'; returning
        // here keeps the loop from stepping past the end.
        if (*p == 's')
            ++fields;
        else if (*p != '%')
            return false;
    }
    return fields == 2;
}

CString GetTempFolderName(bool modelFolder) {
    return ToCString(modelFolder ? std::string(g_strModelNameP) : ShotFolder());
}

bool CreateTempFolder(bool modelFolder, bool* made) {
    if (made) *made = false;
    // Other processes leave with made still false, so only process 0 can report a new folder.
    if (g_nNode != 0) return true;
    const CString name = GetTempFolderName(modelFolder);
    const char* path = name.GetString();
    const size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] == '/') {
        u_Print("WorkDir directory '%s' is inaccessible!\n", path);
        return false;
    }
    struct stat st;
    if (stat(path, &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            u_Print("WorkDir directory '%s' is inaccessible!\n", path);
            return false;
        }
        // Execute permission on a folder is what allows entering it, so read and write alone are
        // not enough.
        if (access(path, R_OK | W_OK | X_OK) == 0) return true;
        u_Print("Access denied: '%s' WorkDir directory's permission setting does not allow writing!\n", path);
        return false;
    }
    // ENOENT is the one failure of stat that leaves something to create; with any other the state
    // of the path is unknown.
    if (errno != ENOENT) {
        u_Print("Access denied: '%s' WorkDir directory's permission setting does not allow writing!\n", path);
        return false;
    }
    // Makes one level only, and the process's umask narrows the mode. ENOENT from here therefore
    // means that the parent is missing, not the folder itself.
    if (mkdir(path, 0777) == 0) {
        u_Print("WorkDir directory '%s' was created.\n\n", path);
        if (made) *made = true;
        return true;
    }
    // Kept at once, because later library calls may overwrite errno.
    const int error = errno;
    if (error == EEXIST)
        u_Print("WorkDir directory '%s' is inaccessible!\n", path);
    else if (error == ENOENT)
        u_Print("WorkDir directory '%s' is not found and can not be created!\n", path);
    else
        // The folder that would hold it refuses it (no write permission, a
        // read-only or full file system): say so rather than "not found".
        u_Print("WorkDir directory '%s' can not be created: %s!\n", path, std::strerror(error));
    return false;
}

CString GetTempGathFileName(const char* component, double k2) {
    std::string name = ShotFolder() + "/" + component + "-" + std::to_string(CurrentShot()) + "(k2=";
    // The lift keeps a value stored just below its decimal from losing a step: 0.00123 held as
    // 0.001229999... still gives 123 steps, not 122. A true 0.123456 is cut to 0.12345.
    AppendNumber(name, std::floor((k2 + 1e-8) * 100000.0) / 100000.0);
    return ToCString(name + ").rec");
}

CString GetTempSnapFileName(const char* component, double k2, double time) {
    std::string name = ShotFolder() + "/snap_" + component + "-" + std::to_string(CurrentShot()) + "(k2=";
    // Rounded by the print format, so 0.123456 appears as 0.12346 here but as 0.12345 in the
    // gather name; the two texts are not interchangeable.
    AppendNumber(name, k2);
    name += ",t=";
    AppendNumber(name, time);
    return ToCString(name + ").qvf");
}

CString GetTempSumGathFileName(const char* component) {
    return ToCString(std::string(g_strModelNameP) + "/" + component + "-" + std::to_string(CurrentShot()) +
                     ".rec");
}

CString GetTempSumSnapFileName(const char* component, double time) {
    std::string name =
        std::string(g_strModelNameP) + "/snap_" + component + "-" + std::to_string(CurrentShot()) + "(t=";
    AppendNumber(name, time);
    return ToCString(name + ").sgy");
}

// A negative shot leaves the number out, which is how the joined file of all shots is named.
CString GetGatherFileName(const char* component, int shot) {
    std::string name = std::string(g_strModelNameP) + "+" + szFileTypeName[2] + component;
    if (shot >= 0) name += "-" + std::to_string(shot);
    return ToCString(name + ".sgy");
}

CString GetSnapFileName(const char* component, int shot) {
    std::string name = g_strFileTemplate.empty()
                           ? std::string(g_strModelNameP) + "+" + szFileTypeName[1] + component
                           : ApplyTemplate(g_strFileTemplate, g_strModelNameP, szFileTypeName[1]);
    if (shot >= 0) name += "-" + std::to_string(shot);
    return ToCString(name + ".qvf");
}

CString GetTimeFileName(const char* component) {
    return ToCString(std::string(g_strModelNameP) + "+" + szFileTypeName[0] + component + "-" +
                     std::to_string(CurrentShot()) + ".sgy");
}

// Index 0 and anything outside the table fall back to the first entry, so no index reads past the
// array.
CString GetComponent(int index) {
    return CString(index >= 1 && index <= 16 ? pszComp[index] : pszComp[0]);
}

CString GetWaveletFileName() {
    const std::string stem = g_strFileTemplate.empty()
                                 ? std::string(g_strModelNameP) + "+" + szFileTypeName[3] + pszComp[0]
                                 : ApplyTemplate(g_strFileTemplate, g_strModelNameP, szFileTypeName[3]);
    return ToCString(stem + "-1.qvf");
}

// For example "out/a.sgy" becomes "out/.part-a.sgy", and "a.sgy" without a folder becomes
// ".part-a.sgy". Staying in the same folder keeps the later rename within one file system.
CString GetPartFileName(const char* name) {
    const std::string path(name);
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return ToCString(path.substr(0, start) + ".part-" + path.substr(start));
}
