// The AVO mode as the run driver starts it: the task file, the task's model
// and the [Haskel] keys.
#include "layered/Haskel.h"

#include <cstdio>

#include "foundation/Print.h"
#include "model/GridAnizotropy.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/TaskLookup.h"

int ReadGridFileKeys(const CTaskLines& lines, CRudUzadorazDoc& doc) {
    static const struct {
        const char* key;
        int slot;
    } kGridKeys[] = {
        {"Raster Model", GRID_FILE_RASTER},           {"Anisotropy Epsilon File", GRID_FILE_EPSILON},
        {"Anisotropy Delta File", GRID_FILE_DELTA},   {"Anisotropy 3D PhiMedia File", GRID_FILE_PHI},
        {"Anisotropy Gamma File", GRID_FILE_GAMMA},   {"Anisotropy Azimuth File", GRID_FILE_AZIMUTH},
        {"Quality Compressional File", GRID_FILE_QP}, {"Quality Share File", GRID_FILE_QS}};
    int named = 0;
    for (const auto& k : kGridKeys) {
        char name[4096] = "";
        if (get_parameter_string(lines, "[modeling]", k.key, name, sizeof name) != kTaskKeyFound) name[0] = 0;
        if (name[0]) named++;
        doc.SetGridFileName(k.slot, name);
    }
    return named;
}

int HaskTask() {
    std::printf("Haskell started.\n");
    std::fflush(stdout);
    CTaskLines lines;
    const TaskFileRead read = LoadTaskLines(kTaskFileName, lines);
    if (read != TaskFileRead::kLoaded) {
        if (read == TaskFileRead::kMissing) u_Print("Can not read 'runtask.ini' file!\n\n");
        return 1;
    }

    // The task reader hands the run to this mode before it reads the model
    // name, so the task's model is loaded here.
    char model[4096] = "";
    if (get_parameter_string(lines, "[modeling]", "Model Name", model, sizeof model) != kTaskKeyFound)
        return 2;
    g_Doc.SetPathName(model);
    if (!g_Doc.LoadData(1)) {
        u_Print("Can not load '%s' file!\n", g_Doc.m_szPathName);
        return 3;
    }
    ReadGridFileKeys(lines, g_Doc);

    CAvoTask task;
    ReadAvoKeys([&lines](const char* section, const char* key,
                         float* value) { return get_parameter_REALNUM(lines, section, key, value); },
                task);
    return RunAvoMode(task, g_Doc);
}
