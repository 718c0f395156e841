// Double-precision scalar, vector and matrix helpers and their plain-text
// reading and writing.
#include "elastic/NumericUtils.h"

#include <cmath>

namespace {

// Heading and trailer ruler: 68 minus signs.
const char Separator[] = "--------------------------------------------------------------------";

// A write that reports no characters (or an error) fails the routine.
inline bool Wrote(int count) {
    return count > 0;
}

// Passing a null pointer to printf's %s is undefined behaviour, so the printing routines send
// their titles through here first.
inline const char* TextOrEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

// Scaling 1.0 by a power of two with ldexp is exact, so the constant carries no rounding error.
double epsquad() {
    // Cached on first use (thread-safe initialisation of a local static).
    static const double save_mach_eps_quad = std::ldexp(1.0, -104);
    return save_mach_eps_quad;
}

double epsroot() {
    static const double save_mach_eps_root = std::ldexp(1.0, -26);
    return save_mach_eps_root;
}

double maxroot() {
    static const double save_maxroot = [] {
        // 2^512 by repeated squaring.
        double b = 1.0;
        double d = 2.0;
        int k = 512;
        do {
            // Since 512 is a power of two, k is even on all nine passes and b stays 1. Meanwhile d
            // goes 2, 4, 16 and so on up to 2^512, when k reaches 1 and the loop ends.
            if (k % 2 == 1) b *= d;
            d *= d;
            k /= 2;
        } while (k > 1);
        return b * d;
    }();
    return save_maxroot;
}

double pi() {
    return 4.0 * std::atan(1.0);
}

double sqr(double x) {
    return x * x;
}

double comabs(double ar, double ai) {
    if (ar == 0.0 && ai == 0.0) return 0.0;
    double L = std::fabs(ar);
    double S = std::fabs(ai);
    // After the exchange L is the larger part, so S / L below is at most 1.
    if (S > L) {
        const double t = L;
        L = S;
        S = t;
    }
    if (S == 0.0) return L;
    // Dividing before multiplying keeps S * S from being formed, which could overflow. For 3 + 4i,
    // L = 4 and S = 3 give 3 * 0.75 / 4 = 0.5625, and 4 * sqrt(1.5625) = 5.
    return L * std::sqrt(S * (S / L) / L + 1.0);
}

int comdiv(double ar, double ai, double br, double bi, double* cr, double* ci) {
    if (br == 0.0 && bi == 0.0) return 1;
    // Smith's method: divide through by the larger part of the divisor.
    if (std::fabs(br) > std::fabs(bi)) {
        const double rho = bi / br;
        const double den = br + bi * rho;
        *cr = (ar + ai * rho) / den;
        *ci = (ai - ar * rho) / den;
    } else {
        // Parts of equal size also come here, with rho 1 or -1. For (1 + 2i) / (3 + 4i), rho =
        // 0.75 and den = 6.25, giving 2.75 / 6.25 = 0.44 and 0.5 / 6.25 = 0.08.
        const double rho = br / bi;
        const double den = bi + br * rho;
        *cr = (ar * rho + ai) / den;
        *ci = (ai * rho - ar) / den;
    }
    return 0;
}

void quadsolv(double ar, double ai, double br, double bi, double cr, double ci, double* tr, double* ti) {
    // Discriminant b^2 - 4ac and its principal square root p.
    const double dr = br * br - bi * bi - 4.0 * (ar * cr - ai * ci);
    const double di = 2.0 * br * bi - 4.0 * (ai * cr + ar * ci);
    const double m = std::sqrt(dr * dr + di * di);
    // With m = |D|, the parts of the root are sqrt((m + dr) / 2) and sqrt((m - dr) / 2). Rounding
    // can push either difference slightly below zero, so the tests keep a negative number out of
    // sqrt.
    double pr = m + dr > 0.0 ? std::sqrt((m + dr) * 0.5) : 0.0;
    double pi_ = m - dr > 0.0 ? std::sqrt((m - dr) * 0.5) : 0.0;
    // Twice the product pr * pi_ must equal di, so the imaginary part takes the sign of di.
    if (di < 0.0) pi_ = -pi_;
    // q = -b -+ p with the sign that avoids cancellation; the root is 2c / q.
    if (pr * br + pi_ * bi > 0.0) {
        // A positive real part of p times conj(b) means that p and b point the same way and p - b
        // would cancel; negating p makes the two terms add up.
        pr = -pr;
        pi_ = -pi_;
    }
    // For x^2 - 3x + 2 the discriminant is 1 and p = 1, so q = 1 + 3 = 4 and the root is 2 * 2 / 4
    // = 1, the smaller of 1 and 2.
    const double qr = pr - br;
    const double qi = pi_ - bi;
    const double t = qr * qr + qi * qi;
    // q is zero when b and the discriminant both are, as in a x^2 = 0; the root is then set to 0
    // without dividing.
    if (t != 0.0) {
        *tr = 2.0 * (cr * qr + ci * qi) / t;
        *ti = 2.0 * (ci * qr - cr * qi) / t;
    } else {
        *tr = 0.0;
        *ti = 0.0;
    }
}

void SetVec(int n, double* v, double x) {
    for (int i = 0; i < n; ++i)
        v[i] = x;
}

void copy_vector(double* dst, const double* src, int n) {
    for (int i = 0; i < n; ++i)
        dst[i] = src[i];
}

// Gives 0 for an empty vector. A NaN element fails the comparison and is passed over, so the
// result does not reveal it.
double norm_max(const double* v, int n) {
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
        if (std::fabs(v[i]) > largest) largest = std::fabs(v[i]);
    return largest;
}

void SetMat(int m, int n, double** a, double x) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            a[i][j] = x;
}

// Copies the elements and not the row pointers, so dst must already have its own m rows of n
// doubles.
void CopyMat(int m, int n, double** src, double** dst) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            dst[i][j] = src[i][j];
}

namespace {

// Writes v[first..first+n-1] and a line end.
int WriteRow(FILE* f, int first, int n, const double* v) {
    // Six decimals are kept, so 1e-7 is written as zero and cannot be read back. The blank after
    // each number separates values that overflow the 12-character field.
    for (int i = first; i < first + n; ++i)
        if (!Wrote(std::fprintf(f, "% 12.6f ", v[i]))) return -1;
    return Wrote(std::fprintf(f, "\n")) ? 0 : -1;
}

// %lg skips blanks and line ends alike, so only the order of the numbers matters, not their
// layout. After a failure the elements already read keep their new values.
int ReadRow(FILE* f, int first, int n, double* v) {
    for (int i = first; i < first + n; ++i)
        if (std::fscanf(f, "%lg", &v[i]) != 1) return -1;
    return 0;
}

// `first` offsets rows and columns alike: with 1, row pointer a[0] and element 0 of each row are
// not used. The blank lines around the matrix do not disturb ReadMatrix.
int WriteMatrix(FILE* f, int first, int m, int n, double** a) {
    if (!Wrote(std::fprintf(f, "\n"))) return -1;
    for (int i = first; i < first + m; ++i)
        if (WriteRow(f, first, n, a[i]) != 0) return -1;
    return Wrote(std::fprintf(f, "\n")) ? 0 : -1;
}

int ReadMatrix(FILE* f, int first, int m, int n, double** a) {
    for (int i = first; i < first + m; ++i)
        if (ReadRow(f, first, n, a[i]) != 0) return -1;
    return 0;
}

// Line i holds row i of a, or column i when transposed (1-based, n x n).
void PrintMatrix(int n, const char* title, double** a, bool transposed) {
    std::printf("\n%s\n", TextOrEmpty(title));
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j)
            std::printf("%12.6f", transposed ? a[j][i] : a[i][j]);
        std::printf("\n");
    }
}

} // namespace

int WriteVec(FILE* f, int n, const double* v) {
    return WriteRow(f, 0, n, v);
}

int WriteVec1(FILE* f, int n, const double* v) {
    return WriteRow(f, 1, n, v);
}

int ReadVec(FILE* f, int n, double* v) {
    return ReadRow(f, 0, n, v);
}

int ReadVec1(FILE* f, int n, double* v) {
    return ReadRow(f, 1, n, v);
}

int WriteMat(FILE* f, int m, int n, double** a) {
    return WriteMatrix(f, 0, m, n, a);
}

int WriteMat1(FILE* f, int m, int n, double** a) {
    return WriteMatrix(f, 1, m, n, a);
}

int ReadMat(FILE* f, int m, int n, double** a) {
    return ReadMatrix(f, 0, m, n, a);
}

int ReadMat1(FILE* f, int m, int n, double** a) {
    return ReadMatrix(f, 1, m, n, a);
}

// The null title is refused before anything is written, with a code of its own to tell it from a
// failed write.
int WriteHead(FILE* f, const char* title) {
    if (title == nullptr) return -2;
    return Wrote(std::fprintf(f, "\n%s\n%s\n%s\n\n", Separator, title, Separator)) ? 0 : -1;
}

int WriteHead1(const char* title) {
    return WriteHead(stdout, title);
}

int WriteEnd(FILE* f) {
    return Wrote(std::fprintf(f, "\n%s\n\n", Separator)) ? 0 : -1;
}

int WriteEnd1() {
    return WriteEnd(stdout);
}

void VPRINT(int n, const char* title, const double* v) {
    std::printf("\n%s\n", TextOrEmpty(title));
    for (int i = 1; i <= n; ++i) {
        std::printf("%12.6f", v[i]);
        // Counting from 1 puts the line breaks after v[5], v[10] and so on.
        if (i % 5 == 0) std::printf("\n");
    }
}

// The two unnamed integers are ignored; n alone sets the printed size.
void MPRINT(int n, int, int, const char* title, double** a) {
    PrintMatrix(n, title, a, false);
}

void MTPRINT(int n, int, int, const char* title, double** a) {
    PrintMatrix(n, title, a, true);
}
