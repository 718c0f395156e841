// Small double-precision helpers: machine constants, complex division and
// modulus, a cancellation-free quadratic root, vector and matrix filling and
// copying, and plain-text reading and writing of vectors and matrices.
//
// Vectors are arrays of doubles and matrices arrays of row pointers. Plain
// routines use indices 0..n-1; routines whose name ends in 1 (and VPRINT,
// MPRINT, MTPRINT) use 1..n. The text routines return 0 on success and -1 at
// the first write that writes nothing or read that converts no number.
#pragma once

#include <cstdio>

double epsquad(); // 2^-104, the square of the machine epsilon
double epsroot(); // 2^-26, the square root of the machine epsilon
double maxroot(); // 2^512, about the square root of the largest double
double pi();      // 4 atan(1)
double sqr(double x);

// Modulus of ar + i ai without overflow of the squares.
double comabs(double ar, double ai);

// (cr, ci) = (ar + i ai) / (br + i bi) by Smith's method; returns 1 and leaves
// cr, ci alone for a zero divisor, else 0.
int comdiv(double ar, double ai, double br, double bi, double* cr, double* ci);

// The root 2c / (-b -+ sqrt(b^2 - 4ac)) of smaller modulus of a x^2 + b x + c
// = 0 with complex coefficients (for a = 0 the root -c/b); 0 when all vanish.
void quadsolv(double ar, double ai, double br, double bi, double cr, double ci, double* tr, double* ti);

void SetVec(int n, double* v, double x);
void copy_vector(double* dst, const double* src, int n);
double norm_max(const double* v, int n);
void SetMat(int m, int n, double** a, double x);
void CopyMat(int m, int n, double** src, double** dst);

int WriteVec(FILE* f, int n, const double* v);
int WriteVec1(FILE* f, int n, const double* v);
int ReadVec(FILE* f, int n, double* v);
int ReadVec1(FILE* f, int n, double* v);
int WriteMat(FILE* f, int m, int n, double** a);
int WriteMat1(FILE* f, int m, int n, double** a);
int ReadMat(FILE* f, int m, int n, double** a);
int ReadMat1(FILE* f, int m, int n, double** a);

// A title between two separator lines; -2 for a null title.
int WriteHead(FILE* f, const char* title);
int WriteHead1(const char* title);
int WriteEnd(FILE* f);
int WriteEnd1();

// Printing on standard output, 1-based.
void VPRINT(int n, const char* title, const double* v);
void MPRINT(int n, int, int, const char* title, double** a);
void MTPRINT(int n, int, int, const char* title, double** a);
