// A small 2-D bundle with known truth: frames see the same points through rigid 2-D motions.
// Frame 0 is the reference (identity, not a parameter); frames 1.. each have (angle, tx, ty) as
// local parameters, and the point coordinates are shared by all frames. The same residuals are
// offered with a dense Jacobian and with the frame-block Jacobian.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "lm/FaceSolverMatrix.h"
#include "lm/ObjectiveFunctionBase.h"
#include "lm/RegularizationBase.h"
#include "lm/detail/MatrixCv.h"

namespace lmtest {

struct BundleScene {
    // Parameters per moving frame: angle, tx, ty.
    static constexpr int kLocal = 3;

    int frames = 3;
    int points = 5;
    std::vector<double> truth; // per moving frame (angle, tx, ty), then (x, y) per point
    std::vector<double> observations; // per frame, per point: x, y

    BundleScene()
    {
        // Frame 1 moves by angle 0.3 and (1.0, -0.5), frame 2 by -0.4 and (-0.7, 2.0), followed by
        // five points. Observations are produced from these values, so the residuals are exactly
        // zero at the truth.
        truth = {0.3, 1.0, -0.5, -0.4, -0.7, 2.0};
        const double xy[] = {0, 0, 2, 0, 2, 1.5, -1, 2, 0.5, -1.5};
        truth.insert(truth.end(), std::begin(xy), std::end(xy));
        observations = project(truth);
    }

    // With the default 3 frames and 5 points this gives 3 · 2 + 2 · 5 = 16 parameters and 10 rows
    // per frame, 30 rows in all, with point coordinates starting at index 6.
    int paramCount() const { return kLocal * (frames - 1) + 2 * points; }
    int rowsPerFrame() const { return 2 * points; }
    int firstPointParam() const { return kLocal * (frames - 1); }

    // Observed positions of every point in every frame for a parameter vector.
    std::vector<double> project(const std::vector<double>& p) const
    {
        // Output is ordered by frame, then point, then x and y, the same layout evaluate uses for
        // residual rows.
        std::vector<double> out;
        for (int k = 0; k < frames; ++k) {
            const auto [c, s, tx, ty] = motion(p, k);
            for (int j = 0; j < points; ++j) {
                const double x = p[firstPointParam() + 2 * j];
                const double y = p[firstPointParam() + 2 * j + 1];
                out.push_back(c * x - s * y + tx);
                out.push_back(s * x + c * y + ty);
            }
        }
        return out;
    }

    struct Motion {
        double c, s, tx, ty;
    };
    Motion motion(std::span<const double> p, int frame) const
    {
        // Frame 0 owns no parameters and sees the points unmoved.
        if (frame == 0)
            return {1, 0, 0, 0};
        const double* m = &p[kLocal * (frame - 1)];
        return {std::cos(m[0]), std::sin(m[0]), m[1], m[2]};
    }

    // Residuals, and the non-zero Jacobian entries through write(frame, rowInFrame, localCol or -1,
    // sharedCol or -1, value).
    void evaluate(std::span<const double> p, std::span<double> residuals,
                  const std::function<void(int, int, int, int, double)>* write) const
    {
        // write receives a frame, a row within it, and either a local column (0 angle, 1 tx, 2 ty)
        // or a shared point column. A null write skips the Jacobian.
        for (int k = 0; k < frames; ++k) {
            const auto [c, s, tx, ty] = motion(p, k);
            for (int j = 0; j < points; ++j) {
                const int row = 2 * j;
                const double x = p[firstPointParam() + 2 * j];
                const double y = p[firstPointParam() + 2 * j + 1];
                const std::size_t base = static_cast<std::size_t>(k * rowsPerFrame() + row);
                residuals[base] = c * x - s * y + tx - observations[base];
                residuals[base + 1] = s * x + c * y + ty - observations[base + 1];
                if (!write)
                    continue;
                // Derivatives of R(θ)p + t. The angle column gets (-s·x - c·y, c·x - s·y), tx
                // touches only the x row and ty only the y row. Frame 0 skips these because it has
                // no local columns. In every frame each point's two columns receive the
                // rotation-matrix entries.
                if (k > 0) {
                    (*write)(k, row, 0, -1, -s * x - c * y);
                    (*write)(k, row + 1, 0, -1, c * x - s * y);
                    (*write)(k, row, 1, -1, 1.0);
                    (*write)(k, row + 1, 2, -1, 1.0);
                }
                (*write)(k, row, -1, 2 * j, c);
                (*write)(k, row + 1, -1, 2 * j, s);
                (*write)(k, row, -1, 2 * j + 1, -s);
                (*write)(k, row + 1, -1, 2 * j + 1, c);
            }
        }
    }
};

class DenseBundleObjective : public lm::MatrixBasedObjective {
public:
    explicit DenseBundleObjective(const BundleScene& scene)
        : lm::MatrixBasedObjective(scene.paramCount(), scene.frames * scene.rowsPerFrame()), scene_(scene)
    {}

    bool computeView(std::span<const double> p, std::span<double> residuals, lm::detail::MatrixCv<double>& j,
                     bool computeJacobian) const override
    {
        const std::function<void(int, int, int, int, double)> write = [&](int frame, int row, int local, int shared,
                                                                          double v) {
            // Local columns follow the earlier frames' three each, and shared ones follow all
            // local columns. Example: frame 2, local 1 lands in column 4, and shared column 3
            // lands in column 9.
            const int col = local >= 0 ? BundleScene::kLocal * (frame - 1) + local : scene_.firstPointParam() + shared;
            // Row is frame times rowsPerFrame plus the row within the frame, e.g. frame 2, row 3
            // gives 23.
            j(frame * scene_.rowsPerFrame() + row, col) = v;
        };
        scene_.evaluate(p, residuals, computeJacobian ? &write : nullptr);
        return true;
    }

private:
    // Held by reference, so the scene must outlive the objective.
    const BundleScene& scene_;
};

class BlockBundleObjective : public lm::ObjectiveFunctionBase<lm::FaceSolverMatrix> {
public:
    explicit BlockBundleObjective(const BundleScene& scene)
        : lm::ObjectiveFunctionBase<lm::FaceSolverMatrix>(scene.paramCount(), scene.frames * scene.rowsPerFrame()),
          scene_(scene)
    {}

    bool computeView(std::span<const double> p, std::span<double> residuals, lm::FaceSolverMatrix& j,
                     bool computeJacobian) const override
    {
        const std::function<void(int, int, int, int, double)> write = [&](int frame, int row, int local, int shared,
                                                                          double v) {
            const std::size_t k = static_cast<std::size_t>(frame);
            if (local >= 0) {
                // Local entries go to the frame's own block and shared ones to that frame's block
                // of point columns. Both are indexed by rows within the frame.
                j.localFrameBlockMatAt(k)(row, local) = v;
            } else {
                j.subFormBlockMatAt(k)(row, shared) = v;
            }
        };
        scene_.evaluate(p, residuals, computeJacobian ? &write : nullptr);
        return true;
    }

    // Frame 0 has no local columns.
    lm::FaceSolverMatrix initializeJacobian() const override
    {
        // For the defaults, row counts are {10, 10, 10} and column counts {0, 3, 3}, with the
        // shared point column count 10 appended last.
        std::vector<std::size_t> rows(static_cast<std::size_t>(scene_.frames),
                                      static_cast<std::size_t>(scene_.rowsPerFrame()));
        std::vector<std::size_t> cols(static_cast<std::size_t>(scene_.frames), BundleScene::kLocal);
        cols[0] = 0;
        cols.push_back(static_cast<std::size_t>(2 * scene_.points));
        return lm::FaceSolverMatrix(rows, cols, 0.0);
    }

private:
    // Held by reference, so the scene must outlive the objective.
    const BundleScene& scene_;
};

// |p_a - p_b| - length: zero when two points are the given distance apart.
class DistanceRegularization : public lm::RegularizationBase {
public:
    // The indices given to the base are the x and y of each point, so a and b must index x
    // coordinates.
    DistanceRegularization(std::uint64_t a, std::uint64_t b, double length)
        : lm::RegularizationBase({a, a + 1, b, b + 1}), a_(a), b_(b), length_(length)
    {}

    double computeRegularizationPenalty(std::span<const double> p) const override
    {
        // Zero when the points are length apart, positive when they are farther apart, negative
        // when closer.
        return std::hypot(p[a_] - p[b_], p[a_ + 1] - p[b_ + 1]) - length_;
    }

private:
    std::uint64_t a_, b_;
    double length_;
};

// weight * ((p_a - p_b) - difference): ties parameters of two different frames together.
class DifferenceRegularization : public lm::RegularizationBase {
public:
    // Only the two parameter indices are reported to the base.
    DifferenceRegularization(std::uint64_t a, std::uint64_t b, double difference, double weight)
        : lm::RegularizationBase({a, b}), a_(a), b_(b), difference_(difference), weight_(weight)
    {}

    double computeRegularizationPenalty(std::span<const double> p) const override
    {
        // Zero when p[a] exceeds p[b] by difference. weight scales the residual linearly, e.g.
        // weight 2 and an excess of 0.1 give 0.2.
        return weight_ * ((p[a_] - p[b_]) - difference_);
    }

private:
    std::uint64_t a_, b_;
    double difference_, weight_;
};

} // namespace lmtest
