// Renders every frame of a clip on worker threads, shared by the clip kinds.
#pragma once

#include <algorithm>
#include <thread>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace clip::detail {

// Frame f is `render(f)`; frames are spread over up to `workers` threads (0: one per processor).
template <class Render>
std::vector<cv::Mat_<cv::Vec3f>> renderFramesInParallel(int count, Render const& render, unsigned workers)
{
    std::vector<cv::Mat_<cv::Vec3f>> frames(static_cast<std::size_t>(count));
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (std::size_t f = w; f < frames.size(); f += workers)
                frames[f] = render(static_cast<int>(f));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return frames;
}

} // namespace clip::detail
