// Numbered lines and error messages of the model file reader.
#include "model/VekLineReader.h"

#include <cstdarg>

#include "foundation/Archive.h"
#include "foundation/Print.h"
#include "model/TextScan.h"

// The archive reads a stream in pieces of at most this many characters; a
// piece of exactly this length stopped before its line end.
static const size_t kArchivePiece = 31999;

bool CVekLineReader::Next(CString& line) {
    if (!m_ar.ReadString(line)) return false;
    m_nLine++;
    CString piece;
    size_t last = line.GetLength();
    while (m_ar.m_fp != nullptr && last == kArchivePiece && m_ar.ReadString(piece)) {
        line += piece;
        last = piece.GetLength();
    }
    // A CR that was the last character of a full piece arrives before its LF.
    if (line.GetLength() > 0 && line.GetAt(line.GetLength() - 1) == '\r') line.SetAt(line.GetLength() - 1, 0);
    return true;
}

bool CVekLineReader::Fail(int line, const char* format, ...) {
    CString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    u_Error("Error! Model file '%s', line %d: %s.\n", m_strSource.GetString(), line, text.GetString());
    return false;
}

void CVekLineReader::Warn(int line, const char* format, ...) {
    CString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    u_Warning("Warning! Model file '%s', line %d: %s.\n", m_strSource.GetString(), line, text.GetString());
}

void CVekLineReader::WarnNotes(int line, const char* what, const CReadNotes& notes) {
    for (const CString& note : notes.m_vItems)
        Warn(line, "%s %s", what, note.GetString());
}
