// Homogeneous anisotropic media and their exact plane waves, worked out here
// from the elastic tensor (independent of the engine's own modulus code), and
// the wavefield of such a plane wave on the staggered grid of a plane.
#pragma once

#include <array>
#include <complex>
#include <functional>
#include <vector>

#include "fdengine/PlaneDriver.h"

using Vec3 = std::array<double, 3>;
using Stiffness = std::array<std::array<double, 6>, 6>; // Voigt order 11 22 33 23 13 12, Pa

// Transversely isotropic moduli with a vertical symmetry axis from vertical
// velocities (m/s), density (kg/m^3) and Thomsen's eps, delta, gamma.
Stiffness VerticalTi(double vp0, double vs0, double rho, double eps, double del, double gam);

// Orthorhombic moduli from the nine independent ones (Pa).
Stiffness Orthorhombic(double c11, double c22, double c33, double c12, double c13, double c23, double c44,
                       double c55, double c66);

// The moduli of a medium whose z axis is turned by a tilt from z and an
// azimuth from x towards y (degrees); with both angles away from 0 and 90
// every coupling modulus is nonzero.
Stiffness Rotate(const Stiffness& c, double tilt, double azimuth);

// The plane test bed's cell for moduli c and density rho; vp and vs (for the
// layer profile and the velocity arrays) from C33 and C55.
CellMaterial ToCell(const Stiffness& c, double rho);

// One of the three plane waves travelling along the unit vector n: speed (m/s)
// and unit polarisation of the particle velocity, from the Christoffel matrix.
struct PlaneMode {
    double speed;
    Vec3 polarisation;
};
// Fastest first.
std::array<PlaneMode, 3> ChristoffelModes(const Stiffness& c, double rho, const Vec3& n);

// Exact plane waves v = A(phi) d, sigma = -(1/V) C:sym(n d) A(phi) with
// phi = n.x - V t (x in m, t in s), summed over modes of possibly different
// directions n that share the profile A. On a plane the crossline factor
// exp(i k n2 y) of a harmonic A = exp(i k phi) belongs to the plane's wave
// number k2 = k n2, so all modes share n2; other profiles need n2 = 0.
class PlaneWaveField {
  public:
    PlaneWaveField(const Stiffness& c, std::function<std::complex<double>(double)> profile)
        : c_(c), profile_(std::move(profile)) {}
    void AddMode(const Vec3& n, const PlaneMode& mode, double amplitude);

    // Component k of the wavefield order (v1 v2 v3 in m/s, then the six
    // stresses as the plane stores them, Pa / 15000) at in-plane point (x, z).
    std::complex<double> Value(int k, double x, double z, double t) const;

    // Writes the field into every cell of the plane: stresses at time t and
    // velocities at t + dt/2, each at its own staggered point, with cell
    // (ix, iz) at x = (ix - ox) dx, z = (iz - oz) dx.
    void Fill(CCalc25D& calc, double t, double ox, double oz) const;

  private:
    struct Mode {
        Vec3 n;
        double speed, amplitude;
        Vec3 d;
        std::array<double, 6> stress; // sigma per unit velocity, stored units
    };
    Stiffness c_;
    std::function<std::complex<double>(double)> profile_;
    std::vector<Mode> modes_;
};

// Offset of each wavefield component's point from its cell centre, in cells:
// v1 and t12 half a cell left, v3 and t23 half a cell up, t13 both, the rest at
// the centre.
extern const double kStaggerX[9], kStaggerZ[9];
