// Loading of the task file into its line table and the typed key lookups.
#include "run/TaskLookup.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/Print.h"

// Turns the task file into a table of trimmed lines and answers each typed lookup by scanning that
// table from its start. A lookup has two stages: the value text is found first, then parsed as the
// requested type, and the caller's target is written only when both succeed. No state is kept
// between lookups, so once the table is loaded they can come in any order. Failures are printed
// here and also returned as a code.
const char* const kTaskFileName = "runtask.ini";

namespace {

bool IsBlank(char c) {
    // The cast matters where char is signed: characters with codes above 127 would turn negative
    // and count as blanks. The '\r' of a CR LF line end is a blank here.
    return static_cast<unsigned char>(c) <= 32;
}

// Reads one line without its line end; false at the end of the file.
bool ReadLine(FILE* fp, std::string& line) {
    line.clear();
    int c;
    // c is an int so that a byte of 255 stays distinct from EOF.
    while ((c = std::fgetc(fp)) != EOF) {
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
    }
    // A last line without a line end is still delivered; the call after it finds nothing and
    // returns false.
    return !line.empty();
}

// The value text of key in the first block of section, or the reason why there is none.
int FindValue(const CTaskLines& lines, const char* section, const char* key, std::string& value) {
    const size_t sectionLength = std::strlen(section);
    const size_t keyLength = std::strlen(key);
    bool inSection = false;
    for (const std::string& line : lines) {
        if (!inSection) {
            // A prefix match, so text after the closing bracket does no harm. Key lines before the
            // block opens are passed over.
            inSection = line.compare(0, sectionLength, section) == 0;
            continue;
        }
        if (!line.empty() && line[0] == '[') break;
        if (line.compare(0, keyLength, key) != 0) continue;
        // The key must stand alone: "azimuth" is not the key of "azimuth from = 3".
        size_t pos = keyLength;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        while (pos < line.size() && line[pos] != '\0' && IsBlank(line[pos]))
            ++pos;
        // pos may equal the line's size here; substr then gives an empty text, so a key with
        // nothing after its '=' counts as found.
        value = line.substr(pos);
        return kTaskKeyFound;
    }
    if (inSection) {
        u_Print("Parameter '%s\\%s' isn't found in the 'runtask.ini' file.\n", section, key);
        return kTaskKeyMissing;
    }
    u_Print("Section '%s\\%s' isn't found in the 'runtask.ini' file.\n", section, key);
    return kTaskSectionMissing;
}

int Invalid(const char* section, const char* key, const std::string& value, const char* expected) {
    u_Error("Error! Key '%s\\%s' of the 'runtask.ini' file has the value '%s'; %s is expected.\n", section,
            key, value.c_str(), expected);
    return kTaskValueInvalid;
}

// Whether only blanks follow end.
bool OnlyBlanksAfter(const char* end) {
    while (*end && IsBlank(*end))
        ++end;
    return *end == '\0';
}

bool ParseInt(const std::string& text, int& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    // The int limits matter where long is wider than int. "12 " gives 12, while "12.5" fails
    // because parsing stops at the '.'.
    if (end == begin || !OnlyBlanksAfter(end) || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseDouble(const std::string& text, double& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    // strtod itself accepts "inf" and "nan"; the finite test turns them away.
    if (end == begin || !OnlyBlanksAfter(end) || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

int LookupFloat(const CTaskLines& lines, const char* section, const char* key, float* value) {
    std::string text;
    const int found = FindValue(lines, section, key, text);
    if (found != kTaskKeyFound) return found;
    double v = 0;
    // The bound lies just under the largest float, about 3.4028e38, so the narrowing below cannot
    // overflow.
    if (!ParseDouble(text, v) || std::fabs(v) > 3.4e38) return Invalid(section, key, text, "a number");
    *value = static_cast<float>(v);
    return kTaskKeyFound;
}

} // namespace

TaskFileRead LoadTaskLines(const char* path, CTaskLines& lines) {
    lines.clear();
    FILE* fp = std::fopen(path, "r");
    if (!fp) return TaskFileRead::kMissing;
    std::string line;
    int number = 0;
    TaskFileRead result = TaskFileRead::kLoaded;
    while (ReadLine(fp, line)) {
        ++number;
        // Measured before trimming, so blanks and comment text count towards the limit.
        if (line.size() > kMaxTaskLineLength) {
            u_Error("Error! Line %d of '%s' is %zu characters long; a task line may hold at most %zu.\n",
                    number, path, line.size(), kMaxTaskLineLength);
            result = TaskFileRead::kRejected;
            break;
        }
        while (!line.empty() && IsBlank(line.back()))
            line.pop_back();
        // The cut comes after the trimming, so blanks before a ';' stay: "dx = 5 ; m" is stored as
        // "dx = 5 ". The number parsers accept such trailing blanks.
        const size_t comment = line.find(';');
        if (comment != std::string::npos) line.erase(comment);
        if (line.empty() || line[0] == '#') continue;
        lines.push_back(line);
    }
    // ReadLine ends alike at the end of the file and on a read error; only ferror tells them
    // apart.
    if (result == TaskFileRead::kLoaded && std::ferror(fp)) {
        u_Error("Error! The task file '%s' cannot be read after line %d.\n", path, number);
        result = TaskFileRead::kRejected;
    }
    std::fclose(fp);
    // A rejected file leaves an empty table, not the lines read so far.
    if (result != TaskFileRead::kLoaded) lines.clear();
    return result;
}

int get_parameter_int(const CTaskLines& lines, const char* section, const char* key, int* value) {
    std::string text;
    const int found = FindValue(lines, section, key, text);
    if (found != kTaskKeyFound) return found;
    int v = 0;
    if (!ParseInt(text, v)) return Invalid(section, key, text, "a whole number");
    *value = v;
    return kTaskKeyFound;
}

int get_parameter_double(const CTaskLines& lines, const char* section, const char* key, double* value) {
    std::string text;
    const int found = FindValue(lines, section, key, text);
    if (found != kTaskKeyFound) return found;
    double v = 0;
    if (!ParseDouble(text, v)) return Invalid(section, key, text, "a number");
    *value = v;
    return kTaskKeyFound;
}

int get_parameter_float(const CTaskLines& lines, const char* section, const char* key, float* value) {
    return LookupFloat(lines, section, key, value);
}

int get_parameter_REALNUM(const CTaskLines& lines, const char* section, const char* key, float* value) {
    return LookupFloat(lines, section, key, value);
}

int get_parameter_bool(const CTaskLines& lines, const char* section, const char* key, bool* value) {
    std::string text;
    const int found = FindValue(lines, section, key, text);
    if (found != kTaskKeyFound) return found;
    int v = 0;
    if (!ParseInt(text, v)) return Invalid(section, key, text, "0 (off) or 1 (on)");
    *value = v != 0;
    return kTaskKeyFound;
}

int get_parameter_string(const CTaskLines& lines, const char* section, const char* key, std::string* value) {
    std::string text;
    const int found = FindValue(lines, section, key, text);
    if (found == kTaskKeyFound) *value = text;
    return found;
}

int get_parameter_string(const CTaskLines& lines, const char* section, const char* key, char* value,
                         int size) {
    std::string text;
    const int found = FindValue(lines, section, key, text);
    if (found != kTaskKeyFound) return found;
    // A size below 1 is tested first, since size - 1 could otherwise become a huge unsigned
    // number. A size of 64 takes up to 63 characters plus the terminating zero.
    if (size < 1 || text.size() > static_cast<size_t>(size - 1)) {
        const std::string expected =
            "a text of at most " + std::to_string(size > 0 ? size - 1 : 0) + " characters";
        return Invalid(section, key, text, expected.c_str());
    }
    std::memcpy(value, text.c_str(), text.size() + 1);
    return kTaskKeyFound;
}
