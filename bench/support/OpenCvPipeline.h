// The tracking pipelines a user would write with OpenCV alone, the yardsticks of the trackers'
// benchmarks, both posing the object by PnP with RANSAC from the previous pose:
// - `trackWithOpenCv`, a quick one: good features topped up every frame, pyramidal flow;
// - `trackCarefullyWithOpenCv`, a careful one: good features inside the object's silhouette, flow
//   checked forward and backward, a refit of RANSAC's inliers, re-detection only when tracks run low.
// Header-only; included by the benchmark programs that compare against them.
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
// The object's silhouette when posed by a model: an 8-bit image of the frame's size, non-zero on it.
using SilhouetteOf = std::function<cv::Mat(glm::mat4 const&)>;

inline cv::Mat grayOf(cv::Mat_<cv::Vec3f> const& frame)
{
    cv::Mat gray, gray8;
    cv::cvtColor(frame, gray, cv::COLOR_RGB2GRAY);
    gray.convertTo(gray8, CV_8U, 255.0);
    return gray8;
}

// A camera of `focal` pixels with its principal point at the frame's centre, in OpenCV's terms, and
// the conversions of poses and points between its conventions and ours.
class OpenCvCamera {
public:
    OpenCvCamera(float focal, int width, int height)
        : matrix(focal, 0, 0.5 * width, 0, focal, 0.5 * height, 0, 0, 1), height(height)
    {}

    cv::Matx33d const& intrinsics() const { return matrix; }

    // Our image y runs up the camera's y axis; OpenCV's down it.
    std::vector<cv::Point2f> toOpenCv(std::vector<cv::Point2f> const& points) const
    {
        std::vector<cv::Point2f> flipped;
        flipped.reserve(points.size());
        for (cv::Point2f const& p : points) {
            flipped.emplace_back(p.x, float(height) - p.y);
        }
        return flipped;
    }

    // A model matrix as OpenCV's rotation and translation vectors.
    void toOpenCv(glm::mat4 const& model, cv::Mat& rvec, cv::Mat& tvec) const
    {
        const glm::mat4 guess = flip() * model;
        cv::Matx33d rotation;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                rotation(r, c) = guess[c][r];
            }
        }
        cv::Rodrigues(rotation, rvec);
        tvec = (cv::Mat_<double>(3, 1) << guess[3][0], guess[3][1], guess[3][2]);
    }

    glm::mat4 modelOf(cv::Mat const& rvec, cv::Mat const& tvec) const
    {
        cv::Matx33d rotation;
        cv::Rodrigues(rvec, rotation);
        glm::mat4 solved(1.0f);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                solved[c][r] = float(rotation(r, c));
            }
            solved[3][r] = float(tvec.at<double>(r));
        }
        return flip() * solved;
    }

private:
    // OpenCV's camera looks along +z with y down; ours along -z with y up: the same pixels, once the
    // camera's y and z axes are turned round.
    static glm::mat4 flip() { return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, -1.0f, -1.0f)); }

    cv::Matx33d matrix;
    int height;
};

// The model matrix of every frame after the first, tracked from `firstModel` on frame 0 by a camera
// of `focal` pixels with its principal point at the frame's centre.
inline std::map<int, glm::mat4> trackWithOpenCv(std::vector<cv::Mat_<cv::Vec3f>> const& frames,
                                                glm::mat4 const& firstModel, float focal, LiftToObject const& lift)
{
    const OpenCvCamera camera(focal, frames.front().cols, frames.front().rows);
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
        camera.toOpenCv(model, rvec, tvec);
        std::vector<int> inliers;
        cv::solvePnPRansac(object, camera.toOpenCv(image), camera.intrinsics(), cv::noArray(), rvec, tvec, true, 100,
                           3.0f, 0.99, inliers);
        model = camera.modelOf(rvec, tvec);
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

// The same with the care a user who knows the object's shape would take: corners are detected inside
// the silhouette of the estimated pose (quality 0.01, 7 px apart, up to 1000), and again only once
// fewer than 300 tracks remain; flow with 21 x 21 windows over 4 pyramid levels keeps the tracks that
// the backward flow brings back within 1 px; RANSAC (500 iterations, 3 px) starts from the previous
// pose and its inliers are refitted from the previous pose; RANSAC's outliers are dropped.
inline std::map<int, glm::mat4> trackCarefullyWithOpenCv(std::vector<cv::Mat_<cv::Vec3f>> const& frames,
                                                         glm::mat4 const& firstModel, float focal,
                                                         LiftToObject const& lift, SilhouetteOf const& silhouette)
{
    constexpr int kMaxCorners = 1000;
    constexpr double kQuality = 0.01;
    constexpr int kMinDistance = 7;
    constexpr std::size_t kRedetectBelow = 300;
    const cv::Size window(21, 21);
    constexpr int kMaxLevel = 3; // 4 levels
    constexpr float kReturnDistance = 1.0f;
    constexpr int kRansacIterations = 500;
    constexpr float kRansacError = 3.0f;

    const OpenCvCamera camera(focal, frames.front().cols, frames.front().rows);
    std::map<int, glm::mat4> models;
    glm::mat4 model = firstModel;
    std::vector<cv::Point2f> held;
    std::vector<cv::Point3f> objectPoints;
    const auto detect = [&](cv::Mat const& image) {
        cv::Mat mask = silhouette(model);
        for (cv::Point2f const& p : held) {
            cv::circle(mask, p, kMinDistance, cv::Scalar(0), cv::FILLED);
        }
        std::vector<cv::Point2f> fresh;
        cv::goodFeaturesToTrack(image, fresh, kMaxCorners, kQuality, kMinDistance, mask);
        for (cv::Point2f const& p : fresh) {
            if (const auto point = lift(p, model)) {
                held.push_back(p);
                objectPoints.push_back(*point);
            }
        }
    };
    cv::Mat previous = grayOf(frames[0]);
    detect(previous);
    const cv::TermCriteria criteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01);
    for (int frame = 1; frame < int(frames.size()); ++frame) {
        const cv::Mat current = grayOf(frames[std::size_t(frame)]);
        std::vector<cv::Point2f> next, back;
        std::vector<unsigned char> status, backStatus;
        std::vector<float> error;
        if (!held.empty()) {
            cv::calcOpticalFlowPyrLK(previous, current, held, next, status, error, window, kMaxLevel, criteria);
            cv::calcOpticalFlowPyrLK(current, previous, next, back, backStatus, error, window, kMaxLevel, criteria);
        }
        std::vector<cv::Point2f> image;
        std::vector<cv::Point3f> object;
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (status[i] && backStatus[i] && cv::norm(back[i] - held[i]) <= kReturnDistance) {
                image.push_back(next[i]);
                object.push_back(objectPoints[i]);
            }
        }
        held.clear();
        objectPoints.clear();
        if (image.size() >= 6) {
            const std::vector<cv::Point2f> flipped = camera.toOpenCv(image);
            cv::Mat rvec, tvec;
            camera.toOpenCv(model, rvec, tvec);
            std::vector<int> inliers;
            if (cv::solvePnPRansac(object, flipped, camera.intrinsics(), cv::noArray(), rvec, tvec, true,
                                   kRansacIterations, kRansacError, 0.99, inliers, cv::SOLVEPNP_ITERATIVE) &&
                inliers.size() >= 6) {
                std::vector<cv::Point3f> inlierObject;
                std::vector<cv::Point2f> inlierImage;
                for (int i : inliers) {
                    inlierObject.push_back(object[std::size_t(i)]);
                    inlierImage.push_back(flipped[std::size_t(i)]);
                    held.push_back(image[std::size_t(i)]);
                    objectPoints.push_back(object[std::size_t(i)]);
                }
                camera.toOpenCv(model, rvec, tvec);
                cv::solvePnP(inlierObject, inlierImage, camera.intrinsics(), cv::noArray(), rvec, tvec, true,
                             cv::SOLVEPNP_ITERATIVE);
                model = camera.modelOf(rvec, tvec);
            }
        }
        models[frame] = model;
        if (held.size() < kRedetectBelow) {
            detect(current);
        }
        previous = current;
    }
    return models;
}

} // namespace benchsupport
