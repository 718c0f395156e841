// The record of what a run's planes were computed from, stale planes, and the
// removal of a run's temporary files.
#include "run/RunInputs.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "foundation/Print.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/RunGlobals.h"

RunInputs g_RunInputs;

namespace {

// 64-bit FNV-1a: a change of any byte changes the digest (not a guard
// against deliberate collisions, which nothing here needs).
class CDigest {
  public:
    void Add(const void* data, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            m_hash ^= p[i];
            m_hash *= 1099511628211ull;
        }
    }
    void Add(const std::string& text) {
        Add(text.data(), text.size());
        Add("\n", 1);
    }
    std::string Hex() const {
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

bool IsKeyLine(const std::string& line, const char* key) {
    const size_t n = std::strlen(key);
    if (line.compare(0, n, key) != 0) return false;
    size_t pos = n;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    return pos < line.size() && line[pos] == '=';
}

bool IsPlaneNeutral(const std::string& section, const std::string& line) {
    for (const char* s : kPlaneNeutralSections)
        if (section.compare(0, std::strlen(s), s) == 0) return true;
    for (const NeutralKey& k : kPlaneNeutralKeys)
        if (section.compare(0, std::strlen(k.section), k.section) == 0 && IsKeyLine(line, k.key)) return true;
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
            if (fields >> shot >> digest) r.shots[shot] = digest;
        } else if (what == "k2flags") {
            fields >> r.flags;
        }
    }
    return r;
}

bool WriteRecord(const std::string& path, const Record& r) {
    const std::string part = path + ".part";
    FILE* fp = std::fopen(part.c_str(), "w");
    if (!fp) return false;
    std::fprintf(fp, "made %d\nsetup %s\n", r.made ? 1 : 0, r.setup.c_str());
    for (const auto& shot : r.shots)
        std::fprintf(fp, "shot %d %s\n", shot.first, shot.second.c_str());
    if (!r.flags.empty()) std::fprintf(fp, "k2flags %s\n", r.flags.c_str());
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
            d.Add(name);
            d.Add(FileDigest(name));
        }
    return d.Hex();
}

std::string ModelDigest(int shot) {
    if (g_bMultiVekFiles)
        return FileDigest((std::string(g_strModelNameP) + std::to_string(shot) + ".vek").c_str());
    return g_Doc.m_szPathName[0] ? FileDigest(g_Doc.m_szPathName) : "none";
}

std::string FlagsText() {
    std::string text;
    for (int i = 0; i < g_nUseK2Flags; ++i)
        text += g_pbUseK2Flags[i] ? '1' : '0';
    return text;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
    return names;
}

const char* const kNumber = "[-0-9.]+";
const char* const kSideFile = "(\\.inf|\\.cr0|\\.cr2)?";

// Plane files of shot in its shot folder (gathers and snapshots, written or half-written).
std::regex PlaneFilePattern(int shot) {
    const std::string s = std::to_string(shot);
    return std::regex(std::string("(\\.part-)?(snap_)?(re|im)U[xyzc]-") + s + "\\(k2=" + kNumber +
                      "(,t=" + kNumber + ")?\\)\\.(rec|qvf)" + kSideFile);
}

// Recovery files of shot in the model folder.
std::regex RecoveryFilePattern(int shot) {
    return std::regex("recovery-" + std::to_string(shot) + "\\(k2=" + kNumber + "\\)(\\.bak)?");
}

std::regex SummedGatherPattern() {
    return std::regex(std::string("(\\.part-)?U[xyzc]-[0-9]+\\.rec") + kSideFile);
}

std::regex SummedSnapshotPattern() {
    return std::regex(std::string("(\\.part-)?snap_U[xyzc]-[0-9]+\\(t=") + kNumber + "\\)\\.sgy" + kSideFile);
}

// Removes the entries of folder that match pattern; returns how many remain unmatched or could not go.
int RemoveMatching(const std::string& folder, const std::regex& pattern, int& removed) {
    int left = 0;
    for (const std::string& name : FolderEntries(folder)) {
        if (std::regex_match(name, pattern) && std::remove((folder + "/" + name).c_str()) == 0)
            ++removed;
        else
            ++left;
    }
    return left;
}

// Removes the plane and recovery files of shot; returns how many files went.
int RemoveShotPlanes(const std::string& model, int shot) {
    int removed = 0;
    RemoveMatching(model + "/" + std::to_string(shot), PlaneFilePattern(shot), removed);
    const std::regex recovery = RecoveryFilePattern(shot);
    for (const std::string& name : FolderEntries(model))
        if (std::regex_match(name, recovery) && std::remove((model + "/" + name).c_str()) == 0) ++removed;
    return removed;
}

bool IsShotFolderName(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() < 10;
}

} // namespace

std::string PlaneTaskDigest(const CTaskLines& lines) {
    CDigest d;
    std::string section;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') section = line;
        if (!IsPlaneNeutral(section, line)) d.Add(line);
    }
    return d.Hex();
}

std::string FileDigest(const char* path) {
    FILE* fp = std::fopen(path, "rb");
    if (!fp) return "absent";
    CDigest d;
    std::vector<char> buffer(1 << 16);
    size_t n;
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
        record.shots.clear();
    }
    for (int shot = firstShot; shot <= lastShot; ++shot) {
        const std::string digest = ModelDigest(shot);
        const auto kept = record.shots.find(shot);
        if (kept == record.shots.end() || kept->second != digest) {
            const int removed = RemoveShotPlanes(model, shot);
            if (removed > 0)
                u_Warning(
                    "Warning! %d files of shot %d in '%s' were computed from another model or task; they "
                    "are removed and computed again.\n",
                    removed, shot, model.c_str());
        }
        record.shots[shot] = digest;
    }
    record.made = record.made || folderMade;
    record.setup = setup;
    record.flags = FlagsText();
    if (!WriteRecord(path, record)) {
        u_Error("Error! The record of the run's inputs '%s' cannot be written.\n", path.c_str());
        return false;
    }
    return true;
}

bool DeleteTempFolder(bool keepGathers) {
    const std::string model(g_strModelNameP);
    const std::string record = RunInputsFileName();
    if (model.empty() || model.back() == '/' || !ReadRecord(record).made) {
        u_Print("The temporary folder '%s' was not made by a run; it is left as it is.\n", model.c_str());
        return false;
    }
    u_Print("Deleting temporary folder '%s'...\n", model.c_str());
    int removed = 0;
    for (const std::string& name : FolderEntries(model)) {
        if (!IsShotFolderName(name)) continue;
        const std::string folder = model + "/" + name;
        RemoveMatching(folder, PlaneFilePattern(std::stoi(name)), removed);
        rmdir(folder.c_str());
    }
    int left = 0;
    for (const std::string& name : FolderEntries(model)) {
        const bool ours = std::regex_match(name, std::regex("recovery-[0-9]+\\(k2=[-0-9.]+\\)(\\.bak)?")) ||
                          std::regex_match(name, SummedSnapshotPattern()) ||
                          (!keepGathers && std::regex_match(name, SummedGatherPattern()));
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
    std::remove(record.c_str());
    return rmdir(model.c_str()) == 0;
}
