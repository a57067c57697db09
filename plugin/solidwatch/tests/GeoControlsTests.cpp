// The geometry group of the real effect layout: its recorded definitions in order, what each Update
// Params UI shows for the two popups, and the name of the geometry-file button.
#include "StateFixture.h"

#include "corvane/wn/Errors.h"
#include "corvane/wn/HeadPrimitive.h"
#include "framework/EcwElements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace solidwatchtest {
namespace {

using Source = GeoManager::SourceOption;
using Primitive = GeoManager::PrimitiveOption;
using solidwatch::components::geo::headMaskId;
namespace Geo = solidwatch::components::geo;

// These are short names for the host flags that the expected rows combine, for example cannotVary
// | twirly | supervised on every slider.
constexpr A_long cannotVary = PF_ParamFlag_CANNOT_TIME_VARY;
constexpr A_long supervised = PF_ParamFlag_SUPERVISE;
constexpr A_long twirly = PF_ParamFlag_COLLAPSE_TWIRLY;
// Size sliders accept any value above their minimum. The expected valid maximum of infinity is
// exact in single precision too, so it can be compared without a cast.
constexpr double infinity = std::numeric_limits<double>::infinity();

// The head of a core face 2 high, 1.5 wide and 2.5 deep, with masks whose names test the "Neck" rule.
class GeoControls : public StateFixture {
protected:
    // The face data gives proportions 1.5, 2.0 and 2.5. These become the head's default width,
    // height and depth of 75, 100 and 125, that is 50 times each. As the expected rows show,
    // "Neck" and "Neckline" default off, while "Nose", "neck" and "Nec" default on.
    GeoControls()
    {
        Geo::setHeadFaceData({[] { return std::vector<std::string>{"Nose", "Neck", "Neckline", "neck", "Nec"}; },
                              [] { return corvane::wn::proportionsOf(1.5f, 2.0f, 2.5f); }});
    }

    // Uses at(), so an index outside the recorded definitions throws instead of reading past the
    // end.
    const hostsim::ParamDefinition& definition(A_long index) { return type->params.at(index); }
    A_long groupEnd()
    {
        // The scan walks forward from the group's start to the first GROUP_END it meets. The
        // difference between the two indices then counts the start row but not the end row.
        A_long i = indexOf(Ids::get().root);
        while (definition(i).def.param_type != PF_Param_GROUP_END) {
            ++i;
        }
        return i;
    }
    PF_Err updateUI() { return host.run(PF_Cmd_UPDATE_PARAMS_UI, fx); }
    // The group's controls the host shows now, by id.
    std::set<std::string> shown()
    {
        std::set<std::string> ids;
        const auto& byIndex = driver->paramInfoStorage()->byIndex;
        // Only the controls strictly between the group's start and end are collected. The group
        // markers themselves are never reported as shown.
        for (A_long i = indexOf(Ids::get().root) + 1; i < groupEnd(); ++i) {
            const hostsim::ParamDefinition& def = definition(i);
            // Switching controls must hide them, never grey them out. Every pass of shown()
            // therefore also checks that no control in the group is disabled.
            EXPECT_EQ(fx->paramUi.at(i).ui_flags & PF_PUI_DISABLED, 0) << "nothing of the group is disabled";
            // A control counts as shown only if the host has not hidden it and it was not declared
            // invisible. The geoPath data row is declared invisible, so it never appears here.
            if (!fx->params.at(i).hidden && !(def.def.ui_flags & PF_PUI_INVISIBLE)) {
                ids.insert(byIndex.at(i).paramId.id());
            }
        }
        return ids;
    }
    std::string selectGeoName()
    {
        // This returns the caption that the last Update Params UI wrote on the geometry-file
        // button, which is an empty string while no file is chosen.
        return reinterpret_cast<const char*>(fx->paramUi.at(indexOf(params::GeoManagerParameters::get().selectGeo)).name);
    }
    void setGeoPath(const std::string& text)
    {
        const A_long index = indexOf(params::GeoManagerParameters::get().geoPath);
        // The NUL is appended so that the unflattened arbitrary data holds a terminated string,
        // just as a stored value would.
        host.setArbitraryValue(*fx, index, host.arbUnflatten(*fx, index, text + '\0'));
    }
};

// A button's text without the blanks the host pads it with.
std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    // Returns an empty string for text that is empty or all blanks. Otherwise both ends are cut,
    // so "  Load 3D-model  " becomes "Load 3D-model".
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct SliderExpectation {
    double sliderMin, sliderMax, validMin, validMax, defaultValue;
    A_short precision;
    A_short display = 0;
};

struct ControlExpectation {
    params::ParamId id;
    PF_ParamType kind;
    std::string name;
    A_long flags;
    A_long uiFlags = 0;
    std::optional<SliderExpectation> slider = std::nullopt;
    std::optional<std::string> text = std::nullopt; // popup choices, button caption, checkbox label
    std::optional<int> choiceDefault = std::nullopt; // popups: 1-based; checkboxes: 0 or 1
};

// Every size slider shares the same range: it can be dragged from 1 to 10000, any value of 1 or
// more is valid, and it shows two decimals. Only the name and the default differ.
ControlExpectation sizeRow(params::ParamId id, std::string name, double defaultValue)
{
    return {std::move(id), PF_Param_FLOAT_SLIDER, std::move(name), cannotVary | twirly | supervised, 0,
            SliderExpectation{1, 10000, 1, infinity, defaultValue, 2}};
}

// Count sliders drag up to 20, accept up to 100, default to 10 and show no decimals. Their minimum
// is 1 for planes and cubes and 3 for the sphere and for the cylinder's columns.
ControlExpectation countRow(params::ParamId id, std::string name, double minimum)
{
    return {std::move(id), PF_Param_FLOAT_SLIDER, std::move(name), cannotVary | twirly | supervised, 0,
            SliderExpectation{minimum, 20, minimum, 100, 10, 0}};
}

// Mask checkboxes get their id from the mask name, carry an empty label text, may not vary over
// time and default to 1 when on and 0 when off.
ControlExpectation maskRow(const std::string& name, bool on)
{
    return {headMaskId(name), PF_Param_CHECKBOX, name, cannotVary | supervised, 0, std::nullopt, "", on ? 1 : 0};
}

TEST_F(GeoControls, TheGroupDeclaresEveryControlInOrderWithItsSettings)
{
    using P = Ids::Primitive;
    const auto& plane = P::Plane::get();
    const auto& cube = P::Cube::get();
    const auto& sphere = P::Sphere::get();
    const auto& cylinder = P::Cylinder::get();
    const auto& head = P::Head::get();
    const auto& file = params::GeoManagerParameters::get();
    // The rows follow the host's index order, starting at the group start. The popups default to
    // their first choice, "File" and "Plane". Scale is the one slider with display flag 1, and its
    // valid minimum is the float nearest to 1e-20.
    const std::vector<ControlExpectation> expected{
        {Ids::get().root, PF_Param_GROUP_START, "Geometry", 0},
        {Ids::get().source, PF_Param_POPUP, "Source", cannotVary | supervised, 0, std::nullopt, "File|Primitive", 1},
        {P::get().root, PF_Param_POPUP, "Primitive Type", cannotVary | supervised, 0, std::nullopt,
         "Plane|Cube|Sphere|Cylinder|Head", 1},
        sizeRow(plane.sizeX, "Width", 100),
        sizeRow(plane.sizeY, "Height", 100),
        countRow(plane.segmentsX, "Columns", 1),
        countRow(plane.segmentsY, "Rows", 1),
        sizeRow(cube.sizeX, "Width (X)", 100),
        sizeRow(cube.sizeY, "Height (Y)", 100),
        sizeRow(cube.sizeZ, "Depth (Z)", 100),
        countRow(cube.segmentsX, "Segments X", 1),
        countRow(cube.segmentsY, "Segments Y", 1),
        countRow(cube.segmentsZ, "Segments Z", 1),
        sizeRow(sphere.radius, "Radius", 50),
        countRow(sphere.radialSegments, "Columns", 3),
        countRow(sphere.verticalSegments, "Rows", 3),
        sizeRow(cylinder.height, "Height", 100),
        sizeRow(cylinder.radius, "Radius", 25),
        countRow(cylinder.radialSegments, "Columns", 3),
        countRow(cylinder.verticalSegments, "Rows", 1),
        // The link alone may vary over time.
        {head.mienForgeLink, PF_Param_BUTTON, "Custom head model", supervised, 0, std::nullopt, "Try MienForge"},
        sizeRow(head.sizeWidth, "Width", 75),
        sizeRow(head.sizeHeight, "Height", 100),
        sizeRow(head.sizeDepth, "Depth", 125),
        maskRow("Nose", true),
        maskRow("Neck", false),
        maskRow("Neckline", false),
        maskRow("neck", true),
        maskRow("Nec", true),
        {file.geoPath, PF_Param_ARBITRARY_DATA, "", cannotVary, PF_PUI_INVISIBLE | PF_PUI_NO_ECW_UI},
        {file.selectGeo, PF_Param_BUTTON, "", cannotVary | supervised, 0, std::nullopt, "Load 3D-model"},
        {file.scale, PF_Param_FLOAT_SLIDER, "Scale", cannotVary | twirly | supervised, 0,
         SliderExpectation{0.01, 10000, static_cast<float>(1e-20), infinity, 100, 2, 1}},
    };
    // The storage maps each host index to the parameter id that was declared there. It is what
    // ties a recorded definition back to the expected row.
    const auto& byIndex = driver->paramInfoStorage()->byIndex;
    const A_long first = indexOf(Ids::get().root);
    // The group holds 32 rows, from the start marker through scale. Because this is an assertion,
    // a wrong count stops the test before the loop can index past the end.
    ASSERT_EQ(groupEnd() - first, static_cast<A_long>(expected.size()));
    for (std::size_t row = 0; row < expected.size(); ++row) {
        const ControlExpectation& e = expected[row];
        const A_long index = first + static_cast<A_long>(row);
        SCOPED_TRACE(e.id.id());
        // A mismatched id fails through an assertion, which ends the whole test. After one row is
        // out of place, every row that follows would be compared against the wrong expectation.
        ASSERT_EQ(byIndex.at(index).paramId, e.id);
        const hostsim::ParamDefinition& recorded = definition(index);
        EXPECT_EQ(recorded.def.param_type, e.kind);
        EXPECT_EQ(recorded.name, e.name);
        EXPECT_EQ(recorded.def.flags, e.flags);
        EXPECT_EQ(recorded.def.ui_flags, e.uiFlags);
        if (e.slider) {
            const PF_FloatSliderDef& fs = recorded.def.u.fs_d;
            // The host takes the bounds in single precision.
            EXPECT_EQ(fs.slider_min, static_cast<float>(e.slider->sliderMin));
            EXPECT_EQ(fs.slider_max, static_cast<float>(e.slider->sliderMax));
            EXPECT_EQ(fs.valid_min, static_cast<float>(e.slider->validMin));
            EXPECT_EQ(fs.valid_max, e.slider->validMax);
            EXPECT_EQ(fs.dephault, e.slider->defaultValue);
            EXPECT_EQ(fs.precision, e.slider->precision);
            EXPECT_EQ(fs.display_flags, e.slider->display);
        }
        if (e.text) {
            ASSERT_TRUE(recorded.text);
            // Buttons are padded with blanks, popups' choices with empty ones.
            const std::string& text = *recorded.text;
            // For popups, the trailing separators are cut off before comparing, so
            // "File|Primitive||" becomes "File|Primitive". Checkbox text is compared exactly as
            // recorded.
            EXPECT_EQ(e.kind == PF_Param_BUTTON  ? trimmed(text)
                      : e.kind == PF_Param_POPUP ? text.substr(0, text.find_last_not_of('|') + 1)
                                                 : text,
                      *e.text);
        }
        if (e.kind == PF_Param_POPUP) {
            // Every popup row in the table sets choiceDefault, so dereferencing it here is valid
            // for each row that reaches this check.
            EXPECT_EQ(recorded.def.u.pd.dephault, *e.choiceDefault);
        }
        if (e.kind == PF_Param_CHECKBOX) {
            EXPECT_EQ(recorded.def.u.bd.dephault, *e.choiceDefault);
        }
    }
    // The smallest typed scale is the float nearest 1e-20, which is not zero.
    EXPECT_GT(definition(indexOf(file.scale)).def.u.fs_d.valid_min, 0.0);
}

// The source and primitive popups are driven through every combination that matters. After each
// Update Params UI, the exact set of visible controls is compared.
TEST_F(GeoControls, EachUpdateShowsTheControlsOfTheChosenSourceAndPrimitive)
{
    using P = Ids::Primitive;
    const auto& plane = P::Plane::get();
    const auto& cube = P::Cube::get();
    const auto& head = P::Head::get();
    const auto& file = params::GeoManagerParameters::get();
    const std::string source = Ids::get().source.id();
    const std::string primitive = P::get().root.id();

    // A new instance: the model file without a file.
    stream(*fx, Ids::get().source).value.one_d = 1;
    // Source value 1 is the first popup choice, File. Only the source popup, the file button and
    // scale are expected.
    ASSERT_EQ(updateUI(), PF_Err_NONE);
    EXPECT_EQ(shown(), (std::set<std::string>{source, file.selectGeo.id(), file.scale.id()}));
    EXPECT_EQ(selectGeoName(), "");

    struct Case {
        Source source;
        Primitive primitive;
        std::set<std::string> shown;
    };
    const Case cases[] = {
        {Source::FILE, Primitive::HEAD, {source, file.selectGeo.id(), file.scale.id()}},
        {Source::PRIMITIVE, Primitive::HEAD,
         {source, primitive, head.mienForgeLink.id(), head.sizeWidth.id(), head.sizeHeight.id(), head.sizeDepth.id(),
          headMaskId("Nose").id(), headMaskId("Neck").id(), headMaskId("Neckline").id(), headMaskId("neck").id(),
          headMaskId("Nec").id()}},
        {Source::PRIMITIVE, Primitive::PLANE,
         {source, primitive, plane.sizeX.id(), plane.sizeY.id(), plane.segmentsX.id(), plane.segmentsY.id()}},
        // The cube after the plane: the plane's four go, the cube's six come.
        {Source::PRIMITIVE, Primitive::CUBE,
         {source, primitive, cube.sizeX.id(), cube.sizeY.id(), cube.sizeZ.id(), cube.segmentsX.id(),
          cube.segmentsY.id(), cube.segmentsZ.id()}},
        {Source::PRIMITIVE, Primitive::SPHERE,
         {source, primitive, P::Sphere::get().radius.id(), P::Sphere::get().radialSegments.id(),
          P::Sphere::get().verticalSegments.id()}},
        {Source::PRIMITIVE, Primitive::CYLINDER,
         {source, primitive, P::Cylinder::get().height.id(), P::Cylinder::get().radius.id(),
          P::Cylinder::get().radialSegments.id(), P::Cylinder::get().verticalSegments.id()}},
    };
    // The hidden plane width is given a value that is not its default. The checks after the loop
    // can then show that hiding did not reset it.
    stream(*fx, plane.sizeX).value.one_d = 42;
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.source) + " " + toString(c.primitive));
        // The enums count from 0 and the popups count from 1, so each option is written as its
        // enum value plus one.
        stream(*fx, Ids::get().source).value.one_d = static_cast<int>(c.source) + 1;
        stream(*fx, P::get().root).value.one_d = static_cast<int>(c.primitive) + 1;
        ASSERT_EQ(updateUI(), PF_Err_NONE);
        EXPECT_EQ(shown(), c.shown);
    }
    // Hiding keeps the values.
    EXPECT_EQ(stream(*fx, plane.sizeX).value.one_d, 42);
    // The plane's column count was never written, so it must still hold countRow's default of 10.
    EXPECT_EQ(stream(*fx, plane.segmentsX).value.one_d, 10);
}

TEST_F(GeoControls, TheFileButtonShowsTheChosenPathOrItsEnd)
{
    ASSERT_EQ(updateUI(), PF_Err_NONE);
    EXPECT_EQ(selectGeoName(), "");
    // The path is 38 bytes, longer than the 29 that can be shown whole. The button shows "..."
    // followed by its last 15 units, "g-name/head.obj".
    setGeoPath("/home/user/models/a-long-name/head.obj");
    stream(*fx, Ids::get().source).value.one_d = 1;
    ASSERT_EQ(updateUI(), PF_Err_NONE);
    EXPECT_EQ(selectGeoName(), "...g-name/head.obj");
}

// The "29 bytes" and "30 bytes" cases mark the limit. Eight plus 21 bytes is shown whole. Eight
// plus 18 plus 4 bytes becomes "..." followed by the last 15 units, which are 11 'b's and "-end".
TEST(GeoFileButtonName, ShortPathsWholeLongOnesAsTheirLastFifteenUnits)
{
    struct Case {
        const char* label;
        std::optional<std::string> path;
        std::string name;
    };
    const Case cases[] = {
        {"no file", std::nullopt, ""},
        {"29 bytes", "/models/" + std::string(21, 'a'), "/models/" + std::string(21, 'a')},
        {"30 bytes", "/models/" + std::string(18, 'b') + "-end", "..." + std::string(11, 'b') + "-end"},
        // 27 + 2 bytes: still whole, although it has fewer characters than bytes.
        {"29 bytes with a two-byte character", "/models/" + std::string(19, 'c') + "\xC3\xA9", "/models/" +
                                                                                               std::string(19, 'c') +
                                                                                               "\xC3\xA9"},
        // Characters outside the basic plane count as two units each.
        {"units, not bytes", "/m/" + std::string(20, 'd') + "/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x.obj",
         "..." + std::string(5, 'd') + "/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x.obj"},
        // The 15th unit from the end is the second half of a pair: the cut moves past the whole character.
        {"no half character", "/m/" + std::string(20, 'e') + "/\xF0\x9F\x98\x80" + std::string(14, 'f'),
         "..." + std::string(14, 'f')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A path::Path is built only when the case has a path. The "no file" case passes an empty
        // optional and expects an empty name.
        const std::optional<path::Path> path = c.path ? std::optional(path::toPath(*c.path)) : std::nullopt;
        EXPECT_EQ(Geo::geoFileButtonName(path), c.name);
    }
}

TEST(GeoLayoutFailure, ACoreErrorReadingTheFaceDataDeclaresNothing)
{
    struct Case {
        const char* label;
        Geo::HeadFaceData data;
    };
    // Each case makes exactly one of the two face data readers throw, so a failure in either the
    // mask names or the default sizes is covered.
    const auto failing = []() -> std::vector<std::string> { throw corvane::wn::UknownExcpetion("Error: no face"); };
    const auto failingSizes = []() -> corvane::wn::DefaultSizes {
        throw corvane::wn::UknownExcpetion("Error: no face");
    };
    const Case cases[] = {
        {"mask names", {failing, [] { return corvane::wn::DefaultSizes{1, 1, 1}; }}},
        {"sizes", {[] { return std::vector<std::string>{"Eyes"}; }, failingSizes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Geo::setHeadFaceData(c.data);
        framework::EcwRoot root;
        // The core error must leave layout as a CorvaneCException instead of being swallowed.
        EXPECT_THROW(GeoManager::get().layout(root), corvane::wn::CorvaneCException);
        // The root must stay without children, so a failed read does not leave a half-declared
        // group behind.
        EXPECT_TRUE(root.children.empty());
    }
    // The face data is reset to empty so that the throwing readers do not stay installed after
    // this test.
    Geo::setHeadFaceData({});
}

} // namespace
} // namespace solidwatchtest
