// Fuzz target of the recovery-file loader: the input is the recovery file of
// a small plane, and of its backup when the selector byte is odd.
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "fdengine/Calc25D.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzQuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCalc25D* calc = FuzzRecoveryPlane();
    if (!calc || size == 0) return 0;
    static const std::string name = FuzzRecoveryName();
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool backup = data[0] & 1;
    FuzzWriteFile(backup ? name + ".bak" : name, file);
    std::remove((backup ? name : name + ".bak").c_str());
    double t = 0;
    calc->LoadRecoveryInfo(t, kFuzzRecoveryShot, FuzzScratchDir().c_str(), FuzzRecoveryBuffers(),
                           kFuzzRecoveryCount);
    return 0;
}
