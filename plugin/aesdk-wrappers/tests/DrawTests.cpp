/*
 * Tests the drawing wrappers against a simulated host. The host's call log and its ledger of
 * outstanding objects show what the wrappers did. Each fixture test opens a draw context with
 * ae::draw on a lifetime, then makes brushes, pens, images, fonts or paths through the supplier
 * suite on that same lifetime. Terminating the lifetime releases the objects newest first, then
 * flushes, then releases the suites. Failed opening or creation must leave nothing behind that
 * terminating would release or flush. The last two tests need no host: they check the colour and
 * point helpers and the equality and hashing of DrawContext.
 */
#include "ae/Draw.h"
#include "ae/HostErrors.h"

#include "HostFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <testsupport/PointerText.h>

#include <unordered_set>

namespace {

using testing::ElementsAre;

// The host and the lifetime come from HostFixture; SetUp only supplies the event extra whose
// context every ae::draw call here opens.
class DrawTest : public aetest::HostFixture {
protected:
    // A draw event in progress: the host hands out drawing references only for its context.
    void SetUp() override { extra = host.makeEventExtra({}); }

    // Names of the host calls after the last clear, suite calls with their suite names.
    std::vector<std::string> calls()
    {
        std::vector<std::string> names;
        for (const auto& call : host.log().calls()) {
            const bool suiteCall = call.name == "AcquireSuite" || call.name == "ReleaseSuite";
            // Suite calls carry the suite name as their first argument, so the expected sequences
            // can tell the four acquires and releases apart; other calls are compared by name
            // alone.
            names.push_back(suiteCall ? call.name + " " + call.args[0] : call.name);
        }
        return names;
    }

    PF_EventExtra extra{};
};

TEST_F(DrawTest, ContextIsOpenedThroughTheSuitesAndFlushedAfterTheObjectsAreReleased)
{
    // The provider is held in a unique_ptr so it can be destroyed before terminate, which shows
    // that the deferred releases do not depend on it.
    auto suites = std::make_unique<ae::SuitesProvider>(basic(), lifetime.lifetime());
    const ae::DrawContext context = ae::draw(*suites, extra, lifetime.lifetime()).resource();
    const DRAWBOT_SupplierSuite1& supplier = suites->drawbotSupplierSuite1();
    ae::getBrush(supplier, context.supplier, {1, 0, 0, 1}, lifetime.lifetime());
    ae::getPen(supplier, context.supplier, {0, 1, 0, 1}, 2.0f, lifetime.lifetime());
    suites.reset(); // the provider need not outlive the drawing: releases keep what they use
    lifetime.terminate();
    // Suites are acquired on first use, so the supplier suite appears only after GetSupplier, at
    // the first object. On termination the objects go first, then the supplier suite, then Flush;
    // the surface, draw and custom UI suites are released after Flush, in reverse order of
    // acquisition.
    EXPECT_THAT(calls(),
                ElementsAre("AcquireSuite \"PF Effect Custom UI Suite\"", "AcquireSuite \"DRAWBOT Draw Suite\"",
                            "AcquireSuite \"DRAWBOT Surface Suite\"", "PF_GetDrawingReference", "GetSurface",
                            "GetSupplier", "AcquireSuite \"DRAWBOT Supplier Suite\"", "NewBrush", "NewPen",
                            "ReleaseObject", "ReleaseObject", "ReleaseSuite \"DRAWBOT Supplier Suite\"", "Flush",
                            "ReleaseSuite \"DRAWBOT Surface Suite\"", "ReleaseSuite \"DRAWBOT Draw Suite\"",
                            "ReleaseSuite \"PF Effect Custom UI Suite\""));
    // The log is never cleared here, so by the sequence above index 3 is PF_GetDrawingReference, 4
    // is GetSurface and 5 is GetSupplier.
    const auto log = host.log().calls();
    // The event's context reaches the host, and surface and supplier come from one drawing reference.
    EXPECT_EQ(log[3].args[0], testsupport::pointerText(extra.contextH));
    EXPECT_EQ(log[4].args[0], log[5].args[0]);
}

TEST_F(DrawTest, ObjectsAreReleasedNewestFirst)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    const ae::DrawContext context = ae::draw(suites, extra, lifetime.lifetime()).resource();
    const DRAWBOT_SupplierSuite1& supplier = suites.drawbotSupplierSuite1();
    const DRAWBOT_BrushRef brush =
        ae::getBrush(supplier, context.supplier, {1, 0, 0, 1}, lifetime.lifetime()).resource();
    const DRAWBOT_PenRef pen =
        ae::getPen(supplier, context.supplier, {0, 1, 0, 1}, 2.0f, lifetime.lifetime()).resource();
    lifetime.terminate();
    const auto releases = host.log().calls("ReleaseObject");
    ASSERT_EQ(releases.size(), 2u);
    // The pen was created after the brush, so it is released first.
    EXPECT_EQ(releases[0].args[0], testsupport::pointerText(pen));
    EXPECT_EQ(releases[1].args[0], testsupport::pointerText(brush));
}

TEST_F(DrawTest, ObjectsGetTheirArguments)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    const ae::DrawContext context = ae::draw(suites, extra, lifetime.lifetime()).resource();
    const DRAWBOT_SupplierSuite1& supplier = suites.drawbotSupplierSuite1();
    // A zero-filled RGBA buffer of 100 by 50 pixels, four bytes each.
    const unsigned char pixels[100 * 50 * 4] = {};
    ae::getImageFromBuffer(supplier, context.supplier, pixels, 100, 50, lifetime.lifetime());
    ae::getPen(supplier, context.supplier, {0.25f, 0.5f, 0.75f, 1.5f}, 3.5f, lifetime.lifetime());
    ae::getDefaultFont(supplier, context.supplier, 14.0f, lifetime.lifetime());
    ae::getPath(supplier, context.supplier, lifetime.lifetime());
    const auto image = host.log().calls("NewImageFromBuffer").at(0).args;
    EXPECT_EQ(image[1], "100");
    EXPECT_EQ(image[2], "50");
    // Row bytes are derived from the width: 100 pixels times 4 bytes gives 400.
    EXPECT_EQ(image[3], "400");
    EXPECT_EQ(image[4], "7");
    // The colour components reach the host unclamped, alpha 1.5 included.
    EXPECT_EQ(host.log().calls("NewPen").at(0).args[1], "rgba(0.25, 0.5, 0.75, 1.5)");
    EXPECT_EQ(host.log().calls("NewPen").at(0).args[2], "3.5");
    EXPECT_EQ(host.log().calls("NewDefaultFont").at(0).args[1], "14");
    // The image, pen, font and path are all still held, since the lifetime has not ended yet.
    EXPECT_EQ(host.ledger().outstanding("drawbot object"), 4u);
    // A negative width is rejected with IllegalArgumentException.
    EXPECT_THROW(ae::getImageFromBuffer(supplier, context.supplier, pixels, -1, 50, lifetime.lifetime()),
                 utils::IllegalArgumentException);
}

TEST_F(DrawTest, FailedCreationDefersNothing)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    const ae::DrawContext context = ae::draw(suites, extra, lifetime.lifetime()).resource();
    const DRAWBOT_SupplierSuite1& supplier = suites.drawbotSupplierSuite1();
    // Three failure kinds follow: a host error code becomes AfterEffectsSPException, while a null
    // output and a missing suite function both become NullReferenceException.
    host.log().failOn("NewPen", kSPBadParameterError);
    EXPECT_THROW(ae::getPen(supplier, context.supplier, {}, 1.0f, lifetime.lifetime()), ae::AfterEffectsSPException);
    host.log().nullOutOn("NewBrush");
    EXPECT_THROW(ae::getBrush(supplier, context.supplier, {}, lifetime.lifetime()), utils::NullReferenceException);
    host.suites().supplier.NewPath = nullptr;
    EXPECT_THROW(ae::getPath(supplier, context.supplier, lifetime.lifetime()), utils::NullReferenceException);
    lifetime.terminate();
    // None of the failed creations left a release behind, but the context itself still flushes
    // once.
    EXPECT_EQ(host.log().count("ReleaseObject"), 0);
    EXPECT_EQ(host.log().count("Flush"), 1);
}

TEST_F(DrawTest, FailedOpeningLeavesNothingToFlush)
{
    struct Case {
        const char* call;
        bool nullOut;
    };
    // Each case fails one of the three calls that open a context, once with an error code and once
    // with a null output.
    for (const Case c :
         {Case{"PF_GetDrawingReference", false}, Case{"PF_GetDrawingReference", true}, Case{"GetSurface", false},
          Case{"GetSurface", true}, Case{"GetSupplier", false}, Case{"GetSupplier", true}}) {
        SCOPED_TRACE(std::string(c.call) + (c.nullOut ? " null" : " error"));
        // Each case gets its own lifetime, so terminating it runs only what that failed draw call
        // deferred.
        utils::LifetimeDefinition event;
        ae::SuitesProvider suites(basic(), event.lifetime());
        if (c.nullOut) {
            host.log().nullOutOn(c.call);
            EXPECT_THROW(ae::draw(suites, extra, event.lifetime()), utils::NullReferenceException);
        } else {
            host.log().failOn(c.call, kSPBadParameterError);
            EXPECT_THROW(ae::draw(suites, extra, event.lifetime()), ae::AfterEffectsSPException);
        }
        event.terminate();
        // The log is not cleared between cases, so this count stays zero only if no case ever
        // flushed.
        EXPECT_EQ(host.log().count("Flush"), 0);
    }
}

TEST_F(DrawTest, FailedFlushLeavesTheTerminationAfterTheSuitesAreReleased)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    ae::draw(suites, extra, lifetime.lifetime());
    host.log().failOn("Flush", kSPBadParameterError);
    // The flush error escapes terminate, yet the surface suite is still released exactly once.
    EXPECT_THROW(lifetime.terminate(), ae::AfterEffectsSPException);
    EXPECT_EQ(host.broker().releaseCount("DRAWBOT Surface Suite"), 1);
}

TEST(DrawBotValues, ColoursAreCopiedAsTheyAre)
{
    // Values outside 0..1, such as an alpha of 1.5 or a red of -1, pass through unchanged.
    const DRAWBOT_ColorRGBA c = ae::toDrawBotColor({0.2f, 0.4f, 0.6f, 1.5f});
    EXPECT_EQ(c.red, 0.2f);
    EXPECT_EQ(c.green, 0.4f);
    EXPECT_EQ(c.blue, 0.6f);
    EXPECT_EQ(c.alpha, 1.5f);
    EXPECT_EQ(ae::toDrawBotColor({-1, 0, 0, 1}).red, -1.0f);
    ae::NativeScope scratch;
    // The point is built in scratch and read while scratch is still in scope.
    const DRAWBOT_PointF32* point = ae::drawBotPoint(scratch, 3.5f, -2.0f);
    EXPECT_EQ(point->x, 3.5f);
    EXPECT_EQ(point->y, -2.0f);
}

TEST(DrawBotValues, ContextsOfTheSameHandlesAreEqualAndHashAlike)
{
    // The ints only provide distinct addresses to use as handles; nothing dereferences them.
    int surface = 0, supplier = 0, other = 0;
    const ae::DrawContext a{reinterpret_cast<DRAWBOT_SurfaceRef>(&surface),
                            reinterpret_cast<DRAWBOT_SupplierRef>(&supplier)};
    const ae::DrawContext b = a;
    const ae::DrawContext c{reinterpret_cast<DRAWBOT_SurfaceRef>(&surface),
                            reinterpret_cast<DRAWBOT_SupplierRef>(&other)};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // Contexts that differ only in the supplier handle are unequal.
    EXPECT_NE(a, c);
    EXPECT_EQ(a.toString(),
              "DrawContext(surface=" + testsupport::pointerText(&surface) +
                  ", supplier=" + testsupport::pointerText(&supplier) + ")");
    // a and b collapse into one set element and c stays separate, giving 2.
    EXPECT_EQ((std::unordered_set<ae::DrawContext>{a, b, c}.size()), 2u);
}

} // namespace
