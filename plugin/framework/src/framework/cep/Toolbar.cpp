// Building toolbar descriptions and rendering them into panel elements.
#include "framework/cep/Toolbar.h"

namespace framework {
namespace {

// A division of `classes` holding the container's entries, in order.
void renderContainer(CepElement& parent, const StyledCepContainer& container, const char* classes)
{
    // Entries render in the order they were appended, so the order of builder calls is the render
    // order.
    div(parent, classes, [&](CepElement& division) {
        for (const auto& entry : container.children) {
            entry->renderInto(division);
        }
    });
}

// The part every toolbar button shares; `addContent` adds the button's texts or pictures.
void renderButton(CepElement& parent, const params::ParamId& paramId, CepClassSet classes,
                  const std::function<void(CepButton&)>& addContent, const std::string& tooltip, bool enabled,
                  const ClickFunction& onClick)
{
    button(parent, paramId, [&](CepButton& button) {
        // The class set is moved in because renderButton received its own copy by value.
        button.classes = std::move(classes);
        addContent(button);
        button.tooltip = tooltip;
        button.enabled = enabled;
        // Without a click function, the button's onClick is left untouched.
        if (onClick) {
            // The click function is captured by copy, so the handler does not refer back to this
            // toolbar description after rendering. The CepButtonEvent is dropped because the
            // toolbar callback takes only the effect.
            button.onClick = [onClick](const CepButtonEvent&, effect::PFEffect& effect) { onClick(effect); };
        }
    });
}

template <class Entry>
void appendConfigured(StyledCepContainer& container, std::unique_ptr<Entry> entry,
                      const std::function<void(Entry&)>& configure)
{
    // configure may be empty. Either way, the entry is appended after configure has run on it.
    if (configure) {
        configure(*entry);
    }
    container.children.push_back(std::move(entry));
}

} // namespace

void Toolbar::renderInto(CepElement& parent) const
{
    renderContainer(parent, *this, "wn-toolbar");
}

void Group::renderInto(CepElement& parent) const
{
    renderContainer(parent, *this, "wn-toolbar-group");
}

void TextButton::renderInto(CepElement& parent) const
{
    renderButton(
        parent, paramId, {"wn-toolbar-button-text"},
        [&](CepButton& button) {
            auto label = std::make_unique<CepPlainText>();
            label->text = text;
            button.children.push_back(std::move(label));
        },
        tooltip, enabled, onClick);
}

void IconButton::renderInto(CepElement& parent) const
{
    renderButton(
        parent, paramId, {"wn-toolbar-button-icon"}, [&](CepButton& button) { svg(button, icon); }, tooltip, enabled,
        onClick);
}

void ToggleIconButton::renderInto(CepElement& parent) const
{
    // "on" is added only while the toggle is on. Both icons are always emitted below, so the class
    // set alone tells the two states apart.
    CepClassSet classes{"wn-toolbar-button-icon", "wn-icon-toggle"};
    if (on) {
        classes.add("on");
    }
    renderButton(
        parent, paramId, std::move(classes),
        [&](CepButton& button) {
            svg(button, icon);
            svg(button, onIcon);
        },
        tooltip, enabled, onClick);
}

void group(StyledCepContainer& container, const std::function<void(Group&)>& configure)
{
    // Entries added inside configure go into the new group, not into `container`. The group itself
    // is appended at the end of `container`.
    appendConfigured(container, std::make_unique<Group>(), configure);
}

void textButton(StyledCepContainer& container, params::ParamId paramId,
                const std::function<void(TextButton&)>& configure)
{
    // The entry starts with only its parameter id. Its text, tooltip, enabled state and click
    // function are left to configure.
    appendConfigured(container, std::make_unique<TextButton>(std::move(paramId)), configure);
}

void iconButton(StyledCepContainer& container, params::ParamId paramId,
                const std::function<void(IconButton&)>& configure)
{
    appendConfigured(container, std::make_unique<IconButton>(std::move(paramId)), configure);
}

void render(CepElement& element, const Toolbar& toolbar)
{
    toolbar.renderInto(element);
}

} // namespace framework
