// Line-oriented text channel through which the model document reads and
// writes its file, from a C stream or from a writable text in memory.
#pragma once

#include <cstdio>

#include "foundation/String.h"

// The archive owns neither the stream nor the text: the caller opens and
// closes the stream and keeps the text alive. Reading from memory writes NUL
// characters into the text, so it must be a writable copy. Stream reads share
// one 32000-byte line buffer per process: one reading archive at a time.
class CArchive {
  public:
    CArchive();

    // Next line without its line end (LF, or CR LF); false at the end, on a
    // read error, or when there is neither a stream nor a text. From a stream
    // a line longer than 31999 characters arrives in pieces.
    bool ReadString(CString& line);
    // Writes text unchanged (callers add their own line ends); false when the
    // archive has no stream.
    bool WriteString(const char* text);

    bool IsStoring() const { return m_bStoring; }

    FILE* m_fp;       // stream to read or write; null when reading from memory
    char* m_lpszText; // read position in an in-memory text; null when unused or used up
    bool m_bStoring;  // true when the document writes, false when it reads
};
