// CString storage, editing, searching and formatting, and the line-number
// parsers of the model-file reader.
#include "foundation/String.h"

#include "foundation/Print.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace {

constexpr size_t kInlineCapacity = 255;

// Extra room a format gets beyond its own length: the output limit is
// strlen(format) + 1023 bytes including the terminator.
constexpr size_t kFormatSlack = 1024;

// Stack area for formatting; formats longer than this use a heap area.
constexpr size_t kStackFormatArea = 4096;

// Formats into a temporary area so that arguments pointing into the string
// being written stay valid; calls back with the text, its length and the room
// the format asks of a heap string (strlen(format) + 1024).
template <typename Sink> void FormatThroughArea(const char* format, va_list args, Sink sink) {
    if (format == nullptr) format = "";
    const size_t limit = strlen(format) + kFormatSlack - 1;
    char stackArea[kStackFormatArea];
    std::unique_ptr<char[]> heapArea;
    char* area = stackArea;
    if (limit > sizeof stackArea) {
        heapArea.reset(new char[limit]);
        area = heapArea.get();
    }
    int n = vsnprintf(area, limit, format, args);
    if (n < 0) {
        area[0] = '\0';
        n = 0;
    }
    sink(area, std::min(static_cast<size_t>(n), limit - 1), limit + 1);
}

bool IsInside(const char* p, const char* buf, size_t size) {
    // std::less gives a total order even for pointers into different objects.
    return !std::less<const char*>()(p, buf) && std::less<const char*>()(p, buf + size);
}

} // namespace

int CString::m_nAllocs = 0;

CString::CString() : m_nStrSize(0), m_nAllocSize(kInlineCapacity), m_lpszBuf(m_szInline) {
    m_szInline[0] = '\0';
}

CString::CString(const char* text) : CString() {
    if (text != nullptr) Assign(text, strlen(text));
}

CString::CString(const CString& other) : CString() {
    Assign(other.m_lpszBuf, other.m_nStrSize);
}

CString::CString(int, const char* format, ...) : CString() {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

CString::~CString() {
    Empty();
}

void CString::Empty() {
    if (m_lpszBuf != m_szInline) delete[] m_lpszBuf;
    m_lpszBuf = m_szInline;
    m_nAllocSize = kInlineCapacity;
    m_nStrSize = 0;
    m_szInline[0] = '\0';
}

bool CString::IsEmpty() const {
    return m_lpszBuf == nullptr || m_lpszBuf[0] == '\0';
}

void CString::Reserve(size_t n) {
    if (n > m_nAllocSize && n > kInlineCapacity) {
        char* block;
        size_t newSize = 0;
        try {
            // 2n+1 must not wrap around: such a request can never be met.
            if (n > (SIZE_MAX - 1) / 2) throw std::bad_alloc();
            newSize = 2 * n + 1;
            block = new char[newSize];
        } catch (const std::bad_alloc&) {
            fputs("CString: Allocation Error!\n", stderr);
            throw;
        }
        ++m_nAllocs;
        memcpy(block, m_lpszBuf, m_nAllocSize);
        if (m_lpszBuf != m_szInline) delete[] m_lpszBuf;
        m_lpszBuf = block;
        m_nAllocSize = newSize;
    }
    if (n == 0) {
        m_nStrSize = 0;
        m_lpszBuf[0] = '\0';
    } else if (m_nStrSize >= n) {
        m_nStrSize = n - 1;
        m_lpszBuf[m_nStrSize] = '\0';
    }
}

char* CString::GetBuffer(size_t n) {
    if (m_nAllocSize < n) Reserve(n);
    return m_lpszBuf;
}

void CString::ReleaseBuffer(size_t) {
    // strnlen keeps a buffer that lost its terminator from being read past its end.
    const size_t nNewStrSize = strnlen(m_lpszBuf, m_nAllocSize);
    // The assertion text is the documented message: keep it unspaced.
    // clang-format off
    assert(nNewStrSize<m_nAllocSize);
    // clang-format on
    m_nStrSize = std::min(nNewStrSize, m_nAllocSize - 1);
    m_lpszBuf[m_nStrSize] = '\0';
}

void CString::Assign(const char* text, size_t n) {
    if (IsInside(text, m_lpszBuf, m_nAllocSize)) {
        // A part of this string: no growth is needed, only an overlapping move.
        memmove(m_lpszBuf, text, n);
    } else {
        Reserve(n + 1);
        memcpy(m_lpszBuf, text, n);
    }
    m_nStrSize = n;
    m_lpszBuf[n] = '\0';
}

void CString::Append(const char* text, size_t n) {
    if (n == 0) return;
    if (IsInside(text, m_lpszBuf, m_nAllocSize)) {
        // Appending a part of this string: keep its offset across a reallocation.
        const size_t offset = static_cast<size_t>(text - m_lpszBuf);
        Reserve(m_nStrSize + n + 1);
        memmove(m_lpszBuf + m_nStrSize, m_lpszBuf + offset, n);
    } else {
        Reserve(m_nStrSize + n + 1);
        memcpy(m_lpszBuf + m_nStrSize, text, n);
    }
    m_nStrSize += n;
    m_lpszBuf[m_nStrSize] = '\0';
}

CString& CString::operator=(const CString& other) {
    if (this != &other) Assign(other.m_lpszBuf, other.m_nStrSize);
    return *this;
}

CString& CString::operator=(const char* text) {
    if (text == nullptr)
        Reserve(0);
    else
        Assign(text, strlen(text));
    return *this;
}

CString& CString::operator+=(const char* text) {
    if (text != nullptr) Append(text, strlen(text));
    return *this;
}

CString& CString::operator+=(const CString& other) {
    Append(other.m_lpszBuf, other.m_nStrSize);
    return *this;
}

CString& CString::operator+=(char ch) {
    Reserve(m_nStrSize + 2);
    m_lpszBuf[m_nStrSize++] = ch;
    m_lpszBuf[m_nStrSize] = '\0';
    return *this;
}

CString CString::operator+(const CString& other) const {
    CString result(*this);
    result += other;
    return result;
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
    FormatThroughArea(format, args, [this](const char* text, size_t n, size_t room) {
        // A heap string keeps at least the room the format asked for.
        if (m_nAllocSize > kInlineCapacity && m_nAllocSize < room) Reserve(room);
        m_nStrSize = 0;
        m_lpszBuf[0] = '\0';
        Reserve(n + 1);
        memcpy(m_lpszBuf, text, n + 1);
        m_nStrSize = n;
    });
}

void CString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatThroughArea(format, args, [this](const char* text, size_t n, size_t room) {
        if (m_nAllocSize > kInlineCapacity && m_nAllocSize < m_nStrSize + room) Reserve(m_nStrSize + room);
        Append(text, n);
    });
    va_end(args);
}

bool CString::operator==(const char* text) const {
    if (text == nullptr) return m_nStrSize == 0;
    return strlen(text) == m_nStrSize && memcmp(m_lpszBuf, text, m_nStrSize) == 0;
}

bool CString::operator==(const CString& other) const {
    return m_nStrSize == other.m_nStrSize && memcmp(m_lpszBuf, other.m_lpszBuf, m_nStrSize + 1) == 0;
}

char CString::GetAt(size_t ind) const {
    // The assertion text is the documented message: keep it unspaced.
    // clang-format off
    assert(ind<=m_nStrSize);
    // clang-format on
    return m_lpszBuf[ind];
}

char& CString::operator[](size_t ind) {
    // The assertion text is the documented message: keep it unspaced.
    // clang-format off
    assert(ind<=m_nStrSize);
    // clang-format on
    return m_lpszBuf[ind];
}

void CString::SetAt(size_t nIndex, char ch) {
    // The assertion text is the documented message: keep it unspaced.
    // clang-format off
    assert(nIndex<m_nStrSize);
    // clang-format on
    if (nIndex >= m_nStrSize) return;
    m_lpszBuf[nIndex] = ch;
    if (ch == '\0') m_nStrSize = nIndex;
}

int CString::Find(char ch) const {
    const void* p = memchr(m_lpszBuf, ch, m_nStrSize);
    return p ? static_cast<int>(static_cast<const char*>(p) - m_lpszBuf) : -1;
}

int CString::Find(char ch, size_t) const {
    return Find(ch);
}

int CString::ReverseFind(char ch) const {
    for (size_t i = m_nStrSize; i > 0; --i)
        if (m_lpszBuf[i - 1] == ch) return static_cast<int>(i - 1);
    return -1;
}

int CString::ReverseFind(char ch, size_t) const {
    return ReverseFind(ch);
}

CString CString::Left(size_t n) const {
    CString result;
    result.Assign(m_lpszBuf, std::min(n, m_nStrSize));
    return result;
}

CString CString::Right(size_t n) const {
    const size_t count = std::min(n, m_nStrSize);
    CString result;
    result.Assign(m_lpszBuf + m_nStrSize - count, count);
    return result;
}

CString CString::Mid(size_t start, size_t n) const {
    CString result;
    if (m_nStrSize > start && n > 0) result.Assign(m_lpszBuf + start, std::min(n, m_nStrSize - start));
    return result;
}

CString CString::Mid(size_t start) const {
    if (m_nStrSize > start) return Mid(start, m_nStrSize - start);
    return CString();
}

void CString::TrimLeft() {
    size_t skip = 0;
    while (skip < m_nStrSize && m_lpszBuf[skip] == ' ')
        ++skip;
    if (skip > 0) Assign(m_lpszBuf + skip, m_nStrSize - skip);
}

void CString::TrimRight() {
    while (m_nStrSize > 0 && m_lpszBuf[m_nStrSize - 1] == ' ')
        --m_nStrSize;
    m_lpszBuf[m_nStrSize] = '\0';
}

void CString::Delete(size_t pos, int count) {
    if (pos >= m_nStrSize || count <= 0) return;
    const size_t n = static_cast<size_t>(count);
    if (n < m_nStrSize - pos) {
        memmove(m_lpszBuf + pos, m_lpszBuf + pos + n, m_nStrSize - pos - n + 1);
        m_nStrSize -= n;
    } else {
        m_nStrSize = pos;
        m_lpszBuf[pos] = '\0';
    }
}

namespace {

// Removes the token at the front of line (up to the first blank) and the
// blanks after it; a line without a blank is used up.
void DropToken(CString& line) {
    const int p = line.Find(' ');
    if (p > 0) {
        line.Delete(0, p + 1);
        line.TrimLeft();
    } else {
        line.Reserve(0);
    }
}

// Skips leading blanks, converts the number at the front (convert stores it
// and answers whether there was one) and drops its token.
template <typename Convert> bool TakeNumber(CString& line, Convert convert) {
    line.TrimLeft();
    if (line.IsEmpty() || !convert(line.GetString())) return false;
    DropToken(line);
    return true;
}

} // namespace

bool GetDouble(CString& line, double& value) {
    return TakeNumber(line, [&value](const char* start) {
        char* end = nullptr;
        const double parsed = strtod(start, &end);
        if (end == start) return false;
        value = parsed;
        return true;
    });
}

bool GetLong(CString& line, int& value) {
    return TakeNumber(line, [&value](const char* start) {
        char* end = nullptr;
        const long parsed = strtol(start, &end, 10);
        if (end == start) return false;
        // Out-of-range numbers saturate instead of wrapping.
        value = static_cast<int>(std::clamp<long>(parsed, INT_MIN, INT_MAX));
        return true;
    });
}

bool GetFloat(CString& line, float& value) {
    double d = value;
    const bool ok = GetDouble(line, d);
    value = static_cast<float>(d);
    return ok;
}

// Each failed check prints its expression, this file and the line of the check.
#define CSTRING_SELF_CHECK(expr)                                                                             \
    do {                                                                                                     \
        if (!(expr)) {                                                                                       \
            allPassed = false;                                                                               \
            u_Print("CString self-test failed (%s) at %s:%d\n", #expr, __FILE__, __LINE__);                  \
        }                                                                                                    \
    } while (0)

// The check expressions are printed as written: keep them unspaced.
// clang-format off
bool CString_SelfTest() {
    bool allPassed = true;

    CString a("");
    CString b;
    CSTRING_SELF_CHECK(a==b);
    CSTRING_SELF_CHECK(a=="");
    CSTRING_SELF_CHECK(b=="");

    a += "string";
    CSTRING_SELF_CHECK(a=="string");
    a.GetBuffer(1024);
    CSTRING_SELF_CHECK(a=="string");

    b = a + "2";
    CSTRING_SELF_CHECK(b=="string2");
    b = a + "2";
    CSTRING_SELF_CHECK(b=="string2");

    int x = b.Find('2');
    CSTRING_SELF_CHECK(x==6);
    x = b.ReverseFind('2');
    CSTRING_SELF_CHECK(x==6);
    x = b.Find('3');
    CSTRING_SELF_CHECK(x==-1);

    CString digits;
    for (int i = 0; i < 100; ++i)
        digits += static_cast<char>('0' + i % 10);
    b.Empty();
    for (int i = 0; i < 5; ++i)
        b += digits;
    a.Format("x = %s\n", b.GetString());
    CSTRING_SELF_CHECK(a.GetLength()==505);
    b = a.Mid(500);
    CSTRING_SELF_CHECK(b.GetLength()==5);

    CString buf(0, "MyTest=%d, %.1f", 10, 20.1);
    CSTRING_SELF_CHECK(CString(buf)=="MyTest=10, 20.1");

    a = "2.15000";
    while (a.GetLength() > 0 && a[a.GetLength() - 1] == '0')
        a.SetAt(a.GetLength() - 1, '\0');
    a += "f";
    CSTRING_SELF_CHECK(a=="2.15f");
    a.AppendFormat(", %g", 3.14);
    CSTRING_SELF_CHECK(a=="2.15f, 3.14");

    return allPassed;
}
// clang-format on
