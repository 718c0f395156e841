// Plane set-up from the model document: the shot's window, the plane size,
// the receivers and the material of every cell from the bodies and the
// parameter grids.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "foundation/CString.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/RunControl.h"
#include "run/RunGlobals.h"
#include "run/RunLimits.h"

namespace {

// True until the first full set-up of the process, and again after a
// per-shot model document was loaded: the next set-up then builds the material.
bool g_bFirstSetup = true;

// The window (x range of the document's computation grid) whose material
// the calculator holds; a receivers-only set-up moves the window without
// building, so a later full set-up compares with this, not with the window
// it finds.
double g_dBuiltLeft = 0, g_dBuiltRight = 0;

// Material of one cell as InitCurrent takes it.
struct CellRecord {
    // FillCells seeds this with the name of the cell filled before. Only a body lookup or the
    // surface search changes it.
    std::string name;
    float density = 1.2f, vp = 300.0f, vs = 0.0f;
    // Cells above a free or static surface get no lookup and so keep these zeros, including the
    // quality factors below.
    float eps = 0.0f, del = 0.0f, gam = 0.0f, tilt = 0.0f, azimuth = 0.0f;
    int fractures = 0;
    // Room for three fracture sets; fractures counts the entries in use.
    float normal[3] = {}, tangential[3] = {}, fractureTilt[3] = {}, fractureAzimuth[3] = {};
    float qp = 0.0f, qs = 0.0f;
};

// A value given in per cent (or per mille) brought into -limit .. limit.
float Normalised(float v, float limit) {
    // With a limit of 0.4, 0.12 is returned unchanged, 12 becomes 0.12, and 150 becomes 1.5 and
    // then 0.15 in the loop.
    if (v >= -limit && v <= limit) return v;
    v *= 0.01f;
    while (v < -limit || v > limit)
        v *= 0.1f;
    return v;
}

// What the set-up of one window reads from the parameter grids.
struct GridPresence {
    // InitModel fills these by position, so their order must match its initializer. The qp flag
    // answers for both quality factors: Qs is read whenever Qp is present. Beyond announcing its
    // own grid, cv also decides whether the bodies have to be consulted.
    bool cv, sv, density, eps, del, gam, tilt, azimuth, qp;
};

// The material of the cells of one window from the document.
class CCellSampler {
  public:
    // Only references are held, so calc and grids must outlive the sampler. The plane's azimuth
    // and attenuation flag are read from calc at each lookup and have to be final before the first
    // one.
    CCellSampler(const CCalc25D& calc, const GridPresence& grids)
        : m_calc(calc), m_grids(grids), m_g(g_Doc.m_GridAnizotropy) {}

    // Whether the bodies are consulted at all (the surface search asks for
    // more than one body, the cells for at least one).
    bool PolygonsApply(size_t atLeast) const {
        // Without a P-velocity grid the bodies are the only source of velocity, so they are
        // consulted whatever bUsePolygons says and however many there are.
        return !m_grids.cv || (bUsePolygons && g_Doc.m_Polygons.size() >= atLeast);
    }

    // The body at (x, z), its base points brought up to date when it differs
    // from the body met last; -1 for none.
    int Body(float x, float z) {
        const int k = g_Doc.GetPolygonByPoint(x, z);
        // Neighbouring cells mostly share a body, so the update runs on a change of body instead
        // of for every cell. A point outside the bodies leaves m_nLast as it is, and coming back
        // to the same body costs no second update.
        if (k >= 0 && k != m_nLast) {
            CPolygon& p = g_Doc.m_Polygons[static_cast<size_t>(k)];
            p.UpdateBasePoints(p, g_Doc.m_Header);
            m_nLast = k;
        }
        return k;
    }

    // P-velocity of the surface search at (x, z); keeps vp where nothing gives one.
    void SurfaceProbe(float x, float z, CellRecord& cell) {
        const int k = PolygonsApply(2) ? Body(x, z) : -1;
        if (k >= 0) {
            const CPolygon& p = g_Doc.m_Polygons[static_cast<size_t>(k)];
            cell.name = p.m_strName.GetString();
            const CGeoPoint point(x, z);
            cell.vp = static_cast<float>(g_Doc.GetCVByPolygon(p, &point));
        } else {
            cell.name.clear();
            // With neither body nor grid the value from the row above stays. The search starts at
            // 0 and ends at the first value above 300, so a carried value cannot end it.
            if (m_grids.cv) cell.vp = m_g.GetCompressionalVelocity(x, z);
        }
    }

    // Full lookup of the cell's values at (x, z).
    void Lookup(float x, float z, CellRecord& cell) {
        const int k = PolygonsApply(1) ? Body(x, z) : -1;
        if (k >= 0)
            FromBody(g_Doc.m_Polygons[static_cast<size_t>(k)], k, x, z, cell);
        else
            FromGrids(x, z, cell);
    }

  private:
    // Merges a body with the grids value by value. A prevailing body supplies everything itself;
    // otherwise a grid that is present wins and the body fills in for the missing ones, so one
    // cell can mix both sources.
    void FromBody(const CPolygon& p, int k, float x, float z, CellRecord& cell) {
        cell.name = p.m_strName.GetString();
        const CGeoPoint point(x, z);
        // Body 0 never overrides a grid.
        const bool prevails = bUsePolygons && k > 0;
        const bool rasterOnly = m_grids.cv && !prevails;
        cell.vp = rasterOnly ? m_g.GetCompressionalVelocity(x, z)
                             : static_cast<float>(g_Doc.GetCVByPolygon(p, &point));
        // A P-velocity grid without a density grid gives 0 here instead of the body's density.
        // Correct then derives the density from vp where vp is above 300.
        if (prevails || (!m_grids.density && !m_grids.cv))
            cell.density = static_cast<float>(g_Doc.GetDensByPolygon(p, &point));
        else
            cell.density = m_grids.density ? m_g.GetDensity(x, z) : 0.0f;
        // The same choice as for density, but a 0 from a lone P-velocity grid stays 0, because
        // Correct derives vs only for negative values.
        if (prevails || (!m_grids.sv && !m_grids.cv))
            cell.vs = static_cast<float>(g_Doc.GetSVByPolygon(p, &point));
        else
            cell.vs = m_grids.sv ? m_g.GetShearVelocity(x, z) : 0.0f;
        cell.eps = m_grids.eps && !prevails ? m_g.GetEpsilon(x, z) : p.m_fEpsilon;
        cell.del = m_grids.del && !prevails ? m_g.GetDelta(x, z) : p.m_fDelta;
        cell.gam = m_grids.gam && !prevails ? m_g.GetGamma(x, z) : p.m_fGamma;
        const float azimuth =
            m_grids.azimuth && !prevails ? m_g.GetAzimuth(x, z) : static_cast<float>(p.Get3DAzimuth());
        // The kernels work in the plane's own direction, so the azimuth is taken relative to it: a
        // medium at 30 in a plane at 50 gives -20, or 20 when g_AnisOrientation is off.
        cell.azimuth = azimuth - m_calc.m_fAzimuth;
        if (!g_AnisOrientation) cell.azimuth = -cell.azimuth;
        cell.tilt = m_grids.tilt && !prevails ? m_g.GetPhiMedia(x, z) : p.Get3DAlpha();
        cell.fractures = p.GetNumFract();
        for (int s = 0; s < cell.fractures; ++s) {
            cell.normal[s] = Normalised(p.m_fFractDN[s], 1.0f);
            cell.tangential[s] = Normalised(p.m_fFractDT[s], 1.0f);
            cell.fractureTilt[s] = static_cast<float>(p.Get3DFractAlpha(s));
            cell.fractureAzimuth[s] = static_cast<float>(p.Get3DFractAzimuth(s)) - m_calc.m_fAzimuth;
        }
        // Zero factors keep FillCells from reporting a quality factor when attenuation is switched
        // off.
        if (!m_calc.m_bAttenuation) {
            cell.qp = cell.qs = 0.0f;
        } else if (m_grids.qp && !prevails) {
            cell.qp = m_g.GetQp(x, z);
            cell.qs = m_g.GetQs(x, z);
        } else {
            cell.qp = p.m_fQp;
            cell.qs = p.m_fQs;
        }
    }

    void FromGrids(float x, float z, CellRecord& cell) const {
        // An absent grid counts as 0, whatever its getter returns.
        auto grid = [x, z](bool present, float value) { return present ? value : 0.0f; };
        cell.vp = grid(m_grids.cv, m_g.GetCompressionalVelocity(x, z));
        cell.density = grid(m_grids.density, m_g.GetDensity(x, z));
        cell.vs = grid(m_grids.sv, m_g.GetShearVelocity(x, z));
        cell.eps = grid(m_grids.eps, m_g.GetEpsilon(x, z));
        cell.del = grid(m_grids.del, m_g.GetDelta(x, z));
        cell.gam = grid(m_grids.gam, m_g.GetGamma(x, z));
        cell.tilt = grid(m_grids.tilt, m_g.GetPhiMedia(x, z));
        cell.azimuth = grid(m_grids.azimuth, m_g.GetAzimuth(x, z));
        cell.fractures = 0;
        const bool q = m_grids.qp && m_calc.m_bAttenuation;
        cell.qp = q ? m_g.GetQp(x, z) : 0.0f;
        // Without Q grids or attenuation cell.qp is already 0 here, so both factors end up 0.
        cell.qs = q ? m_g.GetQs(x, z) : cell.qp;
    }

    const CCalc25D& m_calc;
    const GridPresence& m_grids;
    const CGridAnizotropy& m_g;
    int m_nLast = -1;
};

// The corrections every cell receives after its lookup.
void Correct(const CCalc25D& calc, CellRecord& cell) {
    const CGeoPointInfoAproximator& table = g_Doc.m_Header.m_Aproximator;
    // The table is entered with the full vp, so this comes before the halving below. Cells above a
    // free surface (vp 0) or a static one (vp exactly 300) do not pass the test and keep the
    // density FillCells gave them.
    if (cell.density <= 0.2f && cell.vp > 300.0f)
        cell.density = static_cast<float>(table.Interpolate(GPI_CV, GPI_DENS, cell.vp));
    // A negative vs asks for a value derived from vp, while 0 is a real value and stays. The
    // m_bShear test follows so that a plane without shear ends at 0 even after a derivation.
    if (cell.vs < 0.0f) cell.vs = static_cast<float>(table.Interpolate(GPI_CV, GPI_SV, cell.vp));
    if (!calc.m_bShear) cell.vs = 0.0f;
    cell.eps = Normalised(cell.eps, 0.4f);
    cell.del = Normalised(cell.del, 0.4f);
    cell.gam = Normalised(cell.gam, 0.4f);
    // An exploding horizon radiates up and down at once: half the speed
    // stands for the two-way travel time.
    if (g_Doc.IsExplodingHorizon()) {
        // The halving comes last because the table lookups above need the unhalved vp; 3000 m/s
        // becomes 1500.
        cell.vp *= 0.5f;
        cell.vs *= 0.5f;
    }
}

// Fills every cell; returns whether any cell was given a quality factor.
bool FillCells(CCalc25D& calc, int xFirst, int xLast, const GridPresence& grids) {
    const int b = calc.m_nBorder, gx = calc.m_nx, gz = calc.m_nz;
    const DOC_RANGE& wx = g_Doc.m_Header.Range(RG_G, RA_X);
    const DOC_RANGE& wz = g_Doc.m_Header.Range(RG_G, RA_Y);
    const double dx = calc.m_fDx, dz = calc.m_fDz;
    const bool freeSurface = g_Doc.IsSurfaceFree();
    const bool staticSurface = g_Doc.IsSurfaceStatic();
    CCellSampler sampler(calc, grids);
    std::string name;
    bool anyQ = false;
    const int64_t cells = static_cast<int64_t>(gx) * gz;
    int64_t done = 0;
    // The top row must be filled first: it finds the surface of each column, and all later rows
    // compare with it.
    for (int i = 0; i < gz; ++i) {
        // Border rows repeat the nearest model row. With b = 20 and gz = 200, row 5 gives 0 and
        // row 195 gives 159.
        const int ic = std::max(b, std::min(i, gz - b - 1)) - b;
        for (int j = 0; j < gx; ++j) {
            // Columns outside xFirst .. xLast - 1 repeat the nearest one inside. With b = 20 and
            // xFirst = 30, columns 0 to 30 all sample model column 10.
            const int jc = std::max(xFirst, j < xLast ? j : xLast - 1) - b;
            const float x = static_cast<float>(jc * dx + wx.min);
            float z = static_cast<float>(ic * dz + wz.min);
            CellRecord cell;
            // Cells read from the grids or lying above a free or static surface set no name of
            // their own and go on with this one.
            cell.name = name;
            if (i == 0) {
                // Surface search of the column: the first depth below which the
                // P-velocity exceeds 300 m/s.
                cell.vp = 0.0f;
                // If no depth qualifies, surface stays gz and every later row of the column counts
                // as above the surface.
                int row = ic, surface = gz;
                for (; row < gz - b; ++row) {
                    z = static_cast<float>(row * dz + wz.min);
                    sampler.SurfaceProbe(x, z, cell);
                    if (cell.vp > 300.0f) {
                        // The search counts model rows, the surface is kept as a plane row: model
                        // row 7 with a border of 20 is stored as 27. A surface at the model's top
                        // is therefore row b, with the border rows above it.
                        surface = row + b;
                        break;
                    }
                }
                // Appended in column order, so that entry j belongs to column j.
                calc.m_vSurfaceRow.push_back(surface);
                // Here z is the depth at which the search stopped, so the top row takes the
                // material found there.
                sampler.Lookup(x, z, cell);
            } else if (i < calc.m_vSurfaceRow[static_cast<size_t>(j)]) {
                if (freeSurface) {
                    // With vp at 0, Correct does not replace this density by one from the table.
                    cell.vp = cell.vs = 0.0f;
                    cell.density = g_Doc.DoSourceWaveSuppression() ? 0.0001f : 0.0f;
                } else if (staticSurface) {
                    cell.density = 100000.0f;
                    cell.vp = 300.0f;
                    cell.vs = 0.0f;
                } else {
                    // With neither kind of surface, the material of the surface row is continued
                    // upwards to the plane's top.
                    const int surface = calc.m_vSurfaceRow[static_cast<size_t>(j)];
                    sampler.Lookup(x, static_cast<float>((surface - b) * dz + wz.min), cell);
                }
            } else {
                sampler.Lookup(x, z, cell);
            }
            Correct(calc, cell);
            name = cell.name;
            anyQ = anyQ || cell.qp > 0.0f || cell.qs > 0.0f;

            // InitCurrent receives no coordinates, so the cell has to be selected first.
            calc.SetPos(j, i);
            if (calc.m_bAniso)
                calc.InitCurrent(cell.name.empty() ? nullptr : cell.name.c_str(), cell.density, cell.vp,
                                 cell.vs, cell.eps, cell.del, cell.gam, cell.tilt, cell.azimuth,
                                 cell.fractures, cell.normal, cell.tangential, cell.fractureTilt,
                                 cell.fractureAzimuth, cell.qp, cell.qs);
            else {
                const float none[3] = {};
                calc.InitCurrent(nullptr, cell.density, cell.vp, cell.vs, 0, 0, 0, 0, 0, 0, none, none, none,
                                 none, cell.qp, cell.qs);
            }
            // Multiplying before dividing keeps the integer percentage from staying 0 until the
            // end; the 64-bit counter leaves room for the factor of 100.
            u_Percent(static_cast<int>(++done * 100 / cells), 101, 0, 0);
        }
    }
    return anyQ;
}

} // namespace

// The window is stored in both cases, but with built false the first-setup flag forces a build
// before it is compared.
void SetPlaneMaterialBuilt(bool built) {
    g_bFirstSetup = !built;
    g_dBuiltLeft = g_Doc.m_Header.Range(RG_G, RA_X).min;
    g_dBuiltRight = g_Doc.m_Header.Range(RG_G, RA_X).max;
}

// Works from cheap to costly: document and window, plane size, receivers, dictionary, then memory
// and cells. It can stop after the receivers when the held material still fits, or after the
// dictionary when only receivers were asked for. The kept case is tested first, so a
// receivers-only call in an unchanged window also returns kInitModelKept.
int InitModel(CCalc25D& calc, int shot, bool receiversOnly) {
    CDocHeader& h = g_Doc.m_Header;
    calc.m_dF0 = h.Range(RG_S, RA_T).step;

    if (g_bMultiVekFiles && shot != g_Doc.GetLastShot() && calc.m_nRadialShots == 0) {
        if (!g_Doc.LoadData(shot)) {
            u_Error("Error! The model file of shot %d cannot be loaded.\n", shot);
            return kInitModelFailed;
        }
        // The loaded document's grid steps are overwritten with the calculator's before
        // PrepareCompGridParameters uses the header, so the plane keeps the steps of the run.
        h.Range(RG_G, RA_X).step = calc.m_fDx;
        h.Range(RG_G, RA_Y).step = calc.m_fDz;
        h.Range(RG_G, RA_T).step = calc.m_fDt;
        g_Doc.Protocol(-1, false);
        g_bFirstSetup = true;
    }

    g_Doc.m_ExplPoints.SetCurPoint(shot);
    calc.m_nShot = shot;

    g_Doc.PrepareCompGridParameters();
    const DOC_RANGE& wx = h.Range(RG_G, RA_X);
    // The bounds are compared exactly, so the slightest shift of the window rebuilds. Horizontal
    // layers always rebuild, since radial shots take a new azimuth for each shot and the cells
    // depend on it.
    const bool keep =
        !g_bFirstSetup && !calc.m_bHorizontalLayers && wx.min == g_dBuiltLeft && wx.max == g_dBuiltRight;

    const DOC_RANGE& wz = h.Range(RG_G, RA_Y);
    const int b = calc.m_nBorder;
    const double step = calc.m_fDx;
    calc.m_rcArea = CRectR(wx.min, wz.min, wx.max, wz.max);
    const int64_t nx = PlaneCellsAlong(wx.max - wx.min, step, b);
    const int64_t nz = PlaneCellsAlong(wz.max - wz.min, step, b);
    // Sizes are checked in 64 bits before they are narrowed to int; a negative count counts as too
    // large.
    if (nx < 0 || nz < 0 || nx * nz > kMaxPlaneCells) {
        u_Error("Error! The plane of shot %d at a step of %g m would have more than %" PRId64
                " cells, more than the kernels can index.\n",
                shot, step, kMaxPlaneCells);
        return kInitModelFailed;
    }
    calc.m_nx = static_cast<int>(nx);
    calc.m_nz = static_cast<int>(nz);

    std::vector<int> receivers;
    if (calc.m_bTimeSection)
        receivers = {g_Doc.GetCurExplPointX(b), g_Doc.GetCurExplPointZ(b)};
    else
        g_Doc.GetCurReceivers(b, receivers);
    // Set before the early returns, because the receivers can change with the shot even where the
    // material does not.
    calc.SetReceivers(receivers);
    if (keep) return kInitModelKept;

    const char* dictionary = g_Doc.m_GridAnizotropy.m_szFileName[GRID_FILE_FORMUPR];
    if (dictionary[0]) {
        if (!calc.LoadFormUprFile(dictionary)) {
            u_Error("\n.. Unable to load file '%s'\n", dictionary);
            return kInitModelFailed;
        }
        u_Print("Polygon elasticity matricies has been loaded from '%s'.\n", dictionary);
    }
    // Material and its recorded window are left untouched, so a later full set-up still compares
    // with what is held.
    if (receiversOnly) return kInitModelReceivers;

    u_Print("\n.. Model preparation for shot # %d\n", shot);
    CTimer timer;
    timer.Start();
    CGridAnizotropy& grids = g_Doc.m_GridAnizotropy;
    // The grids must be loaded before their presence is queried below; they are released again
    // once the cells are filled.
    grids.LoadGrids();

    u_Print(".. Required memory: %" PRId64 " MB\n",
            PlaneMemoryMB(calc.m_nx, calc.m_nz, calc.m_nL, g_nGPU != 0, g_bUsePML, calc.m_nPmlWidth,
                          calc.m_bAniso));
    if (!calc.AllocateMemory()) {
        u_Error("\nError! Matrices were not created. Memory Allocation Error!\n");
        return kInitModelFailed;
    }

    // Reset before the cells are filled, since a visco-elastic plane is judged by it afterwards
    // and a value from an earlier build would count as this one's.
    calc.m_bQFound = false;
    const GridPresence present = {
        grids.IsCV_Present(),     grids.IsSV_Present(),     grids.IsDencityPresent(),
        grids.IsEpsilonPresent(), grids.IsDeltaPresent(),   grids.IsGammaPresent(),
        grids.IsPhiPresent(),     grids.IsAzimuthPresent(), grids.m_pGrid[GRID_QP] != nullptr};

    int xFirst = b, xLast = calc.m_nx - b - 1;
    if (present.cv) {
        // Picks the first column past the grid's left edge. With the window at 100, the grid from
        // 105 and a step of 10, 1.5 is cut to 1, which is x = 110. A grid starting left of the
        // window gives b.
        xFirst = b + std::max(0, static_cast<int>((grids.m_dLeft - wx.min) / calc.m_fDx + 1.0));
        xLast = std::min(xLast, static_cast<int>((grids.m_dRight - wx.min) / calc.m_fDx + b));
        if (xFirst >= xLast) {
            u_Print("\nModel/grid mismatch: the model X=%g..%g, the grid X=%g..%g. Model initialization "
                    "failed!\n",
                    wx.min, wx.max, grids.m_dLeft, grids.m_dRight);
            return kInitModelNoOverlap;
        }
    }

    g_Doc.GetMaxCV(true);
    // FillCells appends one entry per column, so leftovers would shift every index.
    calc.m_vSurfaceRow.clear();
    // Has to precede FillCells, which subtracts this azimuth from those of the bodies. The factor
    // turns radians into degrees.
    if (calc.m_nRadialShots > 0 && calc.m_bHorizontalLayers)
        calc.m_fAzimuth =
            static_cast<float>(g_Doc.m_ExplPoints.GetPointRadVSPAngle(shot) * 57.29577957855229);

    const bool anyQ = FillCells(calc, xFirst, xLast, present);

    // An elastic plane attenuates through its cells' factors, a visco-elastic
    // one through its relaxation mechanisms; without any quality factor the
    // plane is simply elastic.
    const bool attenuating = calc.m_nL > 0 ? calc.m_bQFound : anyQ;
    if (!attenuating) {
        if (calc.m_nL > 0) {
            u_Print("Warning! Visco-Elastic equation without Q-factor specified in the model. Downgrading to "
                    "Elastic simulation.");
            // The relaxation arrays go together with m_nL = 0, which makes the globals below null
            // as well.
            delete[] calc.m_pViscoM;
            delete[] calc.m_pViscoG;
            calc.m_pViscoM = nullptr;
            calc.m_pViscoG = nullptr;
            calc.m_nL = 0;
        }
        calc.m_bAttenuation = false;
    }
    // Taken after the possible downgrade, so that the globals never point at the arrays deleted
    // above.
    VM = calc.m_nL > 0 ? calc.m_pViscoM : nullptr;
    VG = calc.m_nL > 0 ? calc.m_pViscoG : nullptr;
    grids.Clear();

    const bool suppression = (static_cast<uint32_t>(h.m_Gcr[5]) & 0x2u) != 0;
    calc.Prepare(suppression ? h.Range(RG_S, RA_T).step : 0.0, g_Doc.m_dSignT1);
    g_bUsePML_N = calc.m_bAniso && !calc.m_bOrtho;
    if (calc.m_bDebug) calc.WriteDebugFiles();
    if (g_Monitor.enable) calc.WriteMonitorPQR();

    timer.Stop();
    calc.m_avgInitTime.AddSample(timer.GetElapsedSec());
    // Records the window this material belongs to, which lets the next shot in the same window
    // keep it.
    SetPlaneMaterialBuilt(true);
    return kInitModelBuilt;
}
