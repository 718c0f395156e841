// Locale-independent reading of keyed model-file text: a cursor that takes
// keys, numbers and quoted texts off the front of a record, and a scope that
// formats numbers in the "C" locale.
#pragma once

#include <clocale>
#include <cstdint>
#include <locale.h>
#include <vector>

#include "foundation/CString.h"

class CArchive;

// What a record reader dropped or ignored from a record it still accepted,
// one phrase per item, for the caller's warnings.
class CReadNotes {
  public:
    // Adds a phrase; a null notes pointer collects nothing.
    static void Add(CReadNotes* notes, const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::vector<CString> m_vItems;
};

// How a number token (a run of characters up to the next blank) that goes on
// after its number is read.
enum class TokenRule {
    Whole, // the token must be the number alone, or the read fails
    Prefix // the number is read and the rest of the token dropped ("50lpgr=10" gives 50)
};

// A read position in a NUL-terminated text. A number is taken off with its
// whole token and the blanks after it; a failed read leaves the position
// where it was. Under TokenRule::Prefix what a number drops is noted.
class CTextCursor {
  public:
    explicit CTextCursor(const char* text, TokenRule rule = TokenRule::Whole, CReadNotes* notes = nullptr)
        : m_p(text), m_rule(rule), m_pNotes(notes) {}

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
    bool Number(double* real, int64_t* integer, int64_t lo, int64_t hi);
    const char* m_p;
    TokenRule m_rule;
    CReadNotes* m_pNotes;
};

// Whole-text conversions for "key=value" lines: blanks around the number
// are allowed, anything else is not.
bool ParseDoubleText(const char* text, double& value);
bool ParseIntText(const char* text, int32_t& value);
bool StartsWith(const CString& text, const char* prefix);
// Text for a message: at most 40 characters of text without its trailing
// blanks, "..." marking a cut.
CString Excerpt(const char* text);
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
