// The restart-state table of a distributed phase and its ".stt" file.
#include "run/CalcState.h"

#include <cstdio>
#include <new>

CCalcState::CCalcState(int first, int last, int code, const char* name)
    : m_nFirst(first), m_nLast(last), m_strFileName(name) {
    m_strFileName += ".stt";
    if (last < first) return;
    const int n = Entries();
    m_pStates.reset(new (std::nothrow) int[static_cast<size_t>(n)]());
    if (!m_pStates) return;
    if (FILE* fp = std::fopen(m_strFileName.GetString(), "rb")) {
        const bool resumed =
            std::fread(m_pStates.get(), sizeof(int), static_cast<size_t>(n), fp) == static_cast<size_t>(n) &&
            m_pStates[0] == code;
        std::fclose(fp);
        if (resumed) return;
    }
    for (int i = 0; i < n; ++i)
        m_pStates[i] = kToDo;
    m_pStates[0] = code;
    // A table that cannot be written stays in memory: the phase runs, only a
    // restart would deal its jobs again.
    if (FILE* fp = std::fopen(m_strFileName.GetString(), "wb")) {
        std::fwrite(m_pStates.get(), sizeof(int), static_cast<size_t>(n), fp);
        std::fclose(fp);
    }
}

bool CCalcState::Init(int value, int index) {
    if (!m_pStates || index < m_nFirst || index > m_nLast) return false;
    m_pStates[index - m_nFirst + 1] = value;
    return true;
}

bool CCalcState::ToDo(int index) const {
    if (!m_pStates || index < m_nFirst || index > m_nLast) return true;
    return m_pStates[index - m_nFirst + 1] != kDone;
}

bool CCalcState::SaveRes(int value, bool failed) {
    if (!m_pStates || m_nLast < m_nFirst) return false;
    // Entry 0 is the phase code, which can equal a worker's rank.
    for (int position = 1; position < Entries(); ++position)
        if (m_pStates[position] == value) {
            m_pStates[position] = failed ? kFailed : kDone;
            WriteEntry(position);
            break;
        }
    return true;
}

void CCalcState::WriteEntry(int position) const {
    FILE* fp = std::fopen(m_strFileName.GetString(), "rb+");
    if (!fp) return;
    if (std::fseek(fp, static_cast<long>(sizeof(int)) * position, SEEK_SET) == 0)
        std::fwrite(&m_pStates[position], sizeof(int), 1, fp);
    std::fclose(fp);
}
