// Element lookup in pre-order and the fixed frame of every effect's tree.
#include "framework/ecw/Tree.h"

namespace framework::ecw {

// Depth-first pre-order search: the start element is tested before its children, and children are
// visited in order, so the first match in that order is returned. If nothing matches, the result
// is nullptr.
const EcwElement* findElement(const params::ParamId& id, const EcwElement& start)
{
    if (start.paramId == id) {
        return &start;
    }
    // Only containers have children. For a leaf element, dynamic_cast yields null, which ends the
    // recursion there.
    if (const auto* container = dynamic_cast<const EcwContainer*>(&start)) {
        for (const auto& child : container->children) {
            if (const EcwElement* found = findElement(id, *child)) {
                return found;
            }
        }
    }
    return nullptr;
}

EcwElement* findElement(const params::ParamId& id, EcwElement& start)
{
    // The mutable overload reuses the const search. The pointer it returns lies in the tree
    // reached from this non-const start.
    return const_cast<EcwElement*>(findElement(id, static_cast<const EcwElement&>(start)));
}

std::shared_ptr<EcwRoot> buildRoot(const std::function<void(EcwContainer&)>& layout)
{
    auto root = std::make_shared<EcwRoot>();
    // The layer and anchor parameters are always the first two children, and the events receiver
    // is always the last. Whatever `layout` adds sits between them.
    root->children.push_back(std::make_shared<EcwAELayerParam>());
    root->children.push_back(std::make_shared<EcwAEAnchorParam>());
    // An empty layout function is skipped, which leaves a root of exactly three children.
    if (layout) {
        layout(*root);
    }
    root->children.push_back(std::make_shared<EcwAEEventsReceiver>());
    return root;
}

} // namespace framework::ecw
