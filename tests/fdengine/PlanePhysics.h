// Physics checks of whole planes filled through the cell set-up: qP group
// velocity of a tilted transversely isotropic medium and the quality factor of
// a visco-acoustic medium, shared by the quick and the long suites.
#pragma once

#include <vector>

// Exact qP group velocity (m/s) of a transversely isotropic medium along a ray
// at angle psi (radians) from the symmetry axis (Thomsen parameters, vertical
// velocities in m/s; Tsvankin's phase velocity and its angular derivative).
double QpGroupVelocity(double vp0, double vs0, double eps, double del, double psi);

struct TiltedCase {
    int halfWidth;            // cells from the source to each edge
    double r1, r2;            // receiver distances along each ray, m
    std::vector<double> rays; // ray angles from +z towards +x, degrees
    int steps;
    int threads;
};

// Group velocity measured along each ray from the delay between the two
// receivers (cross-correlation of the mean normal stress traces), and the exact
// value; ok false when the plane could not be run.
struct RayVelocity {
    double ray, measured, expected;
};
std::vector<RayVelocity> MeasureTiltedPlane(const TiltedCase& c, bool& ok);

struct QCase {
    float q;                        // target quality factor of P waves
    int L;                          // relaxation mechanisms
    double r1, r2;                  // receiver distances below the source, m
    std::vector<double> freqRatios; // frequencies compared, in units of f0
    bool general;                   // a negligible coupling forces the general stencil
};

// Quality factor measured at each frequency from the spectral ratio of the
// visco-acoustic and the acoustic traces at two receivers:
// ln(R(r2)/R(r1)) = -pi f (r2 - r1) / (v Q).
struct QPoint {
    double freq, measured;
    double records; // quality factor of the relaxation records at freq
};
std::vector<QPoint> MeasureQ(const QCase& c, bool& ok);
