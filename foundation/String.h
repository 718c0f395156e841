// Owned, mutable, NUL-terminated byte string with a small inline buffer, and
// the number parsers used on model-file lines.
#pragma once

#include <cstdarg>
#include <cstddef>

// A text of up to 254 characters lives in the inline buffer; a longer one in a
// heap block of 2n+1 bytes for a request of n bytes. Not shared between threads.
class CString {
  public:
    CString();
    CString(const char* text); // a null text gives an empty string
    CString(const CString& other);
    // The leading int only selects this overload (callers pass 0).
    CString(int, const char* format, ...) __attribute__((format(printf, 3, 4)));
    ~CString();

    // Frees a heap block and returns to the empty inline buffer.
    void Empty();

    size_t GetLength() const { return m_nStrSize; }
    bool IsEmpty() const;

    // Makes room for n bytes including the terminator; never shrinks. A length
    // of n or more is cut to n - 1 characters; Reserve(0) empties the text.
    void Reserve(size_t n);
    // Reserve(n) when the capacity is below n; returns the writable buffer.
    char* GetBuffer(size_t n);
    // Takes the length from the NUL-terminated text now in the buffer; the
    // argument is not consulted.
    void ReleaseBuffer(size_t nNewLength = static_cast<size_t>(-1));
    // Read-only view of the text as a C string.
    const char* GetString() const { return m_lpszBuf; }

    CString& operator=(const CString& other);
    CString& operator=(const char* text); // null makes the string empty
    CString& operator+=(const char* text);
    CString& operator+=(const CString& other);
    CString& operator+=(char ch);
    CString operator+(const CString& other) const;

    // printf formatting; the result is cut at 1022 characters more than the
    // length of the format string.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool operator==(const char* text) const; // a null text compares as ""
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator==(const CString& other) const;
    bool operator!=(const CString& other) const { return !(*this == other); }

    // i may equal the length (the terminator).
    char GetAt(size_t i) const;
    char& operator[](size_t i);
    char operator[](size_t i) const { return GetAt(i); }
    // i must be below the length; storing NUL cuts the length to i.
    void SetAt(size_t i, char ch);

    // Positions are int; -1 means not found. The start arguments are not
    // consulted: the search always covers the whole string.
    int Find(char ch) const;
    int Find(char ch, size_t start) const;
    int ReverseFind(char ch) const;
    int ReverseFind(char ch, size_t start) const;

    CString Left(size_t n) const;
    CString Right(size_t n) const;
    CString Mid(size_t start, size_t n) const;
    CString Mid(size_t start) const;

    // Remove leading / trailing blanks (0x20 only; tabs and line ends stay).
    void TrimLeft();
    void TrimRight();
    // Removes count characters at pos, or cuts the string at pos when the
    // removal would reach its end; nothing when pos is not below the length
    // or count is not positive.
    void Delete(size_t pos, int count);

    // Heap blocks allocated by the class since start; never decremented.
    static int m_nAllocs;

    size_t m_nStrSize;   // number of characters, terminator not counted
    size_t m_nAllocSize; // usable size of the buffer: 255 inline, else the block size
    char* m_lpszBuf;     // m_szInline or the heap block; never null
    char m_szInline[256];

  private:
    void Assign(const char* text, size_t n);
    void Append(const char* text, size_t n);
};

// Take one number off the front of line: leading blanks are skipped, the
// number is converted, and the token up to the next blank (with the blanks
// after it) is removed. False when the line is empty or holds no number there.
bool GetDouble(CString& line, double& value);
bool GetLong(CString& line, int& value);
// GetDouble through a double that starts as value; value is unchanged on false.
bool GetFloat(CString& line, float& value);

// Runs the class's built-in checks, prints one line per failure and returns
// true when all pass.
bool CString_SelfTest();
