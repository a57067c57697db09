// An effect's panel toolbar as a small description of its own: a toolbar holds groups, groups hold
// text buttons, icon buttons and toggle icon buttons. `render` turns a description into panel
// elements carrying the toolbar's style class names, pictures, texts and click handlers. A
// description lives for one panel build.
#pragma once

#include "framework/cep/CepElements.h"
#include "framework/cep/Icon.h"

#include "params/ParamId.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace framework {

namespace effect {
class PFEffect;
}

// Called with the effect of the command in which the click is handled (not with the panel event).
using ClickFunction = std::function<void(effect::PFEffect&)>;

class StyledCep {
public:
    virtual ~StyledCep() = default;
    StyledCep(const StyledCep&) = delete;
    StyledCep& operator=(const StyledCep&) = delete;

    // Adds the entry's panel elements as the last children of `parent`. An entry of a kind that
    // has no panel form adds nothing.
    virtual void renderInto(CepElement&) const {}

protected:
    StyledCep() = default;
};

class StyledCepContainer : public StyledCep {
public:
    std::vector<std::unique_ptr<StyledCep>> children;

protected:
    explicit StyledCepContainer(std::vector<std::unique_ptr<StyledCep>> children = {}) : children(std::move(children))
    {}
};

// Rendered as a division with the class text "wn-toolbar".
class Toolbar final : public StyledCepContainer {
public:
    explicit Toolbar(std::vector<std::unique_ptr<StyledCep>> children = {}) : StyledCepContainer(std::move(children)) {}
    void renderInto(CepElement& parent) const override;
};

// Rendered as a division with the class text "wn-toolbar-group".
class Group final : public StyledCepContainer {
public:
    explicit Group(std::vector<std::unique_ptr<StyledCep>> children = {}) : StyledCepContainer(std::move(children)) {}
    void renderInto(CepElement& parent) const override;
};

// A button with the class "wn-toolbar-button-text" whose one child is its label as plain text.
class TextButton final : public StyledCep {
public:
    explicit TextButton(params::ParamId paramId) : paramId(std::move(paramId)) {}
    void renderInto(CepElement& parent) const override;

    params::ParamId paramId; // the rendered button's id; the same on every build
    std::string text;
    std::string tooltip;
    ClickFunction onClick; // empty: none
    bool enabled = true;
};

// A button with the class "wn-toolbar-button-icon" showing one picture.
class IconButton final : public StyledCep {
public:
    explicit IconButton(params::ParamId paramId) : paramId(std::move(paramId)) {}
    void renderInto(CepElement& parent) const override;

    params::ParamId paramId;
    Icon icon = Icon::None;
    std::string tooltip;
    ClickFunction onClick;
    bool enabled = true;
};

// A button with the classes "wn-toolbar-button-icon", "wn-icon-toggle" and, while on, "on",
// carrying both pictures, `icon` first. It has no builder: construct, configure and append it.
class ToggleIconButton final : public StyledCep {
public:
    explicit ToggleIconButton(params::ParamId paramId) : paramId(std::move(paramId)) {}
    void renderInto(CepElement& parent) const override;

    params::ParamId paramId;
    Icon icon = Icon::None;
    Icon onIcon = Icon::None;
    std::string tooltip;
    ClickFunction onClick;
    bool on = false;
    bool enabled = true;
};

// Builders: each makes the entry with its defaults, runs `configure` on it, then appends it as the
// container's last child.
void group(StyledCepContainer& container, const std::function<void(Group&)>& configure);
void textButton(StyledCepContainer& container, params::ParamId paramId,
                const std::function<void(TextButton&)>& configure);
void iconButton(StyledCepContainer& container, params::ParamId paramId,
                const std::function<void(IconButton&)>& configure);

// Adds the toolbar to `element` (normally the panel root) as one "wn-toolbar" division.
void render(CepElement& element, const Toolbar& toolbar);

} // namespace framework
