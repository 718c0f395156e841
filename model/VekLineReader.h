// Line source of the model file reader: numbers the lines, joins the pieces
// in which the archive hands over very long lines, and prints the reader's
// error and warning messages.
#pragma once

#include "foundation/CString.h"

class CArchive;
class CReadNotes;

class CVekLineReader {
  public:
    CVekLineReader(CArchive& ar, const char* sourceName) : m_ar(ar), m_strSource(sourceName), m_nLine(0) {}

    // Next raw line; false at the end of the file.
    bool Next(CString& line);
    // Number of the last line read, from 1.
    int LineNo() const { return m_nLine; }
    // Prints "Error! Model file '<name>', line <n>: <text>." and returns false.
    bool Fail(int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Prints "Warning! Model file '<name>', line <n>: <text>." for something
    // the file holds that the document does not take.
    void Warn(int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // One warning per note, each led by what the record is ("body 2").
    void WarnNotes(int line, const char* what, const CReadNotes& notes);

  private:
    CArchive& m_ar;
    CString m_strSource;
    int m_nLine;
};
