// Process-wide values of the model document subsystem. Run control writes the
// first two at start-up, on the main thread, before the model is loaded; the
// model reader writes the orientation switches while it loads. Nothing here is
// written while worker threads run.
#pragma once

class CRudUzadorazDoc;

// The process-wide model document, built by a static initialiser before
// main and destroyed at exit; run control loads and queries it on the main
// thread (RudUzadorazDoc.h).
extern CRudUzadorazDoc g_Doc;

// Model name from the task ("[modeling]" "Model Name"); after the single-file
// path is taken, run control cuts it at its extension so that it is the base
// of the per-shot names "%s%d.vek". Written by run control's task reader.
extern char g_strModelNameP[4096];

// 1 when every shot has its own model file ("[modeling]" "MultiVekFiles");
// written by run control's task reader before the first load.
extern int g_bMultiVekFiles;

// "AnisOrientation=" and "FractOrientation=" of the model file's second
// versioned section: true for "vert". Written by the model reader.
extern bool g_AnisOrientation;
extern bool g_FractOrientation;

// Built-in velocity-density correlation text and the writable copy that the
// in-memory archive splits in place while the table is parsed.
extern const char g_szCorrelationTableInit[324];
extern char g_szCorrelationTable[325];

// Display-unit selectors and decimals of the unit formatters; nothing sets them.
extern int LinearSizesUnits;
extern int DensityUnits;
extern int TimeUnits;
extern int FrequencyUnits;
extern int VelocityUnits;
extern int LinearSizesWidth;
extern int DensityWidth;
extern int TimeWidth;
extern int FrequencyWidth;
extern int VelocityWidth;
extern int OtherWidth;
extern int g_bUnitsFlag;
