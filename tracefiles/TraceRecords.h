// Records and codes shared by every trace-file format: the trace-table record,
// the header-position descriptor, and the file-type, unit and sort-key codes.
#pragma once

#include <cstddef>
#include <cstdint>

// Format of an open trace file.
enum TYPEFILE {
    TYPEFILE_SDS = 0,
    TYPEFILE_SEGY = 1,
    TYPEFILE_QVF = 2,
    TYPEFILE_STREAM = 3 // read strictly in order: never repositioned, never written
};

// Unit of the sample axis. Time axes are carried in milliseconds in memory.
enum DATAUNIT {
    DATAUNIT_SEC = 0,
    DATAUNIT_MSEC = 1,
    DATAUNIT_METRE = 2,
    DATAUNIT_NONE = 3 // writers then use the object's own unit
};

// Trace sort keys.
enum AGGR : int {
    AGGR_SRC_X = 0,
    AGGR_REC_X = 1,
    AGGR_MID_X = 2,
    AGGR_SRC_Y = 3,
    AGGR_REC_Y = 4,
    AGGR_MID_XY = 5,
    AGGR_SRC_REC_XY = 6
};

// Sample format codes, numbered as in the SEG-Y binary header for every file
// type (SDS format words are mapped onto them when an SDS file is opened).
enum SAMPLE_FORMAT {
    SGYDT_NONE = 0,       // SDS "R2": no data
    SGYDT_IBM = 1,        // IBM single precision
    SGYDT_INT4 = 2,       // 32-bit integer (SDS "I4")
    SGYDT_INT2 = 3,       // 16-bit integer (SDS "I2")
    SGYDT_INT_KRUTOJ = 4, // fixed point with gain, not decoded
    SGYDT_IEEE_BE = 5,    // IEEE single precision, big-endian
    SGYDT_FLOAT = 6,      // IEEE single precision in host order (SDS "R4")
    SGYDT_T1 = 7          // SDS delta-coded bytes "T1"
};

#pragma pack(push, 1)

// One trace of the trace table; the same 44 bytes are the records of the
// ".cr2" cache. Coordinates in metres (depths positive down).
struct SDS_TRACEINFO {
    float srcX;
    float recX;
    float srcY;
    float recY;
    float srcZ;
    float recZ;
    int32_t nPart;          // partition value (header key of the ".inf"; QVF block index)
    int64_t nFilePos;       // byte position of the trace's header in the file
    int32_t nRecord;        // SEG-Y field record number; QVF block index; SDS 0
    int32_t nTraceInRecord; // SEG-Y trace within the record; QVF column; SDS 0
};

// Where one coordinate or key lies in a trace header.
struct SPY_INFO {
    int16_t nKind; // -1 not used, 0 16-bit value, 1 32-bit value
    double dPos;   // 1-based byte position, or the value of a factor key
    int16_t nFlag;
};

#pragma pack(pop)

static_assert(sizeof(SDS_TRACEINFO) == 44, "trace record is 44 bytes on disk");
static_assert(offsetof(SDS_TRACEINFO, nFilePos) == 28, "file position at offset 28");
static_assert(offsetof(SDS_TRACEINFO, nTraceInRecord) == 40, "column at offset 40");
static_assert(sizeof(SPY_INFO) == 12, "descriptor is 12 bytes on disk");

// Indexes of the header-position descriptors (m_spy_info).
enum SPY_INDEX {
    SPY_SHOT_X = 0,
    SPY_SHOT_Y = 1,
    SPY_RECV_X = 2,
    SPY_RECV_Y = 3,
    SPY_SHOT_Z = 4,
    SPY_RECV_Z = 5,
    SPY_PART = 6,
    SPY_KM_TRS = 7,
    SPY_KM_CRD = 8,
    SPY_COOR_SCALER = 9,
    SPY_ELEV_SCALER = 10,
    SPY_COUNT = 11
};

// Partition description: the key and tolerance that select the traces of one
// partition and the section grid they are laid onto. The trace-header decoder
// takes a pointer to it and does not use it.
struct PARTITITION_INFO {
    AGGR aggr;                       // key of the partition
    double value;                    // key value of the partition (m)
    double tolerance;                // traces whose key lies within this distance take part (m)
    int cx, cy;                      // section size: columns (traces) and rows (samples)
    double left, top, right, bottom; // first and last column X (m), first and last row time (ms) or depth (m)
};

// Axis selector of the section accessors: 1 the sample axis, any other value
// the trace X axis.
enum AXIS : int { AXIS_X = 0, AXIS_TIME = 1 };

#pragma pack(push, 1)
// A trace position that can replace the trace table as the source of the
// positions of a 3-D volume: X and Y (m) and the number of the trace to read.
struct SDS_TRACEINFO_ALL {
    float x;
    float y;
    char reserved1[10];
    int32_t nTrace; // trace number in the table, at byte 18
    char reserved2[2];
};
#pragma pack(pop)
static_assert(sizeof(SDS_TRACEINFO_ALL) == 24, "volume position record is 24 bytes");
static_assert(offsetof(SDS_TRACEINFO_ALL, nTrace) == 18, "trace number at byte 18");
