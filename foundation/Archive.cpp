// CArchive: line reading from a stream or an in-memory text, and writing.
#include "foundation/Archive.h"

#include <cstring>

namespace {

// One line buffer for all archives of the process (the model document reads
// on the main thread only).
char szBuf[32000];

} // namespace

CArchive::CArchive() : m_fp(nullptr), m_lpszText(nullptr), m_bStoring(false) {}

bool CArchive::ReadString(CString& line) {
    if (m_fp != nullptr) {
        if (fgets(szBuf, sizeof szBuf, m_fp) == nullptr) return false;
        size_t n = strlen(szBuf);
        // A CR is part of the line end only when it stands before the LF.
        if (n > 0 && szBuf[n - 1] == '\n') {
            szBuf[--n] = '\0';
            if (n > 0 && szBuf[n - 1] == '\r') szBuf[--n] = '\0';
        }
        line = szBuf;
        return true;
    }
    if (m_lpszText == nullptr) return false;

    char* lineEnd = strchr(m_lpszText, '\n');
    if (lineEnd != nullptr) *lineEnd = '\0';
    const size_t n = strlen(m_lpszText);
    if (n > 0 && m_lpszText[n - 1] == '\r') m_lpszText[n - 1] = '\0';
    line = m_lpszText;
    m_lpszText = lineEnd != nullptr ? lineEnd + 1 : nullptr;
    return true;
}

bool CArchive::WriteString(const char* text) {
    if (m_fp == nullptr) return false;
    if (text != nullptr) fputs(text, m_fp);
    return true;
}
