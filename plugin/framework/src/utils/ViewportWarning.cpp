// Drawing the viewport warning through the host's Drawbot suites.
#include "framework/utils/ViewportWarning.h"

#include "WarningRecipe.h"

#include "ae/Draw.h"
#include "ae/HostErrors.h"
#include "ae/NativeScope.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"

#include "utils/Exceptions.h"
#include "utils/TextHash.h"

namespace utils {
namespace {

void draw(const framework::effect::PFEffect& effect, std::string_view text, const PF_EventExtra& extra,
          const Lifetime& lifetime)
{
    // The scope holds the color, rectangle and points given to the Drawbot calls until draw
    // returns.
    ae::NativeScope scratch;
    const ae::SuitesProvider suites(effect.inData().picaBasicP(), lifetime);
    const DRAWBOT_SurfaceSuite1Struct& surfaceSuite = suites.drawbotSurfaceSuite2();
    const DRAWBOT_SupplierSuite1& supplierSuite = suites.drawbotSupplierSuite1();
    // The draw context, font and brush are resources of `lifetime`, so they are released when the
    // temporary lifetime ends.
    const ae::DrawContext context = ae::draw(suites, extra, lifetime).resource();
    ae::checkSPErr(AE_SUITE_CALL(surfaceSuite, SetAntiAliasPolicy)(context.surface, kDRAWBOT_AntiAliasPolicy_High));

    const PF_Rect& frame = extra.effect_win.current_frame;
    // Widths wrap like the host's 32-bit integers instead of overflowing.
    const auto width = static_cast<std::int32_t>(static_cast<std::int64_t>(frame.right) - frame.left);
    const auto height = static_cast<std::int32_t>(static_cast<std::int64_t>(frame.bottom) - frame.top);
    const CompCoords leftTop{{static_cast<float>(frame.left), static_cast<float>(frame.top)}};
    // The recipe places the background band and the text lines from the frame's size and top-left
    // corner.
    const Recipe recipe = getWarningRecipe(text, Dimensions{width, height}, leftTop);

    // The opaque red band is painted first, so the white text drawn afterwards lies on top of it.
    auto* red = scratch.allocate<DRAWBOT_ColorRGBA>();
    *red = DRAWBOT_ColorRGBA{1.0f, 0.0f, 0.0f, 1.0f};
    auto* band = scratch.allocate<DRAWBOT_RectF32>();
    *band = DRAWBOT_RectF32{recipe.background.leftTop.coords.x(), recipe.background.leftTop.coords.y(),
                            recipe.background.width, recipe.background.height};
    ae::checkSPErr(AE_SUITE_CALL(surfaceSuite, PaintRect)(context.surface, red, band));

    const DRAWBOT_FontRef font =
        ae::getDefaultFont(supplierSuite, context.supplier, recipe.text.fontSize, lifetime).resource();
    const DRAWBOT_BrushRef brush =
        ae::getBrush(supplierSuite, context.supplier, RGBA{1.0f, 1.0f, 1.0f, 1.0f}, lifetime).resource();
    const auto drawString = AE_SUITE_CALL(surfaceSuite, DrawString);
    for (const Line& line : recipe.text.lines) {
        // DrawString takes UTF-16. Each line is centred on its position and cut at the end past
        // the recipe's truncation width; any failing call throws through checkSPErr.
        const std::u16string units = toUtf16(line.text);
        ae::checkSPErr(
            drawString(context.surface, brush, font, reinterpret_cast<const DRAWBOT_UTF16Char*>(units.c_str()),
                       ae::drawBotPoint(scratch, line.pos.coords.x(), line.pos.coords.y()),
                       kDRAWBOT_TextAlignment_Center, kDRAWBOT_TextTruncation_End, recipe.text.truncationWidth));
    }
}

} // namespace

void drawViewportWaring(const framework::effect::PFEffect& effect, std::string_view text, const PF_EventExtra& extra)
{
    // Each call gets a fresh temporary lifetime, so the suites and Drawbot resources last only for
    // this drawing.
    ae::aegp::withTemporaryLifetime([&](const Lifetime& lifetime) { draw(effect, text, extra, lifetime); });
}

} // namespace utils
