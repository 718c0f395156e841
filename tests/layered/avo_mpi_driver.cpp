// Runs the AVO mode as an MPI program: the model file is the first argument,
// each further argument a "[Haskel]" key as "key=value".
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <mpi.h>

#include "foundation/ProcessGlobals.h"
#include "layered/Haskel.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &g_nNode);
    MPI_Comm_size(MPI_COMM_WORLD, &g_nSize);
    std::snprintf(g_szLogFileName, sizeof g_szLogFileName, "Sim25D-%d.log", g_nNode);

    std::map<std::string, float> keys;
    for (int i = 2; i < argc; i++) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) keys[arg.substr(0, eq)] = std::strtof(arg.c_str() + eq + 1, nullptr);
    }
    CAvoTask task;
    ReadAvoKeys(
        [&](const char*, const char* key, float* value) {
            const auto it = keys.find(key);
            if (it == keys.end()) return 1;
            *value = it->second;
            return 0;
        },
        task);

    int code = 3;
    g_Doc.SetPathName(argc > 1 ? argv[1] : "");
    if (g_Doc.LoadData(1)) code = RunAvoMode(task, g_Doc);
    MPI_Finalize();
    return code;
}
