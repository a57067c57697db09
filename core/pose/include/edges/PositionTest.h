// A caller's acceptance test of the model poses the edge refinement may reach.
#pragma once

#include <glm/mat4x4.hpp>

namespace edges {

class PositionTest {
public:
    virtual bool isAcceptable(glm::mat4 const& model) const = 0;
    virtual ~PositionTest() = default;
};

} // namespace edges
