// Face-model loading: building and writing the default test face-data folder, the cold load of a master
// version of a 20 000-point synthetic face (150 identity and 100 expression mods, a texture basis of 40)
// from its face-data folder, a hit of the process-wide cache, and the load of a converted version with an
// empty caches folder (cold: converted and written) and with its conversions there (warm: read back), of
// the default test face data and of the large face. The sizes of the main files are printed as counters.
#include <benchmark/benchmark.h>

#include "face_testing/ScopedHome.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "mw/FaceModel.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t MASTER_VERSION = 233; // mesh 112
constexpr std::int32_t CONVERTED_VERSION = 234; // mesh 113, converted from the data of 233's group

face_testing::FaceDataOptions largeFace()
{
    face_testing::FaceDataOptions options;
    options.meshGrids[112] = {140, 141}; // 20 022 points
    options.meshGrids[113] = {70, 71}; // 5 112 points
    options.faceShape.identityLinearArgs = 144; // and 2 piecewise-linear arguments of 3 knots: 150 mods
    options.faceShape.expressionArgs = 100;
    options.textureBasisMods = 40;
    return options;
}

class LoadingData {
public:
    explicit LoadingData(face_testing::FaceDataOptions const& options)
        : folder(face_testing::SyntheticFaceData(options).write(root.path()))
    {}

    std::filesystem::path const& dataFolder() const { return folder; }

    // A folder of its own, its files hard links to the data's: another folder to the process-wide cache,
    // the same data to the keys of converted files.
    std::filesystem::path anotherFolder()
    {
        const std::filesystem::path other = root.path() / ("folder " + std::to_string(++folders));
        std::filesystem::create_directory(other);
        for (auto const& entry : std::filesystem::directory_iterator(folder)) {
            std::filesystem::create_hard_link(entry.path(), other / entry.path().filename());
        }
        return other;
    }

private:
    face_testing::TempFolder root;
    std::filesystem::path folder;
    int folders = 0;
};

LoadingData& largeData()
{
    static LoadingData data(largeFace());
    return data;
}

LoadingData& defaultData()
{
    static LoadingData data({});
    return data;
}

LoadingData& dataOf(benchmark::State const& state)
{
    return state.range(0) == 0 ? defaultData() : largeData();
}

mw::FaceModel load(std::filesystem::path const& folder, std::int32_t version = MASTER_VERSION)
{
    return mw::FaceModel::instance(*mw::getFaceModelVersion(version), wn::utils::NoProgressCallback(), folder);
}

void countFileSizes(benchmark::State& state, std::filesystem::path const& folder)
{
    for (char const* file : {"mesh112.fbx", "mesh113.fbx", "mf_mods108.dat", "mw_mods112.dat", "tb_mods103.dat",
                             "mf_patch_mods110.dat"}) {
        state.counters[std::string(file) + " kB"] =
            static_cast<double>(std::filesystem::file_size(folder / file)) / 1000.0;
    }
}

// Loaded data stays cached until the process ends, so the iterations are few.
void BM_ColdLoadOfAMasterVersion(benchmark::State& state)
{
    LoadingData& data = largeData();
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path folder = data.anotherFolder();
        state.ResumeTiming();
        benchmark::DoNotOptimize(load(folder));
    }
    countFileSizes(state, data.dataFolder());
    state.counters["points"] = static_cast<double>(load(data.dataFolder()).geo().pointsCount());
}
BENCHMARK(BM_ColdLoadOfAMasterVersion)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every iteration under a home of its own: the caches folder is empty, the version is converted and its
// conversions are written.
void BM_ColdLoadOfAConvertedVersion(benchmark::State& state)
{
    LoadingData& data = dataOf(state);
    std::optional<face_testing::ScopedHome> home;
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path folder = data.anotherFolder();
        home.reset();
        home.emplace();
        state.ResumeTiming();
        benchmark::DoNotOptimize(load(folder, CONVERTED_VERSION));
    }
    countFileSizes(state, data.dataFolder());
}
BENCHMARK(BM_ColdLoadOfAConvertedVersion)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The conversions are in the caches folder: each iteration reads them back.
void BM_WarmLoadOfAConvertedVersion(benchmark::State& state)
{
    LoadingData& data = dataOf(state);
    const face_testing::ScopedHome home;
    load(data.anotherFolder(), CONVERTED_VERSION);
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path folder = data.anotherFolder();
        state.ResumeTiming();
        benchmark::DoNotOptimize(load(folder, CONVERTED_VERSION));
    }
}
BENCHMARK(BM_WarmLoadOfAConvertedVersion)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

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
    const std::filesystem::path folder = largeData().dataFolder();
    load(folder);
    for (auto _ : state) {
        benchmark::DoNotOptimize(load(folder));
    }
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);

} // namespace
