// The robust losses of the rigid solves: one Huber and one Tukey loss, built once at load and only
// read afterwards.
#pragma once

#include <memory>
#include <vector>

#include "lm/LossFunction.h"

namespace tracking::solving {

extern const std::vector<std::shared_ptr<lm::LossFunction>> LOSS_FUNCTIONS;

} // namespace tracking::solving
