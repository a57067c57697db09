// The base of a tracking effect's geometry manager: the model file the user chose ("Geo Path"), the
// "Select Geo" action that loads a file afresh and proposes a scale for it, the "Scale" slider and a
// default pose that centres the geometry in view. The subclass supplies the geometry input and the
// tracker changes. Main thread, inside host commands.
#pragma once

#include "corvane/wn/Geo.h"
#include "corvane/wn/SolidWatch.h"
#include "corvane/wn/TrackerInputs.h"
#include "framework/effect/Effect.h"
#include "framework/effect/PFEffect.h"
#include "path/Path.h"
#include "utils/Frame.h"
#include "utils/Scale.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace components {

class CustomGeoManager {
public:
    // Which scale question the file choice asks.
    enum class SizeOutline { TOO_BIG, TOO_SMALL };

    // What the file choice proposes for a model of a largest extent on a layer.
    struct ScaleProposal {
        std::optional<SizeOutline> outline; // none: no question, the scale stays 1
        float suggestedPercent = 100.0f; // the scale the question offers, in percent
    };

    // `extensions` (without dots) are those the file dialog offers.
    explicit CustomGeoManager(std::vector<std::string> extensions) : extensions_(std::move(extensions)) {}
    virtual ~CustomGeoManager() = default;

    virtual std::shared_ptr<corvane::wn::GeoInput> getGeoInput(framework::effect::Effect& effect) = 0;
    virtual void onScaleChange(framework::effect::PFEffect& effect) = 0;
    virtual void onSelectGeoClickTrackerChange(framework::effect::PFEffect& effect, utils::Scale scale,
                                               utils::Frame frame) = 0;
    virtual utils::Scale scale(framework::effect::Effect& effect) = 0;

    const std::vector<std::string>& extensions() const { return extensions_; }

    // The model file held by "Geo Path", or none.
    std::optional<path::Path> getPath(framework::effect::Effect& effect);
    // The "Scale" slider shows the factor in percent.
    void setScale(framework::effect::PFEffect& effect, utils::Scale scale);
    // Gives the tracker the default pose that centres its scaled geometry in the camera's view at the
    // frame; a tracker without geometry keeps its pose. A core failure is raised.
    void trySetDefaultAsIfGeoCentered(corvane::wn::MutableTracker& tracker, utils::Frame frame);
    // The "Select Geo" action: file dialog, fresh load, scale question when the model is far too small
    // or too large for the layer, "Geo Path" written, then the subclass's tracker change.
    void onSelectGeoClick(framework::effect::PFEffect& effect);

    // The scale proposal for a model whose largest extent is `largestExtent` on a layer of
    // width × height pixels: the model's extent is measured against a third of width + height. A
    // largest extent that is not a positive finite number asks nothing.
    static ScaleProposal proposeScale(float largestExtent, std::int32_t width, std::int32_t height);

private:
    // Drops every cache of the file's previous load and loads it again; none without a path.
    std::optional<corvane::wn::Geo> reloadGeo(const ae::InData& inData, const std::optional<path::Path>& path);

    std::vector<std::string> extensions_;
};

} // namespace components
