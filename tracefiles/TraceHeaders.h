// Byte images of the SDS trace header and the SEG-Y file and trace headers,
// with accessors for their numeric fields in host byte order.
#pragma once

#include <cstdint>
#include <cstring>

// Fixed-size header image; numbers are read and written at byte offsets
// through memcpy, so no field needs natural alignment.
template <int N> struct BYTE_HEADER {
    unsigned char b[N];

    int16_t I16At(int off) const {
        int16_t v;
        std::memcpy(&v, b + off, 2);
        return v;
    }
    uint16_t U16At(int off) const {
        uint16_t v;
        std::memcpy(&v, b + off, 2);
        return v;
    }
    int32_t I32At(int off) const {
        int32_t v;
        std::memcpy(&v, b + off, 4);
        return v;
    }
    float F32At(int off) const {
        float v;
        std::memcpy(&v, b + off, 4);
        return v;
    }
    void SetI16At(int off, int16_t v) { std::memcpy(b + off, &v, 2); }
    void SetU16At(int off, uint16_t v) { std::memcpy(b + off, &v, 2); }
    void SetI32At(int off, int32_t v) { std::memcpy(b + off, &v, 4); }
    void SetF32At(int off, float v) { std::memcpy(b + off, &v, 4); }
    void Clear() { std::memset(b, 0, N); }
};

// SDS trace header: twenty 32-bit words, word k at byte offset 4k, host order.
struct SDS_TRACEHEADER : BYTE_HEADER<80> {
    int32_t Word(int k) const { return I32At(4 * k); }
    void SetWord(int k, int32_t v) { SetI32At(4 * k, v); }
    // The four characters of word 9: the sample format ("R4  ", "I2  ", ...).
    const char* Format() const { return reinterpret_cast<const char*>(b + 36); }
    char* Format() { return reinterpret_cast<char*>(b + 36); }
};

// The same 80 bytes seen as a VSP header ('V' or 'Z' at offset 66, or word 15
// = -100) with float coordinates.
struct SDS_TRACEHEADER_VSP : BYTE_HEADER<80> {
    int32_t Word(int k) const { return I32At(4 * k); }
    void SetWord(int k, int32_t v) { SetI32At(4 * k, v); }
};

// Header addressed by 1-based byte positions as in the SEG-Y standard.
template <int N> struct SGY_POSITIONED : BYTE_HEADER<N> {
    int16_t I16(int pos) const { return this->I16At(pos - 1); }
    uint16_t U16(int pos) const { return this->U16At(pos - 1); }
    int32_t I32(int pos) const { return this->I32At(pos - 1); }
    void SetI16(int pos, int16_t v) { this->SetI16At(pos - 1, v); }
    void SetU16(int pos, uint16_t v) { this->SetU16At(pos - 1, v); }
    void SetI32(int pos, int32_t v) { this->SetI32At(pos - 1, v); }
};

// SEG-Y file header: 3200 bytes of EBCDIC text and the 400-byte binary header
// (3201 is the first binary byte).
struct SGY_FILEHEADER : SGY_POSITIONED<3600> {};

// SEG-Y trace header of 240 bytes.
struct SGY_TRACEHEADER : SGY_POSITIONED<240> {};

static_assert(sizeof(SDS_TRACEHEADER) == 80, "SDS trace header is 80 bytes");
static_assert(sizeof(SDS_TRACEHEADER_VSP) == 80, "SDS VSP header is 80 bytes");
static_assert(sizeof(SGY_FILEHEADER) == 3600, "SEG-Y file header is 3600 bytes");
static_assert(sizeof(SGY_TRACEHEADER) == 240, "SEG-Y trace header is 240 bytes");
