// Names of the files that a run writes between its phases and of its result
// files, and the temporary folder tree. A file is always written and read
// back through the same builder, so these names are the contract between the
// phases of a run and between an interrupted run and its restart.
//
// {model} is g_strModelNameP, {shot} the current shot of g_Doc; a folder and
// what lies in it are always separated by "/".
#pragma once

#include "foundation/CString.h"

// Kind words of the result names, by index: "Time", "Snap", "Gath", "Wave".
extern const char* const szFileTypeName[4];
// Component names by index: "25" (all components), "Ux", "Uy", "Uz", "Uc"
// (the wave-field components and the mean normal stress), then the
// source-direction codes "Xx" ... "Zc".
extern const char* const pszComp[17];

// {model} for the model folder, {model}/{shot} for the current shot's folder.
CString GetTempFolderName(bool modelFolder);

// Process 0 makes sure the folder exists as a directory it can read, write and
// enter, creating it (only the last level) when it is missing; made, when
// given, tells whether this call created it. Other processes return true at
// once. False, after one message naming the folder, when the name is empty,
// ends in "/", or the folder cannot be made or used.
bool CreateTempFolder(bool modelFolder, bool* made = nullptr);

// Plane files of the current shot: {model}/{shot}/{component}-{shot}(k2={K}).rec
// and {model}/{shot}/snap_{component}-{shot}(k2={K},t={T}).qvf, with
// component "reUx" ... "imUc". K and T are printed with five decimals without
// trailing zeros; the gather name first cuts k2 to five decimals downwards
// (after a lift of 1e-8), the snapshot name rounds it.
CString GetTempGathFileName(const char* component, double k2);
CString GetTempSnapFileName(const char* component, double k2, double time);

// Summed files of the current shot in the model folder:
// {model}/{component}-{shot}.rec and {model}/snap_{component}-{shot}(t={T}).sgy.
CString GetTempSumGathFileName(const char* component);
CString GetTempSumSnapFileName(const char* component, double time);

// Result files: {model}+Gath{component}.sgy, or with "-{shot}" before the
// extension for a shot of 0 or more.
CString GetGatherFileName(const char* component, int shot);
// {model}+Snap{component}.qvf or {model}+Snap{component}-{shot}.qvf; with a
// file template the stem {model}+Snap{component} becomes the template filled
// with the model name and "Snap".
CString GetSnapFileName(const char* component, int shot);
// A time-section gather of the current shot: {model}+Time{component}-{shot}.sgy.
CString GetTimeFileName(const char* component);
// The component name of index 1 .. 16 of pszComp; "25" for any other index.
CString GetComponent(int index);
// The source wavelet: {model}+Wave25-1.qvf, or the template filled with the
// model name and "Wave", followed by "-1.qvf".
CString GetWaveletFileName();

// Whether text is a usable file template: exactly two "%s" fields and no
// other '%' than "%%".
bool IsValidFileTemplate(const char* text);

// The name under which a file is written before it is renamed to name: the
// same folder and extension, the file name prefixed with ".part-", so a file
// under its own name is always complete.
CString GetPartFileName(const char* name);
