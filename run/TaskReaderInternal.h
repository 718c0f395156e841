// Functions of the task reader shared by its source files: the legacy task file,
// the wavelet file and the steps of the k2, receiver-line and shot sampling.
#pragma once

#include "run/TaskLookup.h"

class CCalc25D;
class CRudUzadorazDoc;

// Reads the legacy positional task file "Sim25D.in" of a homogeneous test
// medium and builds the model, the calculator's material and the wavelet from
// it; the result is ReadTask's.
int ReadLegacyTask(CCalc25D& calc, int& firstShot, int& lastShot, double& k2First, double& k2Last, int& nK2,
                   double& yOffset, double& firstLineY, double& lastLineY, int& nLines);

// Process 0 writes the document's wavelet and its derivative as the model
// grid file named by GetWaveletFileName; false after a message when it
// cannot.
bool WriteWaveletFile(const CCalc25D& calc);

// The k2 sampling of the "[2.5D]" keys "Number of k2", "Step of k2", "First
// k2" and "Last k2": a count above 1 is odd; without both ends they span
// -k2max .. k2max of DefaultK2Sampling, with its count unless a count or a
// step is given. False after a message for an unusable value.
bool ReadK2Sampling(const CTaskLines& lines, double& k2First, double& k2Last, int& nK2);

// The default k2 sampling of the loaded model and wavelet: k2max (rad/m)
// holds 2 pi f / v for the upper frequency f of the wavelet's band and the
// slowest velocity v (shear where there is one) inside the flat part of the
// synthesis taper; count (odd) gives a step whose crossline period exceeds
// twice the fastest P velocity times the record length.
struct K2Default {
    double k2max = 0;
    int count = 127;
};
K2Default DefaultK2Sampling(CRudUzadorazDoc& doc);
// The frequency (Hz) above which the document's wavelet keeps under 1/100 of
// its peak amplitude spectrum; 0 when the wavelet cannot be built.
double WaveletUpperFrequency(CRudUzadorazDoc& doc);

// The receiver lines of the "[2.5D]" keys "Y offset", "First line Y", "Last
// line Y", "Number of lines" and "Step of Y between lines". False after a
// message for an unusable value.
bool ReadReceiverLines(const CTaskLines& lines, double& yOffset, double& firstLineY, double& lastLineY,
                       int& nLines);

// The "[undersampling]" keys: which k2 of the nK2 of first .. last are
// computed (g_pbUseK2Flags) and how the others are rebuilt
// (g_nK2InterpolationOrder). The choice depends only on the keys and the
// sampling, so every process and every run of a task makes the same one.
// False after a message for an unusable value.
bool ReadUndersampling(const CTaskLines& lines, double k2First, double k2Last, int nK2);

// Rebuilds the shot list of a radial VSP around the first receiver ("[VSP]"
// keys, already in the calculator) and adjusts the shot range; false after a
// message when the model has no receiver to turn around.
bool BuildRadialShots(CCalc25D& calc, int& firstShot, int& lastShot);

// Reports a value that cannot be used and returns false.
bool RejectTaskValue(const char* section, const char* key, const char* why);
