// Scope guard for the run-control flag that selects the perfectly matched layer.
#pragma once

#include "fdengine/FdGlobals.h"

// Sets g_bUsePML for the life of the guard and restores the previous value.
struct PmlFlagGuard {
    bool saved = g_bUsePML;
    explicit PmlFlagGuard(bool value) { g_bUsePML = value; }
    ~PmlFlagGuard() { g_bUsePML = saved; }
    PmlFlagGuard(const PmlFlagGuard&) = delete;
    PmlFlagGuard& operator=(const PmlFlagGuard&) = delete;
};
