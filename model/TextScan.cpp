// Locale-independent scanning of model-file records.
#include "model/TextScan.h"

#include "foundation/Archive.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

// Reads records and writes text without depending on the process locale. Number does the work
// behind the typed reads: it isolates the token, converts it and checks its range, while the typed
// methods choose the bounds and narrow the result. The cursor moves only once an item is accepted,
// so a caller can try another reading at the same place after a failure. ParseWholeText adds the
// demand that nothing follows the number, and WriteFormatted formats inside a CNumericLocaleScope.
static bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

void CTextCursor::SkipBlanks() {
    while (IsBlank(*m_p))
        m_p++;
}

bool CTextCursor::Starts(const char* key) const {
    return std::strncmp(m_p, key, std::strlen(key)) == 0;
}

bool CTextCursor::AtKey(const char* key) {
    if (!Starts(key)) return false;
    m_p += std::strlen(key);
    return true;
}

void CReadNotes::Add(CReadNotes* notes, const char* format, ...) {
    if (notes == nullptr) return;
    CString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    notes->m_vItems.push_back(text);
}

// Callers pass exactly one of real and integer; lo and hi bound the integer only. The target may
// already be written when a later check fails, so the typed reads pass a local and copy it on
// success.
bool CTextCursor::Number(double* real, int64_t* integer, int64_t lo, int64_t hi) {
    const char* p = m_p;
    while (IsBlank(*p))
        p++;
    const char* end = p;
    while (*end && !IsBlank(*end))
        end++;
    // std::from_chars takes no leading plus, so it is stepped over here. A second sign must then
    // be refused, or "+-5" would read as -5.
    const char* digits = (*p == '+') ? p + 1 : p;
    if (digits >= end || *digits == '+' || (digits != p && *digits == '-')) return false;
    std::from_chars_result r;
    if (real)
        r = std::from_chars(digits, end, *real);
    else
        r = std::from_chars(digits, end, *integer);
    if (r.ec != std::errc() || r.ptr == digits) return false;
    if (real && !std::isfinite(*real)) return false; // "inf" and "nan" are no model values
    if (integer && (*integer < lo || *integer > hi)) return false;
    // An integer read of "5.7" stops at the point: Whole fails, Prefix gives 5 and notes ".7" as
    // dropped.
    if (r.ptr != end) {
        if (m_rule == TokenRule::Whole) return false;
        const std::string number(p, r.ptr), glued(r.ptr, end);
        CReadNotes::Add(m_pNotes, "drops '%s' glued to the number %s", Excerpt(glued.c_str()).GetString(),
                        number.c_str());
    }
    // Moves past the whole token, not just to r.ptr, so dropped text is not met by the next read.
    m_p = end;
    SkipBlanks();
    return true;
}

bool CTextCursor::Double(double& value) {
    double v;
    if (!Number(&v, nullptr, 0, 0)) return false;
    value = v;
    return true;
}

bool CTextCursor::Float(float& value) {
    double v;
    if (!Double(v)) return false;
    value = float(v);
    return true;
}

bool CTextCursor::Int32(int32_t& value) {
    int64_t v;
    if (!Number(nullptr, &v, INT32_MIN, INT32_MAX)) return false;
    value = int32_t(v);
    return true;
}

bool CTextCursor::Word32(uint32_t& value) {
    int64_t v;
    if (!Number(nullptr, &v, INT32_MIN, int64_t(UINT32_MAX))) return false;
    // The conversion is modulo 2^32, so -1 and 4294967295 give the same word.
    value = uint32_t(v);
    return true;
}

bool CTextCursor::Quoted(CString& value) {
    const char* p = m_p;
    while (IsBlank(*p))
        p++;
    if (*p != '\'') return false;
    const char* close = std::strchr(p + 1, '\'');
    if (close == nullptr) return false;
    // The old value is cleared only after both quotes are found. There is no escape, so the text
    // cannot contain a single quote.
    value.Empty();
    for (const char* q = p + 1; q < close; q++)
        value += *q;
    m_p = close + 1;
    SkipBlanks();
    return true;
}

CString CTextCursor::Token() const {
    CString t;
    const char* p = m_p;
    while (IsBlank(*p))
        p++;
    for (int n = 0; *p && !IsBlank(*p) && n < 40; n++, p++)
        t += *p;
    return t;
}

// The whole text must be the one number, blanks around allowed.
template <class T, bool (CTextCursor::*Read)(T&)> static bool ParseWholeText(const char* text, T& value) {
    CTextCursor c(text);
    T v;
    if (!(c.*Read)(v)) return false;
    c.SkipBlanks();
    if (!c.AtEnd()) return false;
    value = v;
    return true;
}

bool ParseDoubleText(const char* text, double& value) {
    return ParseWholeText<double, &CTextCursor::Double>(text, value);
}

bool ParseIntText(const char* text, int32_t& value) {
    return ParseWholeText<int32_t, &CTextCursor::Int32>(text, value);
}

void WriteFormatted(CArchive& ar, const char* format, ...) {
    CNumericLocaleScope locale;
    CString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    ar.WriteString(text.GetString());
}

bool StartsWith(const CString& text, const char* prefix) {
    return std::strncmp(text.GetString(), prefix, std::strlen(prefix)) == 0;
}

CString Excerpt(const char* text) {
    const size_t kMax = 40;
    size_t end = std::strlen(text);
    while (end > 0 && IsBlank(text[end - 1]))
        end--;
    CString e;
    for (size_t n = 0; n < end && n < kMax; n++)
        e += text[n];
    if (end > kMax) e += "...";
    return e;
}

static locale_t CLocale() {
    // Created on first use and kept for the life of the process, since scopes may hold it at any
    // time.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// uselocale returns the thread's previous locale, so scopes nest if they end in reverse order on
// the same thread.
CNumericLocaleScope::CNumericLocaleScope() : m_old(uselocale(CLocale())) {}

CNumericLocaleScope::~CNumericLocaleScope() {
    uselocale(m_old);
}
