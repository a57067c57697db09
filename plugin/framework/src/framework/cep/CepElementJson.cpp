// The element serializer: one descriptor per kind (serial name, own fields' writer and reader) and
// the shared rules for the base fields "id", "enabled" and "children", which come first.
#include "framework/cep/PanelJson.h"

#include "PanelJsonReading.h"

#include <array>

namespace framework {
namespace {

using utils::DynamicJson;
using namespace paneljson;

// The family name for tagged element objects, used in the errors for a non-object or an unknown
// tag.
constexpr const char* elementFamily = "io.corvane.framework.CepElement";

// One row of the kind table: readTagged matches a tag against serialName and calls create, and the
// field writers and readers dispatch through writeOwn and readOwn.
struct ElementKind {
    CepKind kind;
    const char* serialName;
    // Builds an element holding its defaults; reading then overwrites only the keys present in the
    // object.
    std::unique_ptr<CepElement> (*create)();
    // The kind's own keys, each only when it differs from its default.
    void (*writeOwn)(const CepElement& element, DynamicJson& object);
    // False when `key` is not one of the kind's own keys.
    bool (*readOwn)(CepElement& element, const std::string& key, const DynamicJson& value);
};

template <class Kind>
std::unique_ptr<CepElement> create()
{
    return std::make_unique<Kind>();
}

// Used by Root and Label, which have no keys beyond the base fields: they write nothing extra and
// report every other key as not their own.
void writeNothing(const CepElement&, DynamicJson&) {}

bool readNothing(CepElement&, const std::string&, const DynamicJson&)
{
    return false;
}

// The static_cast holds because this writer is reached only through the Button row, which kindOf
// selects by the element's kind.
void writeButton(const CepElement& element, DynamicJson& object)
{
    const auto& button = static_cast<const CepButton&>(element);
    const CepButtonDefaults& defaults = CepButtonDefaults::instance();
    // CepClassSet equality ignores order, so a set holding the default names in another order
    // counts as the default and is not written.
    if (!(button.classes == defaults.classes)) {
        DynamicJson names = DynamicJson::array();
        for (const std::string& name : button.classes) {
            names.push_back(name);
        }
        // Written as an array of the names in their insertion order.
        object["classes"] = std::move(names);
    }
    if (button.tooltip != defaults.tooltip) {
        object["tooltip"] = button.tooltip;
    }
}

bool readButton(CepElement& element, const std::string& key, const DynamicJson& value)
{
    auto& button = static_cast<CepButton&>(element);
    if (key == "classes") {
        // Reset first so the read names replace the default classes instead of joining them; add
        // drops repeats, so ["x","x"] reads as one class.
        button.classes = CepClassSet();
        for (const DynamicJson& name : arrayOf(value, key, CepButton::serialName)) {
            button.classes.add(stringOf(name, key, CepButton::serialName));
        }
        return true;
    }
    if (key == "tooltip") {
        button.tooltip = stringOf(value, key, CepButton::serialName);
        return true;
    }
    return false;
}

void writeCheckbox(const CepElement& element, DynamicJson& object)
{
    const auto& checkbox = static_cast<const CepCheckbox&>(element);
    const CepCheckboxDefaults& defaults = CepCheckboxDefaults::instance();
    if (checkbox.label != defaults.label) {
        object["label"] = checkbox.label;
    }
    if (checkbox.checked != defaults.checked) {
        object["checked"] = checkbox.checked;
    }
}

bool readCheckbox(CepElement& element, const std::string& key, const DynamicJson& value)
{
    auto& checkbox = static_cast<CepCheckbox&>(element);
    if (key == "label") {
        checkbox.label = stringOf(value, key, CepCheckbox::serialName);
        return true;
    }
    if (key == "checked") {
        checkbox.checked = booleanOf(value, key, CepCheckbox::serialName);
        return true;
    }
    return false;
}

void writeDiv(const CepElement& element, DynamicJson& object)
{
    const auto& division = static_cast<const CepDiv&>(element);
    // A div's classes are a single string, compared and written as is, unlike a button's set.
    if (division.classes != CepDivDefaults::instance().classes) {
        object["classes"] = division.classes;
    }
}

bool readDiv(CepElement& element, const std::string& key, const DynamicJson& value)
{
    if (key != "classes") {
        return false;
    }
    static_cast<CepDiv&>(element).classes = stringOf(value, key, CepDiv::serialName);
    return true;
}

void writePlainText(const CepElement& element, DynamicJson& object)
{
    const auto& plainText = static_cast<const CepPlainText&>(element);
    if (plainText.text != CepPlainTextDefaults::instance().text) {
        object["text"] = plainText.text;
    }
}

bool readPlainText(CepElement& element, const std::string& key, const DynamicJson& value)
{
    if (key != "text") {
        return false;
    }
    static_cast<CepPlainText&>(element).text = stringOf(value, key, CepPlainText::serialName);
    return true;
}

void writeSvg(const CepElement& element, DynamicJson& object)
{
    const auto& picture = static_cast<const CepSvg&>(element);
    if (picture.icon != CepIconDefaults::instance().icon) {
        // The icon is stored by its name, and readSvg maps the name back through Icon::fromName.
        object["icon"] = picture.icon.name();
    }
}

bool readSvg(CepElement& element, const std::string& key, const DynamicJson& value)
{
    if (key != "icon") {
        return false;
    }
    // An unknown name is reported through fail rather than being mapped to a default icon.
    const std::string& name = stringOf(value, key, CepSvg::serialName);
    const std::optional<Icon> icon = Icon::fromName(name);
    if (!icon) {
        fail("'" + name + "' is not a name of '" + Icon::serialName + "'.");
    }
    static_cast<CepSvg&>(element).icon = *icon;
    return true;
}

// In the order of CepKind.
constexpr std::array<ElementKind, 7> kinds = {{
    {CepKind::Root, CepRoot::serialName, create<CepRoot>, writeNothing, readNothing},
    {CepKind::Label, CepLabel::serialName, create<CepLabel>, writeNothing, readNothing},
    {CepKind::Button, CepButton::serialName, create<CepButton>, writeButton, readButton},
    {CepKind::Checkbox, CepCheckbox::serialName, create<CepCheckbox>, writeCheckbox, readCheckbox},
    {CepKind::Div, CepDiv::serialName, create<CepDiv>, writeDiv, readDiv},
    {CepKind::PlainText, CepPlainText::serialName, create<CepPlainText>, writePlainText, readPlainText},
    {CepKind::Svg, CepSvg::serialName, create<CepSvg>, writeSvg, readSvg},
}};

// Checked at compile time: kindOf indexes the table by the kind's numeric value, so row i must
// hold kind i, or an element would reach another kind's cast; Div, for example, must sit at index
// 4.
constexpr bool inKindOrder()
{
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (static_cast<std::size_t>(kinds[i].kind) != i) {
            return false;
        }
    }
    return true;
}
static_assert(inKindOrder());

// There is no bounds check: the kind must be one of the seven CepKind values that the table holds.
const ElementKind& kindOf(const CepElement& element)
{
    return kinds[static_cast<std::size_t>(element.kind)];
}

DynamicJson writeTagged(const CepElement& element);

// The base fields are written before the kind's own fields, each only when it differs from its
// default; children recurse through writeTagged, so each child carries its own tag.
void writeFields(const CepElement& element, DynamicJson& object)
{
    const CepElementDefault& defaults = CepElementDefault::instance();
    if (!(element.id == defaults.id)) {
        object["id"] = element.id;
    }
    if (element.enabled != defaults.enabled) {
        object["enabled"] = element.enabled;
    }
    // An empty child list writes no key at all, and reading an object without "children" leaves
    // the new element's list as create made it.
    if (!element.children.empty()) {
        DynamicJson children = DynamicJson::array();
        for (const auto& child : element.children) {
            children.push_back(writeTagged(*child));
        }
        object["children"] = std::move(children);
    }
    kindOf(element).writeOwn(element, object);
}

// The tag key goes into the object before every other field.
DynamicJson writeTagged(const CepElement& element)
{
    DynamicJson object = DynamicJson::object();
    object[tagKey] = kindOf(element).serialName;
    writeFields(element, object);
    return object;
}

std::unique_ptr<CepElement> readTagged(const DynamicJson& json);

// tagged tells readMembers whether the object carries the tag key; the callback returns false for
// a key that is neither a base field nor one of the kind's own.
void readFields(CepElement& element, const DynamicJson& object, bool tagged)
{
    const ElementKind& kind = kindOf(element);
    readMembers(object, kind.serialName, tagged, [&](const std::string& key, const DynamicJson& value) {
        if (key == "id") {
            element.id = paramIdOf(value, key, kind.serialName);
        } else if (key == "enabled") {
            element.enabled = booleanOf(value, key, kind.serialName);
        } else if (key == "children") {
            // Cleared first so the array replaces any existing children instead of adding to them.
            element.children.clear();
            for (const DynamicJson& child : arrayOf(value, key, kind.serialName)) {
                element.children.push_back(readTagged(child));
            }
        } else {
            return kind.readOwn(element, key, value);
        }
        return true;
    });
    // A root always ends with the fixed root id, whatever "id" the object held.
    if (element.kind == CepKind::Root) {
        element.id = params::ParamId::Companion::cepRoot();
    }
}

std::unique_ptr<CepElement> readTagged(const DynamicJson& json)
{
    requireObject(json, elementFamily);
    // Tried against each of the seven rows in turn; the first serial name that matches chooses the
    // element to create.
    const std::string& tag = tagOf(json, elementFamily);
    for (const ElementKind& kind : kinds) {
        if (tag == kind.serialName) {
            std::unique_ptr<CepElement> element = kind.create();
            readFields(*element, json, true);
            return element;
        }
    }
    // The message names both the unknown tag and the family it was expected to belong to.
    fail("'" + tag + "' is not a kind of '" + elementFamily + "'.");
}

} // namespace

DynamicJson writeCepElement(const CepElement& element)
{
    return writeTagged(element);
}

std::unique_ptr<CepElement> readCepElement(const DynamicJson& json)
{
    // checkNesting runs once on the whole input before the recursive read; the nested children are
    // then read through readTagged, which does not repeat the check.
    checkNesting(json);
    return readTagged(json);
}

// The root is written untagged, because the call itself fixes its kind; readCepRoot reads it back
// with tagged set to false.
DynamicJson writeCepRoot(const CepRoot& root)
{
    DynamicJson object = DynamicJson::object();
    writeFields(root, object);
    return object;
}

// The counterpart of writeCepRoot: an untagged object read into a new CepRoot, whose id is then
// forced to the root id.
std::unique_ptr<CepRoot> readCepRoot(const DynamicJson& json)
{
    checkNesting(json);
    requireObject(json, CepRoot::serialName);
    auto root = std::make_unique<CepRoot>();
    readFields(*root, json, false);
    return root;
}

} // namespace framework
