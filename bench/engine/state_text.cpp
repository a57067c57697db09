// Writing and reading a tracker state of 1000 tracked frames and 50 pins on 20 keyframes, beside the
// same matrices and pin positions through an in-memory cv::FileStorage. Counters: text bytes.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/core/persistence.hpp>

#include "../../core/engine/tests/support/StandInTracker.h"
#include "wn/utils/Serialization.h"

namespace {

// Only speed and text size are reported. Neither read is compared with what was written, so a read
// that drops data goes unnoticed unless the state reader itself fails.
const bench_support::Note note(
    "Speed and size only, no error: time per write or read of the state text beside cv::FileStorage\n"
    "with the same numbers; \"bytes\": the text's size.");

constexpr int FRAMES = 1000;
constexpr int PINS = 50;
constexpr int KEYFRAMES = 20;

// The pose depends only on the frame, so the state text and the FileStorage text carry the same
// matrices. t runs from 0 to 0.999, moving the translation from (0, 0, -5) toward (1, 0.5, -6) and
// turning up to 3 radians about one fixed axis.
glm::mat4 poseAt(int frame)
{
    const float t = float(frame) / FRAMES;
    return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(t, 0.5f * t, -5.0f - t)), 3.0f * t,
                       glm::normalize(glm::vec3(0.2f, 1.0f, 0.1f)));
}

// Integer spacing of FRAMES / KEYFRAMES = 50 gives keyframes 0, 50, ..., 950, all inside the
// tracked frames.
int keyframeAt(int k)
{
    return k * (FRAMES / KEYFRAMES);
}

// Every term is a multiple of 0.25. For example, pin 2 on keyframe index 3 gives (100 + 15 + 0.75,
// 200 + 6.5 - 1.5) = (115.75, 205).
glm::vec2 pinPosition(int pin, int k)
{
    return glm::vec2(100.0f + 7.5f * pin + 0.25f * k, 200.0f + 3.25f * pin - 0.5f * k);
}

// Gives 20 positions per pin, 1000 in all, the same count as the PINS * KEYFRAMES rows written by
// writeFileStorage.
enginetest::StandInTracker trackedState()
{
    enginetest::StandInTracker tracker;
    for (int frame = 0; frame < FRAMES; ++frame) {
        tracker.resultsStorage->setModelMatAt(frame, poseAt(frame));
    }
    for (int k = 0; k < KEYFRAMES; ++k) {
        tracker.keyframes.insert(keyframeAt(k));
    }
    for (int pin = 0; pin < PINS; ++pin) {
        // Each pin gets its own three consecutive vertex ids; for example, pin 4 uses 12, 13 and
        // 14.
        const unsigned point = unsigned(pin) * 3;
        tracker.pins.addPin(
            keyframeAt(0),
            wn::Pin(pinPosition(pin, 0), {glm::vec3(0.2f, 0.3f, 0.5f), glm::uvec3(point, point + 1, point + 2)}));
        // movePin addresses the pin by the loop counter, so each pin has to be added before its
        // moves.
        for (int k = 1; k < KEYFRAMES; ++k) {
            tracker.pins.movePin(keyframeAt(k), std::size_t(pin), pinPosition(pin, k));
        }
    }
    return tracker;
}

// Writes a sequence of 1000 4x4 float matrices and one 1000 x 2 matrix with a row per pin and
// keyframe. Because glm stores columns contiguously, each cv::Mat row holds a glm column.
void writeFileStorage(cv::FileStorage& storage)
{
    storage << "modelMats"
            << "[";
    for (int frame = 0; frame < FRAMES; ++frame) {
        const glm::mat4 m = poseAt(frame);
        // The cv::Mat wraps m's storage without copying; m outlives the write.
        storage << cv::Mat(4, 4, CV_32F, const_cast<float*>(&m[0][0]));
    }
    storage << "]";
    // The row is pin * KEYFRAMES + k; for example, pin 2 on keyframe index 3 is row 43.
    cv::Mat positions(PINS * KEYFRAMES, 2, CV_32F);
    for (int pin = 0; pin < PINS; ++pin) {
        for (int k = 0; k < KEYFRAMES; ++k) {
            const glm::vec2 p = pinPosition(pin, k);
            positions.at<float>(pin * KEYFRAMES + k, 0) = p.x;
            positions.at<float>(pin * KEYFRAMES + k, 1) = p.y;
        }
    }
    storage << "pinPositions" << positions;
}

void BM_StateTextWrite(benchmark::State& state)
{
    // The state is built once, outside the timed loop, so only serialization is measured.
    enginetest::StandInTracker tracker = trackedState();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = wn::utils::serializeToString(tracker);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_StateTextWrite)->Unit(benchmark::kMillisecond);

void BM_StateTextRead(benchmark::State& state)
{
    const std::string text = wn::utils::serializeToString(trackedState());
    for (auto _ : state) {
        // Each iteration reads into a fresh tracker, so every read starts from an empty state.
        enginetest::StandInTracker read;
        if (!wn::utils::deserializeFromString(text, read)) {
            state.SkipWithError("the state text did not read");
            break;
        }
        benchmark::DoNotOptimize(read.pins.pins.data());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_StateTextRead)->Unit(benchmark::kMillisecond);

void BM_FileStorageWrite(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        // With the MEMORY flag, the ".yml" name only selects YAML, and releaseAndGetString returns
        // the written text.
        cv::FileStorage storage(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        writeFileStorage(storage);
        const std::string text = storage.releaseAndGetString();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FileStorageWrite)->Unit(benchmark::kMillisecond);

void BM_FileStorageRead(benchmark::State& state)
{
    // The text is produced once, outside the timed loop.
    cv::FileStorage writer(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    writeFileStorage(writer);
    const std::string text = writer.releaseAndGetString();
    for (auto _ : state) {
        cv::FileStorage storage(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
        std::vector<cv::Mat> mats;
        storage["modelMats"] >> mats;
        cv::Mat positions;
        storage["pinPositions"] >> positions;
        benchmark::DoNotOptimize(mats.data());
        benchmark::DoNotOptimize(positions.data);
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_FileStorageRead)->Unit(benchmark::kMillisecond);

} // namespace
