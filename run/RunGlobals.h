// Process-wide settings of a run: what the task reader, the run driver and
// the plane set-up share with the later phases, the GPU back end and the
// layered-medium modes.
//
// Every value here is written on the main thread before the first plane is
// computed (by main, the run driver or the task reader, as noted) and only
// read afterwards; nothing here is written while worker threads run.
#pragma once

#include <memory>
#include <string>

// Directory of the running executable, with a trailing '/'. Written by main.
extern char g_szExeDir[4096];

// True on process 0 of a run with more than one process: that process deals
// out work and never computes. Written by the run driver before the device
// choice.
extern bool g_bMasterNode;

// The task asks for the GPU ("[GPU]" "Use CUDA", default true). Written by
// the task reader; cleared by the device choice when the requested device
// does not exist.
extern bool g_bUseCUDA;

// Requested device number ("[GPU]" "Device"), -1 for an automatic choice.
// Written by the task reader.
extern int g_nCUDA_Device;

// Join the per-shot gathers ("[Merge]" "MergeSGY", default 1) and the
// per-shot snapshot files ("MergeQVF", default 0). Written by the task reader.
extern int g_bMergeSGY;
extern int g_bMergeQVF;

// Both must be set for a successful full run to remove its temporary folder
// ("[Merge]" "Delete Temporary" and "Delete Original", default 1). Written by
// the task reader.
extern int g_bDeleteTemporaryFiles;
extern int g_bDeleteOriginalQVFs;

// Per-k2 use flags of the undersampled run, g_nUseK2Flags entries indexed
// like the synthesis's k2 list (index i is k_i of SynthesisK2); null when
// every k2 is used. Written by the task reader ("[undersampling]"), released
// by the run driver at the end of the run.
extern std::unique_ptr<bool[]> g_pbUseK2Flags;
extern int g_nUseK2Flags;

// How a k2 left out by the use flags is rebuilt from its computed neighbours:
// 0 not at all, 1 linear, 2 sine-weighted. Written by the task reader.
extern int g_nK2InterpolationOrder;

// Optional name pattern of the snapshot result files and the wavelet file
// ("[modeling]" "File Template"): a text with exactly two "%s" fields, filled
// with the model name and the kind word; "%%" stands for a "%". Empty when
// the task sets none. Written (and checked) by the task reader.
extern std::string g_strFileTemplate;

// Polygons override the parameter grids where both give a value ("[modeling]"
// "use polygons", default true). Written by the task reader, read by the
// plane set-up.
extern bool bUsePolygons;

// Monitoring settings ("[monitoring]"): enable (0 or 1), type (1
// propagation, 0 computation) and time in seconds. Written by the task
// reader; the plane set-up writes the monitor file when enable is set.
struct MonitorSettings {
    int enable;
    int type;
    double time;
};
extern MonitorSettings g_Monitor;
