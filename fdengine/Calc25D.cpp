// Lifetime and memory of the plane calculator: construction, the per-cell arrays
// and the kernel globals that borrow them.
#include "fdengine/Calc25D.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fdengine/FdGlobals.h"
#include "fdengine/Kernels.h"

// The diagonal takes 0 to 5 and the upper triangle, row by row, 6 to 20. The table is symmetric,
// so C_IJ and C_JI share one slot: C46 and C64 both give 19, which is float 20 of the cell.
const int CCalc25D::pos6x6[6][6] = {
    {0, 6, 7, 8, 9, 10},    {6, 1, 11, 12, 13, 14}, {7, 11, 2, 15, 16, 17},
    {8, 12, 15, 3, 18, 19}, {9, 13, 16, 18, 4, 20}, {10, 14, 17, 19, 20, 5},
};

// GetLambda chains this table with pos6x6: for indices 1,3,1,3 both pairs give 4, and pos6x6[4][4]
// = 4 selects C55.
const int CCalc25D::pos3x3[3][3] = {{0, 5, 4}, {5, 1, 3}, {4, 3, 2}};

namespace {

// Fills the damping table for an nx x nz grid and time step dt (s).
void FillDampTable(int gridX, int gridZ, float dt) {
    // The table lies outside the calculator, so constructing another one overwrites it with values
    // for that grid and time step.
    for (int i = 0; i < kDampTableSize; ++i)
        _K[i] = GetK(i, i, gridZ, gridX, dt);
}

// The modulus globals in the order of the upper triangle by rows, with their
// Voigt indices, so AllocateMemory can point each at its slot.
struct ModulusGlobal {
    // Address of the global pointer itself, because binding and freeing both reassign it.
    float** global;
    int i, j;
};
const ModulusGlobal kModulusGlobals[21] = {
    {&A11, 1, 1}, {&A12, 1, 2}, {&A13, 1, 3}, {&A14, 1, 4}, {&A15, 1, 5}, {&A16, 1, 6}, {&A22, 2, 2},
    {&A23, 2, 3}, {&A24, 2, 4}, {&A25, 2, 5}, {&A26, 2, 6}, {&A33, 3, 3}, {&A34, 3, 4}, {&A35, 3, 5},
    {&A36, 3, 6}, {&A44, 4, 4}, {&A45, 4, 5}, {&A46, 4, 6}, {&A55, 5, 5}, {&A56, 5, 6}, {&A66, 6, 6},
};

// Frees an owned array and clears the kernel global that may borrow it.
template <class T> void FreeBorrowed(T*& owned, T*& global) {
    // The global is cleared only if it points at this very array, so one bound elsewhere survives.
    // The comparison has to come before the delete, while the pointer value is still valid.
    if (!owned) return;
    if (global == owned) global = nullptr;
    delete[] owned;
    owned = nullptr;
}

// The order must match the nine values of a cell, because AllocateMemory binds entry k to m_pField
// + k.
std::complex<float>** const kFieldGlobals[9] = {&v1, &v2, &v3, &t11, &t22, &t33, &t23, &t13, &t12};

} // namespace

CCalc25D::CCalc25D(int gridX, int gridZ, float dt, float dx, float dz)
    : m_avgInitTime(3), m_avgPlaneTime(3), m_avgExtraTime(3), m_nEstimateCounts{0, 0, 0, 0}, m_nShot(-1),
      m_nShotPoints(-1), m_nx(gridX), m_nz(gridZ), m_fDt(dt), m_fDx(dx), m_fDz(dz), m_nBorder(58),
      m_nPmlWidth(32), m_pModel(nullptr), m_pField(nullptr), m_dK2(0.0), m_dSuppressFreq(0.0), m_dF0(0.0),
      m_dT0(0.0), m_bOrtho(false), m_bShear(true), m_bDebug(false), m_pAttsP(nullptr), m_pAttsS(nullptr),
      m_pViscoM(nullptr), m_pViscoG(nullptr), m_nL(0), m_bApparentVelocity(false), m_bQFound(false),
      m_bAttenuation(true), m_bAniso(true), m_bTimeSection(false), m_nRadialShots(0),
      m_bHorizontalLayers(false), m_dAzimuthStart(0.0), m_dAzimuthStop(0.0), m_dAzimuthStep(0.0),
      m_bUseImpedance(false), m_bProfile(false), m_b3dRotation(false), m_bAzimuthVariant(false),
      m_b3dTraces(false), m_dProfileLeft(0.0), m_dProfileTop(0.0), m_dProfileRight(0.0),
      m_dProfileBottom(0.0), m_dProfileCos(0.0), m_dProfileSin(0.0), m_fAzimuth(0.0f), m_nAzimuthFrom(0),
      m_nAzimuthCount(0), m_nAzimuthStep(0), m_szModelName{}, m_bFoot(false), m_nSurfaceType(0),
      m_nSourceType(0), m_pC{}, m_pU{}, m_pTau{}, m_nCurX(0), m_nCurZ(0), m_nCurModel(0), m_nCurField(0),
      m_pVelDens(nullptr) {
    // Only the damping table is filled here; the arrays stay null until AllocateMemory, which must
    // succeed before the cell accessors are used.
    FillDampTable(gridX, gridZ, dt);
}

CCalc25D::~CCalc25D() {
    FreeMemory();
}

// Each pointer is nulled once its array is gone, so repeated calls do no harm; AllocateMemory and
// the destructor both rely on that.
void CCalc25D::FreeMemory() {
    if (m_pModel) {
        delete[] m_pModel;
        m_pModel = nullptr;
    }
    // These globals are cleared without checking whose array they point at, so the kernels can
    // serve only one calculator at a time.
    Ro = nullptr;
    for (const ModulusGlobal& g : kModulusGlobals)
        *g.global = nullptr;
    for (float*& slot : m_pC)
        slot = nullptr;
    if (m_pVelDens) {
        delete[] m_pVelDens;
        m_pVelDens = nullptr;
    }
    PVelocity = Density = SVelocity = nullptr;
    if (m_pField) {
        delete[] m_pField;
        m_pField = nullptr;
    }
    for (std::complex<float>** g : kFieldGlobals)
        *g = nullptr;
    for (std::complex<float>*& p : m_pU)
        p = nullptr;
    for (std::complex<float>*& p : m_pTau)
        p = nullptr;
    // The relaxation and attenuation globals borrow these arrays too; never leave
    // them pointing at freed memory.
    FreeBorrowed(m_pViscoM, VM);
    FreeBorrowed(m_pViscoG, VG);
    FreeBorrowed(m_pAttsP, LP);
    FreeBorrowed(m_pAttsS, LS);
}

// Grid size, m_nL, m_bAttenuation, m_bAniso and the layer width must be set beforehand, as they
// decide what is allocated. On false, the arrays obtained so far stay owned until the next
// FreeMemory.
bool CCalc25D::AllocateMemory() {
    FreeMemory();
    nx = m_nx;
    nz = m_nz;
    // Distances from a value to the same value one grid row further on: with nx = 100, 2200 floats
    // in the material block and 900 complex values in the wavefield.
    nxr = 22 * nx;
    nxc = 9 * nx;
    // Negative sizes count as 0, and widening before the product keeps it from overflowing int.
    const size_t n = static_cast<size_t>(m_nx > 0 ? m_nx : 0) * static_cast<size_t>(m_nz > 0 ? m_nz : 0);

    m_pModel = new (std::nothrow) float[22 * n];
    if (!m_pModel) return false;
    std::memset(m_pModel, 0, 22 * n * sizeof(float));

    // Value-initialised: every complex amplitude starts at 0.
    m_pField = new (std::nothrow) std::complex<float>[9 * n]();
    if (!m_pField) return false;

    m_pVelDens = new (std::nothrow) float[3 * n];
    if (!m_pVelDens) return false;
    // Unlike the interleaved material block, this one holds three runs of n floats, so the density
    // of cell c is m_pVelDens[n + c]. Its contents are undefined until written.
    PVelocity = m_pVelDens;
    Density = m_pVelDens + n;
    SVelocity = m_pVelDens + 2 * n;

    // The plain new expressions below throw when memory runs out; the handler turns that into the
    // same false result as the nothrow ones.
    try {
        if (g_bUsePML) pml.AllocateMemory(m_nx, m_nz, m_nPmlWidth, m_bAniso);
        if (m_nL < 1) {
            m_pViscoM = nullptr;
            m_pViscoG = nullptr;
            if (m_bAttenuation) {
                // Factor 1 (no attenuation) until the cell set-up writes each cell.
                m_pAttsP = new float[n];
                m_pAttsS = new float[n];
                std::fill(m_pAttsP, m_pAttsP + n, 1.0f);
                std::fill(m_pAttsS, m_pAttsS + n, 1.0f);
            }
        } else {
            // The records of a cell lie together: those of cell c start at c * m_nL, as
            // IsViscoCell expects.
            const size_t records = static_cast<size_t>(m_nL) * n;
            if (g_nGPU == 0) {
                m_pViscoG = new (std::nothrow) TViscoG[records];
                if (!m_pViscoG) return false;
                std::memset(static_cast<void*>(m_pViscoG), 0, records * sizeof(TViscoG));
            }
            m_pViscoM = new (std::nothrow) TViscoM_GPU[records];
            if (!m_pViscoM) return false;
            // Zero strengths with a relaxation time of 1 s form the elastic record, so a cell
            // counts as not attenuating until SetViscoRecords changes it.
            for (size_t r = 0; r < records; ++r)
                m_pViscoM[r] = TViscoM_GPU{0.0f, 0.0f, 1.0f};
        }
    } catch (const std::bad_alloc&) {
        return false;
    }

    // The kernel pointers to the material and wavefield are bound only here, after every
    // allocation has succeeded.
    Ro = m_pModel;
    // Float 0 of a cell is Ro, so the moduli start one further on.
    for (int k = 0; k < 21; ++k)
        m_pC[k] = m_pModel + (k + 1);
    for (int k = 0; k < 3; ++k)
        m_pU[k] = m_pField + k;
    // The stresses follow the three velocities: tau13 has Voigt position 4 and is therefore value
    // 7 of its cell.
    for (int k = 0; k < 6; ++k)
        m_pTau[k] = m_pField + 3 + k;
    for (int k = 0; k < 9; ++k)
        *kFieldGlobals[k] = m_pField + k;
    // A46, for example, takes m_pC[19], which is m_pModel + 20.
    for (const ModulusGlobal& g : kModulusGlobals)
        *g.global = m_pC[pos6x6[g.i - 1][g.j - 1]];
    // Both are null when relaxation mechanisms are in use or attenuation is off.
    LP = m_pAttsP;
    LS = m_pAttsS;
    return true;
}
