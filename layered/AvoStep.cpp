// One frequency of the AVO tables: the propagator of the layer stack for each
// angle of incidence, turned into its scattering form, whose column of the
// incident wave holds the six coefficients.
#include "layered/Haskel.h"

#include <cmath>

#include "elastic/ElasticForms.h"
#include "elastic/HaskelMath.h"
#include "foundation/Print.h"

namespace {

constexpr float kPiF = 3.1415927f;
// A last value within this share of a step above the last grid point still
// counts, so that steps like 0.1 (not exact in binary) reach it.
constexpr double kRangeTolerance = 1e-3;

int RangeCount(float first, float last, float step) {
    return int(std::floor((double(last) - double(first)) / double(step) + 1.0 + kRangeTolerance));
}

// Incidence angle in the top layer from the horizontal slowness p and the
// vertical slowness q of the incident mode, whole degrees.
float IncidenceAngle(float p, float q) {
    float theta = 90.0f;
    if (q > 0) theta = std::atan(p / q) * 180.0f / kPiF;
    if (q < 0) theta = (std::atan(p / q) - kPiF) * 180.0f / kPiF;
    const float rounded = theta + 0.5f;
    return std::isfinite(rounded) ? float(int(rounded)) : 0.0f;
}

// A record of an angle without a slowness: its label, no coefficients.
void NoCoefficients(float angle, float f, AvoRecord& rec) {
    rec.fill(std::nanf(""));
    rec[0] = std::isfinite(angle + 0.5f) ? float(int(angle + 0.5f)) : 0.0f;
    rec[1] = f;
    for (int k = 0; k < 6; k++)
        rec[size_t(2 * k + 3)] = 0;
}

// Rounded to the table's 0.001. A coefficient that is not finite becomes an
// infinite amplitude, which the table writers refuse; "nan" stays reserved
// for the records of angles without a slowness.
float RoundedAmplitude(complex_f z) {
    const float a = std::sqrt(z.real() * z.real() + z.imag() * z.imag());
    const float rounded = std::floor(a * 1000.0f + 0.5f) / 1000.0f;
    return std::isfinite(rounded) ? rounded : INFINITY;
}

// Real vertical slownesses below this (s/km) belong to no propagating wave,
// as in the eigen-split's own check.
constexpr float kPropagating = 1e-4f;
// The slowness of an angle is refined until its angle is this close
// (degrees): near grazing incidence in the top layer, or near it in a thick
// layer below, the coefficients change within a hundred-thousandth of the
// slowness. A slowness whose angle misses by more than kAngleTolerance is
// not taken at all.
constexpr float kAngleAccuracy = 2e-5f;
constexpr float kAngleTolerance = 0.05f;
constexpr int kRefinements = 60;

// The incident mode of the top layer at horizontal slowness p: its vertical
// slowness q and its angle from the vertical (degrees). False when it is not
// a propagating down-going wave there.
struct IncidentMode {
    const matr6& C;
    float density;
    int wave;

    bool At(float p, float& q, float& degrees) const {
        matr6 A(6, 6), E(6, 6);
        complex_f lambda[6];
        FormMatrA(p, 0.0f, density, C, A);
        sobmatr6(A, lambda, E);
        q = lambda[wave - 1].real();
        if (!(q > kPropagating)) return false;
        degrees = std::atan(p / q) * 180.0f / kPiF;
        return true;
    }
};

// Horizontal slowness of incidence angle a (degrees): in the first fan
// interval whose upper angle reaches a, the fan's linear interpolation
// refined by regula falsi, every third step a bisection (the fan is coarse in
// angle near grazing incidence, where the interpolation may even leave the
// propagating wave). False when the fan does not reach the angle or no
// slowness of the interval gives it.
bool IncidenceSlowness(const IncidentMode& mode, int fan, float a, const float* angles,
                       const complex_f* slownesses, float& p, float& q) {
    bool found = false;
    p = Srav(fan, a, angles, slownesses, &found).real();
    // A wave at 90 degrees or beyond travels along the interface, or up.
    if (!found || !(std::fabs(a) < 90)) return false;
    int i = 0;
    while (angles[i + 1] < a)
        i++;
    float lo = slownesses[i].real(), hi = slownesses[i + 1].real();
    float angleLo = angles[i], angleHi = angles[i + 1];
    // The fan starts at the slowness that the first angle has in an isotropic
    // medium; a medium faster off the vertical has a larger angle there.
    if (angleLo > a && a >= 0) {
        lo = 0;
        angleLo = 0;
    }
    float degrees = 0;
    bool propagating = false;
    for (int k = 0; k < kRefinements; k++) {
        propagating = mode.At(p, q, degrees);
        if (propagating && std::fabs(degrees - a) <= kAngleAccuracy) return true;
        if (propagating && degrees < a) {
            lo = p;
            angleLo = degrees;
        } else {
            hi = p;
            angleHi = propagating ? degrees : 90.0f;
        }
        float next = lo + (a - angleLo) / (angleHi - angleLo) * (hi - lo);
        if (k % 3 == 2 || !(next > lo && next < hi)) next = 0.5f * (lo + hi);
        if (next == p) break;
        p = next;
    }
    propagating = mode.At(p, q, degrees);
    return propagating && std::fabs(degrees - a) <= kAngleTolerance;
}

} // namespace

int CAvoTask::Angles() const {
    return RangeCount(firstAngle, lastAngle, stepAngle);
}

int CAvoTask::Frequencies() const {
    return RangeCount(firstFreq, lastFreq, stepFreq);
}

int CAvoTask::FrequencyIndex(float f) const {
    return int(std::lround((double(f) - double(firstFreq)) / double(stepFreq)));
}

bool CheckAvoTask(const CAvoTask& t, bool attenuating) {
    const int wave = int(t.waveType);
    if (wave < 1 || wave > 3) {
        u_Error("Error! [Haskel] tipe of wave = %g: the incident wave must be 1 (P), 2 or 3 (S).\n",
                double(t.waveType));
        return false;
    }
    if (!(t.stepAngle > 0)) {
        u_Error("Error! [Haskel] step angle = %g: the angle step must be above 0 degrees.\n",
                double(t.stepAngle));
        return false;
    }
    if (!(t.stepFreq > 0)) {
        u_Error("Error! [Haskel] step frec = %g: the frequency step must be above 0 Hz.\n",
                double(t.stepFreq));
        return false;
    }
    if (!(t.lastAngle >= t.firstAngle)) {
        u_Error("Error! [Haskel] Last angle = %g lies below First angle = %g.\n", double(t.lastAngle),
                double(t.firstAngle));
        return false;
    }
    if (!(t.lastFreq >= t.firstFreq)) {
        u_Error("Error! [Haskel] Last frec = %g lies below First frec = %g.\n", double(t.lastFreq),
                double(t.firstFreq));
        return false;
    }
    if (attenuating && !(t.firstFreq > 0)) {
        u_Error("Error! [Haskel] First frec = %g: with attenuating layers the first frequency is the "
                "reference of their dispersion and must be above 0 Hz.\n",
                double(t.firstFreq));
        return false;
    }
    return true;
}

void PrepareAvoProfile(CLayerProfile& p) {
    for (int i = 0; i < p.n; i++) {
        p.density[i] /= 1000.0f;
        p.tilt[i] *= kDegree;
        p.azimuth[i] *= kDegree;
        for (int j = 0; j < 3; j++) {
            p.fractTilt[i][j] *= kDegree;
            p.fractAzimuth[i][j] *= kDegree;
        }
        // Keeps the S modes apart, so that the incident S type is one mode.
        p.epsilon[i] += 0.001f;
        p.delta[i] += 0.001f;
        p.gamma[i] += 0.001f;
    }
}

int AvoPhaseDegrees(complex_f z) {
    const double degrees = std::atan2(double(z.imag()), double(z.real())) * 180.0 / 3.141592653589793;
    return std::isfinite(degrees) ? int(std::lround(degrees)) : 0;
}

complex_f Srav(int nA, float angle, const float* angles, const complex_f* slownesses, bool* found) {
    // The whole fan: in an anisotropic top layer the angles of the first half
    // (built from the vertical velocity) may stop short of the last angle.
    const int entries = 4 * nA + 5;
    if (found) *found = true;
    for (int i = 0; i + 1 < entries; i++)
        if (angles[i + 1] >= angle)
            return slownesses[i] +
                   (angle - angles[i]) / (angles[i + 1] - angles[i]) * (slownesses[i + 1] - slownesses[i]);
    if (found) *found = false;
    return complex_f(0, 0);
}

int haskel_step(float f, const CAvoTask& task, const CLayerProfile& p, std::vector<AvoRecord>& records) {
    const int nA = task.Angles();
    const int wave = int(task.waveType);
    const float omega = f * kPiF / 500.0f;
    const float profileAzimuth = task.azimuth * kDegree;

    std::vector<matr6> C(static_cast<size_t>(p.n), matr6(6, 6));
    for (int i = 0; i < p.n; i++)
        FormUpr(i, f, task.firstFreq, p.qp[i], p.qs[i], p.density[i], complex_f(p.vp[i], 0.0f),
                complex_f(p.vs[i], 0.0f), p.epsilon[i], p.delta[i], p.gamma[i], p.tilt[i], p.azimuth[i],
                p.fractCount[i], p.fractDN, p.fractDT, p.fractTilt, p.fractAzimuth, C[size_t(i)],
                profileAzimuth);

    // A layer whose stiffness is not finite gives no coefficient at all: every
    // record carries infinite amplitudes, which the table writers refuse.
    for (const matr6& c : C)
        for (int i = 0; i < 36; i++)
            if (!std::isfinite(c.elem[i / 6][i % 6].real()) || !std::isfinite(c.elem[i / 6][i % 6].imag())) {
                records.assign(size_t(nA), AvoRecord{});
                for (int r = 0; r < nA; r++) {
                    NoCoefficients(task.Angle(r), f, records[size_t(r)]);
                    for (int k = 0; k < 6; k++)
                        records[size_t(r)][size_t(2 * k + 2)] = INFINITY;
                }
                return nA;
            }

    // Angle-slowness fan of the incident mode in the top layer.
    const int fan = int((task.lastAngle - task.firstAngle) / task.stepAngle + 1.5f);
    std::vector<complex_f> slownesses(static_cast<size_t>(4 * fan + 5));
    std::vector<float> angles(static_cast<size_t>(4 * fan + 5));
    FormMedlen(wave, complex_f(p.vp[0], 0.0f), complex_f(p.vs[0], 0.0f), int(task.firstAngle),
               int(task.lastAngle), p.density[0], C[0], fan, slownesses.data(), angles.data());

    records.assign(size_t(nA), AvoRecord{});
    const IncidentMode incident{C[0], p.density[0], wave};
    matr6 A(6, 6), E(6, 6), Eabove(6, 6), inverse(6, 6), S(6, 6), F(6, 6);
    complex_f lambda[6];
    bool warned = false;
    for (int r = 0; r < nA; r++) {
        AvoRecord& rec = records[size_t(r)];
        float p1 = 0, q = 0;
        if (!IncidenceSlowness(incident, fan, task.Angle(r), angles.data(), slownesses.data(), p1, q)) {
            if (!warned)
                u_Warning(
                    "Warning! At %g Hz the top layer has no %s wave at incidence angles from %g degrees on; "
                    "their records hold no coefficients.\n",
                    double(f), wave == 1 ? "P" : "S", double(task.Angle(r)));
            warned = true;
            NoCoefficients(task.Angle(r), f, rec);
            continue;
        }
        // The scattering matrix of the stack, folded layer by layer: block 11
        // transmits the down-going modes from the top to the bottom of the
        // stack, block 21 reflects them back to the top. Every factor stays
        // bounded, so thick layers and evanescent waves cannot overflow it.
        for (int i = 0; i < p.n; i++) {
            FormMatrA(p1, 0.0f, p.density[i], C[size_t(i)], A);
            const int split = sobmatr6(A, lambda, E);
            InverseMatrixClu(E, inverse);
            const matr6 D = LayerPhaseBlock(lambda, p.thickness[i], omega);
            if (i == 0) {
                S = D;
            } else {
                forms6(inverse * Eabove, F, split); // the interface between layers i-1 and i
                star(F, S, S);
                star(D, S, S);
            }
            Eabove = E;
        }

        rec[0] = IncidenceAngle(p1, q);
        rec[1] = f;
        for (int k = 0; k < 6; k++) {
            const complex_f z = S.elem[k][wave - 1];
            rec[size_t(2 * k + 2)] = RoundedAmplitude(z);
            rec[size_t(2 * k + 3)] = float(AvoPhaseDegrees(z));
        }
    }
    return nA;
}
