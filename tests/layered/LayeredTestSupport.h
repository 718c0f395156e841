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
