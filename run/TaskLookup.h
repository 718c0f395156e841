// The task file "runtask.ini" as a table of lines, and the lookups of one key
// of one section in it, shared by the task reader and the layered-medium modes.
#pragma once

#include <string>
#include <vector>

// The task file's name in the working directory.
extern const char* const kTaskFileName;

// Longest line of a task file, in characters; no value a task needs comes
// near it, so a longer line is a damaged or wrong file.
constexpr size_t kMaxTaskLineLength = 8191;

// The lines of a task file that can carry a section or a key, in file order.
using CTaskLines = std::vector<std::string>;

enum class TaskFileRead {
    kLoaded,   // the file was read into the table
    kMissing,  // the file cannot be opened; nothing printed
    kRejected, // a line is too long or the file cannot be read; a message names the file and line
};

// Reads path into lines: every line loses its trailing characters of codes up
// to 32, is cut at its first ';' (the comment), and is kept unless it is then
// empty or starts with '#'. Leading blanks stay.
TaskFileRead LoadTaskLines(const char* path, CTaskLines& lines);

// Results of the lookups. On anything but kTaskKeyFound the target is left
// as it was and one line is printed: "Parameter '[section]\key' isn't
// found..." for a missing key, "Section ... isn't found..." for a missing
// section, and an error naming the section, key and value for a value that is
// not of the key's type.
enum { kTaskKeyFound = 0, kTaskKeyMissing = 1, kTaskSectionMissing = 2, kTaskValueInvalid = 3 };

// Lookup of key in the first block of section (the section text includes its
// brackets; a line whose beginning equals it opens the block, the next line
// that begins with '[' closes it). A key line begins with the key text,
// followed by blanks or tabs and '='; the value is the rest of the line after
// the '=' without its leading characters of codes 1 to 32. The first such
// line of the block counts.
//
// int and bool take a whole decimal number (bool: true when not 0); double,
// float and REALNUM a finite decimal number; surrounding blanks are allowed.
int get_parameter_int(const CTaskLines& lines, const char* section, const char* key, int* value);
int get_parameter_double(const CTaskLines& lines, const char* section, const char* key, double* value);
int get_parameter_float(const CTaskLines& lines, const char* section, const char* key, float* value);
int get_parameter_REALNUM(const CTaskLines& lines, const char* section, const char* key, float* value);
int get_parameter_bool(const CTaskLines& lines, const char* section, const char* key, bool* value);
// The value text as it stands (an empty value gives an empty text). The
// buffer form keeps at most size - 1 characters; the key is reported as
// invalid when its value does not fit, and the buffer is left as it was.
int get_parameter_string(const CTaskLines& lines, const char* section, const char* key, char* value,
                         int size);
int get_parameter_string(const CTaskLines& lines, const char* section, const char* key, std::string* value);
