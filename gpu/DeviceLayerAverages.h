// Layer memories of the general stencil's averaged terms on the device: the
// convolutional scheme filters three averages of a coupling cell through
// memories of their own when the calculator's layer keeps them.
#pragma once

#include "fdengine/Pml25D.h"

// Allocates and zeroes the averaged-term memories of the layer record dPmlH,
// whose width, nx and nz are set, when a general plane's layer uses the
// convolutional scheme and `layer` has the anisotropic layout that holds them;
// else leaves them null. Returns 0 or the runtime code of the failing step,
// tagged "Alloc(pmlN5T)" and so on.
int AllocateAveragedMemories(const CPml25D& layer, int scheme, bool ortho);
// Frees those of dPmlH and nulls them.
void ReleaseAveragedMemories();
