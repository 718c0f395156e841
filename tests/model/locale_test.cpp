// Model files read and write the same whatever decimal point the process's
// locale uses.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ModelTestSupport.h"

namespace {

// Switches the process to a locale with a decimal comma, built from a small
// locale source into a private folder; restores "C" on exit.
class CCommaLocale {
  public:
    CCommaLocale() {
        char folder[] = "/tmp/sim25d_localeXXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        m_folder = folder;
        const std::string command = "localedef -c -i '" + FixturePath("comma_numeric.localedef") +
                                    "' -f ANSI_X3.4-1968 '" + m_folder + "/xx_COMMA' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1) return;
        setenv("LOCPATH", m_folder.c_str(), 1);
        m_bActive = std::setlocale(LC_ALL, "xx_COMMA") != nullptr;
    }
    ~CCommaLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        if (!m_folder.empty()) std::system(("rm -rf '" + m_folder + "'").c_str());
    }
    bool Active() const { return m_bActive; }

  private:
    std::string m_folder;
    bool m_bActive = false;
};

TEST(ModelLocale, DecimalCommaLocaleChangesNothing) {
    COrientationGuard guard;
    CTestDoc reference;
    ASSERT_TRUE(LoadVekFixture(reference, "full.vek"));
    const std::string expected = SaveVekText(reference);

    CCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "cannot build a decimal-comma locale here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");

    CTestDoc doc;
    ASSERT_TRUE(LoadVekFixture(doc, "full.vek"));
    EXPECT_EQ(doc.m_Header.m_X.step, 14.5);
    EXPECT_FLOAT_EQ(doc.m_Polygons[1].m_fEpsilon, 0.2f);
    EXPECT_EQ(doc.m_pSignTbl[1], 0.5);
    EXPECT_EQ(doc.m_DataRT.maxAngleDifference, 5.5);
    EXPECT_EQ(SaveVekText(doc), expected);
}

} // namespace
