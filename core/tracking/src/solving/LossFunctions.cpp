// The process-wide loss list of the rigid solves.
#include "tracking/solving/LossFunctions.h"

#include "lm/RobustLosses.h"

namespace tracking::solving {

const std::vector<std::shared_ptr<lm::LossFunction>> LOSS_FUNCTIONS = lm::buildHuberAndTukeyBundle();

} // namespace tracking::solving
