// IBM System/360 single-precision floating point conversions.
#include "tracefiles/IbmFloat.h"

#include <cmath>
#include <cstring>

#include "tracefiles/ByteSwap.h"

// Converts between IEEE single precision and the IBM format, a sign, a power of 16 with bias 64
// and a 24-bit fraction. Two routines replace four bytes in place through bit operations; the
// third leaves its input alone and computes the value arithmetically.
void s_float_to_IBM(void* p) {
    float x;
    std::memcpy(&x, p, 4);
    unsigned char out[4] = {0, 0, 0, 0};
    if (!(std::fabs(x) < 1e-6f)) {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        const int biased = static_cast<int>((bits >> 23) & 0xFF);
        const int b = biased - 126;
        // Smallest multiple of 4 not below b: the IBM exponent counts hex digits.
        const int hexExp = (b >= 0) ? (b + 3) / 4 : -((-b) / 4);
        // The shift is 0 to 3 bits and aligns the fraction to a hex digit. For 1.0, b is 1, hexExp
        // 1 and shift 3, giving bytes 41 10 00 00 in hex.
        const int shift = 4 * hexExp - b;
        const uint32_t fraction = ((bits & 0x7FFFFFu) | 0x800000u) >> shift;
        out[0] = static_cast<unsigned char>((hexExp + 64) & 0x7F);
        if (bits & 0x80000000u) out[0] |= 0x80;
        out[1] = static_cast<unsigned char>(fraction >> 16);
        out[2] = static_cast<unsigned char>(fraction >> 8);
        out[3] = static_cast<unsigned char>(fraction);
    }
    std::memcpy(p, out, 4);
}

uint32_t s_IBM_to_float(void* p, int bHostOrder) {
    unsigned char b[4];
    std::memcpy(b, p, 4);
    uint32_t word = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    if (bHostOrder) {
        // The value was stored as a host-order 32-bit word.
        std::memcpy(&word, p, 4);
    }
    const uint32_t sign = word & 0x80000000u;
    uint32_t fraction = word & 0xFFFFFFu;
    uint32_t result = 0;
    if (fraction != 0) {
        // 130 is 4 * 64 for the IBM bias less 126 for the IEEE one. Hex 41100000 starts at n =
        // 130, and three normalizing shifts bring it to 127, the exponent of 1.0.
        int n = 4 * static_cast<int>((word >> 24) & 0x7F) - 130;
        while (!(fraction & 0x800000u)) {
            fraction <<= 1;
            --n;
        }
        // Too large a value becomes the largest finite float with its sign; one too small for a
        // normal float becomes plain 0.
        if (n >= 255)
            result = sign | 0x7F7FFFFFu;
        else if (n <= 0)
            result = 0;
        else
            result = sign | (uint32_t(n) << 23) | (fraction & 0x7FFFFFu);
    }
    std::memcpy(p, &result, 4);
    return result;
}

float s_DecodeIBM(const unsigned char* b) {
    const int fraction = (b[1] << 16) | (b[2] << 8) | b[3];
    if (fraction == 0) return 0.0f;
    // 70 is the bias 64 plus the fraction's six hex digits.
    const double magnitude = std::ldexp(static_cast<double>(fraction), 4 * ((b[0] & 0x7F) - 70));
    return static_cast<float>((b[0] & 0x80) ? -magnitude : magnitude);
}
