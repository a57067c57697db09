// The corner pipeline a user would write with OpenCV alone, shared by the tracking benchmarks: an 8-bit
// gray image per frame, good features to track topped up every frame away from the corners held,
// pyramidal flow with 31 x 31 windows.
#pragma once

#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace benchtracking {

inline cv::Mat grayOf(cv::Mat_<cv::Vec3f> const& frame)
{
    cv::Mat gray, gray8;
    cv::cvtColor(frame, gray, cv::COLOR_RGB2GRAY);
    gray.convertTo(gray8, CV_8U, 255.0);
    return gray8;
}

// Where the held corners went from `previous` to `current`, and whether each was found.
struct Flow {
    std::vector<cv::Point2f> next;
    std::vector<unsigned char> status;
};

inline Flow followCorners(cv::Mat const& previous, cv::Mat const& current, std::vector<cv::Point2f> const& held)
{
    Flow flow;
    std::vector<float> error;
    cv::calcOpticalFlowPyrLK(previous, current, held, flow.next, flow.status, error, cv::Size(31, 31), 4);
    return flow;
}

// Adds good features of `image` until `wanted` corners are held, each at least minDistance from those
// held already.
inline void topUpCorners(cv::Mat const& image, std::vector<cv::Point2f>& held, int wanted, int minDistance)
{
    if (held.size() >= std::size_t(wanted))
        return;
    cv::Mat mask(image.size(), CV_8UC1, cv::Scalar(255));
    for (cv::Point2f const& p : held)
        cv::circle(mask, p, minDistance, cv::Scalar(0), cv::FILLED);
    std::vector<cv::Point2f> fresh;
    cv::goodFeaturesToTrack(image, fresh, wanted - int(held.size()), 0.01, minDistance, mask);
    held.insert(held.end(), fresh.begin(), fresh.end());
}

} // namespace benchtracking
