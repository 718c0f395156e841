// Fuzz target of the named-stiffness dictionary: the input is a dictionary
// file, loaded and then applied, record by record, to a cell of a plane.
#include <string>

#include "FuzzSupport.h"
#include "fdengine/Calc25D.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzQuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzScratchPath("formupr.txt");
    CCalc25D* calc = FuzzRecoveryPlane();
    if (!calc) return 0;
    FuzzWriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    calc->LoadFormUprFile(path.c_str());
    calc->SetPos(1, 1);
    for (bool rotated : {false, true}) {
        calc->m_b3dRotation = rotated;
        for (const auto& entry : calc->m_mapFormUpr)
            calc->SetFormUprFromDict(entry.first.c_str());
    }
    calc->m_b3dRotation = false;
    return 0;
}
