// Chief header of the trace-file layer: CSdsPC, one SDS, SEG-Y or QVF file
// with the table that describes its traces.
#pragma once

#include <cstdio>
#include <vector>

#include "foundation/CString.h"
#include "tracefiles/ByteSwap.h"
#include "tracefiles/DeltaCode.h"
#include "tracefiles/Ebcdic.h"
#include "tracefiles/FileUtil.h"
#include "tracefiles/IbmFloat.h"
#include "tracefiles/QvfHeader.h"
#include "tracefiles/TraceHeaders.h"
#include "tracefiles/TraceRecords.h"

// Sizes of the fixed parts of the three formats, in bytes.
constexpr int SDS_HEADER_SIZE = 80;
constexpr int SGY_FILEHEADER_SIZE = 3600;
constexpr int SGY_HEADER_SIZE = 240;
constexpr int QVF_HEADER_SIZE = 296;
// Positions from here on go through 64-bit positioning calls.
constexpr long long LARGE_FILE_THRESHOLD = 2000000000LL;

// One trace or grid file, open for reading or update, and its trace table
// (one SDS_TRACEINFO per trace in file order). Owns its stream and table;
// used by one thread at a time. Reads the process-wide statics below, which
// the task reader sets once (bFOOTinHeaders) before any file is written.
// Failures print one line through u_Print and return false; nothing throws.
class CSdsPC {
  public:
    CSdsPC();
    CSdsPC(const CSdsPC& other);
    CSdsPC& operator=(const CSdsPC& other);
    ~CSdsPC();

    // Frees the table, closes the stream and resets every field except the
    // file size and the header descriptors.
    void Clear();

    // ---- trace access (trace numbers index the table, 0 first) ----
    int GetNumTrace() const;
    int GetTraceLen() const;
    int GetTraceParam(double param[3]) const;
    // Fails (0) unless the axis held now matches the sample count.
    int SetTraceParam(const double param[3]);
    CPointR GetSrc(int n) const;
    CPointR GetRec(int n) const;
    double GetSrcZ(int n) const;
    double GetRecZ(int n) const;
    int SetSrc(int n, CPointR p);
    int SetRec(int n, CPointR p);
    int SetSrcZ(int n, double z);
    int SetRecZ(int n, double z);

    // ---- components ----
    static char GetComponentC(int i);
    static const char* GetComponentString(char c);
    int SetComponent(char c);
    int EnableComponent(char c) const;
    int SetComponentToDAT(char c);

    // ---- files and geometry ----
    static bool GetTypeFromFileName(const char* path, TYPEFILE& type);
    CRectR GetXYRect(int mode, CPointR src) const;
    // Receiver grid nx x ny; (0, 0) with a message when the receivers span
    // more nodes than an int holds.
    CSizeN GetXYSize(CPointR src) const;
    // Positions the stream at an absolute byte position; 0 on success.
    int SETPOS(FILE* fp, long long pos) const;
    // Reads the stream's position into pos; 0 on success.
    int GETPOS(FILE* fp, long long& pos) const;

    // ---- opening ----
    bool OnOpen(const char* path, int bUpdate = 0, int bDepth = 0, double dScale = 1.0);

    // ---- side files ----
    void GetInfoTraceFromFile(const char* path);
    bool SetTraceInfo(SDS_TRACEINFO& rec, const void* header, PARTITITION_INFO* part);
    bool GetInfoHeaderFromFile(const char* path, int bSkipLengthCheck);
    bool SetInfoHeaderFromFile(const char* path, int bWrite);
    // Name of a side file: the data file's full name followed by ext.
    static CString SideFileName(const char* path, const char* ext);

    // ---- SDS format ----
    static SDS_TRACEHEADER CreateSDSHeaderTrace(const int counters[2], SDS_TRACEINFO rec,
                                                const double axis[3], int format);
    static int SizeOfFormat(const char* format);
    // Header value of a coordinate v under the scaler s: v / s for s > 1,
    // v * |s| for s < -1, rounded half up in single precision; saturates.
    static int32_t ScaleCoordinate(double v, int scaler);
    static int SizeOfPointSDS(const SDS_TRACEHEADER* h);
    static long long GetTraceLenSDS(const SDS_TRACEHEADER* h);
    bool GetTraceHeader(int n, SDS_TRACEHEADER& h);
    bool GetTraceHeader(int n, SDS_TRACEHEADER_VSP& h);

    // ---- SEG-Y format ----
    static SGY_FILEHEADER CreateSGYHeaderFile(int nTraces, const double axis[3], DATAUNIT unit, int format);
    static SGY_TRACEHEADER CreateSGYHeaderTrace(const int counters[2], SDS_TRACEINFO rec,
                                                const double axis[3], DATAUNIT unit);
    static int ProverkaHederaSEGY(SGY_FILEHEADER* h, int& swap);
    int ProverkaHederaSEGY(SGY_TRACEHEADER* h, int swap) const;
    int SizeOfPointSDS(const SGY_TRACEHEADER* h) const;
    long long GetTraceLenSDS(const SGY_TRACEHEADER* h) const;
    bool GetTraceHeader(int n, SGY_TRACEHEADER& h, int check);
    // Bytes per sample of a SEG-Y sample code; 0 for codes without samples.
    static int SgyBytesPerSample(int code);

    // ---- QVF format ----
    static long long GetTraceLenSDS(const QVF_FILEHEADER* h);
    static int SizeOfPointSDS(const QVF_FILEHEADER* h);

    // ---- reading ----
    bool GetTrace(int n, float* out, int capacity);
    bool GetTrace(int n, float* out, const double axis[3], float* work);
    bool GetValue(int n, int position, float* value);
    bool GetValue(CPointR src, CPointR rec, int position, float* value);
    bool GetValue(C3DPointR src, C3DPointR rec, int position, float* value);

    // ---- writing ----
    bool SetTrace(int n, float* samples, int count);
    bool SaveCoordToHeader(int n, CPointR src, CPointR rec);
    bool SaveCoordToHeader(int n, C3DPointR src, C3DPointR rec);

    // ---- coordinate frame and lookup ----
    void Rotate();
    // Local-frame coordinates (x, y) back to the outer frame, for writers of
    // tables taken into the local frame; unchanged when the frame is off or
    // its two points coincide.
    static CPointR UnRotate(double x, double y);
    int FindTraceXY(const CPointR& src, const CPointR& rec, double tolerance) const;
    int FindTraceXYr(const CPointR& rec, double tolerance) const;
    int FindTraceXZ(const CPointR& src, const CPointR& rec, double tolerance) const;
    int FindTrace(const C3DPointR& src, const C3DPointR& rec, double tolerance) const;

    // ---- whole-grid writing and QVF partitions ----
    // Writes a grid of size.cx traces by size.cy samples, value (trace i,
    // sample j) at data[j * size.cx + i], as a new QVF, SEG-Y or SDS file.
    bool OnSave(const char* path, float* data, const CRectR& rect, const CSizeN& size, int, int, bool alongY,
                SDS_TRACEINFO* info, DATAUNIT unit);
    // One component of the block whose source X is nearest value; the caller
    // frees the grid with delete[].
    float* GetPartitionQVF_quick(double value, CSizeN& size, CRectR& rect);
    float* GetPartitionQVF(double value, CSizeN size, CRectR rect);

    // ---- model and snapshot grid files ----
    bool OnSaveModel(const char* path, float* p, float* q, float* r, CRectR rect, CSizeN size,
                     SDS_TRACEINFO* info, const char* letters, DATAUNIT unit);
    bool OnSaveModelVSP(const char* path, float* p, float* q, float* r, CRectR rect, CSizeN size,
                        SDS_TRACEINFO* info, const char* letters, DATAUNIT unit);
    // Creates a snapshot series (X, depth, time) or appends snapshots to one.
    bool OnAddToQVF_SNAP(const char* path, C3DSizeN& size, CCubeR& cube, const char* letters, CPointR& point,
                         float* a, float* b, float* c, float* d);

    // ---- joining per-shot files (name-1.ext, name-2.ext, ...) ----
    bool OnSaveNQvf2QVF(const char* path, int n);
    bool OnSaveNQvf2Sgy(const char* path, int n, TYPEFILE partType, float offsetStep);

    // ---- 3-D volume files ----
    bool Create3D_file(const char* path, C3DSizeN size, CCubeR cube, float = 0.0f, DATAUNIT = DATAUNIT_MSEC,
                       int = 0);
    bool Save3D_data(C3DSizeN size, CCubeR cube, CCubeN box, float* volume, unsigned char* mask, int add);

    // ---- merging, splitting and summing ----
    // Appends count traces (value (sample j, trace k) at data[j * count + k])
    // with their records to the open SDS or SEG-Y file.
    bool OnSaveMerge(int count, float* data, SDS_TRACEINFO* records);
    bool OnSaveSplit(long long maxBytes, const char* nameFormat, SDS_TRACEINFO* order);
    bool OnSave2(const char* path, const char* first, const char* second);

    // ---- VSP files, files from a cache, 2-D appends ----
    bool OnSaveVSP(const char* path, float* data, const CSizeN& size, unsigned char* records, int vspLayout);
    bool OnSaveVSP(const char* path, float* data, const CSizeN& size, SDS_TRACEHEADER_VSP* records);
    bool CreateSGYfile_fromDAT(const char* sidePath);
    bool AddToFile2D(const char* path);
    bool OnAddToFile2D(const char* path, float* data, const CRectR& rect, const CSizeN& size);
    bool CreateFileMidVel(CString, CString, double, double);

    // ---- trace sorting ----
    // Pointers to the table's records in the order of aggr; the caller frees
    // the array with delete[].
    SDS_TRACEINFO** SortBy(AGGR aggr);
    void InternalSortBy(AGGR aggr);
    int SortType();

    // ---- sorted, selected and regrouped copies ----
    // Key of trace n (its index in the table), e.g. one of its coordinates.
    typedef float (*TRACEKEY)(CSdsPC*, int);
    int OnCopyFile(const char* path);
    int OnSortCopyFile2(const char* path, TRACEKEY key, const char* tag, SDS_TRACEINFO** sorted, double kmin,
                        double kmax);
    int OnSortCopyFile(const char* path, TRACEKEY key, const char* tag, SDS_TRACEINFO** sorted, double kmin,
                       double kmax, double kstep);
    int OnSortCopyFile3(const char* path, TRACEKEY key1, TRACEKEY key2, const char* tag,
                        SDS_TRACEINFO** sorted, double min1, double max1, double min2, double max2);
    int OnEqOfCopyFile(const char* path, int block, int perGroup);

    // ---- partitions and data buffers (caller frees with delete[]) ----
    float* GetDataBuferSimple(CSizeN& size, CRectR& rect);
    float* GetDataBufer(CSizeN& size, CRectR& rect);
    float* GetDataBuferSasz(CSizeN& size, CRectR& rect);
    float* GetPartition(AGGR aggr, double value, double tolerance, CSizeN& size, CRectR& rect, int fromFile);
    float* GetBufferProfile(CSizeN& size, CRectR& rect, CPointR& steps, CRectR line);
    int GetSizeBufer(AXIS axis) const;
    double GetAxisXYdata(AXIS axis, int n) const;

    // ---- three-dimensional buffers ----
    bool Get3D_buf2(C3DSizeN size, CCubeR cube, float* volume, float* timeMap);
    bool Get3D_buf(C3DSizeN size, CCubeR cube, float* volume, SDS_TRACEINFO_ALL* positions, int count);
    // Converts between P velocity (0), density (1) and S velocity (2).
    static float InterpolatePQR(int from, int to, float value);

    // ---- process-wide settings ----
    static int COOR_SCALER; // coordinate scaler written into headers
    static int ELEV_SCALER; // elevation scaler of SEG-Y headers
    static bool PROMAX;     // SEG-Y bytes 189-196 carry inline/crossline numbers
    static bool LINES_ALONG_Y;
    static int INLINE_START, INLINE_STEP;
    static int CROSSLINE_START, CROSSLINE_STEP;
    static bool ZERO_TOP;      // ignore the SEG-Y start time on reading
    static bool ELEV_TO_Z;     // keep SEG-Y elevations as read (no negation)
    static int bFOOTinHeaders; // SEG-Y files measured in feet; set by the task reader
    static bool bRotate;       // local coordinate frame (metres)
    static double rX00, rY00, rXx0, rYx0;
    static int nGridStep;                    // grid snapping step (metres), 2 or more to snap
    static std::vector<CString> arPathSubst; // prefix / replacement pairs for read-only opens

    // ---- state ----
    char m_szFileName[4096];
    int m_bInfoFromCache;
    SDS_TRACEINFO* m_pSR;
    FILE* m_fp;
    int m_nTraceCount;
    int m_nTraceLen;
    double m_traseParam[3]; // sample axis: first, last, step (ms or m)
    double m_traseXY[3];    // trace X: smallest, largest, step (m)
    int m_nfp;
    TYPEFILE m_TypeFile;
    int m_nSwap;
    int m_nMaxPart;
    char m_cComponent;
    char m_szComponents[8];
    int m_nDataFormat;
    int m_nUnit;
    double m_dScale;
    long long m_nFileSize;
    int m_bUpdate;
    SPY_INFO m_spy_info[SPY_COUNT];
    int m_nAxis3Index;
    double m_axis3Param[3];
    unsigned char m_bLargeFile;

  private:
    void ResetFields();
    bool CheckTraceNumber(int n, const char* prefix) const;
    void ApplyScale(float* values, int count) const;
    // 0 on success, 1 when positioning failed, 2 when the transfer was short.
    int ReadAt(long long pos, void* buf, size_t size);
    int WriteAt(long long pos, const void* buf, size_t size);
    bool ValidQvfHeader(const QVF_FILEHEADER& h, long long& dataBytes) const;
    // Whether bytes bytes from position pos lie inside the data file.
    bool FitsInFile(long long pos, long long bytes) const;
    // Checks a table and axes read from the ".cr2" cache against the data
    // file they describe; prints why the cache is not used and returns false
    // when a trace lies outside the file or a count or length could not fit.
    bool CacheFitsFile(const char* cachePath) const;
    // Allocates the first table of a scan for about estimate traces.
    bool StartTable(long long estimate, int& capacity, CString& note);
    bool GrowTable(int& capacity);
    // Moves past the samples of the trace whose header starts at pos while a
    // table is scanned: 0 done, 1 the trace does not fit in the file (the scan
    // ends), 2 positioning failed (the open fails).
    int SkipTraceData(long long pos, int headerSize, long long dataLen, int k, int capacity, CString& note);
    // Makes room for record k, growing the table when it is full.
    bool ReserveRecord(int k, int& capacity, CString& note);
    bool ScanSds(CString& note);
    bool ScanSegy(CString& note);
    bool ScanQvf(CString& note);
    void DeriveTraceAxes();
    bool ValidateDescriptors(const char* infPath);
    int QvfComponentIndex(const QVF_FILEHEADER& h) const;
    // Reads the header of live SDS trace n; reader names the caller in messages.
    bool ReadLiveSdsHeader(int n, SDS_TRACEHEADER& h, const char* reader);
    bool ReadTraceSds(int n, float* out, int capacity, int& nRead);
    bool ReadTraceSegy(int n, float* out, int capacity, int& nRead);
    bool ReadTraceQvf(int n, float* out, int capacity, int& nRead);
    // Every trace of a QVF file into buf (cx traces of cy samples, sample k of
    // trace n at k * cx + n) as ReadTraceQvf gives them, reading each block's
    // grid in one piece; false when a block cannot be read so (the traces are
    // then read one by one).
    bool ReadQvfColumns(float* buf, int cx, int cy);
    bool GetValueSds(int n, int position, float* value);
    bool GetValueSegy(int n, int position, float* value);
    bool GetValueQvf(int n, int position, float* value);
    bool WriteCoordSegy(int n, const C3DPointR& src, const C3DPointR& rec, bool bDepth);
    bool WriteCoordSds(int n, const C3DPointR& src, const C3DPointR& rec, bool bDepth);
    bool OnSaveQvf(FILE* fp, const char* path, float* data, const CRectR& rect, const CSizeN& size,
                   const SDS_TRACEINFO* info, DATAUNIT unit);
    bool OnSaveTraces(FILE* fp, TYPEFILE type, const char* path, float* data, const CRectR& rect,
                      const CSizeN& size, bool alongY, const SDS_TRACEINFO* info);
    bool AppendSnapshot(FILE* fp, const char* path, const QVF_FILEHEADER& fresh, const float* values,
                        long long count);
    // Section of all traces spread onto cx columns between rect.left and
    // rect.right and cy rows read on the rows' axis; null when none landed.
    float* SpreadTraces(const CSizeN& size, const CRectR& rect, bool bOwnSampling);
    // Writes one trace of a copy: header built from the counters and record,
    // then the samples; tag (SDS only) replaces the header's tag when given.
    bool WriteCopiedTrace(FILE* fp, TYPEFILE type, const int counters[2], const SDS_TRACEINFO& rec,
                          const double axis[3], const char* tag, float* samples);
    // Opens the output of a copy and writes its file header; the trace axis
    // handed to the header builders comes back in axis.
    FILE* StartCopy(const char* path, TYPEFILE& type, double axis[3]);
    // (Re)writes the SEG-Y file header of a copy at the file's start.
    bool WriteCopyHeader(FILE* fp, const double axis[3], int traces) const;
    // Closes a copy of written traces: 0, or 7 with the output removed.
    int FinishCopy(FILE*& fp, const char* path, TYPEFILE type, const double axis[3], int written, bool ok);
    // Copies the groups of equal rounded keys of a sorted pointer array from
    // element start on, until key1 passes max1 (or key2 passes max2 when key2
    // is given and max2 is not 0); a step of 0 or more passes over groups
    // closer than the step to the last one written.
    int CopySorted(const char* path, const char* tag, SDS_TRACEINFO** sorted, TRACEKEY key1, TRACEKEY key2,
                   int start, double max1, double max2, double step);
};
