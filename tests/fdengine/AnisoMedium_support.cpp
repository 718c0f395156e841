// Anisotropic moduli built from the elastic tensor, Christoffel plane waves and
// their staggered-grid wavefield.
#include "AnisoMedium.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Computes reference moduli and exact plane waves for homogeneous anisotropic media in double
// precision. A 6 x 6 stiffness is built from velocities or from nine moduli, optionally turned,
// and then goes two ways: converted to a float cell, and solved for three wave speeds and
// polarisations. A chosen mode is registered with a wavefield object, which computes its stress
// constants once, evaluates the sum of its modes at a point and writes it over a whole plane.
// Modes have to be added before the plane is filled, and they must come from the same stiffness
// the field was constructed with.
constexpr double kPi = 3.14159265358979323846;

// Voigt index of the tensor index pair (i, j), 0-based.
int Voigt(int i, int j) {
    // The table is symmetric, so (0, 2) and (2, 0) both give 4, the 13 component, and tensor sums
    // may use either index order.
    static const int v[3][3] = {{0, 5, 4}, {5, 1, 3}, {4, 3, 2}};
    return v[i][j];
}

// Eigenvalues and eigenvectors (columns of v) of a symmetric 3 x 3 matrix by
// cyclic Jacobi rotations.
void SymmetricEigen(double a[3][3], double values[3], double v[3][3]) {
    // v starts as the identity and collects every rotation, so its columns end up as the
    // eigenvectors.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        // The limit is relative to the diagonal, so it works for moduli of any scale. A zero
        // matrix does not pass the strict comparison, but then every pair below is skipped.
        if (off < 1e-30 * (a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2])) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                // Without this skip, a zero entry with a[q][q] < a[p][p] would give atan2(0,
                // negative) = pi and a needless 90 degree turn.
                if (a[p][q] == 0.0) continue;
                // This angle makes the new a[p][q] vanish. Diagonal 2, 2 with coupling 1 gives 45
                // degrees and the new diagonal 1, 3.
                const double theta = 0.5 * std::atan2(2.0 * a[p][q], a[q][q] - a[p][p]);
                const double c = std::cos(theta), s = std::sin(theta);
                for (int k = 0; k < 3; ++k) { // columns p, q
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                // Must work on the columns already updated above; the two passes together form J^T
                // A J, which keeps the matrix symmetric.
                for (int k = 0; k < 3; ++k) { // rows p, q
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    for (int i = 0; i < 3; ++i)
        values[i] = a[i][i];
}

} // namespace

// The extern declaration in the header gives these const arrays external linkage; without it they
// would be local to this file.
const double kStaggerX[9] = {-0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -0.5, -0.5};
const double kStaggerZ[9] = {0.0, 0.0, -0.5, 0.0, 0.0, 0.0, -0.5, -0.5, 0.0};

Stiffness VerticalTi(double vp0, double vs0, double rho, double eps, double del, double gam) {
    const double c33 = rho * vp0 * vp0, c44 = rho * vs0 * vs0;
    const double c11 = c33 * (1.0 + 2.0 * eps), c66 = c44 * (1.0 + 2.0 * gam);
    // Positive root of (c13 + c44)^2 = (c33 - c44)(c33 (1 + 2 del) - c44). With c33 = 8e9, c44 =
    // 2e9 and del = 0 it gives 6e9 - 2e9 = 4e9, the isotropic c33 - 2 c44. A negative product
    // would give NaN.
    const double c13 = std::sqrt((c33 - c44) * (c33 * (1.0 + 2.0 * del) - c44)) - c44;
    return Orthorhombic(c11, c11, c33, c11 - 2.0 * c66, c13, c13, c44, c44, c66);
}

Stiffness Orthorhombic(double c11, double c22, double c33, double c12, double c13, double c23, double c44,
                       double c55, double c66) {
    // Both triangles are filled because the sums in Rotate and AddMode read the full matrix; the
    // coupling moduli stay zero.
    Stiffness v{};
    v[0][0] = c11;
    v[1][1] = c22;
    v[2][2] = c33;
    v[3][3] = c44;
    v[4][4] = c55;
    v[5][5] = c66;
    v[0][1] = v[1][0] = c12;
    v[0][2] = v[2][0] = c13;
    v[1][2] = v[2][1] = c23;
    return v;
}

Stiffness Rotate(const Stiffness& v, double tilt, double azimuth) {
    // Rotation taking z onto the axis (sin t cos a, sin t sin a, cos t): a
    // turn by the tilt about y, then by the azimuth about z.
    const double t = tilt * kPi / 180.0, a = azimuth * kPi / 180.0;
    const double ry[3][3] = {
        {std::cos(t), 0.0, std::sin(t)}, {0.0, 1.0, 0.0}, {-std::sin(t), 0.0, std::cos(t)}};
    const double rz[3][3] = {
        {std::cos(a), -std::sin(a), 0.0}, {std::sin(a), std::cos(a), 0.0}, {0.0, 0.0, 1.0}};
    double r[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += rz[i][k] * ry[k][j];

    // c'_ijkl = r_ip r_jq r_kr r_ls c_pqrs over the full tensor.
    Stiffness out{};
    // The pairs (i, j) and (k, l) each run over the six Voigt indices independently, so all 36
    // entries are written, both triangles included. A tilt of 90 with azimuth 0 moves the old C33
    // into C11.
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = k; l < 3; ++l) {
                    double sum = 0.0;
                    for (int p = 0; p < 3; ++p)
                        for (int q = 0; q < 3; ++q)
                            for (int s = 0; s < 3; ++s)
                                for (int u = 0; u < 3; ++u)
                                    sum +=
                                        r[i][p] * r[j][q] * r[k][s] * r[l][u] * v[Voigt(p, q)][Voigt(s, u)];
                    out[Voigt(i, j)][Voigt(k, l)] = sum;
                }
    return out;
}

CellMaterial ToCell(const Stiffness& c, double rho) {
    CellMaterial m;
    m.rho = static_cast<float>(rho);
    // Only the upper triangle is read, so c has to be symmetric.
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j)
            m.c[CCalc25D::pos6x6[i][j]] = static_cast<float>(c[i][j]);
    m.vp = static_cast<float>(std::sqrt(c[2][2] / rho));
    m.vs = static_cast<float>(std::sqrt(c[4][4] / rho));
    return m;
}

std::array<PlaneMode, 3> ChristoffelModes(const Stiffness& c, double rho, const Vec3& n) {
    // Gamma_ik = c_ijkl n_j n_l
    double g[3][3] = {};
    // n must have unit length, since the speeds scale with it. For n = (0, 0, 1) the diagonal of
    // the matrix is C55, C44, C33.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                for (int l = 0; l < 3; ++l)
                    g[i][k] += c[Voigt(i, j)][Voigt(k, l)] * n[j] * n[l];
    double values[3], vectors[3][3];
    SymmetricEigen(g, values, vectors);
    std::array<PlaneMode, 3> modes;
    // An eigenvalue is rho V^2, and column m of vectors belongs to values[m]. The sign of a
    // polarisation is arbitrary.
    for (int m = 0; m < 3; ++m)
        modes[m] = {std::sqrt(values[m] / rho), {vectors[0][m], vectors[1][m], vectors[2][m]}};
    // Modes of equal speed, such as the two shear waves of an isotropic medium, come in no defined
    // order.
    std::sort(modes.begin(), modes.end(),
              [](const PlaneMode& a, const PlaneMode& b) { return a.speed > b.speed; });
    return modes;
}

void PlaneWaveField::AddMode(const Vec3& n, const PlaneMode& mode, double amplitude) {
    Mode m{n, mode.speed, amplitude, mode.polarisation, {}};
    const Vec3& d = mode.polarisation;
    // Engineering strain of sym(n d): (n1 d1, n2 d2, n3 d3, n2 d3 + n3 d2, n1 d3 + n3 d1, n1 d2 + n2 d1).
    const double e[6] = {n[0] * d[0],
                         n[1] * d[1],
                         n[2] * d[2],
                         n[1] * d[2] + n[2] * d[1],
                         n[0] * d[2] + n[2] * d[0],
                         n[0] * d[1] + n[1] * d[0]};
    // The time derivative of A(phi) brings down -V, hence the factor -1/V. A P wave along x with d
    // = (1, 0, 0), rho = 2000 and V = 3000 has stress 11 of -rho V / 15000 = -400.
    for (int i = 0; i < 6; ++i) {
        double s = 0.0;
        for (int j = 0; j < 6; ++j)
            s += c_[i][j] * e[j];
        m.stress[i] = -s / mode.speed / 15000.0;
    }
    modes_.push_back(m);
}

std::complex<double> PlaneWaveField::Value(int k, double x, double z, double t) const {
    std::complex<double> sum = 0.0;
    for (const Mode& m : modes_) {
        // n[1] is left out because the value is taken at y = 0.
        const std::complex<double> a = m.amplitude * profile_(m.n[0] * x + m.n[2] * z - m.speed * t);
        sum += a * (k < 3 ? m.d[k] : m.stress[k - 3]);
    }
    return sum;
}

void PlaneWaveField::Fill(CCalc25D& calc, double t, double ox, double oz) const {
    const double h = calc.m_fDx, dt = calc.m_fDt;
    for (int iz = 0; iz < calc.m_nz; ++iz)
        for (int ix = 0; ix < calc.m_nx; ++ix)
            for (int k = 0; k < 9; ++k) {
                // The x spacing also serves for z, so the plane needs square cells.
                const double x = (ix - ox + kStaggerX[k]) * h, z = (iz - oz + kStaggerZ[k]) * h;
                // Overwrites the stored value. The cast to size_t keeps the index product from
                // being formed in int.
                calc.m_pField[9 * (static_cast<size_t>(iz) * calc.m_nx + ix) + k] =
                    std::complex<float>(Value(k, x, z, k < 3 ? t + 0.5 * dt : t));
            }
}
