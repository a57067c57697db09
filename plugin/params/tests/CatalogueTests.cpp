/*
 * Checks the parameter catalogue from outside. One table, built by `catalogue()`, pairs each
 * singleton's `ids()` list with its expected texts in member order, and two tests consume it. The
 * first compares the texts in order. The second requires every id, together with 200 hidden
 * surface-point slots, to have a distinct text and a distinct disk id. Further tests check chosen
 * named members against their texts and require concurrent first calls of `get()` to return one
 * instance.
 */
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace params;
using SW = SolidWatchParams;
using Primitive = SW::GeoManager::Primitive;

// Reduces ids to their texts so that whole lists can be compared with `EXPECT_EQ` and printed on
// failure.
std::vector<std::string> texts(const std::vector<ParamId>& ids)
{
    std::vector<std::string> out;
    for (const ParamId& id : ids) {
        out.push_back(id.id());
    }
    return out;
}

struct Entry {
    // A label used only in failure messages, so a mismatch names the object it came from.
    const char* object;
    std::vector<ParamId> ids;
    std::vector<std::string> expected;
};

// Every catalogue object with the texts of its ids in member order, as saved projects hold them.
std::vector<Entry> catalogue()
{
    // Shared prefixes for the nested objects, whose roots are built from their parents' roots.
    const std::string cam = "Camera Management";
    const std::string pos = cam + " / Position Group";
    const std::string prim = "Geo Manager / Primitive Type";
    const std::string sp = "Export / Surface Point";
    return {
        {"SolidWatchParams", SW::get().ids(), {"Reset Detector", "State", "Updater", "Masks common group", "Feedback"}},
        {"Masks",
         SW::Masks::get().ids(),
         {"Masks Management", "Masks Management / Layer", "Masks Management / Channel"}},
        {"Analysis",
         SW::Analysis::get().ids(),
         {"Analysis", "Analysis / Analysis", "Analysis / Analyse", "Analysis / Cancel"}},
        {"CameraManager",
         SW::CameraManager::get().ids(),
         {cam, cam + " / Source Backend", cam + " / Source", "Estimate Focal Length", "Track Focal Length",
          "Estimate Camera", "Committed Estimation Mode", "Horizontal Film Size", "Horizontal Film Size / Disabled",
          "Vertical Film Size", "Vertical Film Size / Disabled", "Export Custom Camera"}},
        {"FocalLength",
         SW::CameraManager::FocalLength::get().ids(),
         {"Focal Length", "Focal Length / Fixed", "Focal Length / Zoom", "Focal Length / Disabled"}},
        {"PositionGroup",
         SW::CameraManager::PositionGroup::get().ids(),
         {pos, pos + " / Rotation X", pos + " / Rotation X / Disabled", pos + " / Rotation Y",
          pos + " / Rotation Y / Disabled", pos + " / Rotation Z", pos + " / Rotation Z / Disabled",
          pos + " / Position X", pos + " / Position X / Disabled", pos + " / Position Y",
          pos + " / Position Y / Disabled", pos + " / Position Z", pos + " / Position Z / Disabled"}},
        {"Toolbar",
         SW::Toolbar::get().ids(),
         {"Center Geo", "Toggle Pins", "Clear Pins", "Clear All", "Clear Between Keyframes", "Clear On Right",
          "Clear On Left", "Track Frame Backward", "Track Backward", "Track Stop", "Track Frame Forward",
          "Track Forward", "Refine", "Refine All"}},
        {"GeoManager", SW::GeoManager::get().ids(), {"Geo Manager", "Geo Manager / Source"}},
        {"Primitive", Primitive::get().ids(), {prim}},
        {"Plane",
         Primitive::Plane::get().ids(),
         {prim + " / Plane", prim + " / Plane / Size X", prim + " / Plane / Size Y", prim + " / Plane / Segments X",
          prim + " / Plane / Segments Y"}},
        {"Cube",
         Primitive::Cube::get().ids(),
         {prim + " / Cube", prim + " / Cube / Size X", prim + " / Cube / Size Y", prim + " / Cube / Size Z",
          prim + " / Cube / Segments X", prim + " / Cube / Segments Y", prim + " / Cube / Segments Z"}},
        {"Sphere",
         Primitive::Sphere::get().ids(),
         {prim + " / Sphere", prim + " / Sphere / Radius", prim + " / Sphere / Vertical Segments",
          prim + " / Sphere / Radial Segments"}},
        {"Cylinder",
         Primitive::Cylinder::get().ids(),
         {prim + " / Cylinder", prim + " / Cylinder / Height", prim + " / Cylinder / Radius",
          prim + " / Cylinder / Vertical Segments", prim + " / Cylinder / Radial Segments"}},
        {"Head",
         Primitive::Head::get().ids(),
         {prim + " / Head", prim + " / Head / MienForge link", prim + " / Head / Size width",
          prim + " / Head / Size height", prim + " / Head / Size depth"}},
        {"Smoothing",
         SW::Smoothing::get().ids(),
         {"Smoothing", "Smoothing / Depth", "Smoothing / XY Translations", "Smoothing / Rotations",
          "Smoothing / FocalLength"}},
        {"GeoManagerParameters", GeoManagerParameters::get().ids(), {"Geo Path", "Select Geo", "Scale"}},
        {"AppearanceParameters",
         AppearanceParameters::get().ids(),
         {"Appearance", "Wireframe Color", "Wireframe Opacity", "Adaptive Opacity", "Backface Culling", "Lit Wireframe",
          "Enabled Pin", "Disabled Pin", "Pins Size", "Residual Color", "Surface Mask Color", "Surface Mask Opacity",
          "Line Width", "Mouse pin radius", "Render wireframe as effect"}},
        {"KeyframeParameters", KeyframeParameters::get().ids(), {"Keyframe"}},
        {"KeyframeParameters::Toolbar",
         KeyframeParameters::Toolbar::get().ids(),
         {"Goto Next Key", "Goto Prev Key", "Toggle Key", "Delete Keys"}},
        {"ResultsParameters",
         ResultsParameters::get().ids(),
         {"Results", "Results / Position X", "Results / Position Y", "Results / Position Z", "Results / Rotation X",
          "Results / Rotation Y", "Results / Rotation Z", "Results / Position X Default",
          "Results / Position Y Default", "Results / Position Z Default", "Results / Rotation X Default",
          "Results / Rotation Y Default", "Results / Rotation Z Default"}},
        {"ExportParameters", ExportParameters::get().ids(), {"Export"}},
        {"Track",
         ExportParameters::Track::get().ids(),
         {"Export / Track", "Export / Track / Export", "Export / Track / Linked", "Export / Track / Mode"}},
        {"Hidden2D",
         ExportParameters::Track::Hidden2D::get().ids(),
         {"Export / Track / Hidden 2D", "Export / Track / Hidden 2D / Position X",
          "Export / Track / Hidden 2D / Position Y"}},
        {"SurfacePoint",
         ExportParameters::SurfacePoint::get().ids(),
         {sp, sp + " / Linked", sp + " / Mode", sp + " / Orientation"}},
        {"ExportButton",
         ExportParameters::SurfacePoint::ExportButton::get().ids(),
         {sp + " / Export", sp + " / Export / Default", sp + " / Export / Selection"}},
        {"Hidden", ExportParameters::SurfacePoint::Hidden::get().ids(), {sp + " / Hidden Exported"}},
        {"Geometry",
         ExportParameters::Geometry::get().ids(),
         {"Export / Geometry", "Export / Geometry / Track export", "Export / Geometry / Export"}},
        {"SurfaceMaskParameters",
         SurfaceMaskParameters::get().ids(),
         {"Surface Mask Management", "Brush Radius", "Clear", "Ignore"}},
        {"BrushButton",
         SurfaceMaskParameters::BrushButton::get().ids(),
         {"Surface Mask Management / Brush", "Surface Mask Management / Brush / Brush",
          "Surface Mask Management / Brush / Exit Brush"}},
        {"EraserButton",
         SurfaceMaskParameters::EraserButton::get().ids(),
         {"Surface Mask Management / Eraser", "Surface Mask Management / Eraser / Eraser",
          "Surface Mask Management / Eraser / Exit Eraser"}},
    };
}

TEST(Catalogue, EveryObjectHoldsItsTextsInMemberOrder)
{
    // Order matters: a list with the right texts in a different order fails.
    for (const Entry& entry : catalogue()) {
        EXPECT_EQ(texts(entry.ids), entry.expected) << entry.object;
    }
}

TEST(Catalogue, AllIdsAndHiddenSlotsHavePairwiseDistinctTextsAndDiskIds)
{
    std::vector<ParamId> all;
    for (const Entry& entry : catalogue()) {
        all.insert(all.end(), entry.ids.begin(), entry.ids.end());
    }
    // The hidden slots appear in no `ids()` list, so n = 0 to 199 are added by hand to be checked
    // against the catalogue and against each other.
    for (int n = 0; n < 200; ++n) {
        all.push_back(ExportParameters::SurfacePoint::Hidden::SurfacePoint::id(n));
    }
    // `byText` counts each text, so a second occurrence yields 2 and fails. `byDiskId` maps each
    // hash code to the first text that produced it.
    std::map<std::string, int> byText;
    std::map<std::int32_t, std::string> byDiskId;
    for (const ParamId& id : all) {
        EXPECT_EQ(++byText[id.id()], 1) << "text used twice: " << id.id();
        // `emplace` does not overwrite an existing key, so on a collision `it->second` still names
        // the earlier text.
        const auto [it, inserted] = byDiskId.emplace(id.hashCode(), id.id());
        EXPECT_TRUE(inserted) << id.id() << " collides with " << it->second;
    }
}

TEST(Catalogue, NamedMembersAreTheListedIds)
{
    EXPECT_EQ(SW::Smoothing::get().depth.id(), "Smoothing / Depth");
    // A maybe-disabled entry's `main` and `enabled` denote the same id.
    EXPECT_EQ(SW::CameraManager::get().horizontalFilmSize.main, SW::CameraManager::get().horizontalFilmSize.enabled);
    EXPECT_EQ(SW::CameraManager::PositionGroup::get().rotationZ.disabled.id(),
              "Camera Management / Position Group / Rotation Z / Disabled");
    EXPECT_EQ(Primitive::Head::get().mienForgeLink.id(), "Geo Manager / Primitive Type / Head / MienForge link");
    EXPECT_EQ(ExportParameters::Track::get().exportTrack.id(), "Export / Track / Export");
    EXPECT_EQ(SurfaceMaskParameters::EraserButton::get().exitEraser.id(),
              "Surface Mask Management / Eraser / Exit Eraser");
}

TEST(Catalogue, ConcurrentFirstUsesGetTheOneInstance)
{
    // Each test runs in a process of its own, so these are the objects' first uses.
    constexpr int threads = 8;
    // Each thread writes only its own slot, and all threads are joined before `seen` is read, so
    // no extra synchronisation is needed.
    std::vector<const Primitive::Cylinder*> seen(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&seen, i] { seen[i] = &Primitive::Cylinder::get(); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const auto* instance : seen) {
        EXPECT_EQ(instance, seen.front());
    }
    // Checks that the shared instance is fully built, not just that every thread saw the same
    // address.
    EXPECT_EQ(seen.front()->radius.id(), "Geo Manager / Primitive Type / Cylinder / Radius");
}

} // namespace
