// File helpers of the whole-file writers: existence and size, checked writes
// and closes, and removal of an output whose writing failed.
#pragma once

#include <cstddef>
#include <cstdio>

#include "tracefiles/QvfHeader.h"

// True when path names an existing file.
bool s_FileExists(const char* path);
// Size of the file in bytes, -1 when it cannot be taken.
long long s_FileSize(const char* path);
// Writes size bytes; false on a short write.
bool s_WriteAll(FILE* fp, const void* data, size_t size);
// Reads size bytes; false on a short read.
bool s_ReadAll(FILE* fp, void* data, size_t size);
// Positions at an absolute byte offset (64-bit); false on failure.
bool s_SeekTo(FILE* fp, long long pos);
// Closes the stream (fp becomes null); false when buffered data could not be
// written out.
bool s_CloseFile(FILE*& fp);
// Closes the stream and removes a partly written output, so that no file is
// left behind that claims data it does not hold.
void s_AbandonFile(FILE*& fp, const char* path);
// Closes an output; when ok is false or the close fails, the file is removed.
// Returns whether the output is complete.
bool s_FinishFile(FILE*& fp, const char* path, bool ok);
// Flushes the stream and cuts its file to size bytes.
bool s_TruncateFile(FILE* fp, long long size);
// A QVF block header with the fixed texts, the first 16 characters of path,
// one block of index 0, everything else zero.
QVF_FILEHEADER s_NewQvfHeader(const char* path);
// Bytes of values of a QVF block: components x all four axis sizes x 4; -1
// when a size is not positive.
long long s_QvfDataBytes(const QVF_FILEHEADER& h);
// Whether a name ends in '.' and the three letters ext (any case), with at
// least one character before the point.
bool s_HasExtension(const char* path, const char* ext);
