// Helpers of the layered-medium tests: scratch folders, model documents from
// text, hand-built layer profiles, and the closed-form plane-wave
// coefficients of elastic interfaces that the numerics are checked against.
#pragma once

#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "layered/Haskel.h"
#include "model/RudUzadorazDoc.h"

typedef std::complex<double> cdouble;

// A fresh folder that is the working directory for the scope (the modes
// write their files there); removed, and the old directory restored, at exit.
class CScratchDir {
  public:
    CScratchDir();
    ~CScratchDir();
    std::string Path(const std::string& name) const { return m_strPath + "/" + name; }

  private:
    std::string m_strPath;
    std::string m_strPrevious;
};

void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
std::vector<std::string> SplitLines(const std::string& text);

// Writes the model text to path and loads it into doc (single-file mode).
bool LoadModelText(CRudUzadorazDoc& doc, const std::string& path, const std::string& text);

// An isotropic elastic medium: velocities in m/s, density in kg/m^3.
struct Medium {
    double vp, vs, rho;
};

// Layers of a profile as the sampler gives them (no anisotropy, no loss).
struct LayerSpec {
    Medium medium;
    double thickness;
    float qp = 0, qs = 0;
};
std::unique_ptr<CLayerProfile> MakeProfile(const std::vector<LayerSpec>& layers);

// An AVO task of an incident P wave at the angles first .. last, step apart (degrees).
CAvoTask PTask(float first, float last, float step);

// Displacement coefficients of a P wave incident from medium 1 on medium 2
// (welded interface) at horizontal slowness p (s/m), Aki and Richards' closed
// form; complex beyond critical angles.
struct PCoefficients {
    cdouble Rpp, Rps, Tpp, Tps;
};
PCoefficients ZoeppritzP(const Medium& m1, const Medium& m2, double p);

// Displacement reflection coefficient of an SH wave from medium 1 on medium 2.
cdouble ReflectionSH(const Medium& m1, const Medium& m2, double p);

// Normal-incidence displacement reflection of a P wave from medium 0 on a
// layer of medium 1 and thickness h (m) over medium 2, at frequency f (Hz):
// the two-interface (Airy) sum of the layer's reverberations.
cdouble AiryReflection(const Medium& m0, const Medium& m1, double h, const Medium& m2, double f);

// ---- Program runs ----

// Runs the sim25d program in the working directory, through the MPI launcher
// with that many processes when processes is above 0, with a time limit so
// that a hang fails the test. Returns the exit status (124 after the time
// limit); output receives standard output and error.
int RunSim25d(int processes, std::string* output = nullptr, int seconds = 180);

// A SEG-Y file as segyio reads it: coordinates with their scalars applied,
// depths as the negated elevations.
struct SegyTrace {
    double sourceX, sourceY, receiverX, receiverY, sourceDepth, receiverDepth;
    int record;
    std::vector<float> samples;
};
struct SegyFile {
    bool read = false;
    std::string error; // segyio's message when it cannot read the file
    int samples = 0;
    double intervalMs = 0;
    std::vector<SegyTrace> traces;
};
SegyFile ReadSegyWithSegyio(const std::string& path);

// ---- Models of the shot-gather mode ----

// One shot's model file: a layer of the upper medium down to the interface
// depth (and optionally a layer of the middle medium) over a half space of the
// lower medium, the shot on the surface at
// sourceX, receivers on the surface from firstReceiverX to lastReceiverX, the
// record 0 .. recordEnd sampled every sampleInterval seconds and a wavelet of
// signalHz. Quality factors of 100000 keep the layers practically lossless.
struct ShotModelSetup {
    double sourceX = 1000;
    Medium upper{2000, 1333, 2000};
    Medium lower{2800, 1600, 2300};
    double interface = 301;
    // A layer of the middle medium below the interface, when thicker than 0.
    Medium middle{0, 0, 0};
    double middleThickness = 0;
    int firstReceiverX = 600, lastReceiverX = 1400, receiverStep = 100;
    double recordEnd = 0.5, sampleInterval = 0.002;
    int signalHz = 10;
};
std::string ShotModelText(const ShotModelSetup& model);

// The task of the shot-gather mode on the model "two.vek" (files two1.vek,
// two2.vek, ... per shot) with the shots given and the lines of the
// [HaskelModel] and [profile] sections.
std::string ShotGatherTaskText(int firstShot, int lastShot, const std::string& haskelModel,
                               const std::string& profile = "");
