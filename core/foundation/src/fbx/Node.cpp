// Lookups and type codes of the in-memory FBX form.
#include "fbx/Node.h"

#include <algorithm>

namespace fbx {

char typeCode(const Property& property)
{
    // The letters follow the order of Property's alternatives, so index() selects the code. The
    // assertion checks only that the counts agree, so the order must be kept by hand.
    static constexpr char codes[] = {'C', 'Y', 'I', 'L', 'F', 'D', 'S', 'R', 'b', 'i', 'l', 'f', 'd'};
    static_assert(sizeof(codes) == std::variant_size_v<Property>);
    return codes[property.index()];
}

// Returns the first child with that name, or nullptr. The pointer stays valid only while
// `children` is not changed.
const Node* Node::child(std::string_view childName) const
{
    const auto found =
        std::find_if(children.begin(), children.end(), [&](const Node& node) { return node.name == childName; });
    return found == children.end() ? nullptr : &*found;
}

const Node* Document::node(std::string_view nodeName) const
{
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.name == nodeName; });
    return found == nodes.end() ? nullptr : &*found;
}

} // namespace fbx
