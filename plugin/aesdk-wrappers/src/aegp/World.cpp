// Rendering a layer frame into a checked-out world, and reading the world.
#include "ae/aegp/World.h"

#include "ae/HostErrors.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/Layer.h"

namespace ae::aegp {

AEGP_WorldType World::codeOf(Type type)
{
    // Maps the wrapper's three depths to the host's codes; the throw after the switch catches a
    // value outside the enumerators.
    switch (type) {
    case Type::TYPE_8:
        return AEGP_WorldType_8;
    case Type::TYPE_16:
        return AEGP_WorldType_16;
    case Type::TYPE_32:
        return AEGP_WorldType_32;
    }
    throw utils::IllegalStateException("Invalid code");
}

World::Type World::typeOf(AEGP_WorldType code)
{
    // Inverse of codeOf, found by trying each type in turn; any other host code,
    // AEGP_WorldType_NONE included, throws.
    for (Type type : {Type::TYPE_8, Type::TYPE_16, Type::TYPE_32}) {
        if (codeOf(type) == code) {
            return type;
        }
    }
    throw utils::IllegalStateException("Invalid code");
}

World::World(const SuitesProvider& suites, utils::Allocated<AEGP_WorldH> handle)
    : suites_(&suites), handle_(std::move(handle)), worldSuite_(&suites.aegpWorldSuite3())
{
    // Size, row bytes and type are asked once here and cached. A world of a type other than the
    // three throws, so a built World always has one of them.
    const AEGP_WorldH world = handle_.resource();
    A_long width = 0;
    A_long height = 0;
    checkAErr(AE_SUITE_CALL(*worldSuite_, AEGP_GetSize)(world, &width, &height));
    dimensions_ = utils::Dimensions{width, height};
    A_u_long rowBytes = 0;
    checkAErr(AE_SUITE_CALL(*worldSuite_, AEGP_GetRowBytes)(world, &rowBytes));
    rowBytes_ = rowBytes;
    AEGP_WorldType code = AEGP_WorldType_NONE;
    checkAErr(AE_SUITE_CALL(*worldSuite_, AEGP_GetType)(world, &code));
    type_ = typeOf(code);
}

const PF_Pixel8* World::getPointer8() const
{
    // The cached type guards the typed accessors, so an 8-bit pointer is never handed out for a
    // 16- or 32-bit world; a null base address from the host throws.
    if (type_ != Type::TYPE_8) {
        throw utils::IllegalStateException("Can't get pointer to 8-bit image because actual type is different.");
    }
    PF_Pixel8* base = nullptr;
    checkAErr(AE_SUITE_CALL(*worldSuite_, AEGP_GetBaseAddr8)(handle_.resource(), &base));
    return nonNull(base);
}

const PF_Pixel16* World::getPointer16() const
{
    if (type_ != Type::TYPE_16) {
        throw utils::IllegalStateException("Can't get pointer to 16-bit image because actual type is different.");
    }
    PF_Pixel16* base = nullptr;
    checkAErr(AE_SUITE_CALL(*worldSuite_, AEGP_GetBaseAddr16)(handle_.resource(), &base));
    return nonNull(base);
}

const PF_PixelFloat* World::getPointer32() const
{
    if (type_ != Type::TYPE_32) {
        throw utils::IllegalStateException("Can't get pointer 32-bit image because actual type is different.");
    }
    PF_PixelFloat* base = nullptr;
    checkAErr(AE_SUITE_CALL(*worldSuite_, AEGP_GetBaseAddr32)(handle_.resource(), &base));
    return nonNull(base);
}

World Layer::getWorld(LayerFrame frame, const utils::Lifetime& lifetime)
{
    // The suite pointers are copied into locals so that the disposers, which run when the lifetime
    // ends, hold them by value instead of reaching through this.
    const AEGP_LayerRenderOptionsSuite2* renderOptions = renderOptionsSuite_;
    const AEGP_RenderSuite5* render = renderSuite_;
    // The render options live on the caller's lifetime and are disposed when it ends.
    const auto options = lifetime.allocate(
        [this, renderOptions] {
            AEGP_LayerRenderOptionsH options = nullptr;
            checkAErr(AE_SUITE_CALL(*renderOptions, AEGP_NewFromLayer)(pluginId_, toHandle(), &options));
            return nonNull(options);
        },
        [renderOptions](AEGP_LayerRenderOptionsH options) {
            checkAErr(AE_SUITE_CALL(*renderOptions, AEGP_Dispose)(options));
        });
    const A_Time time = LayerTime::fromFrame(shared_from_this(), frame).timestamp();
    checkAErr(AE_SUITE_CALL(*renderOptions, AEGP_SetTime)(options.resource(), time));
    // A factor of 1 in both directions asks for the frame at full resolution.
    checkAErr(AE_SUITE_CALL(*renderOptions, AEGP_SetDownsampleFactor)(options.resource(), 1, 1));
    // The checked-out frame is checked back in when the lifetime ends, so the world taken from it
    // belongs to that checkout.
    const auto receipt = lifetime.allocate(
        [render, &options] {
            AEGP_FrameReceiptH receipt = nullptr;
            checkAErr(AE_SUITE_CALL(*render, AEGP_RenderAndCheckoutLayerFrame)(options.resource(), nullptr, nullptr,
                                                                               &receipt));
            return nonNull(receipt);
        },
        [render](AEGP_FrameReceiptH receipt) { checkAErr(AE_SUITE_CALL(*render, AEGP_CheckinFrame)(receipt)); });
    // The world handle is derived from the receipt's allocation instead of being allocated on its
    // own.
    auto world = receipt.map([render](AEGP_FrameReceiptH receiptHandle) {
        AEGP_WorldH world = nullptr;
        checkAErr(AE_SUITE_CALL(*render, AEGP_GetReceiptWorld)(receiptHandle, &world));
        // A null world is raised as an illegal state here, not as the null-value error nonNull
        // gives elsewhere.
        if (!world) {
            throw utils::IllegalStateException("World can't be null");
        }
        return world;
    });
    return World(*suites_, world);
}

} // namespace ae::aegp
