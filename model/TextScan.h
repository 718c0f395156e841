// Locale-independent reading of keyed model-file text: a cursor that takes
// keys, numbers and quoted texts off the front of a record, and a scope that
// formats numbers in the "C" locale.
#pragma once

#include <clocale>
#include <cstdint>
#include <locale.h>

#include "foundation/CString.h"

class CArchive;

// A read position in a NUL-terminated text. Numbers end at a blank; a number
// may be followed directly by the next key ("50lpgr=10"), which then stays
// in the text. Any other text glued to a number makes the read fail. A failed
// read leaves the position where it was.
class CTextCursor {
  public:
    explicit CTextCursor(const char* text) : m_p(text) {}

    void SkipBlanks();
    // True, and the key consumed, when the text continues with key.
    bool AtKey(const char* key);
    bool Starts(const char* key) const;
    bool AtEnd() const { return *m_p == 0; }
    const char* Rest() const { return m_p; }

    bool Double(double& value);
    bool Float(float& value);
    bool Int32(int32_t& value);
    // A 32-bit word written signed or unsigned: -2147483648 .. 4294967295.
    bool Word32(uint32_t& value);
    // A text between single quotes, after optional blanks.
    bool Quoted(CString& value);
    // The token at the read position, for messages (at most 40 characters).
    CString Token() const;

  private:
    bool Number(double* real, int64_t* integer);
    const char* m_p;
};

// Whole-text conversions for "key=value" lines: blanks around the number
// are allowed, anything else is not.
bool ParseDoubleText(const char* text, double& value);
bool ParseIntText(const char* text, int32_t& value);
bool StartsWith(const CString& text, const char* prefix);
// Formats in the "C" locale and writes the text to the archive.
void WriteFormatted(CArchive& ar, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats numbers with a decimal point whatever locale the process chose;
// covers the calling thread for the scope's lifetime.
class CNumericLocaleScope {
  public:
    CNumericLocaleScope();
    ~CNumericLocaleScope();
    CNumericLocaleScope(const CNumericLocaleScope&) = delete;
    CNumericLocaleScope& operator=(const CNumericLocaleScope&) = delete;

  private:
    locale_t m_old;
};
