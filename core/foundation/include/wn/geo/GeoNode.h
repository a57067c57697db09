// One node of a scene graph: a name, a transform relative to the parent node and the child nodes.
// A node owns its whole subtree: adding and copying copy deeply, and nodes keep no parent link.
#pragma once

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace wn::geo {

class GeoNode {
public:
    explicit GeoNode(std::string name = {}, const glm::mat4& transform = glm::mat4(1.0f));
    GeoNode(const GeoNode& other);
    GeoNode(GeoNode&&) noexcept = default;
    // Builds a full copy first and swaps it in, so a failed copy leaves this node unchanged.
    GeoNode& operator=(const GeoNode& other);
    GeoNode& operator=(GeoNode&&) noexcept = default;
    ~GeoNode() = default;

    // Appends a deep copy of the node and its descendants.
    void addChild(const GeoNode& node);

    const std::string& name() const { return name_; }
    glm::mat4& transform() { return transform_; }
    const glm::mat4& transform() const { return transform_; }
    std::size_t childrenCount() const { return children_.size(); }
    // i below childrenCount().
    GeoNode& child(std::size_t i) { return *children_[i]; }
    const GeoNode& child(std::size_t i) const { return *children_[i]; }

    void swap(GeoNode& other) noexcept;

private:
    std::string name_;
    glm::mat4 transform_;
    std::vector<std::shared_ptr<GeoNode>> children_;
};

} // namespace wn::geo
