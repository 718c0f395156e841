// The restart-state table of a distributed phase and its ".stt" file.
#include "run/CalcState.h"

#include <cstdio>
#include <new>
#include <vector>

#include "foundation/Print.h"

CCalcState::CCalcState(int first, int last, int code, const char* name, const std::string& inputs)
    : m_nFirst(first), m_nLast(last), m_strFileName(name) {
    m_strFileName += ".stt";
    if (last < first) return;
    const int n = Entries();
    m_pStates.reset(new (std::nothrow) int[static_cast<size_t>(n)]());
    if (!m_pStates || TakeUp(code, inputs)) return;
    for (int i = 0; i < n; ++i)
        m_pStates[i] = kToDo;
    m_pStates[0] = code;
    // A table that cannot be written stays in memory: the phase runs, only a
    // restart would deal its jobs again.
    if (FILE* fp = std::fopen(m_strFileName.GetString(), "wb")) {
        std::fwrite(m_pStates.get(), sizeof(int), static_cast<size_t>(n), fp);
        std::fwrite(inputs.data(), 1, inputs.size(), fp);
        std::fclose(fp);
    }
}

bool CCalcState::TakeUp(int code, const std::string& inputs) {
    FILE* fp = std::fopen(m_strFileName.GetString(), "rb");
    if (!fp) return false;
    const size_t n = static_cast<size_t>(Entries());
    std::vector<char> madeFrom(inputs.size() + 1);
    const bool whole = std::fread(m_pStates.get(), sizeof(int), n, fp) == n;
    const size_t digestBytes = whole ? std::fread(madeFrom.data(), 1, madeFrom.size(), fp) : 0;
    std::fclose(fp);
    if (!whole || m_pStates[0] != code) return false;
    // The digest must end the file: a longer one was made for more jobs.
    if (digestBytes == inputs.size() && std::string(madeFrom.data(), digestBytes) == inputs) return true;
    u_Warning("Warning! The restart state '%s' was made from another model, task or job count; it is "
              "discarded and every job of the phase is done again.\n",
              m_strFileName.GetString());
    return false;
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
