// Upload of a plane: the padded device layout, the arrays it holds, and every
// tagged step failing in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GpuTestSupport.h"
#include "gpu/Cuda25D.h"
#include "gpu/GpuGlobals.h"
#include "gpu/RuntimeErrors.h"

using namespace gpu25d;

namespace {

template <class T> std::vector<T> Download(const T* from, size_t n) {
    std::vector<T> out(n);
    EXPECT_EQ(DeviceBackend().Memcpy(out.data(), from, n * sizeof(T), ECopy::kDeviceToHost), 0);
    return out;
}

TEST(DeviceLayout, PaddedPlanesAndDeviceIndices) {
    const struct {
        int nx, nz, W, H;
        int ix, iz, device; // a source cell and its device index
    } rows[] = {
        {100, 50, 112, 56, 5, 3, 341},
        {16, 8, 16, 8, 15, 7, 127},
        {17, 9, 32, 16, 16, 8, 272},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.nx) + " x " + std::to_string(r.nz));
        EmulatedDeviceScope scope;
        UploadFixture f(r.nx, r.nz);
        f.sources = {r.ix + r.nx * r.iz};
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        EXPECT_EQ(dLoc.W, r.W);
        EXPECT_EQ(dLoc.H, r.H);
        EXPECT_EQ(Download(dArrays.srcCells, 1)[0], r.device);
    }
}

// Source shifts are padded to whole blocks of 16 with the corner cell.
TEST(DeviceLayout, SourceListPadsToBlocksOf16) {
    for (const int n : {16, 17}) {
        SCOPED_TRACE(n);
        EmulatedDeviceScope scope;
        UploadFixture f(40, 30);
        for (int i = 0; i < n; ++i)
            f.sources.push_back(41 + i);
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        const int padded = n == 16 ? 16 : 32;
        EXPECT_EQ(dLoc.nSrcPad, padded);
        const std::vector<int> cells = Download(dArrays.srcCells, padded);
        EXPECT_EQ(cells[n - 1], 48 + n); // host cell 41 + n - 1 = (n, 1), W = 48
        for (int i = n; i < padded; ++i)
            EXPECT_EQ(cells[i], 0);
    }
}

// Every cell keeps its material, edges included; plane 0 holds |Ro|; the
// padding holds zeros; the attenuation planes follow the damping table.
TEST(DeviceLayout, ModelPlanesAndAttenuation) {
    EmulatedDeviceScope scope;
    UploadFixture f(20, 10);
    f.Model(0, 0, 0) = 0.25f;  // a coupled cell: positive
    f.Model(7, 4, 0) = -0.75f; // a nine-modulus cell: negative
    f.Model(19, 9, devk::kPlaneA56) = 0.125f;
    f.attsP.assign(200, 0.9f);
    f.attsS.assign(200, 0.8f);
    f.attsS[3 + 20 * 2] = 0.5f;
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    const size_t plane = static_cast<size_t>(dLoc.W) * dLoc.H; // 32 x 16
    const std::vector<float> model = Download(dArrays.model, 22 * plane);
    EXPECT_EQ(model[0], 0.25f);
    EXPECT_EQ(model[4 * 32 + 7], 0.75f);
    EXPECT_EQ(model[devk::kPlaneA56 * plane + 9 * 32 + 19], 0.125f);
    EXPECT_EQ(model[devk::kPlaneA33 * plane + 9 * 32 + 19], 0.4f);
    EXPECT_EQ(model[devk::kPlaneA33 * plane + 9 * 32 + 20], 0.0f); // padding column
    EXPECT_EQ(model[devk::kPlaneA33 * plane + 10 * 32 + 3], 0.0f); // padding row
    EXPECT_EQ(dTau.attsP, dArrays.damping + devk::kDampEntries);
    EXPECT_EQ(dTau.attsS, dArrays.damping + devk::kDampEntries + plane);
    EXPECT_EQ(Download(dTau.attsS + 2 * 32 + 3, 1)[0], 0.5f);
    EXPECT_EQ(Download(dTau.attsP + 9 * 32 + 19, 1)[0], 0.9f);
    EXPECT_EQ(dV.v.mech, 0);
}

// Relaxation records of cell c and mechanism j sit at c*L + j of their arrays.
TEST(DeviceLayout, RelaxationRecordsByCellAndMechanism) {
    EmulatedDeviceScope scope;
    UploadFixture f(20, 10);
    f.L = 2;
    f.attsP.assign(200, 0.9f); // a visco-elastic plane takes no attenuation planes
    f.visco.assign(2 * 200, TViscoM_GPU{0.0f, 0.0f, 1.0f});
    f.visco[2 * (5 + 20 * 3) + 1] = TViscoM_GPU{0.1f, 0.2f, 0.03f};
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    const size_t at = 2 * (3 * 32 + 5) + 1;
    EXPECT_EQ(Download(dV.v.kp + at, 1)[0], 0.1f);
    EXPECT_EQ(Download(dV.v.ks + at, 1)[0], 0.2f);
    EXPECT_EQ(Download(dV.v.kd + at, 1)[0], 0.03f);
    EXPECT_EQ(dV.v.mech, 2);
    EXPECT_EQ(dTau.attsP, nullptr);
}

TEST(DeviceLayout, RecordingWindowGivesTheSampleCount) {
    const struct {
        double start, end, interval;
        int samples;
    } rows[] = {{0.0, 1.0, 0.002, 501}, {0.1, 0.5, 0.004, 101}, {0.0, 0.0, 0.001, 1}};
    for (const auto& r : rows) {
        EmulatedDeviceScope scope;
        UploadFixture f(20, 10);
        f.receivers = {45};
        f.recStart = r.start;
        f.recEnd = r.end;
        f.recInterval = r.interval;
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        EXPECT_EQ(dLoc.nSamples, r.samples);
    }
}

// A fault slip with angles keeps its type; the angles of the first sources only.
TEST(DeviceLayout, FaultSlipKeepsItsAngles) {
    for (const int angles : {1, 3}) {
        SCOPED_TRACE(angles);
        EmulatedDeviceScope scope;
        UploadFixture f(20, 10);
        f.sourceType = 10;
        f.sources = {45, 46};
        f.slip.assign(angles, 0.5);
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        EXPECT_EQ(dSig.type, 10);
        EXPECT_EQ(dSig.nSlip, angles < 2 ? angles : 2);
    }
}

// Tags of the calls of an upload, in order.
std::vector<std::string> UploadTags(bool visco) {
    std::vector<std::string> tags = {"AllocModel", "MemsetModel", "AllocK",
                                     "MemsetK",    "AllocGrid",   "MemsetGrid"};
    tags.insert(tags.end(), 22, "CopyModel");
    tags.push_back("CopyK");
    if (visco) {
        for (const char* t : {"AllocViscoM", "CopyViscoM_KP", "CopyViscoM_KS", "CopyViscoM_KD", "AllocViscoG",
                              "MemsetViscoG"})
            tags.push_back(t);
    } else {
        tags.insert(tags.end(), 2, "CopyK"); // attenuation planes
    }
    for (const char* t :
         {"AllocSrcShifts", "CopySrcShifts", "AllocSignal", "CopySignal", "AllocImpedance", "CopyImpedance",
          "AllocSlipFault", "CopySlipFault", "AllocSeisShifts", "CopySeisShifts", "AllocSeis", "MemsetSeis"})
        tags.push_back(t);
    return tags;
}

// Each call of the upload failing in turn returns its code with its tag as
// the pending place; what was allocated is released by FreeData, nothing twice.
TEST(DeviceUploadFailure, EveryStepNamesItselfAndReleasesCleanly) {
    for (const bool visco : {false, true}) {
        SCOPED_TRACE(visco ? "visco-elastic" : "elastic");
        UploadFixture f(20, 10);
        f.sourceType = 10;
        f.sources = {45, 46};
        f.weights = {1.0f, 0.5f};
        f.slip = {0.1, 0.2};
        f.signal.assign(30, 1.0f);
        f.receivers = {44, 47, 48};
        if (visco) {
            f.L = 2;
            f.visco.assign(2 * 200, TViscoM_GPU{0.1f, 0.1f, 0.01f});
        } else {
            f.attsP.assign(200, 0.9f);
            f.attsS.assign(200, 0.8f);
        }
        const std::vector<std::string> tags = UploadTags(visco);
        for (size_t call = 1; call <= tags.size(); ++call) {
            SCOPED_TRACE(tags[call - 1]);
            EmulatedDeviceScope scope;
            ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0); // a plane before: its arrays are freed first
            const long frees = static_cast<long>(scope.device.LiveAllocations());
            scope.device.FailCall(static_cast<long>(call) + frees, cudacode::kMemoryAllocation);
            EXPECT_EQ(CUDA_25D_LoadData(f.Upload()), cudacode::kMemoryAllocation);
            EXPECT_EQ(std::string(CUDA_Error_Explain(cudacode::kMemoryAllocation))
                          .rfind("Error 2 (in " + tags[call - 1] + "): ", 0),
                      0u);
            CUDA_25D_FreeData();
            EXPECT_EQ(scope.device.LiveAllocations(), 0u);
            EXPECT_EQ(DeviceBackend().GetLastError(), 0) << "a free of an array not held";
        }
        EmulatedDeviceScope scope;
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        EXPECT_EQ(scope.device.Calls(), static_cast<long>(tags.size()));
    }
}

// Tags of the calls of a layer upload: each memory strip is cleared right
// after its allocation without a check, so a failed clearing shows at the next
// one. A general plane's convolutional layer of the anisotropic layout adds
// the memories of its averaged terms.
std::vector<std::string> LayerTags(bool averaged) {
    const char* coefficients[] = {"pmlAXL",  "pmlAXR",  "pmlBXL",  "pmlBXR", "pmlAXhL", "pmlAXhR",
                                  "pmlBXhL", "pmlBXhR", "pmlAZT",  "pmlAZB", "pmlBZT",  "pmlBZB",
                                  "pmlAZhT", "pmlAZhB", "pmlBZhT", "pmlBZhB"};
    const char* memories[] = {"pmlU1L",  "pmlU1R",  "pmlU2L",  "pmlU2R",  "pmlU3L",  "pmlU3R",
                              "pmlT11L", "pmlT11R", "pmlT12L", "pmlT12R", "pmlT13L", "pmlT13R",
                              "pmlU1T",  "pmlU1B",  "pmlU2T",  "pmlU2B",  "pmlU3T",  "pmlU3B",
                              "pmlT33T", "pmlT33B", "pmlT23T", "pmlT23B", "pmlT13T", "pmlT13B"};
    const char* averages[] = {"pmlN5L", "pmlN5R", "pmlQ1L", "pmlQ1R", "pmlN5T", "pmlN5B", "pmlQ3T", "pmlQ3B"};
    // Allocation and clearing of each memory in turn, then the step after them.
    auto cleared = [](std::vector<std::string>& tags, const std::vector<std::string>& names,
                      const std::string& next) {
        for (size_t i = 0; i < names.size(); ++i) {
            tags.push_back("Alloc(" + names[i] + ")");
            tags.push_back(i + 1 < names.size() ? "Alloc(" + names[i + 1] + ")" : next);
        }
    };
    std::vector<std::string> tags;
    for (const char* c : coefficients)
        tags.push_back(std::string("Alloc(") + c + ")");
    cleared(tags, std::vector<std::string>(std::begin(memories), std::end(memories)), "Memcpy(pmlAXL)");
    for (const char* c : coefficients)
        tags.push_back(std::string("Memcpy(") + c + ")");
    if (averaged)
        cleared(tags, std::vector<std::string>(std::begin(averages), std::end(averages)), "AllocPmlD");
    tags.push_back("AllocPmlD");
    tags.push_back("CopyPmlD");
    return tags;
}

TEST(DeviceUploadFailure, EveryLayerStepNamesItselfAndReleasesCleanly) {
    for (const bool averaged : {false, true}) {
        SCOPED_TRACE(averaged ? "general plane, convolutional layer" : "orthorhombic plane");
        CPml25D layer;
        layer.AllocateMemory(20, 10, 4, averaged);
        const std::vector<std::string> tags = LayerTags(averaged);
        UploadFixture f(20, 10);
        f.ortho = !averaged;
        const int scheme = averaged ? devk::kLayerConvolutional : devk::kLayerSplit;
        for (size_t call = 1; call <= tags.size(); ++call) {
            SCOPED_TRACE(call);
            EmulatedDeviceScope scope;
            ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
            scope.device.FailCall(static_cast<long>(call), 2);
            EXPECT_EQ(CUDA_25D_LoadPML(4, layer, scheme), 2);
            EXPECT_EQ(std::string(CUDA_Error_Explain(2)).rfind("Error 2 (in " + tags[call - 1] + "): ", 0),
                      0u);
            CUDA_25D_FreeData();
            EXPECT_EQ(scope.device.LiveAllocations(), 0u);
        }
    }
}

// The averaged terms keep layer memories on the device only where the CPU
// steps them: a general plane whose convolutional layer has the anisotropic
// layout. They start at zero.
TEST(DeviceLayout, AveragedTermMemoriesOnlyForAGeneralConvolutionalLayer) {
    const struct {
        bool anisoLayout, ortho;
        int scheme;
        bool expected;
    } rows[] = {
        {true, false, devk::kLayerConvolutional, true},
        {false, false, devk::kLayerConvolutional, false},
        {true, true, devk::kLayerConvolutional, false},
        {true, false, devk::kLayerSplit, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "aniso " << r.anisoLayout << " ortho " << r.ortho << " scheme " << r.scheme);
        CPml25D layer;
        layer.AllocateMemory(20, 10, 4, r.anisoLayout);
        EmulatedDeviceScope scope;
        UploadFixture f(20, 10);
        f.ortho = r.ortho;
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        ASSERT_EQ(CUDA_25D_LoadPML(4, layer, r.scheme), 0);
        TDeviceComplex* const memories[8] = {dPmlH.pmlN5L, dPmlH.pmlN5R, dPmlH.pmlQ1L, dPmlH.pmlQ1R,
                                             dPmlH.pmlN5T, dPmlH.pmlN5B, dPmlH.pmlQ3T, dPmlH.pmlQ3B};
        for (int k = 0; k < 8; ++k) {
            ASSERT_EQ(memories[k] != nullptr, r.expected) << k;
            if (!memories[k]) continue;
            const size_t n = 4 * (k < 4 ? 10 : 20);
            std::vector<TDeviceComplex> values(n);
            for (TDeviceComplex& v : values)
                v.re = v.im = 7.0f;
            ASSERT_EQ(DeviceBackend().Memcpy(values.data(), memories[k], n * sizeof(TDeviceComplex),
                                             ECopy::kDeviceToHost),
                      0);
            for (const TDeviceComplex& v : values)
                ASSERT_TRUE(v.re == 0.0f && v.im == 0.0f) << k;
        }
        T25DPML onDevice;
        ASSERT_EQ(DeviceBackend().Memcpy(&onDevice, dPmlD, sizeof(onDevice), ECopy::kDeviceToHost), 0);
        EXPECT_EQ(onDevice.pmlQ3B, dPmlH.pmlQ3B); // the kernels see them through the record
    }
}

TEST(DeviceUploadFailure, LayerOfAnotherGridIsRefused) {
    CPml25D layer;
    layer.AllocateMemory(21, 10, 4, false);
    EmulatedDeviceScope scope;
    ASSERT_EQ(CUDA_25D_LoadData(UploadFixture(20, 10).Upload()), 0);
    EXPECT_EQ(CUDA_25D_LoadPML(4, layer, devk::kLayerSplit), cudacode::kInvalidValue);
    EXPECT_EQ(CUDA_25D_LoadPML(0, layer, devk::kLayerSplit), 0); // no layer: nothing to match
    EXPECT_EQ(dPmlD, nullptr);
}

} // namespace
