// Fuzz target of the model reader: the input is a model file, loaded as the
// engine loads its document (correlation table, reader, completion).
#include <string>

#include "FuzzSupport.h"
#include "model/RudUzadorazDoc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzQuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzScratchPath("model.vek");
    FuzzWriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    CRudUzadorazDoc doc;
    doc.SetPathName(path.c_str());
    doc.LoadData(0);
    return 0;
}
