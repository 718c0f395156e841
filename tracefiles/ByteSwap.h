// Byte-order reversal of single values, and the host byte-order test.
#pragma once

#include <cstdint>

// True on a little-endian host (all supported platforms).
bool s_HostIsLittleEndian();

// Each reverses the bytes of one value in place.
void s_Swap_short_2(int16_t* p);
void s_Swap_u_short_2(uint16_t* p);
void s_Swap_int_4(int32_t* p);
void s_Swap_long_4(int32_t* p);
void s_Swap_u_int_4(uint32_t* p);
void s_Swap_u_long_4(uint32_t* p);
void s_Swap_float_4(float* p);
void s_Swap_double_8(double* p);
// Exchanges the first and the third byte (reverses a group of three); the
// count is not used.
void s_SwapBytes(void* bytes, int count);

// Reverses n bytes at p in place.
void s_ReverseBytes(void* p, int n);
