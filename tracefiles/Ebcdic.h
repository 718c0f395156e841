// ASCII to EBCDIC conversion of the SEG-Y text header.
#pragma once

// Convert a NUL-terminated text in place, byte by byte; return its length.
int s_ASCII_to_EBCDIC(char* text);
int s_EBCDIC_to_ASCII(char* text);
// Convert n bytes in place (the text header holds no terminator).
void s_ASCII_to_EBCDIC_n(char* text, int n);
void s_EBCDIC_to_ASCII_n(char* text, int n);
