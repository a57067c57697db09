// The tracking pipeline a user would write with OpenCV alone, the yardstick of the trackers'
// benchmarks: good features topped up every frame, pyramidal flow, PnP with RANSAC from the previous
// pose. Header-only; included by the benchmark programs that compare against it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace benchsupport {

// The model-space point of the tracked object under a pixel when the object is posed by a model; none
// off the object.
using LiftToObject = std::function<std::optional<cv::Point3f>(cv::Point2f const&, glm::mat4 const&)>;

inline cv::Mat grayOf(cv::Mat_<cv::Vec3f> const& frame)
{
    cv::Mat gray, gray8;
    cv::cvtColor(frame, gray, cv::COLOR_RGB2GRAY);
    gray.convertTo(gray8, CV_8U, 255.0);
    return gray8;
}

// The model matrix of every frame after the first, tracked from `firstModel` on frame 0 by a camera
// of `focal` pixels with its principal point at the frame's centre.
inline std::map<int, glm::mat4> trackWithOpenCv(std::vector<cv::Mat_<cv::Vec3f>> const& frames,
                                                glm::mat4 const& firstModel, float focal, LiftToObject const& lift)
{
    // OpenCV's camera looks along +z with y down; ours along -z with y up: the same pixels, once the
    // camera's y and z axes are turned round.
    const glm::mat4 flip = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, -1.0f, -1.0f));
    const int width = frames.front().cols;
    const int height = frames.front().rows;
    const cv::Matx33d camera(focal, 0, 0.5 * width, 0, focal, 0.5 * height, 0, 0, 1);
    constexpr int kWanted = 1333;
    constexpr int kMinDistance = 10;
    std::map<int, glm::mat4> models;
    glm::mat4 model = firstModel;
    std::vector<cv::Point2f> held;
    std::vector<cv::Point3f> objectPoints;
    cv::Mat previous = grayOf(frames[0]);
    const auto topUp = [&](cv::Mat const& image) {
        if (held.size() >= std::size_t(kWanted)) {
            return;
        }
        cv::Mat mask(image.size(), CV_8UC1, cv::Scalar(255));
        for (cv::Point2f const& p : held) {
            cv::circle(mask, p, kMinDistance, cv::Scalar(0), cv::FILLED);
        }
        std::vector<cv::Point2f> fresh;
        cv::goodFeaturesToTrack(image, fresh, kWanted - int(held.size()), 0.01, kMinDistance, mask);
        for (cv::Point2f const& p : fresh) {
            if (const auto point = lift(p, model)) {
                held.push_back(p);
                objectPoints.push_back(*point);
            }
        }
    };
    topUp(previous);
    cv::Mat rvec, tvec;
    for (int frame = 1; frame < int(frames.size()); ++frame) {
        const cv::Mat current = grayOf(frames[std::size_t(frame)]);
        std::vector<cv::Point2f> next;
        std::vector<unsigned char> status;
        std::vector<float> error;
        cv::calcOpticalFlowPyrLK(previous, current, held, next, status, error, cv::Size(31, 31), 4);
        std::vector<cv::Point2f> image;
        std::vector<cv::Point3f> object;
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (status[i]) {
                image.push_back(next[i]);
                object.push_back(objectPoints[i]);
            }
        }
        // Our image y runs up the camera's y axis; OpenCV's down it.
        std::vector<cv::Point2f> flipped;
        for (cv::Point2f const& p : image) {
            flipped.emplace_back(p.x, float(height) - p.y);
        }
        const glm::mat4 guess = flip * model;
        cv::Matx33d rotation;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                rotation(r, c) = guess[c][r];
            }
        }
        cv::Rodrigues(rotation, rvec);
        tvec = (cv::Mat_<double>(3, 1) << guess[3][0], guess[3][1], guess[3][2]);
        std::vector<int> inliers;
        cv::solvePnPRansac(object, flipped, camera, cv::noArray(), rvec, tvec, true, 100, 3.0f, 0.99, inliers);
        cv::Rodrigues(rvec, rotation);
        glm::mat4 solved(1.0f);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                solved[c][r] = float(rotation(r, c));
            }
            solved[3][r] = float(tvec.at<double>(r));
        }
        model = flip * solved;
        models[frame] = model;
        held.clear();
        objectPoints.clear();
        for (int i : inliers) {
            held.push_back(image[std::size_t(i)]);
            objectPoints.push_back(object[std::size_t(i)]);
        }
        topUp(current);
        previous = current;
    }
    return models;
}

} // namespace benchsupport
