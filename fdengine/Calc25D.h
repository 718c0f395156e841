// Calculator of one crossline wave-number (k2) plane: grid, per-cell material,
// complex wavefield, sources, receivers and the task settings that shape a plane.
#pragma once

#include <complex>
#include <map>
#include <string>
#include <vector>

#include "fdengine/KernelGlobals.h"
#include "fdengine/ViscoCalc.h"
#include "foundation/CString.h"

// Direction code of a dipole, monopole or couple source.
enum eDirection { eDirNone = 0, eDirX = 1, eDirY = 2, eDirZ = 3 };

// One shot record of the task (the task reader empties the list; no field of it
// is read by the engine).
struct T25DShot {
    int nShot = 0;
};

// CCalc25D owns the material block (22 floats per cell: scaled buoyancy, then 21
// scaled moduli), the wavefield (9 complex values per cell: v1, v2, v3, t11,
// t22, t33, t23, t13, t12), the velocity/density block, the attenuation and
// relaxation arrays. AllocateMemory points the process-wide kernel globals
// (KernelGlobals.h) at these arrays; the update kernels and the GPU upload reach
// the plane only through them. Every array is stored row after row, cell index
// c = iz*nx + ix. The calculator is written by the main thread only; during
// stepping the worker threads read m_fDt and m_nL through pCalc.
class CCalc25D {
  public:
    // Slot of modulus C_IJ in a cell is 1 + pos6x6[I-1][J-1].
    static const int pos6x6[6][6];
    // Voigt position (0..5: 11, 22, 33, 23, 13, 12) of stress tau_ij.
    static const int pos3x3[3][3];

    CAvgEstimator m_avgInitTime;  // seconds of plane set-up, last 3 planes
    CAvgEstimator m_avgPlaneTime; // seconds of a plane's time loop, last 3 planes
    CAvgEstimator m_avgExtraTime; // third series of the run-time estimate
    int m_nEstimateCounts[4];
    int m_nShot;                    // shot of the plane in work; -1
    int m_nShotPoints;              // shot points of the model document; -1
    int m_nx, m_nz;                 // grid size in cells
    float m_fDt;                    // time step, s
    float m_fDx, m_fDz;             // cell size, m
    int m_nBorder;                  // absorbing border on every side, cells; 58
    int m_nPmlWidth;                // perfectly matched layer width, cells; 32
    std::vector<int> m_vSurfaceRow; // per column: first medium row below the free surface
    float* m_pModel;                // material block, 22 floats per cell
    std::complex<float>* m_pField;  // wavefield, 9 complex values per cell
    std::vector<int> m_vReceivers;  // receiver cells, iz*nx + ix
    std::vector<int> m_vSources;    // source cells as pairs (ix, iz)
    std::vector<float> m_vSourceWeights;
    std::vector<double> m_vSlipAngles; // fault-slip angle per source, rad
    double m_dK2;                      // crossline wave number, 1/m
    double m_dSuppressFreq;            // SV-suppression taper frequency, Hz; 0 = none
    double m_dF0;                      // reference frequency of attenuation and PML, Hz
    double m_dT0;                      // time origin of the taper, s
    bool m_bOrtho;                     // no coupling modulus anywhere: orthorhombic kernels
    bool m_bShear;                     // false: acoustic simulation
    bool m_bDebug;
    float* m_pAttsP;        // per-cell P attenuation factor (m_nL == 0 with attenuation)
    float* m_pAttsS;        // per-cell S attenuation factor
    TViscoM_GPU* m_pViscoM; // m_nL records per cell
    TViscoG* m_pViscoG;     // m_nL records per cell, CPU path only
    int m_nL;               // relaxation mechanisms, 0 = elastic
    bool m_bApparentVelocity;
    bool m_bQFound;
    bool m_bAttenuation;
    bool m_bAniso;
    bool m_bTimeSection;
    int m_nRadialShots;
    bool m_bHorizontalLayers;
    double m_dAzimuthStart, m_dAzimuthStop, m_dAzimuthStep; // degrees
    bool m_bUseImpedance;
    bool m_bProfile;
    bool m_b3dRotation;
    bool m_bAzimuthVariant;
    bool m_b3dTraces;
    std::vector<T25DShot> m_vShots;
    double m_dProfileLeft, m_dProfileTop, m_dProfileRight, m_dProfileBottom;
    double m_dProfileCos, m_dProfileSin;
    float m_fAzimuth; // 3-D rotation azimuth, degrees
    int m_nAzimuthFrom, m_nAzimuthCount, m_nAzimuthStep;
    char m_szModelName[200];
    bool m_bFoot;
    int m_nSurfaceType;             // 1 free, 2 invisible, 3 static, 4 free with surface waves
    int m_nSourceType;              // 0..10, see the source passes
    float* m_pC[21];                // modulus slots of cell 0 (stride 22)
    std::complex<float>* m_pU[3];   // velocities of cell 0 (stride 9)
    std::complex<float>* m_pTau[6]; // stresses of cell 0 in Voigt order (stride 9)
    int m_nCurX, m_nCurZ;           // current cell
    int m_nCurModel;                // 22*(m_nCurZ*nx + m_nCurX)
    int m_nCurField;                // 9*(m_nCurZ*nx + m_nCurX)
    CRectR m_rcArea;                // model area of the plane, m
    CViscoCalc m_visco;
    std::map<std::string, std::vector<double>> m_mapFormUpr; // named moduli, GPa
    float* m_pVelDens; // P-velocity, density, S-velocity blocks of nx*nz floats

    CCalc25D(int nx, int nz, float dt, float dx, float dz);
    virtual ~CCalc25D();
    CCalc25D(const CCalc25D&) = delete;
    CCalc25D& operator=(const CCalc25D&) = delete;

    // Memory (Calc25D.cpp).
    bool AllocateMemory();
    void FreeMemory();

    // Accessors of the current cell: inline, no lock, no range check.
    int SetPos(int ix, int iz) {
        m_nCurX = ix;
        m_nCurZ = iz;
        const int c = iz * m_nx + ix;
        m_nCurField = 9 * c;
        m_nCurModel = 22 * c;
        return m_nCurModel;
    }
    int CurCell() const { return m_nCurZ * m_nx + m_nCurX; }
    float* Ri() { return m_pModel + m_nCurModel; }
    float* Ai(int i, int j) { return m_pC[pos6x6[i - 1][j - 1]] + m_nCurModel; }
    float* PVel() { return PVelocity + CurCell(); }
    float* Dens() { return Density + CurCell(); }
    float* SVel() { return SVelocity + CurCell(); }
    float* AttsP() { return m_pAttsP + CurCell(); }
    float* AttsS() { return m_pAttsS + CurCell(); }
    std::complex<float>* u1() { return m_pU[0] + m_nCurField; }
    std::complex<float>* u2() { return m_pU[1] + m_nCurField; }
    std::complex<float>* u3() { return m_pU[2] + m_nCurField; }
    std::complex<float>* tau11() { return m_pTau[0] + m_nCurField; }
    std::complex<float>* tau22() { return m_pTau[1] + m_nCurField; }
    std::complex<float>* tau33() { return m_pTau[2] + m_nCurField; }
    std::complex<float>* tau23() { return m_pTau[3] + m_nCurField; }
    std::complex<float>* tau13() { return m_pTau[4] + m_nCurField; }
    std::complex<float>* tau12() { return m_pTau[5] + m_nCurField; }
    static float** GetRo() { return &Ro; }
    float** GetA(int i, int j) { return &m_pC[pos6x6[i - 1][j - 1]]; }
    std::complex<float>** GetU(int i) { return &m_pU[i - 1]; }
    std::complex<float>** GetTau(int i, int j) { return &m_pTau[pos3x3[i - 1][j - 1]]; }
    float** GetLambda(int i, int j, int k, int l) {
        return &m_pC[pos6x6[pos3x3[i - 1][j - 1]][pos3x3[k - 1][l - 1]]];
    }

    bool IsOmnidirectional() const { return m_nSourceType == 0; }
    bool IsXDirectionStress() const { return m_nSourceType == 1 || m_nSourceType == 4; }
    bool IsYDirectionStress() const { return m_nSourceType == 2 || m_nSourceType == 5; }
    bool IsZDirectionStress() const { return m_nSourceType == 3 || m_nSourceType == 6; }
    bool IsMonopoleStress() const { return m_nSourceType >= 4 && m_nSourceType <= 6; }
    bool IsCoupleStress() const { return m_nSourceType >= 7 && m_nSourceType <= 9; }
    bool IsSlidingStress() const { return m_nSourceType == 10; }
    bool IsSurfaceFree() const { return m_nSurfaceType == 1 || m_nSurfaceType == 4; }
    bool IsSurfaceFreeWithSurfaceWaves() const { return m_nSurfaceType == 4; }
    bool IsSurfaceStatic() const { return m_nSurfaceType == 3; }
    bool IsSurfaceInvisible() const { return m_nSurfaceType == 2; }
    bool IsSurfaceUnknown() const { return m_nSurfaceType < 1 || m_nSurfaceType > 4; }
    void SetSurfaceFree() { m_nSurfaceType = 1; }
    void SetSurfaceInvisible() { m_nSurfaceType = 2; }
    void SetSurfaceStatic() { m_nSurfaceType = 3; }
    void SetSurfaceFreeWithSurfaceWaves() { m_nSurfaceType = 4; }

    // Time step (Calc25D_Step.cpp). t in s, advanced by m_fDt; signal is the
    // source value of this step. The caller tests threads_exit afterwards.
    void ModelingStep(double& t, double signal);
    // Injects signal x weight at every source, last pair first, through the force
    // (force true) or the stress branch of ApplySignal; thread 0 only.
    void SourcePass(bool force, double signal);

    // Sources (Calc25D_Sources.cpp).
    void SetStressType(bool monopole, bool sliding, bool couple, eDirection direction);
    void SetShotPos(const std::vector<int>& cells, float k2, int shot, const CRectR& area);
    void ApplySignal(int index, bool force, double sample);
    bool AreSourcesAtFreeSurface();
    bool IsWaveletShifted();

    // Cell material set-up (Calc25D_Setup.cpp). InitCurrent fills the current
    // cell from density (kg/m^3), velocities (m/s), Thomsen parameters, tilt and
    // azimuth (degrees), koltr fracture sets and quality factors (0 = none);
    // returns 1, or 0 after a message when a quality factor was refused.
    // Prepare scales and classifies the filled block, once per filling.
    int InitCurrent(const char* name, float ro, float vp, float vs, float eps, float del, float gam,
                    float alpha1, float phi1, int koltr, const float* en, const float* et,
                    const float* alpha2, const float* phi2, float qp, float qs);
    void Prepare(double suppressFreq, double t0);

    // Receivers (Calc25D_Receivers.cpp). positions: pairs (ix, iz).
    void SetReceivers(const std::vector<int>& positions);
    void GetReceiverU(int k, const std::complex<float>& w, float* out);
    void GetReceiverTau(int i, int j, const std::complex<float>& w, float* out);
    void GetReceiverTauNorm(const std::complex<float>& w, float* out);

    // Snapshots and plane-to-grid conversion.
    float* ToFloat(std::complex<float>* component, CSizeN& size, CRectR& rect, const std::complex<float>& w,
                   bool cutBorder);
    float* ToFloatTauNorm(CSizeN& size, CRectR& rect, const std::complex<float>& w, bool cutBorder);
    float* ToFloat(float* slot, CSizeN& size, CRectR& rect, const float& w, bool cutBorder);
    void FitStepSize(CSizeN& size, CRectR& rect);
    bool SaveSingleSnapshot(float* grid, const char* path, bool withBorder);
    bool SaveSingleSnapshotQVF(float* a, float* b, float* c, const char* path, double step, bool withBorder,
                               bool pqrLetters);
    void WriteMonitorPQR();
    void WriteDebugFiles();

    // Recovery files (Calc25D_Recovery.cpp). arrays: the plane job's eight trace
    // buffers (real Ux Uy Uz Uc, imaginary Ux Uy Uz Uc) of count floats each.
    // RecoveryFilePath writes the name into out (outSize bytes); false, with out
    // empty, when the name does not fit.
    bool RecoveryFilePath(int shot, const char* folder, char* out, size_t outSize = kRecoveryPathSize);
    bool SaveRecoveryInfo(double t, int shot, const char* folder, float** arrays, int count);
    bool LoadRecoveryInfo(double& t, int shot, const char* folder, float** arrays, int count,
                          bool backup = false);
    static constexpr size_t kRecoveryPathSize = 4096; // buffer size of the plane job's callers
    static constexpr int kRecoveryArrays = 8;         // trace buffers a recovery file holds

    // Named-stiffness dictionary.
    bool LoadFormUprFile(const char* path);
    bool SetFormUprFromDict(const char* name);

    // Profile coordinates, component names, run-time estimate, material utilities.
    void PtModelToProf(CPointR p, CPointR& out);
    void PtProfToModel(CPointR p, CPointR& out);
    void PtModelToAzim(CPointR source, CPointR receiver, CPointR& sourceOut, CPointR& receiverOut);
    CString GetComponentStr(int k);
    double GetEstimatedTimeInMinutes(int from, int to);
    void SetExtendedArea(const CRectR& full);
    bool AvgX(float* slot, int x1, int x2);
    bool AvgY(float* slot, int x1, int x2);
    bool Avg5(int x1, int x2);
    bool CopyDataTo(int ix, int iz);

    // ---- Further member declarations of the engine's later files go below. ----

    // Relaxation records of the current cell (Calc25D_Visco.cpp).
    // Stores kp, ks, kd (m_nL entries each) as the current cell's records. The
    // cell set-up of a visco-elastic plane calls it for every cell, elastic ones
    // included (they get the elastic record (0, 0, 1 s)).
    void SetViscoRecords(const float* kp, const float* ks, const float* kd);
    // Whether cell c attenuates: its first record is not the elastic record.
    // (kd < 1 cannot tell: an attenuating mechanism's relaxation time reaches
    // 1 s and more at reference frequencies of about 1.3 Hz and below.)
    bool IsViscoCell(int c) const {
        return m_pViscoM != nullptr && m_nL > 0 && c >= 0 && c < m_nx * m_nz &&
               IsAttenuatingRecord(m_pViscoM[static_cast<size_t>(c) * m_nL]);
    }

    // Cell set-up state (Calc25D_Setup.cpp): true between Prepare and the next
    // InitCurrent, so a second Prepare of one filling never scales twice.
    bool m_bModelScaled = false;
    // Attenuation factors of the elastic kernels for quality factors qp, qs,
    // reference frequency f0 (Hz) and time step dt (s): (1 - pi/q)^(2 f0 dt), 1
    // without a factor. False after a message when a factor lies between 0.01 and
    // pi, where the base is negative; the factors are then 1.
    static bool ElasticAttenuationFactors(float qp, float qs, double f0, float dt, float& lp, float& ls);
};

// Number of times CCalc25D::InitCurrent computed a cell's moduli since program
// start (cells served by its cache or by the named-stiffness dictionary do not
// count); lets callers see how well the cache serves a model.
long long CellModuliComputations();
