// Scattering block of one homogeneous layer: the phase each mode gathers
// between the two faces of the layer, in the direction it travels.
#include "layered/Haskel.h"

#include <cmath>

matr6 LayerPhaseBlock(const complex_f* lambda, float h, float omega) {
    matr6 D(6, 6);
    const float wh = omega * h;
    for (int k = 0; k < 6; k++) {
        // Down-going modes (k < 3) from the top face to the bottom one,
        // up-going modes from the bottom to the top: exp(+-i omega h lambda).
        // The split gives every evanescent mode the branch that decays in its
        // direction of travel, so no factor exceeds 1 and thick layers only
        // underflow to 0.
        const float sign = k < 3 ? 1.0f : -1.0f;
        const float decay = -sign * wh * lambda[k].imag();
        const float phase = sign * wh * lambda[k].real();
        const float e = std::exp(decay);
        D.elem[k][k] = complex_f(e * std::cos(phase), e * std::sin(phase));
    }
    return D;
}
