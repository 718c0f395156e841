// The record of what a run's planes were computed from, stale planes, and the
// removal of a run's temporary files.
#include "run/RunInputs.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mpi.h>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "foundation/Print.h"
#include "foundation/ProcessGlobals.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/RunGlobals.h"

// Ties the planes and results kept in a model folder to the inputs they came from, by comparing
// digests with a small text record in that folder. Task lines, grid files and model files are each
// reduced to a digest; CheckPlaneInputs removes the files of shots whose digests differ and
// rewrites the record, and PlanesAreOfThisRun makes a like comparison without removing anything.
// SettleK2Flags and DeleteTempFolder rely on that record too, for the k2 flags and for whether a
// run made the folder. File removal goes through strict name patterns, so that files of other
// origin stay. The shared state is the record, g_RunInputs and the global k2 flags.
RunInputs g_RunInputs;

namespace {

// 64-bit FNV-1a: a change of any byte changes the digest (not a guard
// against deliberate collisions, which nothing here needs).
class CDigest {
  public:
    void Add(const void* data, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            // The XOR comes before the multiplication, which is what makes this the 1a form. The
            // product wraps modulo 2^64, as unsigned arithmetic guarantees.
            m_hash ^= p[i];
            m_hash *= 1099511628211ull;
        }
    }
    void Add(const std::string& text) {
        Add(text.data(), text.size());
        // The newline closes each text, so that the pairs "ab", "c" and "a", "bc" feed different
        // bytes and give different digests.
        Add("\n", 1);
    }
    std::string Hex() const {
        // Sixteen hex digits and the terminating zero. The zero-padded width keeps the digest a
        // single word without blanks, as ReadRecord needs when it splits a line into fields.
        char text[17];
        std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(m_hash));
        return text;
    }

  private:
    unsigned long long m_hash = 14695981039346656037ull;
};

// Sections and keys of the task file that cannot change a computed plane.
const char* const kPlaneNeutralSections[] = {"[TASK]",       "[GPU]",     "[optimization]", "[Merge]",
                                             "[monitoring]", "[profile]", "[undersampling]"};
struct NeutralKey {
    const char* section;
    const char* key;
};
const NeutralKey kPlaneNeutralKeys[] = {{"[modeling]", "First Point"},
                                        {"[modeling]", "Last Point"},
                                        {"[modeling]", "Debug"},
                                        {"[modeling]", "File Template"},
                                        {"[2.5D]", "Number of k2"},
                                        {"[2.5D]", "Step of k2"},
                                        {"[2.5D]", "First k2"},
                                        {"[2.5D]", "Last k2"},
                                        {"[2.5D]", "Y offset"},
                                        {"[2.5D]", "First line Y"},
                                        {"[2.5D]", "Last line Y"},
                                        {"[2.5D]", "Number of lines"},
                                        {"[2.5D]", "Step of Y between lines"}};

// True when line starts with key, then optional blanks or tabs, then '='. "First Point = 5"
// matches "First Point", but "First Pointer = 5" does not, since 'e' stands where '=' is expected.
// An indented key is not matched, so its line stays in the digest and a change there counts as a
// change of the task.
bool IsKeyLine(const std::string& line, const char* key) {
    const size_t n = std::strlen(key);
    if (line.compare(0, n, key) != 0) return false;
    size_t pos = n;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    return pos < line.size() && line[pos] == '=';
}

bool IsPlaneNeutral(const std::string& section, const std::string& line) {
    // Only the start of the header is compared, so text after the closing bracket does not matter.
    // An empty section, as before the first header, matches no entry.
    for (const char* s : kPlaneNeutralSections)
        if (section.compare(0, std::strlen(s), s) == 0) return true;
    for (const NeutralKey& k : kPlaneNeutralKeys)
        if (section.compare(0, std::strlen(k.section), k.section) == 0 && IsKeyLine(line, k.key)) return true;
    return false;
}

// Sections of the task file that cannot change what a job makes.
const char* const kResultNeutralSections[] = {"[TASK]", "[GPU]", "[optimization]", "[Merge]", "[monitoring]"};

bool IsResultNeutral(const std::string& section) {
    for (const char* s : kResultNeutralSections)
        if (section.compare(0, std::strlen(s), s) == 0) return true;
    return false;
}

// The record: "made 0|1", "setup <digest>", "shot <n> <digest>", "k2flags <0|1...>".
struct Record {
    bool exists = false;
    bool made = false;
    std::string setup;
    std::map<int, std::string> shots;
    std::string flags;
};

Record ReadRecord(const std::string& path) {
    Record r;
    std::ifstream in(path);
    if (!in) return r;
    r.exists = true;
    std::string line;
    // Lines may come in any order and unknown first words are skipped. A later line for the same
    // shot replaces the earlier one.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string what;
        fields >> what;
        if (what == "made") {
            int made = 0;
            fields >> made;
            r.made = made != 0;
        } else if (what == "setup") {
            fields >> r.setup;
        } else if (what == "shot") {
            int shot = 0;
            std::string digest;
            // A shot line lacking its number or digest is dropped, so that shot counts as
            // unrecorded and CheckPlaneInputs removes its files.
            if (fields >> shot >> digest) r.shots[shot] = digest;
        } else if (what == "k2flags") {
            fields >> r.flags;
        }
    }
    return r;
}

bool WriteRecord(const std::string& path, const Record& r) {
    // The text goes to a side file that is renamed over the record only once it is complete, so a
    // failed write leaves the previous record in place.
    const std::string part = path + ".part";
    FILE* fp = std::fopen(part.c_str(), "w");
    if (!fp) return false;
    std::fprintf(fp, "made %d\nsetup %s\n", r.made ? 1 : 0, r.setup.c_str());
    for (const auto& shot : r.shots)
        std::fprintf(fp, "shot %d %s\n", shot.first, shot.second.c_str());
    if (!r.flags.empty()) std::fprintf(fp, "k2flags %s\n", r.flags.c_str());
    // The error state must be read before fclose, after which fp is no longer valid. fclose is
    // tested as well because buffered text may fail to reach the disk only then.
    const bool written = std::ferror(fp) == 0;
    if (std::fclose(fp) != 0 || !written || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

// The task digest with the contents of the parameter grids and of the
// stiffness dictionary the task names.
std::string SetupDigest() {
    CDigest d;
    d.Add(g_RunInputs.task);
    for (const char* name : g_Doc.m_GridAnizotropy.m_szFileName)
        if (name[0]) {
            // Both the name and the contents count: pointing the task at a renamed copy of the
            // same grid changes the digest. Model files are left out here, because they are
            // compared shot by shot through ModelDigest.
            d.Add(name);
            d.Add(FileDigest(name));
        }
    return d.Hex();
}

// With a model file per shot, the name is the model name, the shot number and ".vek": "line" and
// shot 3 give "line3.vek". Otherwise every shot shares one file and one digest, and "none" stands
// for an empty path.
std::string ModelDigest(int shot) {
    if (g_bMultiVekFiles)
        return FileDigest((std::string(g_strModelNameP) + std::to_string(shot) + ".vek").c_str());
    return g_Doc.m_szPathName[0] ? FileDigest(g_Doc.m_szPathName) : "none";
}

// One character per flag, so flags true, false, true give "101" and the length carries the count.
// SetFlags is the inverse.
std::string FlagsText() {
    std::string text;
    for (int i = 0; i < g_nUseK2Flags; ++i)
        text += g_pbUseK2Flags[i] ? '1' : '0';
    return text;
}

void SetFlags(const std::string& text) {
    g_nUseK2Flags = static_cast<int>(text.size());
    // Empty text leaves a null array with a count of 0, the state in which FlagsText returns an
    // empty text again.
    g_pbUseK2Flags.reset();
    if (text.empty()) return;
    g_pbUseK2Flags.reset(new bool[text.size()]);
    for (size_t i = 0; i < text.size(); ++i)
        g_pbUseK2Flags[i] = text[i] == '1';
}

// The names are collected before the caller acts on them, so removals do not disturb a directory
// stream being read. A folder that cannot be opened gives an empty list, the same as an empty
// folder.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
    return names;
}

// Reads a file name from the front: the name forms of the run's files.
class CNameScan {
  public:
    // Keeps a reference to name, not a copy, so the string must outlive the scan.
    explicit CNameScan(const std::string& name) : m_name(name) {}

    // Moves on only when text matches at the current position. A failed Take leaves the position
    // alone, which lets callers try alternatives in turn or ignore the result for an optional
    // part.
    bool Take(const std::string& text) {
        if (m_name.compare(m_pos, text.size(), text) != 0) return false;
        m_pos += text.size();
        return true;
    }
    bool TakeOneOf(const char* chars) {
        // strchr also finds the terminating zero of chars, so a zero character in the name has to
        // be refused separately.
        if (m_pos >= m_name.size() || !std::strchr(chars, m_name[m_pos]) || m_name[m_pos] == '\0')
            return false;
        ++m_pos;
        return true;
    }
    // A number as the builders print it: digits, a point, a sign.
    bool TakeNumber(const char* chars = "-.0123456789") {
        const size_t start = m_pos;
        while (TakeOneOf(chars)) {
        }
        return m_pos > start;
    }
    // The end of the name, or a side file's extension and then the end.
    bool EndAllowingSideFile() {
        if (m_pos == m_name.size()) return true;
        return (Take(".inf") || Take(".cr0") || Take(".cr2")) && m_pos == m_name.size();
    }
    bool End() const { return m_pos == m_name.size(); }

  private:
    const std::string& m_name;
    size_t m_pos = 0;
};

// Plane files of shot in its shot folder: reUx-3(k2=0.005).rec,
// snap_imUc-3(k2=0.005,t=0.2).qvf, their side files and part names.
bool IsPlaneFile(const std::string& name, int shot) {
    CNameScan n(name);
    // The results of these two calls are ignored because both prefixes are optional.
    n.Take(".part-");
    n.Take("snap_");
    return (n.Take("re") || n.Take("im")) && n.Take("U") && n.TakeOneOf("xyzc") &&
           n.Take("-" + std::to_string(shot) + "(k2=") && n.TakeNumber() &&
           (!n.Take(",t=") || n.TakeNumber()) && n.Take(")") && (n.Take(".rec") || n.Take(".qvf")) &&
           n.EndAllowingSideFile();
}

// Recovery files in the model folder, of shot (or of any shot when shot < 0).
bool IsRecoveryFile(const std::string& name, int shot) {
    CNameScan n(name);
    const bool head = shot < 0 ? n.Take("recovery-") && n.TakeNumber("0123456789") && n.Take("(k2=")
                               : n.Take("recovery-" + std::to_string(shot) + "(k2=");
    // A name may end after the bracket or carry one ".bak"; anything further, such as ".bak.old",
    // is not accepted.
    return head && n.TakeNumber() && n.Take(")") && (n.End() || (n.Take(".bak") && n.End()));
}

// Summed gathers of a shot in the model folder: Ux-3.rec.
bool IsSummedGather(const std::string& name) {
    CNameScan n(name);
    n.Take(".part-");
    return n.Take("U") && n.TakeOneOf("xyzc") && n.Take("-") && n.TakeNumber("0123456789") &&
           n.Take(".rec") && n.EndAllowingSideFile();
}

// Summed snapshots of a shot in the model folder: snap_Ux-3(t=0.2).sgy.
bool IsSummedSnapshot(const std::string& name) {
    CNameScan n(name);
    n.Take(".part-");
    return n.Take("snap_U") && n.TakeOneOf("xyzc") && n.Take("-") && n.TakeNumber("0123456789") &&
           n.Take("(t=") && n.TakeNumber() && n.Take(").sgy") && n.EndAllowingSideFile();
}

// Removes the entries of folder that ours accepts; returns how many
// remain (not ours, or not removable) and counts the removed ones.
template <class Ours> int RemoveOurs(const std::string& folder, Ours ours, int& removed) {
    int left = 0;
    for (const std::string& name : FolderEntries(folder)) {
        if (ours(name) && std::remove((folder + "/" + name).c_str()) == 0)
            ++removed;
        else
            ++left;
    }
    return left;
}

// Removes the plane and recovery files of shot; returns how many files went.
int RemoveShotPlanes(const std::string& model, int shot) {
    int removed = 0;
    RemoveOurs(
        model + "/" + std::to_string(shot), [shot](const std::string& n) { return IsPlaneFile(n, shot); },
        removed);
    for (const std::string& name : FolderEntries(model))
        if (IsRecoveryFile(name, shot) && std::remove((model + "/" + name).c_str()) == 0) ++removed;
    return removed;
}

bool IsShotFolderName(const std::string& name) {
    // At most nine digits: the largest name, 999999999, still fits a 32-bit int, so the std::stoi
    // in DeleteTempFolder cannot go out of range.
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() < 10;
}

} // namespace

std::string PlaneTaskDigest(const CTaskLines& lines) {
    CDigest d;
    std::string section;
    for (const std::string& line : lines) {
        // The section is updated before the test, so the header of a neutral section is left out
        // together with its lines. The header "[modeling]" stays in, as only some of that
        // section's keys are neutral.
        if (!line.empty() && line[0] == '[') section = line;
        if (!IsPlaneNeutral(section, line)) d.Add(line);
    }
    return d.Hex();
}

std::string ResultTaskDigest(const CTaskLines& lines) {
    CDigest d;
    std::string section;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') section = line;
        // Whole sections are left out here, with no exceptions by key: a new "First Point" changes
        // this digest but not the one of PlaneTaskDigest.
        if (!IsResultNeutral(section)) d.Add(line);
    }
    return d.Hex();
}

std::string FileDigest(const char* path) {
    FILE* fp = std::fopen(path, "rb");
    // A fixed word rather than an error: a file missing both times compares equal, and one that
    // appears or vanishes counts as a change.
    if (!fp) return "absent";
    CDigest d;
    std::vector<char> buffer(1 << 16);
    size_t n;
    // The hash runs byte by byte, so the buffer size has no influence on the digest.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), fp)) > 0)
        d.Add(buffer.data(), n);
    const bool failed = std::ferror(fp) != 0;
    std::fclose(fp);
    return failed ? "unreadable" : d.Hex();
}

std::string RunInputsFileName() {
    return std::string(g_strModelNameP) + "/run-inputs.txt";
}

bool CheckPlaneInputs(int firstShot, int lastShot, bool folderMade) {
    const std::string model(g_strModelNameP);
    const std::string path = RunInputsFileName();
    Record record = ReadRecord(path);
    const std::string setup = SetupDigest();
    if (record.exists && record.setup != setup) {
        u_Warning(
            "Warning! The task, grid or dictionary files changed since the planes in '%s' were computed; "
            "they are computed again.\n",
            model.c_str());
        // Forgetting the shots makes each one in the range below look unrecorded, so its files are
        // removed even when its model is unchanged.
        record.shots.clear();
    }
    for (int shot = firstShot; shot <= lastShot; ++shot) {
        const std::string digest = ModelDigest(shot);
        const auto kept = record.shots.find(shot);
        // An unrecorded shot is treated like a changed one, since nothing tells what its files
        // came from. In a new folder nothing is found to remove, so no warning appears.
        if (kept == record.shots.end() || kept->second != digest) {
            const int removed = RemoveShotPlanes(model, shot);
            if (removed > 0)
                u_Warning(
                    "Warning! %d files of shot %d in '%s' were computed from another model or task; they "
                    "are removed and computed again.\n",
                    removed, shot, model.c_str());
        }
        // Stored after the removal, so the new digest is not written for files still waiting to be
        // removed. Recorded shots outside the range keep their entries while the setup is
        // unchanged.
        record.shots[shot] = digest;
    }
    // Once set, this stays set: a later run that finds the folder already there does not lose the
    // right to delete it.
    record.made = record.made || folderMade;
    record.setup = setup;
    record.flags = FlagsText();
    if (!WriteRecord(path, record)) {
        u_Error("Error! The record of the run's inputs '%s' cannot be written.\n", path.c_str());
        return false;
    }
    return true;
}

bool PlanesAreOfThisRun(int firstShot, int lastShot) {
    const Record record = ReadRecord(RunInputsFileName());
    if (!record.exists) return true;
    if (record.setup != SetupDigest()) {
        u_Error("Error! The planes in '%s' were computed from another task, grid or dictionary file; "
                "compute them again (task type \"step1\" or \"all\").\n",
                g_strModelNameP);
        return false;
    }
    for (int shot = firstShot; shot <= lastShot; ++shot) {
        const auto kept = record.shots.find(shot);
        // A shot without an entry is let through; only a recorded digest that differs stops the
        // run.
        if (kept != record.shots.end() && kept->second != ModelDigest(shot)) {
            u_Error("Error! The planes of shot %d in '%s' were computed from another model; compute them "
                    "again (task type \"step1\" or \"all\").\n",
                    shot, g_strModelNameP);
            return false;
        }
    }
    return true;
}

// The order and wording of the added texts are part of the digest. It reads the current k2 flags,
// so it has to follow SettleK2Flags for the settled flags to be counted.
std::string RestartStateDigest(int firstShot, int lastShot) {
    CDigest d;
    d.Add(g_RunInputs.results);
    d.Add(SetupDigest());
    d.Add("shots " + std::to_string(firstShot) + " " + std::to_string(lastShot));
    for (int shot = firstShot; shot <= lastShot; ++shot)
        d.Add(ModelDigest(shot));
    d.Add("k2flags " + FlagsText());
    return d.Hex();
}

void SettleK2Flags(int taskType, int nK2) {
    std::string flags = FlagsText();
    // Only process 0 reads the record, and only for task types from 2 up. Elsewhere the empty
    // Record has exists false, so the comparison and its warnings are skipped.
    const Record record = g_nNode == 0 && taskType >= 2 ? ReadRecord(RunInputsFileName()) : Record();
    if (record.exists && record.flags != flags) {
        // With nK2 of 4, a recorded "1010" replaces the task's "1111", while a recorded "101010"
        // has the wrong length and the task's flags stay. An empty record means planes computed
        // without flags and is taken over as such.
        if (record.flags.empty() || static_cast<int>(record.flags.size()) == nK2) {
            u_Warning("Warning! The planes in '%s' were computed with %s k2 than this task's [undersampling] "
                      "chooses; the planes that were computed are used.\n",
                      g_strModelNameP, record.flags.empty() ? "more" : "other");
            flags = record.flags;
        } else {
            u_Warning("Warning! The planes in '%s' were computed for %d k2; this task has %d.\n",
                      g_strModelNameP, static_cast<int>(record.flags.size()), nK2);
        }
    }
    int size = static_cast<int>(flags.size());
    // The length goes first, so that the other processes can size their text before the characters
    // arrive. Both broadcasts are collective: a process that skips this function would leave the
    // others waiting.
    MPI_Bcast(&size, 1, MPI_INT, 0, MPI_COMM_WORLD);
    flags.resize(static_cast<size_t>(size));
    if (size > 0) MPI_Bcast(&flags[0], size, MPI_CHAR, 0, MPI_COMM_WORLD);
    SetFlags(flags);
}

bool DeleteTempFolder(bool keepGathers) {
    const std::string model(g_strModelNameP);
    const std::string record = RunInputsFileName();
    // These tests come before any removal. An empty model name would turn the paths below into
    // paths from the root, and a folder whose record lacks "made 1" is not a run's to delete.
    if (model.empty() || model.back() == '/' || !ReadRecord(record).made) {
        u_Print("The temporary folder '%s' was not made by a run; it is left as it is.\n", model.c_str());
        return false;
    }
    u_Print("Deleting temporary folder '%s'...\n", model.c_str());
    int removed = 0;
    for (const std::string& name : FolderEntries(model)) {
        if (!IsShotFolderName(name)) continue;
        const std::string folder = model + "/" + name;
        const int shot = std::stoi(name);
        RemoveOurs(
            folder, [shot](const std::string& n) { return IsPlaneFile(n, shot); }, removed);
        // rmdir succeeds only on an empty folder, so a shot folder with other files stays and is
        // counted in the next listing.
        rmdir(folder.c_str());
    }
    int left = 0;
    // The folder is listed afresh, so shot folders already removed are not counted. With
    // keepGathers set, a gather such as "Ux-3.rec" counts as left and keeps the folder.
    for (const std::string& name : FolderEntries(model)) {
        const bool ours =
            IsRecoveryFile(name, -1) || IsSummedSnapshot(name) || (!keepGathers && IsSummedGather(name));
        if (ours && std::remove((model + "/" + name).c_str()) == 0)
            ++removed;
        else if (name != "run-inputs.txt")
            ++left;
    }
    if (left > 0) {
        u_Print("The temporary folder '%s' is kept: it holds %d %s that the run needs or did not make.\n",
                model.c_str(), left, left == 1 ? "entry" : "entries");
        return false;
    }
    // Reached only when nothing else is left. A folder that is kept thus keeps its record, and a
    // later call can still tell that a run made it.
    std::remove(record.c_str());
    return rmdir(model.c_str()) == 0;
}
