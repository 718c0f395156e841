// Temporary result files left by an interrupted run: found by the names the
// result writers give them, beside the results of the model.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "foundation/Print.h"
#include "run/FileNames.h"
#include "run/ResultFiles.h"

namespace {

struct SplitName {
    std::string folder; // with its trailing "/", or empty for the working directory
    std::string stem;   // the file name without its extension
    std::string extension;
};

SplitName Split(const std::string& path) {
    SplitName s;
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    s.folder = path.substr(0, start);
    const std::string base = path.substr(start);
    const size_t dot = base.rfind('.');
    s.extension = dot == std::string::npos ? "" : base.substr(dot);
    s.stem = base.substr(0, base.size() - s.extension.size());
    return s;
}

bool AllOf(const std::string& text, size_t from, size_t count, int (*is)(int)) {
    if (text.size() != from + count || count == 0) return false;
    for (size_t i = from; i < text.size(); ++i)
        if (!is(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// The stem of a shot's snapshot file or of the joined one: snapshot, or it
// followed by "-{shot}".
bool IsSnapshotStem(const std::string& stem, const std::string& snapshot) {
    if (stem.compare(0, snapshot.size(), snapshot) != 0) return false;
    const size_t n = snapshot.size();
    return stem.size() == n || (stem[n] == '-' && AllOf(stem, n + 1, stem.size() - n - 1, isdigit));
}

// ".part-{result stem}-XXXXXX{extension}", the six characters of mkstemps.
bool IsStalePart(const std::string& name, const SplitName& gather, const SplitName& snapshot) {
    static const char kPrefix[] = ".part-";
    const size_t prefix = sizeof(kPrefix) - 1;
    if (name.compare(0, prefix, kPrefix) != 0) return false;
    const SplitName n = Split(name.substr(prefix));
    if (n.stem.size() < 8 || n.stem[n.stem.size() - 7] != '-' ||
        !AllOf(n.stem, n.stem.size() - 6, 6, isalnum))
        return false;
    const std::string stem = n.stem.substr(0, n.stem.size() - 7);
    if (n.extension == gather.extension && stem.compare(0, gather.stem.size(), gather.stem) == 0 &&
        AllOf(stem, gather.stem.size(), 2, isalnum))
        return true;
    return n.extension == snapshot.extension && IsSnapshotStem(stem, snapshot.stem);
}

} // namespace

int RemoveStaleResultParts() {
    // A component of two characters in place of the empty one gives every
    // gather name, the "-{shot}" suffix every shot's snapshot file.
    const SplitName gather = Split(GetGatherFileName("", -1).GetString());
    const SplitName snapshot = Split(GetSnapFileName(pszComp[0], -1).GetString());
    std::vector<std::string> stale;
    std::vector<std::string> folders = {gather.folder};
    if (snapshot.folder != gather.folder) folders.push_back(snapshot.folder);
    for (const std::string& folder : folders) {
        DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
        if (!dir) continue;
        while (const dirent* e = readdir(dir))
            if (IsStalePart(e->d_name, gather, snapshot)) stale.push_back(folder + e->d_name);
        closedir(dir);
    }
    int removed = 0;
    for (const std::string& path : stale)
        if (std::remove(path.c_str()) == 0) {
            u_Print("The temporary file '%s' of an interrupted run is removed.\n", path.c_str());
            ++removed;
        }
    return removed;
}
