// Face-model loading: building and writing the default test face-data folder, the cold load of a master version of a 20 000-point synthetic face (150 identity and
// 100 expression mods, a texture basis of 40) from its face-data folder, and a hit of the process-wide
// cache. The sizes of the main files are printed as counters of the cold load.
#include <benchmark/benchmark.h>

#include "face_testing/ScopedHome.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "mw/FaceModel.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t MASTER_VERSION = 233; // mesh 112

struct LoadingData {
    face_testing::ScopedHome home;
    face_testing::TempFolder root;
    std::filesystem::path folder;

    LoadingData()
    {
        face_testing::FaceDataOptions options;
        options.meshGrids[112] = {140, 141}; // 20 022 points
        options.faceShape.identityLinearArgs = 144; // and 2 piecewise-linear arguments of 3 knots: 150 mods
        options.faceShape.expressionArgs = 100;
        options.textureBasisMods = 40;
        folder = face_testing::SyntheticFaceData(options).write(root.path());
    }
};

LoadingData& loadingData()
{
    static LoadingData data;
    return data;
}

mw::FaceModel load(std::filesystem::path const& folder)
{
    return mw::FaceModel::instance(*mw::getFaceModelVersion(MASTER_VERSION), wn::utils::NoProgressCallback(), folder);
}

// Every iteration loads through a folder name of its own, a link to the data: another cache key. Loaded
// data stays cached until the process ends, so the iterations are few.
void BM_ColdLoadOfAMasterVersion(benchmark::State& state)
{
    LoadingData& data = loadingData();
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path link = data.root.path() / ("link" + std::to_string(iteration++));
        std::filesystem::create_directory_symlink(data.folder, link);
        state.ResumeTiming();
        benchmark::DoNotOptimize(load(link));
    }
    for (char const* file :
         {"mesh112.fbx", "mf_mods108.dat", "mw_mods112.dat", "tb_mods103.dat", "mf_patch_mods110.dat"}) {
        state.counters[std::string(file) + " kB"] =
            static_cast<double>(std::filesystem::file_size(data.folder / file)) / 1000.0;
    }
    state.counters["points"] =
        static_cast<double>(load(data.folder).geo().pointsCount());
}
BENCHMARK(BM_ColdLoadOfAMasterVersion)->Unit(benchmark::kMillisecond)->Iterations(5);

// The test face data of every version at its default sizes, built and written into a fresh folder.
void BM_WriteDefaultFaceDataFolder(benchmark::State& state)
{
    std::vector<std::unique_ptr<face_testing::TempFolder>> roots; // removed after the timed loop
    for (auto _ : state) {
        state.PauseTiming();
        roots.push_back(std::make_unique<face_testing::TempFolder>());
        state.ResumeTiming();
        benchmark::DoNotOptimize(face_testing::SyntheticFaceData().write(roots.back()->path()));
    }
}
BENCHMARK(BM_WriteDefaultFaceDataFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

// A cached version and folder: a lock, a lookup and a handle on the shared data; nothing is copied.
void BM_CacheHit(benchmark::State& state)
{
    const std::filesystem::path folder = loadingData().folder;
    load(folder);
    for (auto _ : state) {
        benchmark::DoNotOptimize(load(folder));
    }
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);

} // namespace
