// Panel elements: the class set, the defaults, the builders and the search.
#include "framework/cep/CepElements.h"

#include <algorithm>
#include <utility>

namespace framework {

// Repeated names collapse through add: {"a","a","b"} gives a set of two names.
CepClassSet::CepClassSet(std::initializer_list<std::string> names)
{
    for (const std::string& name : names) {
        add(name);
    }
}

// Returns false and leaves the set unchanged for a name already held; the linear search makes
// adding n names cost O(n²).
bool CepClassSet::add(std::string name)
{
    if (contains(name)) {
        return false;
    }
    names_.push_back(std::move(name));
    return true;
}

bool CepClassSet::contains(std::string_view name) const
{
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

// Order does not matter: equal sizes and every name of a found in b; since add never stores
// repeats, this is set equality.
bool operator==(const CepClassSet& a, const CepClassSet& b)
{
    return a.size() == b.size() &&
        std::all_of(a.begin(), a.end(), [&](const std::string& name) { return b.contains(name); });
}

const CepElementDefault& CepElementDefault::instance()
{
    static const CepElementDefault defaults;
    return defaults;
}

const CepButtonDefaults& CepButtonDefaults::instance()
{
    static const CepButtonDefaults defaults;
    return defaults;
}

const CepCheckboxDefaults& CepCheckboxDefaults::instance()
{
    static const CepCheckboxDefaults defaults;
    return defaults;
}

const CepDivDefaults& CepDivDefaults::instance()
{
    static const CepDivDefaults defaults;
    return defaults;
}

const CepPlainTextDefaults& CepPlainTextDefaults::instance()
{
    static const CepPlainTextDefaults defaults;
    return defaults;
}

const CepIconDefaults& CepIconDefaults::instance()
{
    static const CepIconDefaults defaults;
    return defaults;
}

// configure runs before the button is appended to parent; a null configure leaves every default
// but the id.
void button(CepElement& parent, params::ParamId id, const std::function<void(CepButton&)>& configure)
{
    auto button = std::make_unique<CepButton>();
    button->id = std::move(id);
    if (configure) {
        configure(*button);
    }
    parent.children.push_back(std::move(button));
}

// Built like button: classes are set first, then configure runs, then the div is appended to the
// receiver's children.
void div(CepElement& receiver, std::string classes, const std::function<void(CepElement&)>& configure)
{
    auto division = std::make_unique<CepDiv>();
    division->classes = std::move(classes);
    if (configure) {
        configure(*division);
    }
    receiver.children.push_back(std::move(division));
}

void svg(CepElement& receiver, Icon icon)
{
    auto picture = std::make_unique<CepSvg>();
    picture->icon = icon;
    receiver.children.push_back(std::move(picture));
}

namespace {

// Pre-order with an explicit stack, so a deep tree cannot exhaust the call stack: children go on in
// reverse, so the first child's whole subtree is searched before its next sibling.
template <class Element>
Element* findInPreOrder(const params::ParamId& id, Element& start)
{
    std::vector<Element*> pending{&start};
    while (!pending.empty()) {
        Element* element = pending.back();
        pending.pop_back();
        if (element->id == id) {
            return element;
        }
        // For children A, B and C the stack gets C, B, A, so A is popped next and its whole
        // subtree is searched before B.
        for (auto child = element->children.rbegin(); child != element->children.rend(); ++child) {
            pending.push_back(child->get());
        }
    }
    return nullptr;
}

} // namespace

// Start itself is checked first; the result is the first match in pre-order, or null when nothing
// matches.
CepElement* findElement(const params::ParamId& id, CepElement& start)
{
    return findInPreOrder(id, start);
}

const CepElement* findElement(const params::ParamId& id, const CepElement& start)
{
    return findInPreOrder(id, start);
}

} // namespace framework
