/*
 * Saves pictures of a track run for a person to look at. keepFrame copies an 8-bit world into a
 * BGRA image, crops it around the given points and enlarges it by nearest-neighbour scaling.
 * keepPanelScreenshot loads the panel page in a browser and pumps the host until the page shows
 * the wanted element, then saves a screenshot. Both write into the build tree's pictures folder
 * and return the path. Failures are reported as non-fatal test expectations.
 */
#include "Pictures.h"

#include "testsupport/BuildTree.h"
#include "testsupport/HostPanel.h"
#include "webdriver/WebDriver.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace e2e {
namespace {

std::filesystem::path keptPath(const std::string& name)
{
    return testsupport::buildTreePath(CORVANE_E2E_PICTURES_DIR) / (name + ".png");
}

} // namespace

std::filesystem::path keepFrame(hostsim::World& world, const std::vector<glm::vec2>& around, const std::string& name)
{
    cv::Mat bgra(world.height(), world.width(), CV_8UC4);
    for (A_long y = 0; y < world.height(); ++y) {
        for (A_long x = 0; x < world.width(); ++x) {
            const PF_Pixel8& pixel = world.pixel8(x, y);
            // OpenCV orders colour as blue, green, red, so the channels are swapped and alpha is
            // kept.
            bgra.at<cv::Vec4b>(y, x) = cv::Vec4b(pixel.blue, pixel.green, pixel.red, pixel.alpha);
        }
    }
    cv::Rect region(0, 0, bgra.cols, bgra.rows);
    // With no points, the whole frame is kept.
    if (!around.empty()) {
        std::vector<cv::Point2f> points;
        for (const glm::vec2& point : around) {
            points.emplace_back(point.x, point.y);
        }
        constexpr int margin = 16;
        const cv::Rect bounds = cv::boundingRect(points);
        // The points' bounds are widened by 16 on each side and cut to the frame. For example,
        // points spanning 100 x 50 in mid-frame give a 132 x 82 region.
        region &= cv::Rect(bounds.x - margin, bounds.y - margin, bounds.width + 2 * margin, bounds.height + 2 * margin);
    }
    // About 600 pixels on the longer side, each layer pixel a square of whole picture pixels.
    const int scale = std::max(1, 600 / std::max(1, std::max(region.width, region.height)));
    cv::Mat enlarged;
    // For that 132 x 82 region the scale is 600 / 132 = 4, so the picture is 528 x 328. Any region
    // wider or taller than 600 keeps scale 1.
    cv::resize(bgra(region), enlarged, cv::Size(), scale, scale, cv::INTER_NEAREST);
    const std::filesystem::path path = keptPath(name);
    EXPECT_TRUE(cv::imwrite(path.string(), enlarged)) << path;
    return path;
}

std::filesystem::path keepPanelScreenshot(TrackHost& run, hostsim::EffectInstance& fx, const std::string& shownId,
                                          const std::string& name)
{
    const std::optional<std::string> port = run.host.scripts().global("wnPort");
    EXPECT_TRUE(port) << "the plug-in published no panel port";
    webdriver::Session browser;
    // With no port, the page is loaded from port 0, after the expectation above has already failed
    // the test.
    browser.navigate("http://127.0.0.1:" + port.value_or("0") + "/");
    const auto shown = [&] {
        // The check passes only when the panel is in its effect view and holds an element whose
        // data-id is shownId, which is passed as the script's first argument.
        return browser.execute("return document.getElementById('panel').dataset.view === 'effect' && "
                               "document.querySelector(`#panel [data-id='${arguments[0]}']`) !== null;",
                               nlohmann::json::array({shownId}))
            .get<bool>();
    };
    EXPECT_TRUE(testsupport::pumpUntil(run.host, &fx, shown)) << "the page never showed the effect's " << shownId;
    const std::filesystem::path path = keptPath(name);
    // The screenshot's bytes are written as returned, in binary mode, even when the page never
    // showed the element.
    std::ofstream(path, std::ios::binary) << browser.screenshot();
    return path;
}

} // namespace e2e
