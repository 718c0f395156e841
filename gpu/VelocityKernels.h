// Device velocity half step, one thread per cell, with the damping border or a
// perfectly matched layer.
//
// Staggered cell (ix, iz), x to the right, z downward, y collocated:
//
//        t13 ---- u3, t23 ---- t13        row iz - 1/2
//         |                     |
//      u1, t12   t11 t22 t33   u1(ix+1)   row iz
//                  u2
//         |                     |
//        t13(iz+1) -- u3(iz+1) --        row iz + 1/2
//
// u1 pairs with t11 of c-1 and c and t13 of c and c+W; u2 with t12 of c and
// c+1 and t23 of c and c+W; u3 with t13 of c and c+1 and t33 of c-W and c. The
// crossline derivative is i*k2dx times the collocated stress.
#pragma once

#include "gpu/StressKernels.h"

namespace devk {

template <int Mode> SIM25D_HD void VelocityCell(const T25DTask_U& r, const T25DPML* pml, int ix, int iz) {
    const int W = r.a.width;
    const long long plane = static_cast<long long>(W) * r.a.height;
    const long long c = static_cast<long long>(iz) * W + ix;
    const float* const ro = r.ro;
    if (ro[kPlaneA33 * plane + c] == 0.0f) return; // void cell, padding or grid edge
    const TDeviceField& f = r.f;
    const float b = ro[c];
    const float kb = b * r.k2dx;

    StressDiffs d;
    d.d11x = Load(f.t11[c]) - Load(f.t11[c - 1]);
    d.d12x = Load(f.t12[c + 1]) - Load(f.t12[c]);
    d.d13x = Load(f.t13[c + 1]) - Load(f.t13[c]);
    d.d33z = Load(f.t33[c]) - Load(f.t33[c - W]);
    d.d23z = Load(f.t23[c + W]) - Load(f.t23[c]);
    d.d13z = Load(f.t13[c + W]) - Load(f.t13[c]);
    if (Mode == kConvolutional) ConvolveStressDifferences(*pml, ix, iz, d);
    if (Mode == kSplit) SplitCorrectStresses(*pml, ix, iz, d);

    // du1/dt = b (dt11/dx + dt13/dz + ik2 t12), and likewise for u2.
    cplx u1 = Load(f.u1[c]) + (b * (d.d11x + d.d13z) + TimesI(kb, Load(f.t12[c])));
    cplx u2 = Load(f.u2[c]) + (b * (d.d12x + d.d23z) + TimesI(kb, Load(f.t22[c])));
    cplx u3;
    if (ro[c - W] == 0.0f) {
        // Void cell above: free surface (or topography), t33 mirrored across it.
        u3 = Load(f.u3[c]) + (b * 2.0f) * Load(f.t33[c]);
    } else {
        u3 = Load(f.u3[c]) + (b * (d.d13x + d.d33z) + TimesI(kb, Load(f.t23[c])));
    }
    if (Mode == kSplit) FeedVelocityMemories(*pml, ix, iz, u1, u2, u3);
    if (Mode == kBorder) DampBorder(r.a, ix, iz, u1, u2, u3);
    Store(f.u1[c], u1);
    Store(f.u2[c], u2);
    Store(f.u3[c], u3);
}

template <int Mode> SIM25D_HD void VelocityThread(const T25DTask_U& r, const T25DPML* pml, TThreadPos t) {
    int ix, iz;
    if (UpdateCell(r.a, t, ix, iz)) VelocityCell<Mode>(r, pml, ix, iz);
}

// Thread bodies of the three velocity kernels.
SIM25D_HD void StepUThread(const T25DTask_U& r, const T25DPML*, TThreadPos t) {
    VelocityThread<kBorder>(r, nullptr, t);
}
SIM25D_HD void StepUPmlThread(const T25DTask_U& r, const T25DPML* pml, TThreadPos t) {
    if (pml->scheme == kLayerSplit)
        VelocityThread<kSplit>(r, pml, t);
    else
        VelocityThread<kConvolutional>(r, pml, t);
}
SIM25D_HD void StepUOrtPmlThread(const T25DTask_U& r, const T25DPML* pml, TThreadPos t) {
    VelocityThread<kConvolutional>(r, pml, t);
}

} // namespace devk
