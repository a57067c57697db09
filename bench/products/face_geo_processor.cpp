// The face tracker's deformed geometry per frame: a 300-frame clip with expression keys every 10 frames on
// a synthetic face of about 10 000 points and 100 expression arguments (interpolating the arguments,
// applying the expression and patch models, the box), beside the same deformation written as one cv::gemm
// of the expression basis by the arguments, and a repeated frame, which only computes the key.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "wn/detail/FaceGeoProcessor.h"

#include <opencv2/core.hpp>

#include <random>

namespace {

const bench_support::Note note(
    "Speed only, no error: time per frame of the deformed geometry beside one cv::gemm of the expression\n"
    "basis by the arguments.");

constexpr int FRAMES = 300;
constexpr int KEY_STEP = 10;

class StillGeoInput : public wn::GeoInputI {
public:
    explicit StillGeoInput(wn::geo::Geo geometry) : geometry(std::move(geometry)) {}
    std::optional<wn::utils::Hash> geoHash() const override { return wn::utils::Hash(1); }
    wn::geo::Geo geo() const override { return geometry; }

private:
    wn::geo::Geo geometry;
};

struct Clip {
    face_testing::TempFolder root;
    face_testing::SyntheticFaceData data{options()};
    boost::filesystem::path folder{data.write(root.path()).native()};
    StillGeoInput input{data.face(112).geo()};
    wn::WarningsManager warnings;
    wn::detail::FaceGeoProcessor processor{input, folder, &warnings};

    static face_testing::FaceDataOptions options()
    {
        face_testing::FaceDataOptions options;
        options.meshGrids[112] = {99, 100}; // 10 100 points
        options.faceShape.expressionArgs = 100;
        return options;
    }

    Clip()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<double> value(-0.4, 0.4);
        const std::uint64_t count = processor.args().globalArgsCount();
        for (int frame = 0; frame < FRAMES; frame += KEY_STEP) {
            mw::model::FaceModelArgs args = mw::model::FaceModelArgs::zero(count, processor.args().patchArgsCount());
            for (std::uint64_t i = 0; i < count; ++i) {
                args[i] = value(random);
            }
            processor.setModelArgsAt(frame, args);
        }
    }
};

// Seconds per frame, shown with an SI prefix.
benchmark::Counter perFrame()
{
    return benchmark::Counter(FRAMES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

Clip& clip()
{
    static Clip data;
    return data;
}

void BM_AppliedArgsModelGeoAtOverAClip(benchmark::State& state)
{
    Clip& data = clip();
    for (auto _ : state) {
        for (int frame = 0; frame < FRAMES; ++frame) {
            benchmark::DoNotOptimize(data.processor.appliedArgsModelGeoAt(frame).point(0));
        }
    }
    state.counters["time_per_frame"] = perFrame();
    state.counters["points"] = double(data.processor.scaledInputGeo().pointsCount());
    state.counters["args"] = double(data.processor.args().globalArgsCount());
}
BENCHMARK(BM_AppliedArgsModelGeoAtOverAClip)->Unit(benchmark::kMillisecond);

// The deformation alone: base points plus offset plus arguments · basis, one cv::gemm per frame, with the
// arguments already at hand.
void BM_GemmOfTheExpressionBasisOverAClip(benchmark::State& state)
{
    Clip& data = clip();
    mw::model::MFModel const& model = data.processor.faceModel().emotionsMods().model;
    const mw::model::ModsList mods = model.getMods();
    const int rows = int(3 * mods.size());
    const int columns = int(mods.front().size());
    // One row per argument, so the product runs along contiguous rows.
    cv::Mat_<float> basis(columns, rows);
    for (std::size_t v = 0; v < mods.size(); ++v) {
        for (int j = 0; j < columns; ++j) {
            for (int c = 0; c < 3; ++c) {
                basis(j, int(3 * v) + c) = float(mods[v][j][c]);
            }
        }
    }
    cv::Mat_<float> base(1, rows);
    const std::vector<glm::dvec3> offset = model.getBaseOffset();
    const wn::geo::Geo& input = data.processor.scaledInputGeo();
    for (std::size_t v = 0; v < mods.size(); ++v) {
        for (int c = 0; c < 3; ++c) {
            base(int(3 * v) + c) = input.point(v)[c] + (offset.empty() ? 0.0f : float(offset[v][c]));
        }
    }
    std::vector<cv::Mat_<float>> frameArgs;
    for (int frame = 0; frame < FRAMES; ++frame) {
        const std::vector<double> args = data.processor.args().modelArgsAt(frame).toVector();
        cv::Mat_<float> row(1, columns);
        for (int j = 0; j < columns; ++j) {
            row(j) = float(args[j]);
        }
        frameArgs.push_back(row);
    }
    cv::Mat_<float> result;
    for (auto _ : state) {
        for (int frame = 0; frame < FRAMES; ++frame) {
            cv::gemm(frameArgs[frame], basis, 1.0, base, 1.0, result);
            benchmark::DoNotOptimize(result.data);
        }
    }
    state.counters["time_per_frame"] = perFrame();
}
BENCHMARK(BM_GemmOfTheExpressionBasisOverAClip)->Unit(benchmark::kMillisecond);

void BM_RepeatedFrame(benchmark::State& state)
{
    Clip& data = clip();
    data.processor.appliedArgsModelGeoAt(125);
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.processor.appliedArgsModelGeoAt(125).point(0));
    }
}
BENCHMARK(BM_RepeatedFrame)->Unit(benchmark::kMicrosecond);

} // namespace
