// Complex eigen-solver for the 6x6 layer matrices: the balancing, Hessenberg,
// QR and back-transformation chain for complex general matrices, in double.
#include "elastic/Eigen.h"

#include <cmath>
#include <cstdio>

namespace {

// All matrices and vectors here are 1-based: arrays have seven slots, indices 1 to 6 are used, and
// the loops run to this constant whatever NM and N the caller passes.
constexpr int kOrder = 6;
constexpr int kMaxQrSteps = 30; // per eigenvalue
// A power of two, so scaling by it only shifts the exponent and adds no rounding error. CBALAN
// also spells out 1/16, 256 and 1/256 as literals, so a change here must change those too.
constexpr double kRadix = 16.0;

// Machine epsilon found by halving, as the QR deflation test expects it
// (2^-52 in IEEE double arithmetic).
double MachineEpsilon() {
    // The volatile variables force every value to be stored as a plain double; wider registers or
    // folding could otherwise let the loop run longer. It stops at e = 2^-53, where 1 + e rounds
    // back to 1, and doubling that gives 2^-52.
    volatile double e = 1.0;
    volatile double sum = 0.0;
    do {
        e = e * 0.5;
        sum = 1.0 + e;
    } while (sum > 1.0);
    return 2.0 * e;
}

bool IsFiniteMatrix(double AR[7][7], double AI[7][7]) {
    for (int i = 1; i <= kOrder; ++i)
        for (int j = 1; j <= kOrder; ++j)
            if (!std::isfinite(AR[i][j]) || !std::isfinite(AI[i][j])) return false;
    return true;
}

// A cheap size measure without a square root: it is zero only for a zero number and lies between
// the modulus and 1.42 times the modulus.
inline double Norm1(double re, double im) {
    return std::fabs(re) + std::fabs(im);
}

void SwapRows(double A[7][7], int r1, int r2, int c1, int c2) {
    for (int c = c1; c <= c2; ++c) {
        double t = A[r1][c];
        A[r1][c] = A[r2][c];
        A[r2][c] = t;
    }
}

void SwapCols(double A[7][7], int c1, int c2, int r1, int r2) {
    for (int r = r1; r <= r2; ++r) {
        double t = A[r][c1];
        A[r][c1] = A[r][c2];
        A[r][c2] = t;
    }
}

// Multiplies rows first..last of column col by the unit complex y: used when
// the subdiagonal is made real.
void ScaleColumn(double R[7][7], double I[7][7], int col, int first, int last, double yr, double yi) {
    for (int j = first; j <= last; ++j) {
        // Both new parts need the old real part, so the imaginary one waits in si until R has been
        // overwritten.
        double si = yr * I[j][col] + yi * R[j][col];
        R[j][col] = yr * R[j][col] - yi * I[j][col];
        I[j][col] = si;
    }
}

} // namespace

// Quotient (a + bi)/(c + di), scaled by the larger part of the divisor so that c*c + d*d, which
// could overflow, is never formed. For (1 + 2i)/(3 + 4i), rho = 0.75 and den = 6.25 give 0.44 +
// 0.08i. The divisor must not be zero, as rho would be 0/0. The operands are passed by value, so
// the results may overwrite the caller's own operands, as the shift computation in COMQR2 does.
void DIVCD(double a, double b, double c, double d, double* re, double* im) {
    if (std::fabs(c) > std::fabs(d)) {
        double rho = d / c;
        double den = c + d * rho;
        *re = (a + b * rho) / den;
        *im = (b - a * rho) / den;
    } else {
        double rho = c / d;
        double den = d + c * rho;
        *re = (a * rho + b) / den;
        *im = (b * rho - a) / den;
    }
}

// Modulus with the larger part factored out, so squaring cannot overflow when the result itself
// fits. The early returns also keep 0/0 out of the ratio when both parts are zero.
double DCABS(double x, double y) {
    double X = std::fabs(x);
    double Y = std::fabs(y);
    if (X == 0.0) return Y;
    if (Y == 0.0) return X;
    if (X > Y) {
        double q = Y / X;
        return X * std::sqrt(q * q + 1.0);
    }
    double q = X / Y;
    return Y * std::sqrt(q * q + 1.0);
}

// Same scaled modulus as DCABS, by sorting the parts into larger L and smaller S. For 3 and 4: q =
// 0.75, the root is 1.25 and the result 5. S == 0 also covers a zero argument.
double ABSCD(double x, double y) {
    double X = std::fabs(x);
    double Y = std::fabs(y);
    double L = (Y >= X) ? Y : X;
    double S = (Y >= X) ? X : Y;
    if (S == 0.0) return L;
    double q = S / L;
    return L * std::sqrt(q * q + 1.0);
}

// Square root with a non-negative real part. The larger component s comes from a sum, the other
// from y/(2s), which avoids the cancellation in m - |x|. For -3 + 4i: m = 5, s = 2, so the result
// is 1 + 2i.
void DCSQRT(double x, double y, double* re, double* im) {
    if (x == 0.0 && y == 0.0) {
        *re = 0.0;
        *im = 0.0;
        // With s = 0 the divisions below would be 0/0.
        return;
    }
    double m = DCABS(x, y);
    double s = std::sqrt((m + std::fabs(x)) * 0.5);
    if (x >= 0.0) {
        *re = s;
        *im = y / (2.0 * s);
    } else if (y >= 0.0) {
        *re = y / (2.0 * s);
        *im = s;
    } else {
        *re = -y / (2.0 * s);
        *im = -s;
    }
}

// Exchanges index J with M as a similarity transformation, columns and rows alike, and records J
// in SCALE[M] for CBALBK to undo. Only rows 1..L and columns K..6 are swapped, because the two
// lines hold only zeros outside that range once earlier rows and columns are isolated.
void EXCHG1(int M, int /*NM*/, int /*N*/, double AR[7][7], double AI[7][7], double SCALE[7], int J, int L,
            int K) {
    SCALE[M] = J;
    // The index is recorded even when nothing moves; CBALBK then finds SCALE[M] equal to M and
    // skips the swap.
    if (J == M) return;
    SwapCols(AR, J, M, 1, L);
    SwapCols(AI, J, M, 1, L);
    SwapRows(AR, J, M, K, kOrder);
    SwapRows(AI, J, M, K, kOrder);
}

// On success the block LOW..IGH still needs the QR iteration, and outside it the matrix is already
// triangular. SCALE then holds two kinds of value: scaling factors inside the block and exchange
// partners outside. A matrix that can be permuted to triangular form ends with LOW = 1 and IGH =
// 0, an empty block that the later steps skip through their loop bounds.
bool CBALAN(int NM, int N, double AR[7][7], double AI[7][7], int* LOW, int* IGH, double SCALE[7]) {
    *LOW = 1;
    *IGH = 0;
    // An infinite entry would make the scaling loops below run forever.
    if (!IsFiniteMatrix(AR, AI)) return false;

    int l = kOrder;
    int k = 1;

    // Rows whose off-diagonal part (columns 1..l) vanishes are moved to the bottom.
    bool found = true;
    // Each exchange shortens the range of columns tested, which can make another row qualify, so
    // the search starts again after every hit and ends only when a full pass finds none.
    while (found && l > 0) {
        found = false;
        for (int j = l; j >= 1; --j) {
            bool zeroRow = true;
            for (int i = 1; i <= l && zeroRow; ++i)
                if (i != j && (AR[j][i] != 0.0 || AI[j][i] != 0.0)) zeroRow = false;
            if (zeroRow) {
                // The exchange needs the old l, since row l is the target; only then does the
                // block shrink.
                EXCHG1(l, NM, N, AR, AI, SCALE, j, l, k);
                --l;
                found = true;
                break;
            }
        }
    }

    // Columns whose off-diagonal part (rows k..l) vanishes are moved to the left.
    found = true;
    // Works on the block left by the row search. The order matters to CBALBK, which undoes these
    // column exchanges before the row exchanges.
    while (found && k <= l) {
        found = false;
        for (int j = k; j <= l; ++j) {
            bool zeroCol = true;
            for (int i = k; i <= l && zeroCol; ++i)
                if (i != j && (AR[i][j] != 0.0 || AI[i][j] != 0.0)) zeroCol = false;
            if (zeroCol) {
                EXCHG1(k, NM, N, AR, AI, SCALE, j, l, k);
                ++k;
                found = true;
                break;
            }
        }
    }

    // Only the block gets neutral factors; the entries outside already hold exchange partners.
    for (int i = k; i <= l; ++i)
        SCALE[i] = 1.0;

    // Scaling sweeps by powers of the radix until no row changes.
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = k; i <= l; ++i) {
            // c and r sum the off-diagonal sizes of column i and row i. The diagonal is left out
            // because the scaling does not change it.
            double c = 0.0;
            double r = 0.0;
            for (int j = k; j <= l; ++j) {
                if (j == i) continue;
                c += Norm1(AR[j][i], AI[j][i]);
                r += Norm1(AR[i][j], AI[i][j]);
            }
            // Sums that overflow would keep the radix loops from ending.
            if (!std::isfinite(c) || !std::isfinite(r * kRadix)) return false;
            // Cannot happen after isolation in exact arithmetic; guards the loops.
            if (!(c > 0.0) || !(r > 0.0)) continue;
            // Scaling multiplies column i by f and divides row i by f, so balance needs c*f*f
            // close to r. That is why c moves by 256 when f moves by 16. With c = 1 and r = 4096,
            // one step gives f = 16 and c = 256, and the real sums become 16 and 256.
            double f = 1.0;
            double s = c + r;
            while (c < r * 0.0625) {
                f = f * kRadix;
                c = c * 256.0;
            }
            while (c >= r * kRadix) {
                f = f * 0.0625;
                c = c * 0.00390625;
            }
            // (c + r)/f is the new sum of column and row, as c already carries f squared. Asking
            // for a gain of more than 5 % keeps the sweeps from going on over negligible changes.
            // In the example above, 272 is far below 0.95 * 4097.
            if ((c + r) / f < 0.95 * s) {
                // Factors multiply up over the sweeps, so SCALE[i] ends as the total factor CBALBK
                // needs.
                SCALE[i] = SCALE[i] * f;
                double g = 1.0 / f;
                changed = true;
                // Row i is scaled out to column 6 and column i from row 1, beyond the block, so
                // that the parts coupling it to the isolated rows and columns stay consistent with
                // the similarity.
                for (int j = k; j <= kOrder; ++j) {
                    AR[i][j] = AR[i][j] * g;
                    AI[i][j] = AI[i][j] * g;
                }
                for (int j = 1; j <= l; ++j) {
                    AR[j][i] = AR[j][i] * f;
                    AI[j][i] = AI[j][i] * f;
                }
            }
        }
    }

    *LOW = k;
    *IGH = l;
    return true;
}

// Reduces the block to upper Hessenberg form with one Householder reflection per column. COMQR2
// rebuilds the reflections from what is left behind: the first component of each vector u in
// ORTR/ORTI[m], the others still in column m - 1 below the subdiagonal. Blocks of fewer than three
// rows need no reflection.
void CUNITH(int /*NM*/, int /*N*/, int LOW, int IGH, double AR[7][7], double AI[7][7], double ORTR[7],
            double ORTI[7]) {
    for (int m = LOW + 1; m <= IGH - 1; ++m) {
        double h = 0.0;
        ORTR[m] = 0.0;
        ORTI[m] = 0.0;
        double scale = 0.0;
        for (int i = m; i <= IGH; ++i)
            scale += Norm1(AR[i][m - 1], AI[i][m - 1]);
        // The column is already reduced. ORTR[m] and ORTI[m] stay zero, which tells COMQR2 to skip
        // this reflection.
        if (scale == 0.0) continue;

        // Dividing by scale keeps the squares in h from overflowing or underflowing.
        for (int i = IGH; i >= m; --i) {
            ORTR[i] = AR[i][m - 1] / scale;
            ORTI[i] = AI[i][m - 1] / scale;
            h += ORTR[i] * ORTR[i] + ORTI[i] * ORTI[i];
        }
        double g = std::sqrt(h);
        double f = ABSCD(ORTR[m], ORTI[m]);
        if (f != 0.0) {
            h += f * g;
            g = g / f;
            ORTR[m] = (1.0 + g) * ORTR[m];
            ORTI[m] = (1.0 + g) * ORTI[m];
        } else {
            // With a zero first component there is no phase to keep: u gets the real value g, and
            // h is already half its squared length. The subdiagonal is set to scale so that the
            // final multiplication by -g gives the right size.
            ORTR[m] = g;
            AR[m][m - 1] = scale;
        }

        // H = (I - u u*/h) H
        for (int j = m; j <= kOrder; ++j) {
            double fr = 0.0;
            double fi = 0.0;
            for (int i = IGH; i >= m; --i) {
                fr += ORTR[i] * AR[i][j] + ORTI[i] * AI[i][j];
                fi += ORTR[i] * AI[i][j] - ORTI[i] * AR[i][j];
            }
            fr /= h;
            fi /= h;
            for (int i = m; i <= IGH; ++i) {
                AR[i][j] = AR[i][j] - fr * ORTR[i] + fi * ORTI[i];
                AI[i][j] = AI[i][j] - fr * ORTI[i] - fi * ORTR[i];
            }
        }
        // H = H (I - u u*/h)
        for (int i = 1; i <= IGH; ++i) {
            double fr = 0.0;
            double fi = 0.0;
            for (int j = IGH; j >= m; --j) {
                fr += ORTR[j] * AR[i][j] - ORTI[j] * AI[i][j];
                fi += ORTR[j] * AI[i][j] + ORTI[j] * AR[i][j];
            }
            fr /= h;
            fi /= h;
            for (int j = m; j <= IGH; ++j) {
                AR[i][j] = AR[i][j] - fr * ORTR[j] - fi * ORTI[j];
                AI[i][j] = AI[i][j] + fr * ORTI[j] - fi * ORTR[j];
            }
        }

        // Returns the first component to the units of the unscaled entries in column m - 1, so
        // that all parts of u match.
        ORTR[m] = scale * ORTR[m];
        ORTI[m] = scale * ORTI[m];
        AR[m][m - 1] = -g * AR[m][m - 1];
        AI[m][m - 1] = -g * AI[m][m - 1];
    }
}

// Turns eigenvectors of the balanced matrix into those of the original one. Row i is multiplied by
// the factor that scaled column i, then the exchanges are undone in the reverse of the order in
// which CBALAN made them.
void CBALBK(int /*NM*/, int /*N*/, int LOW, int IGH, int /*M*/, const double SCALE[7], double ZR[7][7],
            double ZI[7][7]) {
    for (int i = LOW; i <= IGH; ++i) {
        double s = SCALE[i];
        for (int j = 1; j <= kOrder; ++j) {
            ZR[i][j] = ZR[i][j] * s;
            ZI[i][j] = ZI[i][j] * s;
        }
    }
    // Rows exchanged by the isolation: LOW-1 down to 1, then IGH+1 up to 6.
    for (int n = 1; n <= kOrder; ++n) {
        int i = n;
        if (i >= LOW && i <= IGH) continue;
        // For LOW = 3, n = 1 and 2 visit rows 2 and 1, the last column exchange first.
        if (i < LOW) i = LOW - n;
        int k = static_cast<int>(SCALE[i]);
        if (k == i) continue;
        SwapRows(ZR, i, k, 1, kOrder);
        SwapRows(ZI, i, k, 1, kOrder);
    }
}

// Finds eigenvalues by shifted QR steps on the Hessenberg matrix, collecting the transformations
// in ZR/ZI, then solves the triangular form for its vectors and multiplies them by Z. HR, HI, ORTR
// and ORTI are overwritten. If an eigenvalue does not converge, IERR is its index and the vectors
// are not formed.
void COMQR2(int /*NM*/, int /*N*/, int LOW, int IGH, double ORTR[7], double ORTI[7], double HR[7][7],
            double HI[7][7], double WR[7], double WI[7], int /*MATZ*/, double ZR[7][7], double ZI[7][7],
            int* IERR) {
    const double eps = MachineEpsilon();
    *IERR = 0;

    for (int i = 1; i <= kOrder; ++i)
        for (int j = 1; j <= kOrder; ++j) {
            ZR[i][j] = (i == j) ? 1.0 : 0.0;
            ZI[i][j] = 0.0;
        }

    // Accumulate the Householder reflections of the Hessenberg reduction.
    if (IGH - LOW - 1 > 0) {
        // Going from the last reflection to the first means Z still equals the identity outside
        // rows and columns i..IGH, so the smaller range suffices. It also lets ORTR/ORTI above
        // index i be reused as scratch.
        for (int i = IGH - 1; i >= LOW + 1; --i) {
            if (ORTR[i] == 0.0 && ORTI[i] == 0.0) continue;
            if (HR[i][i - 1] == 0.0 && HI[i][i - 1] == 0.0) continue;
            // This product is minus the divisor h of CUNITH, in unscaled units, which is why the
            // reflection below is added rather than subtracted.
            double nrm = HR[i][i - 1] * ORTR[i] + HI[i][i - 1] * ORTI[i];
            for (int k = i + 1; k <= IGH; ++k) {
                ORTR[k] = HR[k][i - 1];
                ORTI[k] = HI[k][i - 1];
            }
            for (int j = i; j <= IGH; ++j) {
                double sr = 0.0;
                double si = 0.0;
                for (int k = i; k <= IGH; ++k) {
                    sr += ORTR[k] * ZR[k][j] + ORTI[k] * ZI[k][j];
                    si += ORTR[k] * ZI[k][j] - ORTI[k] * ZR[k][j];
                }
                sr /= nrm;
                si /= nrm;
                for (int k = i; k <= IGH; ++k) {
                    ZR[k][j] = ZR[k][j] + sr * ORTR[k] - si * ORTI[k];
                    ZI[k][j] = ZI[k][j] + sr * ORTI[k] + si * ORTR[k];
                }
            }
        }
    }

    // Make the subdiagonal real.
    if (IGH >= LOW + 1) {
        for (int i = LOW + 1; i <= IGH; ++i) {
            if (HI[i][i - 1] == 0.0) continue;
            // In Hessenberg form column i ends at row i + 1; the entries below are leftovers of
            // the reflections and must not be touched.
            int ll = (i + 1 < IGH) ? i + 1 : IGH;
            double rho = ABSCD(HR[i][i - 1], HI[i][i - 1]);
            // Row i is multiplied by the conjugate of the phase y and column i by y, a similarity
            // that leaves the diagonal as it was. It also changes the phase of the next
            // subdiagonal element, so i must ascend.
            double yr = HR[i][i - 1] / rho;
            double yi = HI[i][i - 1] / rho;
            HR[i][i - 1] = rho;
            HI[i][i - 1] = 0.0;
            for (int j = i; j <= kOrder; ++j) {
                double si = yr * HI[i][j] - yi * HR[i][j];
                HR[i][j] = yr * HR[i][j] + yi * HI[i][j];
                HI[i][j] = si;
            }
            ScaleColumn(HR, HI, i, 1, ll, yr, yi);
            ScaleColumn(ZR, ZI, i, LOW, IGH, yr, yi);
        }
    }

    // Eigenvalues isolated by the balancing.
    for (int i = 1; i <= kOrder; ++i)
        if (i < LOW || i > IGH) {
            WR[i] = HR[i][i];
            WI[i] = HI[i][i];
        }

    // Eigenvalues are found from the bottom of the block upward. tr and ti hold the sum of all
    // shifts subtracted so far.
    int en = IGH;
    double tr = 0.0;
    double ti = 0.0;
    while (en >= LOW) {
        int its = 0;
        const int enm1 = en - 1;
        for (;;) {
            // Negligible subdiagonal element: only real parts are read, their
            // imaginary slots hold the sines of the row sweep.
            int l = LOW;
            // Searches upward for the lowest split, so the step works on rows l..en only. If no
            // element is negligible, l stays at LOW.
            for (int ll = en; ll >= LOW + 1; --ll) {
                double tst = Norm1(HR[ll - 1][ll - 1], HI[ll - 1][ll - 1]) + Norm1(HR[ll][ll], HI[ll][ll]);
                if (std::fabs(HR[ll][ll - 1]) <= eps * tst) {
                    l = ll;
                    break;
                }
            }
            if (l == en) {
                // Row en has separated: adding back the shifts gives the eigenvalue. The diagonal
                // is restored as well because the norm below reads it.
                HR[en][en] = HR[en][en] + tr;
                HI[en][en] = HI[en][en] + ti;
                WR[en] = HR[en][en];
                WI[en] = HI[en][en];
                --en;
                break;
            }
            if (its == kMaxQrSteps) {
                *IERR = en;
                return;
            }

            double sr;
            double si;
            if (its == 10 || its == 20) {
                // Exceptional shift; for en = 2 the second term reads column 0 (zero).
                sr = std::fabs(HR[en][enm1]) + std::fabs(HR[enm1][en - 2]);
                si = 0.0;
            } else {
                // Wilkinson shift from the trailing 2x2 block.
                sr = HR[en][en];
                // The shift is the eigenvalue of the block [a b; c d] nearer to d, computed as d -
                // bc/(y + z) with y = (a - d)/2 and z a root of y*y + bc. For [5 2; 2 2]: y = 1.5,
                // z = 2.5, so the shift is 2 - 4/4 = 1, the other eigenvalue being 6.
                si = HI[en][en];
                double xr = HR[enm1][en] * HR[en][enm1];
                double xi = HI[enm1][en] * HR[en][enm1];
                if (xr != 0.0 || xi != 0.0) {
                    double yr = (HR[enm1][enm1] - sr) * 0.5;
                    double yi = (HI[enm1][enm1] - si) * 0.5;
                    double zzr;
                    double zzi;
                    DCSQRT(yr * yr + xr - yi * yi, 2.0 * yr * yi + xi, &zzr, &zzi);
                    // Picks the root that points the same way as y, so y + z does not cancel and
                    // the correction is the smaller one.
                    if (yr * zzr + yi * zzi < 0.0) {
                        zzr = -zzr;
                        zzi = -zzi;
                    }
                    DIVCD(xr, xi, yr + zzr, yi + zzi, &xr, &xi);
                    sr = sr - xr;
                    si = si - xi;
                }
            }
            // The shift covers every unfinished row from LOW, not just from l, because they all
            // get the same tr and ti back later.
            for (int i = LOW; i <= en; ++i) {
                HR[i][i] = HR[i][i] - sr;
                HI[i][i] = HI[i][i] - si;
            }
            tr = tr + sr;
            ti = ti + si;
            ++its;

            // Row sweep: Givens rotations that make H upper triangular; the
            // rotation's cosine waits in WR/WI, its sine in Im H(i, i-1).
            for (int i = l + 1; i <= en; ++i) {
                double s = HR[i][i - 1];
                HR[i][i - 1] = 0.0;
                // The subdiagonal s is nonzero here, as the split search did not accept it as
                // negligible, so a zero diagonal element alone does not make rho vanish.
                double rho = std::sqrt(HR[i - 1][i - 1] * HR[i - 1][i - 1] +
                                       HI[i - 1][i - 1] * HI[i - 1][i - 1] + s * s);
                double xr = HR[i - 1][i - 1] / rho;
                double xi = HI[i - 1][i - 1] / rho;
                WR[i - 1] = xr;
                WI[i - 1] = xi;
                HR[i - 1][i - 1] = rho;
                HI[i - 1][i - 1] = 0.0;
                const double sn = s / rho;
                HI[i][i - 1] = sn;
                // Runs to column 6, past en, because the eigenvectors need the complete triangular
                // matrix and not only the active block.
                for (int j = i; j <= kOrder; ++j) {
                    double yr = HR[i - 1][j];
                    double yi = HI[i - 1][j];
                    double zzr = HR[i][j];
                    double zzi = HI[i][j];
                    HR[i - 1][j] = xr * yr + xi * yi + sn * zzr;
                    HI[i - 1][j] = xr * yi - xi * yr + sn * zzi;
                    HR[i][j] = xr * zzr - xi * zzi - sn * yr;
                    HI[i][j] = xr * zzi + xi * zzr - sn * yi;
                }
            }

            // The rotations make every diagonal element real except the last. Its phase is taken
            // out of row en here and put into column en after the column sweep; without this the
            // new subdiagonal element would be complex, while the sweep keeps only its real part.
            const bool phaseEn = (HI[en][en] != 0.0);
            double qr = 0.0;
            double qi = 0.0;
            if (phaseEn) {
                double rho = ABSCD(HR[en][en], HI[en][en]);
                qr = HR[en][en] / rho;
                qi = HI[en][en] / rho;
                HR[en][en] = rho;
                HI[en][en] = 0.0;
                for (int j = en + 1; j <= kOrder; ++j) {
                    double yr = HR[en][j];
                    double yi = HI[en][j];
                    HR[en][j] = qr * yr + qi * yi;
                    HI[en][j] = qr * yi - qi * yr;
                }
            }

            // Column sweep: the same rotations applied from the right.
            for (int j = l + 1; j <= en; ++j) {
                double xr = WR[j - 1];
                double xi = WI[j - 1];
                const double sn = HI[j][j - 1];
                for (int i = 1; i <= j; ++i) {
                    double yr = HR[i][j - 1];
                    double yi = 0.0;
                    double zzr = HR[i][j];
                    double zzi = HI[i][j];
                    // For i == j the imaginary slot holds the sine and not a matrix part, so it is
                    // neither read as one nor overwritten.
                    if (i != j) {
                        yi = HI[i][j - 1];
                        HI[i][j - 1] = xr * yi + xi * yr + sn * zzi;
                    }
                    HR[i][j - 1] = xr * yr - xi * yi + sn * zzr;
                    HR[i][j] = xr * zzr + xi * zzi - sn * yr;
                    HI[i][j] = xr * zzi - xi * zzr - sn * yi;
                }
                // Z takes the same column rotations; rows outside LOW..IGH are still those of the
                // identity and need none.
                for (int i = LOW; i <= IGH; ++i) {
                    double yr = ZR[i][j - 1];
                    double yi = ZI[i][j - 1];
                    double zzr = ZR[i][j];
                    double zzi = ZI[i][j];
                    ZR[i][j - 1] = xr * yr - xi * yi + sn * zzr;
                    ZI[i][j - 1] = xr * yi + xi * yr + sn * zzi;
                    ZR[i][j] = xr * zzr + xi * zzi - sn * yr;
                    ZI[i][j] = xr * zzi - xi * zzr - sn * yi;
                }
            }

            if (phaseEn) {
                for (int i = 1; i <= en; ++i) {
                    double yr = HR[i][en];
                    double yi = HI[i][en];
                    HR[i][en] = qr * yr - qi * yi;
                    HI[i][en] = qr * yi + qi * yr;
                }
                for (int i = LOW; i <= IGH; ++i) {
                    double yr = ZR[i][en];
                    double yi = ZI[i][en];
                    ZR[i][en] = qr * yr - qi * yi;
                    ZI[i][en] = qr * yi + qi * yr;
                }
            }
        }
    }

    // Back-substitution for the eigenvectors of the triangular form; the
    // diagonal of each vector is implicitly 1.
    double norm = 0.0;
    for (int i = 1; i <= kOrder; ++i)
        for (int j = i; j <= kOrder; ++j)
            norm += Norm1(HR[i][j], HI[i][j]);
    // The triangular form is zero, so there is nothing to solve and Z already holds the vectors.
    if (norm == 0.0) {
        std::printf(" 1 IERR=%d\n", *IERR);
        return;
    }
    // Vector en solves (T - w)v = 0 upward from v(en) = 1 and overwrites column en of T above the
    // diagonal. Descending order makes this possible, as vectors with a smaller en read only
    // columns further left. For T = [1 2; 0 3] and w = 3, v(1) = 2/(3 - 1) = 1.
    for (en = kOrder; en >= 2; --en) {
        const double xr = WR[en];
        const double xi = WI[en];
        for (int i = en - 1; i >= 1; --i) {
            double zzr = HR[i][en];
            double zzi = HI[i][en];
            for (int j = i + 1; j <= en - 1; ++j) {
                zzr += HR[i][j] * HR[j][en] - HI[i][j] * HI[j][en];
                zzi += HR[i][j] * HI[j][en] + HI[i][j] * HR[j][en];
            }
            double yr = xr - WR[i];
            double yi = xi - WI[i];
            // Coinciding eigenvalues: a tiny difference keeps the vector finite.
            if (yr == 0.0 && yi == 0.0) yr = eps * norm;
            DIVCD(zzr, zzi, yr, yi, &HR[i][en], &HI[i][en]);
        }
    }

    // Vectors of the isolated eigenvalues.
    for (int i = 1; i <= kOrder - 1; ++i) {
        // Z is the identity in the isolated rows, so the components found above are copied
        // unchanged; the diagonal 1 is already there.
        if (i >= LOW && i <= IGH) continue;
        for (int j = i + 1; j <= kOrder; ++j) {
            ZR[i][j] = HR[i][j];
            ZI[i][j] = HI[i][j];
        }
    }

    // Multiply by the transformation matrix: vectors of the balanced matrix.
    for (int j = kOrder; j >= LOW + 1; --j) {
        int m = (j - 1 < IGH) ? j - 1 : IGH;
        for (int i = LOW; i <= IGH; ++i) {
            double zzr = ZR[i][j];
            double zzi = ZI[i][j];
            for (int k = LOW; k <= m; ++k) {
                zzr += ZR[i][k] * HR[k][j] - ZI[i][k] * HI[k][j];
                zzi += ZR[i][k] * HI[k][j] + ZI[i][k] * HR[k][j];
            }
            ZR[i][j] = zzr;
            ZI[i][j] = zzi;
        }
    }
}

// Orders the eigenpairs by rising modulus, then scales each vector so that its largest component
// becomes exactly or nearly 1 + 0i. XR and XI are scratch space for the column being moved.
void NORMAL(int /*NM*/, int /*N*/, double WR[7], double WI[7], int /*MATZ*/, double ZR[7][7], double ZI[7][7],
            double XR[7], double XI[7]) {
    // Stable insertion sort of the eigenpairs by modulus.
    for (int p = 2; p <= kOrder; ++p) {
        const double wr = WR[p];
        const double wi = WI[p];
        const double mod = ABSCD(wr, wi);
        for (int r = 1; r <= kOrder; ++r) {
            XR[r] = ZR[r][p];
            XI[r] = ZI[r][p];
        }
        int q = p - 1;
        // The strict comparison leaves pairs of equal modulus in the order COMQR2 gave them.
        while (q >= 1 && ABSCD(WR[q], WI[q]) > mod) {
            WR[q + 1] = WR[q];
            WI[q + 1] = WI[q];
            for (int r = 1; r <= kOrder; ++r) {
                ZR[r][q + 1] = ZR[r][q];
                ZI[r][q + 1] = ZI[r][q];
            }
            --q;
        }
        WR[q + 1] = wr;
        WI[q + 1] = wi;
        for (int r = 1; r <= kOrder; ++r) {
            ZR[r][q + 1] = XR[r];
            ZI[r][q + 1] = XI[r];
        }
    }

    // Divide each vector by its largest component (the last of equals).
    for (int j = 1; j <= kOrder; ++j) {
        int rmax = 1;
        double big = -1.0;
        for (int r = 1; r <= kOrder; ++r) {
            double a = ABSCD(ZR[r][j], ZI[r][j]);
            if (a >= big) {
                big = a;
                rmax = r;
            }
        }
        // The divisor is copied first because the loop overwrites row rmax too. The division is
        // that of DIVCD with rho and den computed once per vector.
        const double c = ZR[rmax][j];
        const double d = ZI[rmax][j];
        if (std::fabs(c) > std::fabs(d)) {
            const double rho = d / c;
            const double den = c + d * rho;
            for (int r = 1; r <= kOrder; ++r) {
                const double a = ZR[r][j];
                const double b = ZI[r][j];
                ZR[r][j] = (a + b * rho) / den;
                ZI[r][j] = (b - a * rho) / den;
            }
        } else {
            const double rho = c / d;
            const double den = d + c * rho;
            for (int r = 1; r <= kOrder; ++r) {
                const double a = ZR[r][j];
                const double b = ZI[r][j];
                ZR[r][j] = (a * rho + b) / den;
                ZI[r][j] = (b * rho - a) / den;
            }
        }
    }
}

// Runs the whole chain and overwrites AR and AI. IERR is 0 on success, kEigenNonFinite when the
// balancing refuses the matrix, or the index from COMQR2. Results are valid only when it is 0.
void CEIGEN(double AR[7][7], double AI[7][7], int NM, int N, int MATZ, double WR[7], double WI[7],
            double ZR[7][7], double ZI[7][7], double SCALE[7], int* IERR) {
    // These carry the reflection vectors from CUNITH to COMQR2 and then serve NORMAL as scratch.
    double ORTR[7] = {};
    double ORTI[7] = {};
    int low = 1;
    int igh = 0;

    if (!CBALAN(NM, N, AR, AI, &low, &igh, SCALE)) {
        for (int i = 1; i <= kOrder; ++i) {
            WR[i] = 0.0;
            WI[i] = 0.0;
            for (int j = 1; j <= kOrder; ++j) {
                ZR[i][j] = 0.0;
                ZI[i][j] = 0.0;
            }
        }
        *IERR = kEigenNonFinite;
        return;
    }
    CUNITH(NM, N, low, igh, AR, AI, ORTR, ORTI);
    COMQR2(NM, N, low, igh, ORTR, ORTI, AR, AI, WR, WI, MATZ, ZR, ZI, IERR);
    // After a failed iteration WR and WI may still hold rotation cosines and the vectors are
    // incomplete, so they are neither transformed back nor sorted.
    if (*IERR != 0) return;
    // Must come before NORMAL, since undoing the scaling changes which component of a vector is
    // largest.
    CBALBK(NM, N, low, igh, kOrder, SCALE, ZR, ZI);
    NORMAL(NM, N, WR, WI, MATZ, ZR, ZI, ORTR, ORTI);
}
