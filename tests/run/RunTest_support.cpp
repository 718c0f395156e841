// Scratch folders, files and guards of the run-control tests.
#include "RunTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "foundation/ProcessGlobals.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/RunGlobals.h"
#include "tracefiles/SdsPC.h"

// Gives the run tests an isolated place to work: a scratch directory entered and left with an
// object's lifetime, helpers that take names relative to it, and a guard that puts the
// process-wide run settings back. The working directory and the g_ settings belong to the whole
// process, so these objects have to end in the reverse order of their creation, as nested scopes
// do.
CScratchFolder::CScratchFolder() {
    char previous[4096];
    if (getcwd(previous, sizeof(previous))) m_strPrevious = previous;
    std::string pattern = testing::TempDir() + "sim25d_run_XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated
    // copy rather than the string itself.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    EXPECT_NE(made, nullptr);
    m_strPath = made ? made : testing::TempDir();
    EXPECT_EQ(chdir(m_strPath.c_str()), 0);
}

CScratchFolder::~CScratchFolder() {
    // The process leaves the folder before it is deleted. An empty m_strPrevious means getcwd
    // failed, and then there is nowhere to return to.
    if (!m_strPrevious.empty() && chdir(m_strPrevious.c_str()) != 0) ADD_FAILURE() << "cannot return";
    // With an error_code remove_all reports a failure instead of throwing filesystem_error, which
    // must not leave a destructor.
    std::error_code error;
    std::filesystem::remove_all(m_strPath, error);
}

void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as an empty string, the same as an empty file.
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // With the error_code a missing folder gives an empty range, and so an empty list, instead of
    // an exception.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, error))
        if (e.is_regular_file()) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character after each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

std::vector<std::string> PlaneFiles(const std::string& folder, int shot, const char* k2) {
    std::vector<std::string> names;
    // The four real parts come first, then the four imaginary ones; folder "m", shot 1 and k2
    // "0.5" start with m/1/reUx-1(k2=0.5).rec.
    for (const char* part : {"re", "im"})
        for (const char* c : {"Ux", "Uy", "Uz", "Uc"})
            names.push_back(folder + "/" + std::to_string(shot) + "/" + part + c + "-" +
                            std::to_string(shot) + "(k2=" + k2 + ").rec");
    return names;
}

void CopyFixture(const char* folder, const char* file, const std::string& as) {
    const std::string from = std::string(SIM25D_FIXTURE_DIR) + "/" + folder + "/" + file;
    std::error_code error;
    std::filesystem::copy_file(from, as, std::filesystem::copy_options::overwrite_existing, error);
    EXPECT_FALSE(error) << from << ": " << error.message();
}

CRunGlobalsGuard::CRunGlobalsGuard()
    : m_strModel(g_strModelNameP), m_bMulti(g_bMultiVekFiles), m_strTemplate(g_strFileTemplate),
      m_nNode(g_nNode), m_nSize(g_nSize), m_nShot(g_Doc.m_ExplPoints.GetCurPoint()) {}

CRunGlobalsGuard::~CRunGlobalsGuard() {
    // The global is a fixed array, so the saved name is written back bounded by its size.
    std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "%s", m_strModel.c_str());
    g_bMultiVekFiles = m_bMulti;
    g_strFileTemplate = m_strTemplate;
    g_nNode = m_nNode;
    g_nSize = m_nSize;
    g_Doc.m_ExplPoints.SetCurPoint(m_nShot);
}

std::vector<float> ReadTraceFile(const std::string& name, CSizeN& size) {
    CSdsPC file;
    CRectR rect;
    std::unique_ptr<float[]> data;
    // data stays null when the open fails or no buffer comes back, and both end in the empty
    // result below.
    if (file.OnOpen(name.c_str(), 0, 0, 1.0)) data.reset(file.GetDataBuferSimple(size, rect));
    file.Clear();
    if (!data) return {};
    // The cast comes before the product, so the count of traces times samples is formed in size_t,
    // not int.
    return std::vector<float>(data.get(), data.get() + static_cast<size_t>(size.cx) * size.cy);
}
