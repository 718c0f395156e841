// The settings protocol printed after a model is loaded: surface, source,
// signal, attenuation, computation grid, gather, snapshots and time field.
#include "model/RudUzadorazDoc.h"

namespace {

// Each array holds first, last and step, in the order of the printed columns.
void PrintTable(const char* title, const double x[3], const double z[3], const double t[3]) {
    u_Print("%s\n   First       |    Last       |      Step     |\n%14g |%14g |%14g |  x-dimension\n"
            "%14g |%14g |%14g |  z-dimension\n%14g |%14g |%14g |  time\n"
            "________________________________________________\n",
            title, x[0], x[1], x[2], z[0], z[1], z[2], t[0], t[1], t[2]);
}

// Works on a copy, so the caller can shift the values for printing without touching the header.
void Triple(const DOC_RANGE& r, double out[3]) {
    out[0] = r.min;
    out[1] = r.max;
    out[2] = r.step;
}

} // namespace

// Only prints; the model is left unchanged. A direction of 1 to 3 names an axis or rotation plane
// chosen by the caller, and other values leave the wording to the header's flags. The second
// argument has no effect.
void CRudUzadorazDoc::Protocol(int direction, bool) {
    const CDocHeader& h = m_Header;
    const uint32_t g4 = Gcr4(), g5 = Gcr5();

    u_Print("__ %s surface\n", IsSurfaceInvisible() ? "Invisible" : IsSurfaceFree() ? "Free" : "Static");

    CString source;
    const int code = GetSourceDirectionType();
    const bool hBit = g5 & GCR5_HORIZONTAL, vBit = g5 & GCR5_VERTICAL;
    // The order of the tests matters: an exploding surface or horizon hides whatever the source
    // flags say, and "Double couple" is printed only when direction lies outside 0 to 3. Within
    // that range a coupled source goes on to the cases below.
    if (h.m_Gcn[2] == 1)
        source = "Exploding surface";
    else if (h.m_Gcn[2] == 2)
        source = "Exploding horizon";
    else if (h.m_Gcr[2] == 1 && (direction < 0 || direction > 3))
        source = "Double couple";
    else if (h.m_Gcr[2] == 2)
        source = "Passive (sliding)";
    else if (code > 4) {
        source = "Rotational";
        // The plane is the one normal to the axis: direction 1 (X) gives YZ. Direction 0 adds
        // nothing.
        static const char* const kPlanes[4] = {"", " YZ", " XZ", " XY"};
        source += kPlanes[direction];
    } else if ((h.m_Gcr[2] == 0 || h.m_Gcr[2] == 1) && !hBit && !vBit)
        source = "Omnidirectional compressional";
    else {
        static const char* const kWords[4] = {"", "X direction", "Y direction", "Vertical"};
        // The caller's direction goes before the flags. Direction 1 with m_Gcr[2] = 0, a direction
        // bit and the monopole bit set prints "X direction monopole".
        if (direction >= 1 && direction <= 3)
            source = kWords[direction];
        else if (code == 1 || code == 3)
            source = "Vertical";
        else if (hBit && !vBit)
            source = "Horizontal";
        else
            source = "Inclined"; // both direction bits of a dipole
        source += h.m_Gcr[2] == 0 && (g5 & GCR5_MONOPOLE) ? " monopole" : " dipole";
    }
    u_Print("__ %s source\n", source.GetString());

    CString signal;
    static const char* const kTypes[6] = {"", "Ricker", "Pouzirov", "Table", "Special", "Plane spector"};
    // The range check guards the table index; other types print plain "Signal". Only type 4 has a
    // kind, taken from m_Gcn[1]: kind 1 with minimum phase reads "Special simmetric wavelet min
    // phase signal".
    if (m_nPrSig >= 1 && m_nPrSig <= 5) {
        signal = kTypes[m_nPrSig];
        static const char* const kKinds[3] = {" single wavelet", " simmetric wavelet", " double wavelet"};
        if (m_nPrSig == 4 && h.m_Gcn[1] >= 0 && h.m_Gcn[1] <= 2) signal += kKinds[h.m_Gcn[1]];
        if (m_nSignMinPhase) signal += " min phase";
        signal += " signal";
    } else
        signal = "Signal";
    u_Print("__ %s of frequency %g Hz\n", signal.GetString(), h.Range(RG_S, RA_T).step);

    u_Print("__ Attenuation %s used\n", (g4 & GCR4_ATTENUATION) ? "is" : "is not");

    double x[3], z[3], t[3];
    const double ft0 = h.Range(RG_F, RA_T).min;
    Triple(h.Range(RG_G, RA_X), x);
    Triple(h.Range(RG_G, RA_Y), z);
    Triple(h.Range(RG_G, RA_T), t);
    // Computation times are printed relative to the start of the gather: a grid of 0 to 2000 with
    // a gather starting at -100 shows 100 to 2100. The step is a difference and stays as it is.
    t[0] -= ft0;
    t[1] -= ft0;
    PrintTable("_______ Computation Grid Parameters ____________", x, z, t);

    Triple(h.Range(RG_F, RA_X), x);
    Triple(h.Range(RG_F, RA_Y), z);
    Triple(h.Range(RG_F, RA_T), t);
    PrintTable("_______ Shotgather Parameters __________________", x, z, t);

    const DOC_RANGE& ht = h.Range(RG_H, RA_T);
    // Snapshots need a count that is not negative and a computation that runs past the first
    // snapshot time. Both times are the header's own, without the shift used above.
    if (h.m_Gcr[0] >= 0 && h.Range(RG_G, RA_T).max > ht.min) {
        Triple(h.Range(RG_H, RA_X), x);
        Triple(h.Range(RG_H, RA_Y), z);
        Triple(ht, t);
        // m_Gcr[0] is the number of steps skipped between snapshots: 4 skipped at a step of 10
        // gives a printed step of 50.
        t[2] = (h.m_Gcr[0] + 1) * ht.step;
        PrintTable("_______ Snapshot Parameters ____________________", x, z, t);
    } else
        u_Print("__ Snapshots aren't generated \n");

    if (!(g4 & GCR4_TIME_FIELD) && !(g5 & 0x1))
        u_Print("__ Time field isn't generated \n");
    else if (g4 & GCR4_TIME_FIELD) {
        static const char* const kFields[9] = {"First arrival",
                                               "Max energy",
                                               "Max displacement",
                                               "Max pressure",
                                               "Max divergence",
                                               "Max rotor",
                                               "Max divergence to rotor ratio",
                                               "Max vertical flow",
                                               "First energy/divergence"};
        const int type = GetTimeFieldType();
        // A type outside the table prints an empty name rather than indexing past its end.
        u_Print("__ %s time field is generated \n", type >= 0 && type <= 8 ? kFields[type] : "");
    }
}
