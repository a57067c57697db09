// Texts built from values: plain concatenation, integers in decimal, texts as they are.
#include "uiStrings/UIStrings.h"

#include "utils/Exceptions.h"
#include "utils/Saturating.h"

#include <cmath>

namespace uiStrings::UIStrings {
namespace {

// Joins the three parts with dots in decimal, so (2023, 4, 0) gives "2023.4.0". Both the about
// texts and the feedback address use it.
std::string versionText(std::int32_t major, std::int32_t minor, std::int32_t patch)
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// The same in both effects but for the product word.
std::string aboutText(std::string_view product, std::int32_t major, std::int32_t minor, std::int32_t patch,
                      std::string_view buildTime)
{
    // For "SolidWatch", 2023.3.0 and a build time, this yields "Corvane SolidWatch version:
    // 2023.3.0 - " followed by the build time as given. An empty build time leaves the text ending
    // in " - ".
    std::string text = "Corvane ";
    text += product;
    text += " version: " + versionText(major, minor, patch) + " - ";
    text += buildTime;
    return text;
}

// The address of the form that collects the feedback, up to its view path.
constexpr std::string_view feedbackFormAddress = "https://forms.corvane.invalid/feedback/viewform";

} // namespace

std::string SolidWatch::Plugin::about(std::int32_t major, std::int32_t minor, std::int32_t patch,
                                      std::string_view buildTime)
{
    // Only the product word differs from MienWatch's about text, because both share aboutText.
    return aboutText("SolidWatch", major, minor, patch, buildTime);
}

std::string MienWatch::Plugin::about(std::int32_t major, std::int32_t minor, std::int32_t patch,
                                     std::string_view buildTime)
{
    return aboutText("MienWatch", major, minor, patch, buildTime);
}

std::string SolidWatch::Analysis::progress(float percent)
{
    // NaN is refused before any rounding, as the header promises. Every other float, infinities
    // included, goes on to be rounded and limited.
    if (std::isnan(percent)) {
        throw utils::IllegalArgumentException("Can't round the progress NaN.");
    }
    // In double, where adding the half is exact: in float, 0.49999997 + 0.5 rounds up to 1.
    const double rounded = std::floor(static_cast<double>(percent) + 0.5);
    // Worked examples: 49.5 becomes floor(50.0) = 50, giving "Analysis progress: 50%". -0.5
    // becomes floor(0.0) = 0. Results beyond the 32-bit range are limited by toInt32Saturating, as
    // the header states.
    return "Analysis progress: " + std::to_string(utils::toInt32Saturating(rounded)) + "%";
}

std::string SolidWatch::CameraManager::exportedCameraLayerName(std::int32_t n)
{
    // n is printed as given, with no check, so 3 gives "Exported Camera SW 3" and 0 or negatives
    // appear literally.
    return std::string(exportedCamera) + " " + std::to_string(n);
}

std::string SolidWatch::Export::Track::exportedTrackLayerName(std::int32_t n)
{
    return std::string(exportedTrackLayer) + " " + std::to_string(n);
}

std::string SolidWatch::Export::SurfacePoint::exportedSurfacePointName(std::string_view name)
{
    // The name goes between the parentheses verbatim, so "normal" gives "Surface Point SW
    // (normal)".
    std::string text = "Surface Point SW (";
    text += name;
    text += ")";
    return text;
}

std::string SolidWatch::Export::SurfacePoint::exportedSurfacePointName(std::string_view name, std::int32_t n)
{
    // Builds on the one-argument form so both share one format: ("object", 3) gives "Surface Point
    // SW (object) 3".
    return exportedSurfacePointName(name) + " " + std::to_string(n);
}

std::string SolidWatch::Export::Geometry::cannotExportTrackWarning(std::string_view)
{
    // The argument is ignored, and the text is the same for every extension.
    return "Track will not be exported. Exporting track is only supported with \".fbx\" files.";
}

std::string
SolidWatch::Export::Geometry::unsupportedExtDialogQuestion(const std::vector<std::string>& supportedExtensions,
                                                           std::string_view extension)
{
    std::string text = "Supported extensions are ";
    for (std::size_t i = 0; i < supportedExtensions.size(); ++i) {
        // A comma goes before every element but the first, so {"fbx", "obj"} with "stl" reads
        // "Supported extensions are fbx, obj. Save file as stl anyway?".
        text += i == 0 ? "" : ", ";
        text += supportedExtensions[i];
    }
    text += ". Save file as ";
    text += extension;
    text += " anyway?";
    return text;
}

std::string SolidWatch::Export::Geometry::unsupportedExtDialogOkText(std::string_view extension)
{
    // The extension is inserted without a dot, so "stl" gives "Save as stl file".
    std::string text = "Save as ";
    text += extension;
    text += " file";
    return text;
}

std::string SolidWatch::Feedback::url(OsFamily os, std::int32_t hostMajor, std::int32_t hostMinor,
                                      std::int32_t hostPatch, std::int32_t pluginMajor, std::int32_t pluginMinor,
                                      std::int32_t pluginPatch)
{
    // Linux and Other both map to "Unsupported", since only macOS and Windows have a name of their
    // own.
    const char* system = os == OsFamily::MacOS ? "macOS" : os == OsFamily::Windows ? "Windows" : "Unsupported";
    // The values are letters, digits, dots and minus signs, which need no escaping in a query.
    std::string address(feedbackFormAddress);
    // The three entry parameters carry, in this order, the system word, the host version and the
    // plug-in version.
    address += "?usp=pp_url&entry.948301021=";
    address += system;
    address += "&entry.135296504=" + versionText(hostMajor, hostMinor, hostPatch);
    address += "&entry.1496033696=" + versionText(pluginMajor, pluginMinor, pluginPatch);
    return address;
}

} // namespace uiStrings::UIStrings
