// Planes of an explosion in a homogeneous isotropic elastic medium, summed over
// the crossline wave number into the 3-D field and compared with the closed-form
// P wave of an isotropic point moment.
#pragma once

#include <vector>

// A receiver of the 3-D field: in-plane offset from the source in cells and the
// crossline distance y in metres.
struct Receiver3D {
    int dx, dz;
    double y;
};

struct Explosion3DCase {
    int halfWidth;   // cells from the source to each edge of a plane
    int pmlWidth;    // layer width, cells
    double dk2;      // spacing of the crossline wave numbers, 1/m
    int planes;      // planes k2 = 0, dk2, ..., (planes - 1) dk2
    int steps;       // steps per plane
    int threads;     // threads per plane
    double peakFreq; // Ricker peak frequency of the moment rate, Hz
    std::vector<Receiver3D> receivers;
};

// Summed and closed-form particle velocity of one receiver: v[i][component],
// i the step (velocities after step i belong to t = (i + 3/2) dt).
struct Receiver3DTraces {
    double distance; // m, from the source
    std::vector<double> summed[3], expected[3];
};

// ok is false when a plane could not be run.
std::vector<Receiver3DTraces> SumExplosionPlanes(const Explosion3DCase& c, bool& ok);

// || summed - expected || / || expected || over the three components and the
// whole record.
double RelativeMisfit(const Receiver3DTraces& r);

// Sums the planes of case c and expects every receiver's RelativeMisfit below
// tolerance; a failure names the receiver and its distance.
void ExpectPWaveAtEveryReceiver(const Explosion3DCase& c, double tolerance);
