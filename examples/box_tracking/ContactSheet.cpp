#include "ContactSheet.h"


#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace box_tracking {
namespace {

constexpr int PANEL_WIDTH = 640;
constexpr int PANEL_HEIGHT = 480;
constexpr int GAP = 8;
constexpr int LEGEND_HEIGHT = 40;
constexpr int LABEL_HEIGHT = 28;
const cv::Scalar BACKGROUND{40, 40, 40};
const cv::Scalar TEXT{255, 255, 255};
constexpr int FONT = cv::FONT_HERSHEY_SIMPLEX;
constexpr double FONT_SCALE = 0.55;

// The frame in dimmed grey at the display's gamma, the right way up: the coloured wireframes stand out
// from the clip's colourful texture.
cv::Mat toDisplay(cv::Mat_<cv::Vec3f> const& linear, cv::Size size)
{
    cv::Mat_<cv::Vec3f> scaled;
    cv::resize(linear, scaled, size, 0, 0, size.width < linear.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::flip(scaled, scaled, 0);
    cv::Mat_<cv::Vec3b> bgr(scaled.size());
    for (int r = 0; r < scaled.rows; ++r)
        for (int c = 0; c < scaled.cols; ++c) {
            const cv::Vec3f& rgb = scaled(r, c);
            const float luminance = std::clamp(0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2], 0.0f, 1.0f);
            const uchar grey = cv::saturate_cast<uchar>(40.0f + 130.0f * std::pow(luminance, 1.0f / 2.2f));
            bgr(r, c) = cv::Vec3b(grey, grey, grey);
        }
    return bgr;
}

// The box's 12 edges join corners that differ in one axis. Rows are counted from the frame's bottom
// (`frameRows` of them), the panel's from its top.
void drawBox(cv::Mat& image, std::vector<glm::vec2> const& corners, int frameRows, double scale, cv::Scalar colour,
             int thickness)
{
    for (std::size_t i = 0; i < corners.size(); ++i)
        for (std::size_t j = i + 1; j < corners.size(); ++j)
            if (std::popcount(i ^ j) == 1) {
                // Subpixel points; the centre of pixel (c, r) is at (c, r) before and after scaling.
                constexpr int SHIFT = 4;
                const auto point = [&](glm::vec2 p) {
                    const auto fixed = [&](float v) { return int(std::lround(((v + 0.5) * scale - 0.5) * (1 << SHIFT))); };
                    return cv::Point(fixed(p.x), fixed(float(frameRows - 1) - p.y));
                };
                cv::line(image, point(corners[i]), point(corners[j]), colour, thickness, cv::LINE_AA, SHIFT);
            }
}

void putText(cv::Mat& image, std::string const& text, cv::Point origin)
{
    cv::putText(image, text, origin, FONT, FONT_SCALE, TEXT, 1, cv::LINE_AA);
}

void drawLegend(cv::Mat& sheet)
{
    int x = GAP;
    const int middle = LEGEND_HEIGHT / 2;
    const auto entry = [&](cv::Scalar colour, int thickness, std::string const& text) {
        cv::line(sheet, {x, middle}, {x + 40, middle}, colour, thickness, cv::LINE_AA);
        x += 48;
        putText(sheet, text, {x, middle + 6});
        int baseline = 0;
        x += cv::getTextSize(text, FONT, FONT_SCALE, 1, &baseline).width + 24;
    };
    entry(TRUE_BOX_COLOUR, 5, "true box");
    entry(TRACKED_BOX_COLOUR, 2, "tracked box, all 12 edges: inside the orange where the track is right");
}

// The extensions OpenCV has image writers for in one build or another; OpenCV lists none of its own,
// so each is asked of the writer.
constexpr char const* CANDIDATE_EXTENSIONS[] = {".bmp", ".dib", ".jpeg", ".jpg", ".jpe", ".jp2", ".png", ".webp",
                                                ".avif", ".pbm", ".pgm", ".ppm", ".pnm", ".pfm", ".sr", ".ras",
                                                ".tiff", ".tif", ".exr", ".hdr", ".pic"};

// Whether the writer encodes a small colour picture like the sheet under the extension: some writers
// this build has take only grey or float pictures.
bool writerKnows(std::string const& extension)
{
    if (extension.empty())
        return false;
    std::vector<uchar> bytes;
    try {
        return cv::imencode(extension, cv::Mat(64, 64, CV_8UC3, BACKGROUND), bytes);
    } catch (cv::Exception const&) {
        return false;
    }
}

} // namespace

cv::Mat drawContactSheet(std::vector<SheetPanel> const& panels)
{
    if (panels.empty())
        throw std::invalid_argument("a contact sheet needs at least one frame");
    const cv::Size frame = panels.front().image.size();
    const double scale = std::min(double(PANEL_WIDTH) / frame.width, double(PANEL_HEIGHT) / frame.height);
    const cv::Size panel(std::max(1, int(std::lround(frame.width * scale))), std::max(1, int(std::lround(frame.height * scale))));
    const int count = int(panels.size());
    cv::Mat sheet(LEGEND_HEIGHT + LABEL_HEIGHT + panel.height + GAP, GAP + count * (panel.width + GAP), CV_8UC3, BACKGROUND);
    drawLegend(sheet);
    for (int i = 0; i < count; ++i) {
        SheetPanel const& p = panels[std::size_t(i)];
        const int left = GAP + i * (panel.width + GAP);
        putText(sheet, "frame " + std::to_string(p.frame) + (p.note.empty() ? "" : ": " + p.note),
                {left, LEGEND_HEIGHT + LABEL_HEIGHT - 9});
        cv::Mat image = toDisplay(p.image, panel);
        drawBox(image, p.trueCorners, frame.height, scale, TRUE_BOX_COLOUR, 5);
        drawBox(image, p.trackedCorners, frame.height, scale, TRACKED_BOX_COLOUR, 2);
        image.copyTo(sheet(cv::Rect(left, LEGEND_HEIGHT + LABEL_HEIGHT, panel.width, panel.height)));
    }
    return sheet;
}

void checkSheetName(std::string const& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    if (writerKnows(extension))
        return;
    std::string known;
    for (char const* candidate : CANDIDATE_EXTENSIONS)
        if (writerKnows(candidate))
            known += std::string(known.empty() ? "" : ", ") + candidate;
    throw std::invalid_argument("--sheet needs a file name ending in an extension the image writer knows (" + known +
                                "), not \"" + path + "\"");
}

std::string encodeContactSheet(std::string const& path, std::vector<SheetPanel> const& panels)
{
    std::vector<uchar> bytes;
    try {
        if (!cv::imencode(std::filesystem::path(path).extension().string(), drawContactSheet(panels), bytes))
            throw std::runtime_error("the contact sheet could not be encoded for " + path);
    } catch (cv::Exception const& e) {
        throw std::runtime_error("the contact sheet could not be encoded for " + path + ": " + e.what());
    }
    return std::string(bytes.begin(), bytes.end());
}

} // namespace box_tracking
