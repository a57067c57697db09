// The content of an effect's HTML panel as a tree of elements. A tree is built anew for every panel
// refresh and every panel event, sent as the layout of the panel state, and searched by id to find
// the handler of an event. Elements have identity only; every field may be set after construction.
#pragma once

#include "framework/cep/Icon.h"
#include "framework/cep/CepEvents.h"

#include "params/ParamId.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

namespace effect {
class PFEffect;
}

class CepElement;
using CepChildren = std::vector<std::unique_ptr<CepElement>>;

// Style class names without repeats, in the order they were first added.
class CepClassSet {
public:
    CepClassSet() = default;
    CepClassSet(std::initializer_list<std::string> names);

    // False when the name is already present.
    bool add(std::string name);
    bool contains(std::string_view name) const;

    std::size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    auto begin() const { return names_.begin(); }
    auto end() const { return names_.end(); }

    // Set equality: the same names, whatever their order.
    friend bool operator==(const CepClassSet& a, const CepClassSet& b);

private:
    std::vector<std::string> names_;
};

// The defaults of every element's base fields; constructors, the writer and the reader all take
// them from here, so "equal to its default" means what a new element starts with.
struct CepElementDefault {
    params::ParamId id = params::ParamId::Companion::empty();
    bool enabled = true;
    // A new empty list for every element, never shared.
    CepChildren children() const { return {}; }

    static const CepElementDefault& instance();
};

struct CepButtonDefaults {
    std::string tooltip;
    CepClassSet classes;

    static const CepButtonDefaults& instance();
};

struct CepCheckboxDefaults {
    std::string label;
    bool checked = false;

    static const CepCheckboxDefaults& instance();
};

struct CepDivDefaults {
    std::string classes;

    static const CepDivDefaults& instance();
};

struct CepPlainTextDefaults {
    std::string text;

    static const CepPlainTextDefaults& instance();
};

struct CepIconDefaults {
    Icon icon = Icon::None;

    static const CepIconDefaults& instance();
};

// The seven kinds of the closed family; no other kind exists.
enum class CepKind { Root, Label, Button, Checkbox, Div, PlainText, Svg };

class CepElement {
public:
    virtual ~CepElement() = default;
    CepElement(const CepElement&) = delete;
    CepElement& operator=(const CepElement&) = delete;

    const CepKind kind;

    // The control the element stands for; panel events name their element by it.
    params::ParamId id = CepElementDefault::instance().id;
    // Only the panel acts on it.
    bool enabled = CepElementDefault::instance().enabled;
    // In display order.
    CepChildren children = CepElementDefault::instance().children();

protected:
    explicit CepElement(CepKind kind) : kind(kind) {}
};

// The root of every panel tree; its id is always "cep-root".
class CepRoot final : public CepElement {
public:
    static constexpr const char* serialName = "io.corvane.framework.CepRoot";
    CepRoot() : CepElement(CepKind::Root) { id = params::ParamId::Companion::cepRoot(); }
};

class CepLabel final : public CepElement {
public:
    static constexpr const char* serialName = "io.corvane.framework.CepLabel";
    CepLabel() : CepElement(CepKind::Label) {}
};

class CepButton final : public CepElement {
public:
    static constexpr const char* serialName = "io.corvane.framework.CepButton";
    // Called with the click and the effect of the command that handles it. Empty: none.
    using Handler = std::function<void(const CepButtonEvent&, effect::PFEffect&)>;

    CepButton() : CepElement(CepKind::Button) {}

    CepClassSet classes = CepButtonDefaults::instance().classes;
    std::string tooltip = CepButtonDefaults::instance().tooltip;
    Handler onClick; // kept on the element, never written
};

class CepCheckbox final : public CepElement {
public:
    static constexpr const char* serialName = "io.corvane.framework.CepCheckbox";
    // Called with the new state and the effect of the command that handles it. Empty: none.
    using Handler = std::function<void(const CepCheckboxEvent&, effect::PFEffect&)>;

    CepCheckbox() : CepElement(CepKind::Checkbox) {}

    std::string label = CepCheckboxDefaults::instance().label;
    bool checked = CepCheckboxDefaults::instance().checked;
    Handler onChange; // kept on the element, never written
};

// Groups its children under one text of style classes (not a set, unlike a button's).
class CepDiv final : public CepElement {
public:
    static constexpr const char* serialName = "io.corvane.framework.CepDiv";
    CepDiv() : CepElement(CepKind::Div) {}

    std::string classes = CepDivDefaults::instance().classes;
};

class CepPlainText final : public CepElement {
public:
    static constexpr const char* serialName = "io.corvane.framework.CepPlainText";
    CepPlainText() : CepElement(CepKind::PlainText) {}

    std::string text = CepPlainTextDefaults::instance().text;
};

class CepSvg final : public CepElement {
public:
    static constexpr const char* serialName = "io.corvane.framework.CepSvg";
    CepSvg() : CepElement(CepKind::Svg) {}

    Icon icon = CepIconDefaults::instance().icon;
};

// Builders: each makes the element with its defaults, sets the main argument, runs `configure` on
// it and only then appends it as the receiver's last child, so it joins the tree complete.
void button(CepElement& parent, params::ParamId id, const std::function<void(CepButton&)>& configure = {});
// `configure` adds the division's own children.
void div(CepElement& receiver, std::string classes, const std::function<void(CepElement&)>& configure = {});
void svg(CepElement& receiver, Icon icon);

// The first element in pre-order from `start` (the element itself, then each child's whole subtree
// in order) whose id has the same text, or null. The tree keeps ownership.
CepElement* findElement(const params::ParamId& id, CepElement& start);
const CepElement* findElement(const params::ParamId& id, const CepElement& start);

} // namespace framework
