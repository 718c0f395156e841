// The summed snapshots of a full run are pinned bit for bit: the plane
// snapshots are read once per sum and held between the k2 that share them,
// which must not change a value or the order in which they are added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "run/PlaneSnapshotCache.h"

namespace {

// FNV-1a over the bytes of the files, in the given order.
uint64_t Fnv1a(const std::vector<std::string>& files) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const std::string& name : files)
        for (unsigned char byte : ReadTextFile(name)) {
            h ^= byte;
            h *= 0x100000001b3ull;
        }
    return h;
}

} // namespace

TEST(SnapshotSum, TheSummedSnapshotsOfAFullRunKeepTheirBytes) {
    CScratchFolder folder;
    // Five k2 from -k2max to k2max: the planes of 0.04363 and 0.08726 each
    // serve two k2; 30 m off the source plane the sine terms count.
    PrepareLayersRun(LayersTask(
        {{"[TASK]", "taskType = all"}, {"[2.5D]", "Y offset = 30"}, {"[Merge]", "Delete Temporary = 0"}}));
    const ProgramRun run = RunProgram({}, 0);
    ASSERT_EQ(run.code, 0) << run.output;
    std::vector<std::string> sums;
    for (const auto& entry : std::filesystem::directory_iterator("layers")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("snap_", 0) == 0) sums.push_back("layers/" + name);
    }
    std::sort(sums.begin(), sums.end());
    // Two shots, four components, snapshots at 0.04 and 0.08 s.
    ASSERT_EQ(sums.size(), 16u);
    // The files of the program before the plane snapshots were held between uses.
    EXPECT_EQ(Fnv1a(sums), 0x2b7e78aa3ef46d7aull);
}

TEST(SnapshotSum, EachPlaneIsReadOnceWhileItFitsAndAgainForEachUseWhenItDoesNot) {
    // The k2 of a sum from -2 to 2 over the planes 2, 1, 0, 1, 2; a plane's
    // real part holds its number, the imaginary part minus it.
    const double uses[] = {2, 1, 0, 1, 2};
    const size_t cells = 3;
    struct Case {
        const char* name;
        size_t budget;
        std::vector<double> reads;
    };
    const Case cases[] = {
        {"everythingFits", 1 << 20, {2, 1, 0}},
        {"onePlaneFits", 2 * cells * sizeof(float), {2, 1, 0, 1}},
        {"nothingFits", 0, {2, 1, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> reads;
        CPlaneSnapshotCache cache(
            cells, c.budget, [&](double plane, std::unique_ptr<float[]>& re, std::unique_ptr<float[]>& im) {
                reads.push_back(plane);
                re.reset(new float[cells]);
                im.reset(new float[cells]);
                for (size_t v = 0; v < cells; ++v) {
                    re[v] = static_cast<float>(plane + 10 * v);
                    im[v] = -re[v];
                }
                return true;
            });
        for (double p : uses)
            cache.Expect(p);
        for (double p : uses) {
            const float *re = nullptr, *im = nullptr;
            ASSERT_TRUE(cache.Take(p, re, im));
            for (size_t v = 0; v < cells; ++v) {
                EXPECT_EQ(re[v], static_cast<float>(p + 10 * v));
                EXPECT_EQ(im[v], -re[v]);
            }
        }
        EXPECT_EQ(reads, c.reads);
    }
}
