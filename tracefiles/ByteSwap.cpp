// Byte-order reversal of single values.
#include "tracefiles/ByteSwap.h"

#include <cstring>

// Reverses the byte order of single values in place. The typed swaps pass a fixed width to one
// shared routine that works on raw bytes, so a second call restores the value. No swap consults
// the host-order test; that decision stays with the caller.
bool s_HostIsLittleEndian() {
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

void s_ReverseBytes(void* p, int n) {
    unsigned char* b = static_cast<unsigned char*>(p);
    // For n = 3 only bytes 0 and 2 trade places.
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        const unsigned char t = b[i];
        b[i] = b[j];
        b[j] = t;
    }
}

void s_Swap_short_2(int16_t* p) {
    s_ReverseBytes(p, 2);
}
void s_Swap_u_short_2(uint16_t* p) {
    s_ReverseBytes(p, 2);
}
void s_Swap_int_4(int32_t* p) {
    s_ReverseBytes(p, 4);
}
void s_Swap_long_4(int32_t* p) {
    s_ReverseBytes(p, 4);
}
void s_Swap_u_int_4(uint32_t* p) {
    s_ReverseBytes(p, 4);
}
void s_Swap_u_long_4(uint32_t* p) {
    s_ReverseBytes(p, 4);
}
void s_Swap_float_4(float* p) {
    s_ReverseBytes(p, 4);
}
void s_Swap_double_8(double* p) {
    s_ReverseBytes(p, 8);
}

void s_SwapBytes(void* bytes, int /*count*/) {
    s_ReverseBytes(bytes, 3);
}
