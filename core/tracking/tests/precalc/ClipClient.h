// The analysis builder's client over a synthetic clip: frames rendered once, progress reports and
// frame loads recorded, frames that cannot be delivered, and a say on every report.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clip/Scene.h"
#include "wn/precalc/CalculationClient.h"

namespace precalctest {

struct Report {
    double progress = 0.0;
    std::string message;
    bool operator==(Report const&) const = default;
};

class ClipClient : public wn::precalc::RgbCalculationClient {
public:
    // Frame f of the build is frame f - firstFrame of the scene.
    explicit ClipClient(clip::Scene const& scene, int firstFrame = 0) : scene(scene), firstFrame(firstFrame) {}

    std::vector<Report> reports;
    std::vector<int> loads;
    std::set<int> missing; // answered with no image
    // Asked at every report with its index; false stops the build.
    std::function<bool(std::size_t)> goOn = [](std::size_t) { return true; };

    bool onProgress(double progress, std::string const& message) override
    {
        reports.push_back({progress, message});
        return goOn(reports.size() - 1);
    }

    std::optional<cv::Mat_<cv::Vec<float, 3>>> loadImageAt(int frame) override
    {
        loads.push_back(frame);
        if (missing.contains(frame))
            return std::nullopt;
        auto found = renders.find(frame);
        if (found == renders.end())
            found = renders.emplace(frame, scene.render(frame - firstFrame)).first;
        return found->second;
    }

private:
    clip::Scene const& scene;
    int firstFrame;
    std::map<int, cv::Mat_<cv::Vec3f>> renders;
};

} // namespace precalctest
