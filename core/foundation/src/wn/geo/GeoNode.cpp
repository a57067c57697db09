// Deep-copying scene-graph nodes.
#include "wn/geo/GeoNode.h"

#include <utility>

namespace wn::geo {

GeoNode::GeoNode(std::string name, const glm::mat4& transform) : name_(std::move(name)), transform_(transform) {}

// Copying is deep: each child is cloned through this same constructor, recursively, so the copy
// shares no subtree with `other` and later edits to one tree never show in the other.
GeoNode::GeoNode(const GeoNode& other) : name_(other.name_), transform_(other.transform_)
{
    children_.reserve(other.children_.size());
    for (const auto& child : other.children_)
        children_.push_back(std::make_shared<GeoNode>(*child));
}

GeoNode& GeoNode::operator=(const GeoNode& other)
{
    // Copy-and-swap: if cloning any child throws, `*this` is left untouched, and self-assignment
    // works because the full copy exists before anything is swapped.
    GeoNode copy(other);
    swap(copy);
    return *this;
}

void GeoNode::addChild(const GeoNode& node)
{
    // The node is cloned with its whole subtree, so later changes to `node` do not reach the
    // stored child.
    children_.push_back(std::make_shared<GeoNode>(node));
}

void GeoNode::swap(GeoNode& other) noexcept
{
    name_.swap(other.name_);
    std::swap(transform_, other.transform_);
    children_.swap(other.children_);
}

} // namespace wn::geo
