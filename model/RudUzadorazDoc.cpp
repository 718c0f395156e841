// Engine model document: lifetime, loading (single file or one file per
// shot) and the queries on the header's source and surface flag words.
#include "model/RudUzadorazDoc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/Archive.h"
#include "foundation/Print.h"
#include "model/ModelGlobals.h"

CRudUzadorazDoc::CRudUzadorazDoc()
    : m_dHorizonMaxAngle(90.0), m_bMergeQvf(true), m_bMergeSgy(true), m_bSgyComponentX(true),
      m_bSgyComponentY(true), m_bSgyComponentZ(true), m_bSgyComponentC(true), m_nLastShot(0), m_pCV(nullptr),
      m_pDensity(nullptr), m_pSV(nullptr), m_pTimeList(nullptr), m_pTimeList2(nullptr) {
    // An empty path means that no file is named; LoadData tests for this in single-file mode.
    m_szPathName[0] = 0;
    m_GridAnizotropy.m_pDoc = this;
}

CRudUzadorazDoc::~CRudUzadorazDoc() {
    FreeArrays();
    m_arHorizons.clear();
    m_GridAnizotropy.Clear();
}

// Null empties the path. Any remembered shot belongs to the former path, so it is reset too.
void CRudUzadorazDoc::SetPathName(const char* path) {
    std::snprintf(m_szPathName, sizeof(m_szPathName), "%s", path ? path : "");
    m_nLastShot = 0;
}

// Only m_pTimeList is deleted and m_pTimeList2 is merely reset, so the second pointer must not be
// given a block of its own.
void CRudUzadorazDoc::FreeTimeLists() {
    delete[] m_pTimeList;
    m_pTimeList = nullptr;
    m_pTimeList2 = nullptr;
}

void CRudUzadorazDoc::FreeArrays() {
    delete[] m_pCV;
    delete[] m_pDensity;
    delete[] m_pSV;
    // The null pointers make a repeated call harmless, such as the one from the destructor after
    // an earlier release.
    m_pCV = m_pDensity = m_pSV = nullptr;
    FreeTimeLists();
}

// Opens the shot's own file or the single named file, reads it through Serialize and then puts
// back a wavelet kept from an earlier load. The shot number matters only with g_bMultiVekFiles.
// False is returned after a reported name, memory or open error, or when Serialize fails.
bool CRudUzadorazDoc::LoadData(int shot) {
    LoadCorrelationTable();

    FILE* fp = nullptr;
    double* keptTable = nullptr;
    int keptCount = 0;
    double keptDelay = 0;
    if (g_bMultiVekFiles) {
        CString path;
        path.Format("%s%d.vek", g_strModelNameP, shot);
        // A length equal to the buffer size is refused as well, because the terminating zero needs
        // a place. The check comes before the copy, so m_szPathName still holds the former name.
        if (path.GetLength() >= sizeof(m_szPathName)) {
            u_Error("Error! Model file name '%s' is longer than %d characters.\n", path.GetString(),
                    int(sizeof(m_szPathName)) - 1);
            m_nLastShot = 0;
            return false;
        }
        std::memcpy(m_szPathName, path.GetString(), path.GetLength() + 1);
        fp = std::fopen(m_szPathName, "rt");
        m_nLastShot = fp ? shot : 0;
        // Every shot's file carries its own wavelet; the run keeps the one it
        // prepared from the first load, whose delay already shifted the record.
        if (fp && m_nSignTbl > 0 && m_pSignTbl) {
            keptTable = new (std::nothrow) double[m_nSignTbl];
            if (keptTable == nullptr) {
                u_Error("Error! Memory allocation error. Can't allocate %d doubles.\n\n", m_nSignTbl);
                u_Error("The computation is interrupted.\n");
                std::fclose(fp);
                return false;
            }
            // The copy has to be made before Serialize runs, as reading the file can replace the
            // table, its count and its delay.
            std::memcpy(keptTable, m_pSignTbl, sizeof(double) * size_t(m_nSignTbl));
            keptCount = m_nSignTbl;
            keptDelay = m_dSignT1;
        }
    } else if (m_szPathName[0] != 0)
        fp = std::fopen(m_szPathName, "rt");

    if (fp == nullptr) {
        // Every process loads the model: u_Error shows it once on the console
        // and in each process's log.
        u_Error("Error! Model file '%s' cann't be opened: %s.\n", m_szPathName,
                m_szPathName[0] ? std::strerror(errno) : "no file is named");
        return false;
    }

    CArchive ar;
    ar.m_fp = fp;
    ar.m_bStoring = false;
    SetSourceName(m_szPathName);
    const bool ok = Serialize(ar);
    std::fclose(fp);
    if (!ok) {
        delete[] keptTable;
        m_nLastShot = 0;
        return false;
    }

    // Each successful load replaces the constructor's default of 90 with the value from the
    // header.
    m_dHorizonMaxAngle = m_Header.Range(RG_S, RA_T).max;

    if (keptTable) {
        // The table read from this shot's file is released and the member takes over the kept
        // block, so keptTable must not be deleted after this. Count and delay belong to the table
        // and move with it.
        delete[] m_pSignTbl;
        m_pSignTbl = keptTable;
        m_nSignTbl = keptCount;
        m_dSignT1 = keptDelay;
        // The record starts where the first load's prepared wavelet put it. The
        // reader may already have moved this file's start by the delay of its
        // own wavelet, which is not used; subtracting the kept delay from that
        // would shift the record twice.
        m_Header.Range(RG_G, RA_T).min = -keptDelay;
    }
    return true;
}

// The slot is emptied before the name is examined, so a name that is too long returns false and
// leaves no old name behind. Null is a valid way to clear a slot; a bad slot number changes
// nothing.
bool CRudUzadorazDoc::SetGridFileName(int slot, const char* name) {
    if (slot < 0 || slot >= GRID_FILE_COUNT) return false;
    char* target = m_GridAnizotropy.m_szFileName[slot];
    target[0] = 0;
    if (name == nullptr) return true;
    const size_t length = std::strlen(name);
    if (length >= sizeof(m_GridAnizotropy.m_szFileName[slot])) {
        u_Error("Error! Grid file name of %zu characters is too long: at most %zu are allowed.\n", length,
                sizeof(m_GridAnizotropy.m_szFileName[slot]) - 1);
        return false;
    }
    std::memcpy(target, name, length + 1);
    return true;
}

// Null or an 'A' in either case selects all four components. Otherwise only the letters found are
// switched on and the rest are switched off: "xz" gives X and Z, and an empty string gives none.
void CRudUzadorazDoc::SetSgyComponents(const char* text) {
    if (text == nullptr || std::strchr(text, 'A') || std::strchr(text, 'a')) {
        m_bSgyComponentX = m_bSgyComponentY = m_bSgyComponentZ = m_bSgyComponentC = true;
        return;
    }
    auto has = [text](char upper) {
        return std::strchr(text, upper) || std::strchr(text, upper - 'A' + 'a');
    };
    m_bSgyComponentX = has('X');
    m_bSgyComponentY = has('Y');
    m_bSgyComponentZ = has('Z');
    m_bSgyComponentC = has('C');
}

// Returns -1 without a time field and 0 when the low bit of gcr[5] is clear. Otherwise bits 2 to 4
// give a type from 1 to 8: for 0xD, (13 >> 2) & 7 is 3 and the result is 4.
int CRudUzadorazDoc::GetTimeFieldType() const {
    if (!(Gcr4() & GCR4_TIME_FIELD)) return -1;
    if (Gcr5() & 0x1) return 1 + int((Gcr5() >> 2) & 7);
    return 0;
}

int CRudUzadorazDoc::GetSourceDirectionType() const {
    // gcr[2] is decisive: with 1 or 2 there the direction bits are not looked at.
    if (m_Header.m_Gcr[2] == 1) return SRC_COUPLED;
    if (m_Header.m_Gcr[2] == 2) return SRC_SLIDING;
    const bool m = Gcr5() & GCR5_MONOPOLE;
    const bool h = Gcr5() & GCR5_HORIZONTAL;
    const bool v = Gcr5() & GCR5_VERTICAL;
    // A monopole is horizontal only with the horizontal bit alone; with both direction bits or
    // neither it counts as vertical. Without the monopole bit, both or neither mean
    // omnidirectional.
    if (m) return (!h || v) ? SRC_VERT_MONOPOLE : SRC_HORZ_MONOPOLE;
    if (h && !v) return SRC_HORZ_DIPOLE;
    if (v && !h) return SRC_VERT_DIPOLE;
    return SRC_OMNI;
}

// Writes the words so that GetSourceDirectionType returns the same code again. Only the three
// source bits of gcr[5] are replaced; its others, such as the time field type, are kept. An
// unknown code returns false but still leaves the source omnidirectional.
bool CRudUzadorazDoc::SetSourceDirectionType(int code) {
    uint32_t w = Gcr5() & ~(GCR5_MONOPOLE | GCR5_HORIZONTAL | GCR5_VERTICAL);
    m_Header.m_Gcr[2] = 0;
    bool ok = true;
    switch (code) {
    case SRC_OMNI:
        break;
    case SRC_VERT_MONOPOLE:
        w |= GCR5_MONOPOLE;
        break;
    case SRC_HORZ_MONOPOLE:
        w |= GCR5_MONOPOLE | GCR5_HORIZONTAL;
        break;
    case SRC_VERT_DIPOLE:
        w |= GCR5_VERTICAL;
        break;
    case SRC_HORZ_DIPOLE:
        w |= GCR5_HORIZONTAL;
        break;
    case SRC_COUPLED:
        m_Header.m_Gcr[2] = 1;
        break;
    case SRC_SLIDING:
        m_Header.m_Gcr[2] = 2;
        break;
    default:
        ok = false;
    }
    m_Header.m_Gcr[5] = int32_t(w);
    return ok;
}

bool CRudUzadorazDoc::IsSourceShear() const {
    const int code = GetSourceDirectionType();
    return code == SRC_COUPLED || code == SRC_SLIDING;
}

bool CRudUzadorazDoc::IsSourceVertical() const {
    const int code = GetSourceDirectionType();
    return code == SRC_VERT_MONOPOLE || code == SRC_VERT_DIPOLE;
}

// Tests the header words directly and so differs from comparing the type with SRC_OMNI. A coupled
// source without direction bits qualifies, and so does a monopole without them, which
// GetSourceDirectionType reports as SRC_VERT_MONOPOLE; a sliding source does not.
bool CRudUzadorazDoc::IsSourceOmnidirectional() const {
    const int k = m_Header.m_Gcr[2];
    return (k == 0 || k == 1) && !(Gcr5() & (GCR5_HORIZONTAL | GCR5_VERTICAL));
}
