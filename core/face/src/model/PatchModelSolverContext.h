// The cache of a patch model's pin solve. The joint system [A B; Bᵀ C] [x; t] = [b; c] in the patch
// arguments x and the pins' ray depths t keeps everything that depends on a pin's ray in B, C, b and c:
// moving rays between solves reuses A's factorisation PAPᵀ = LLᵀ and solves again only the moved pins'
// columns of W = L⁻¹PB. The Schur complement C − BᵀA⁻¹B is C − WᵀW, so the pins need forward
// substitutions only (which skip the zero rows of their sparse columns) and one backward substitution
// per solve recovers x.
#pragma once

#include "mw/model/PatchModel.h"
#include "mw/model/Patches.h"

#include <Eigen/Core>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace mw::model::detail {

// The face models of one version and folder share their patch models, and so this cache: every solve and
// every reading of the counters holds its lock.
class PatchModelSolverContext {
public:
    using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
    using Triplet = Eigen::Triplet<double, int>;

    // The arguments minimising the energy of `pins` (origins and positions in model units, divided by
    // `scale` here) under `parameters`, each held within ±MAX_UNRANGED_ARGUMENT; rebuilds or updates the
    // cache as the pins and parameters require. Pins the cache cannot take (PatchModel::solveForPins) throw
    // std::invalid_argument with the cache untouched. Throws std::runtime_error "patch model solve failed"
    // when a factorisation fails or the solution is not finite; after that or any other failure the next
    // call rebuilds, so the cache never keeps what a failed solve left in it.
    PatchArgs solveForPins(Patches const& patches, double scale, std::vector<Pin> const& pins,
                           PatchModelSolverParameters const& parameters);

    PatchModelSolverCounters counters() const;

private:
    void getCurrentContext(Patches const& patches, double scale, std::vector<Pin> const& pins,
                           PatchModelSolverParameters const& parameters);
    void rebuild(Patches const& patches, double scale, std::vector<Pin> const& pins);
    // `localSurfacePoints`: the pin's getLocalSurfacePoints.
    void addPin(Patches const& patches, Pin const& pin, std::vector<Patches::LocalSurfacePoint> localSurfacePoints);
    void replacePin(Patches const& patches, std::size_t index, Pin const& pin);
    Eigen::VectorXd solve(Patches const& patches);
    void solveStaleColumns(Patches const& patches);
    // x ← L⁻¹Px and x ← Pᵀ L⁻ᵀ x: the two halves of A⁻¹.
    void forwardSubstitute(Eigen::VectorXd& x) const;
    void backwardSubstitute(Eigen::VectorXd& x) const;
    [[noreturn]] void fail();

    SparseMatrix baseMatrix; // A, n × n, symmetric
    SparseMatrix coupling; // B, n × m, one column per pin
    Eigen::VectorXd pinDiagonal; // C
    Eigen::VectorXd rhs; // b
    Eigen::VectorXd pinRhs; // c
    std::vector<Triplet> baseTriplets; // the entries of A that do not come from pins
    Eigen::SimplicialLLT<SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>> factorization;
    bool analysed = false;
    // False from the start of a rebuild until its factorisation succeeds, and after a failed solve: the
    // next call rebuilds whatever its pins and parameters.
    bool consistent = false;
    Eigen::MatrixXd solvedCoupling; // W = L⁻¹PB
    std::vector<std::size_t> staleColumns;
    // Per pin i, the three columns L⁻¹PQᵢ with Qᵢ = Σ over its local surface points of Jᵀ at its patch's
    // arguments: B's column i is −wᵢQᵢdᵢ whatever the ray, so a moved ray's column of W is L⁻¹PQᵢ(−wᵢdᵢ)
    // without another sparse solve. Computed at the first solve after a rebuild.
    Eigen::MatrixXd pinSolves; // n × 3m
    std::vector<char> pinSolved; // per pin, whether its three columns are current
    std::vector<Pin> pins_; // as last applied, origin and position divided by the scale
    std::vector<std::vector<Patches::LocalSurfacePoint>> pinLocalSurfacePoints;
    std::optional<Eigen::VectorXd> previousSolution;
    PatchModelSolverParameters parameters_;
    PatchModelSolverCounters counters_;
    mutable std::mutex mutex_;
};

// The entries of A that come from the patches and parameters alone: the overlap terms, then per patch a
// block of explicit zeros (so every diagonal patch block is in the pattern the analysis sees) and the
// regularisation on its diagonal.
std::vector<PatchModelSolverContext::Triplet>
computeOverlappingJacobianTriplets(Patches const& patches, PatchModelSolverParameters const& parameters);

// Adds `block` to the square block of `matrix` at (offset, offset), inserting entries that are absent.
void addBlockToSparseMatrix(PatchModelSolverContext::SparseMatrix& matrix, Eigen::MatrixXd const& block,
                            Eigen::Index offset);

} // namespace mw::model::detail
