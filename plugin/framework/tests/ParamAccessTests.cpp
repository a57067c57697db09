/*
 * Tests two parameter arrays over one declared effect that has a slider, an angle, a checkbox, a
 * colour, a popup and an arbitrary parameter. PFParamArray reads and writes the host's parameter
 * records during a command, and AEGPParamArray works through streams outside commands. The fixture
 * declares the layout, applies the effect to a host layer and builds the parameter info storage
 * that both arrays share. inside runs a check during a User Changed Param command, after which the
 * test reads what the host kept. The outside tests set and read the host's stream values directly.
 */
#include "framework/param/AEGPParamArray.h"
#include "framework/param/PFParamArray.h"

#include "TestEffect.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/Effect.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace framework;
using frameworktest::EffectFixture;
using frameworktest::TestEffect;
using frameworktest::Thing;
using frameworktest::ThingRef;
using params::ParamId;

const ParamId sliderId("S");
const ParamId angleId("A");
const ParamId checkboxId("C");
const ParamId colorId("Col");
const ParamId popupId("P");
const ParamId arbitraryId("Arb");
// Host indices of the layout below (0 input layer, 1 anchor).
constexpr int sliderIndex = 2, angleIndex = 3, checkboxIndex = 4, colorIndex = 5, popupIndex = 6, arbitraryIndex = 7;

// Option A, a separator, option B: raw indices 1 and 3.
const PopupLayout popupLayout{{PopupGroup{{PopupOption::fromObject(std::string("A"), "A")}},
                               PopupGroup{{PopupOption::fromObject(std::string("B"), "B")}}}};
// Rebuilt from the same object and text as option B in the layout, so this ID matches the option
// the layout holds at raw index 3.
const PopupOptionID optionB = PopupOption::fromObject(std::string("B"), "B").id;

class ParamAccess : public EffectFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the host and the effect type exist before the
        // parameters are declared and applied.
        EffectFixture::SetUp();
        // Declaration order fixes the host indices listed above, from 2 for the slider to 7 for
        // the arbitrary parameter.
        declare([](EcwContainer& root) {
            slider(root, sliderId);
            angle(root, angleId);
            checkbox(root, checkboxId);
            colorPicker(root, colorId);
            popup(root, popupId, [](EcwPopup& p) { p.setupProps.layout = popupLayout; });
            arbitrary(root, arbitraryId, std::make_shared<frameworktest::ThingHandler>());
        });
        // fx points at the instance the host keeps, and every later command and streamValue call
        // goes through it.
        fx = &host.applyEffect(*hostLayer, *type);
        // Collected from the declared root, so both arrays resolve the same IDs to the same host
        // indices.
        storage = std::make_shared<const ecw::EcwParamInfoStorage>(ecw::collectContext(*TestEffect::root));
    }

    // Runs `check` inside a User Changed Param command of the instance, with the command's parameters.
    void inside(const std::function<void(param::PFParamArray&, ae::Params&, const utils::Lifetime&)>& check)
    {
        // The callback uses check by reference, which stays valid because host.run calls it before
        // inside returns. The suites, effect and array are built on the command's lifetime, so
        // none of them outlasts the command.
        TestEffect::onCommand = [&](const ae::InData& in, ae::Params& params, const utils::Lifetime& command) {
            const ae::SuitesProvider suites(in.picaBasicP(), command);
            auto effect = ae::aegp::getEffect(suites, host.pluginId, in.effectRef(), 1, command);
            param::PFParamArray array(suites, params, storage, effect, command);
            check(array, params, command);
        };
        EXPECT_EQ(host.run(PF_Cmd_USER_CHANGED_PARAM, fx), PF_Err_NONE);
        // A failure that TestEffect recorded during the command is rethrown here so that it
        // reaches the test instead of staying inside the host call.
        if (TestEffect::lastFailure) {
            std::rethrow_exception(TestEffect::lastFailure);
        }
    }

    // The parameters outside commands, on the fixture's lifetime.
    param::AEGPParamArray outside()
    {
        // The provider is stored in the member so it outlives this call, because the returned
        // array is built on it.
        suites.emplace(*host.basicSuite(), lifetime.lifetime());
        return param::AEGPParamArray(ae::aegp::getEffect(*suites, host.pluginId, fx->ref(), 1, lifetime.lifetime()),
                                     storage, lifetime.lifetime());
    }

    // The value the host holds for the parameter at a host index. Tests write it to act as the
    // host and read it to see what a view wrote.
    AEGP_StreamVal2& streamValue(int index) { return fx->params.at(index).value; }

    hostsim::EffectInstance* fx = nullptr;
    std::shared_ptr<const ecw::EcwParamInfoStorage> storage;
    std::optional<ae::SuitesProvider> suites;
};

TEST_F(ParamAccess, GetResolvesEachIdOnceAndRefusesUndeclaredIds)
{
    inside([&](param::PFParamArray& array, ae::Params& params, const utils::Lifetime&) {
        param::Param& first = array.get(sliderId);
        // A second get for the same ID returns the very same Param, so the ID is resolved only
        // once.
        EXPECT_EQ(&array.get(sliderId), &first);
        EXPECT_EQ(&static_cast<param::PFParam&>(first).record(), &params.get(sliderIndex));
        EXPECT_THROW(array.get(ParamId("Undeclared")), utils::NullReferenceException);
        // Asking again still throws, so a failed lookup leaves nothing behind.
        EXPECT_THROW(array.get(ParamId("Undeclared")), utils::NullReferenceException);

        // Views over one record are equal; another kind or another record is not.
        EXPECT_EQ(*first.toSlider(), *first.toSlider());
        // A slider view and an angle view over the same record are not equal, and neither are
        // slider views over two different records.
        EXPECT_FALSE(*first.toSlider() == *first.toAngle());
        EXPECT_FALSE(*first.toSlider() == *array.get(angleId).toSlider());
        // The text names the address of the record the view reads.
        EXPECT_EQ(first.toSlider()->toString(), "PFSlider(param=" + param::addressText(&params.get(sliderIndex)) + ")");

        // The stream is made on the first toStream only, then kept.
        const int before = host.log().count("AEGP_GetNewEffectStreamByIndex");
        const auto stream = first.toStream();
        EXPECT_EQ(first.toStream(), stream);
        EXPECT_EQ(host.log().count("AEGP_GetNewEffectStreamByIndex"), before + 1);
        // The stream is made at the parameter's host index.
        EXPECT_EQ(stream->index(), sliderIndex);
    });
}

TEST_F(ParamAccess, InsideSliderAndCheckboxWriteAndMarkTheRecord)
{
    inside([&](param::PFParamArray& array, ae::Params& params, const utils::Lifetime&) {
        PF_ParamDef& slider = params.get(sliderIndex);
        // The slider starts at 50.
        EXPECT_EQ(array.get(sliderId).toSlider()->value(), 50.0);
        array.get(sliderId).toSlider()->setValue(2.25);
        EXPECT_EQ(slider.u.fs_d.value, 2.25);
        // setValue also sets the change flag, which makes the host take the new value after the
        // command.
        EXPECT_EQ(slider.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);

        PF_ParamDef& box = params.get(checkboxIndex);
        const auto checkbox = array.get(checkboxId).toCheckbox();
        box.u.bd.value = 0x100; // only the low byte counts
        EXPECT_FALSE(checkbox->value());
        box.u.bd.value = 0x101;
        EXPECT_TRUE(checkbox->value());
        checkbox->setValue(true);
        // true is written as 1.
        EXPECT_EQ(box.u.bd.value, 1);
        EXPECT_EQ(box.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
    });
    // The host took the marked values.
    EXPECT_EQ(streamValue(sliderIndex).one_d, 2.25);
    // After the command the host's streams hold the marked values, 2.25 and 1.0.
    EXPECT_EQ(streamValue(checkboxIndex).one_d, 1.0);
}

TEST_F(ParamAccess, InsideAnglesAreSixteenDotSixteenDegrees)
{
    inside([&](param::PFParamArray& array, ae::Params& params, const utils::Lifetime&) {
        PF_ParamDef& record = params.get(angleIndex);
        const auto view = array.get(angleId).toAngle();
        struct Case {
            double degrees;
            PF_Fixed fixed;
        };
        // Worked values: 1.5 × 65536 = 98304 and -1.5 gives -98304. 0.1 × 65536 = 6553.6 is
        // written as 6554, so positive values round to the nearest step.
        for (const Case& c : {Case{-1.5, -98304}, Case{0.1, 6554}, Case{1.5, 98304}}) {
            view->setValue(c.degrees);
            EXPECT_EQ(record.u.ad.value, c.fixed) << c.degrees;
        }
        EXPECT_EQ(record.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
        EXPECT_EQ(view->value(), 1.5);
        record.u.ad.value = 6554;
        // Reading divides by 65536 and passes through float: the result is 6554/65536 narrowed to
        // float, not the plain double quotient.
        EXPECT_EQ(view->value(), static_cast<double>(static_cast<float>(6554 / 65536.0)));
        // Setting 1.5 back is what leaves the host with 1.5.
        record.u.ad.value = 98304;
    });
    EXPECT_EQ(streamValue(angleIndex).one_d, 1.5);
}

TEST_F(ParamAccess, InsideColoursAreBytesOverTwoHundredFiftyFive)
{
    inside([&](param::PFParamArray& array, ae::Params& params, const utils::Lifetime&) {
        PF_ParamDef& record = params.get(colorIndex);
        const auto view = array.get(colorId).toColor();
        // 0.5 × 255 = 127.5 is written as 127, so the write truncates. Alpha 1.0 gives 255.
        view->setValue(utils::RGBA{0.5f, 0.5f, 0.5f, 1.0f});
        EXPECT_EQ(record.u.cd.value.red, 127);
        EXPECT_EQ(record.u.cd.value.green, 127);
        EXPECT_EQ(record.u.cd.value.blue, 127);
        EXPECT_EQ(record.u.cd.value.alpha, 255);
        EXPECT_EQ(record.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
        // Reading divides each byte by 255.
        EXPECT_EQ(view->value(), (utils::RGBA{127.0f / 255.0f, 127.0f / 255.0f, 127.0f / 255.0f, 1.0f}));
        // Negative and NaN components give 0, components past the range the largest value's low byte.
        view->setValue(utils::RGBA{-0.5f, std::nanf(""), 1e30f, 2.0f});
        EXPECT_EQ(record.u.cd.value.red, 0);
        EXPECT_EQ(record.u.cd.value.green, 0);
        EXPECT_EQ(record.u.cd.value.blue, 255);
        // Alpha 2.0 gives 510, and its low byte is 510 − 256 = 254.
        EXPECT_EQ(record.u.cd.value.alpha, 254);
        // The half grey is written back so the host ends with 127/255.
        view->setValue(utils::RGBA{0.5f, 0.5f, 0.5f, 1.0f});
    });
    EXPECT_EQ(streamValue(colorIndex).color.redF, 127 / 255.0);
}

TEST_F(ParamAccess, InsidePopupsReadAndWriteRawIndices)
{
    inside([&](param::PFParamArray& array, ae::Params& params, const utils::Lifetime&) {
        PF_ParamDef& record = params.get(popupIndex);
        const auto view = array.get(popupId).toPopup(popupLayout);
        // Raw value 1 is option A.
        EXPECT_EQ(view->getValue().repr, "A");
        record.u.pd.value = 3;
        EXPECT_EQ(view->getValue().repr, "B");
        // Raw index 2 is the separator and has no option. Index 5 lies past the last entry.
        record.u.pd.value = 2;
        EXPECT_THROW(view->getValue(), utils::NullReferenceException);
        record.u.pd.value = 5;
        EXPECT_THROW(view->getValue(), utils::IndexOutOfBoundsException);

        record.u.pd.value = 1;
        // Clearing the flags lets the test see that the failed write changes neither the value nor
        // the flags.
        record.uu.change_flags = 0;
        EXPECT_THROW(view->setValue(PopupOptionID{999}), utils::NullReferenceException);
        EXPECT_EQ(record.u.pd.value, 1);
        EXPECT_EQ(record.uu.change_flags, 0);
        view->setValue(optionB);
        EXPECT_EQ(record.u.pd.value, 3);
        EXPECT_EQ(record.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
    });
    EXPECT_EQ(streamValue(popupIndex).one_d, 3.0);
}

TEST_F(ParamAccess, InsideArbitraryValuesAreReplacedInTheSameHandle)
{
    // x is owned outside the command so the host can still hold it after the command ends.
    const auto x = std::make_shared<Thing>(Thing{42});
    inside([&](param::PFParamArray& array, ae::Params& params, const utils::Lifetime& command) {
        PF_ParamDef& record = params.get(arbitraryIndex);
        const PF_Handle handle = record.u.arb_d.value;
        ASSERT_NE(handle, nullptr);
        const auto view = array.get(arbitraryId).toArbitrary<ThingRef>();
        // A weak pointer lets the test see whether the old value is released.
        const std::weak_ptr<Thing> old = view->getPrimitiveDisposableValue();
        ASSERT_FALSE(old.expired());
        EXPECT_EQ(old.lock()->n, 5);

        // Replacing the value keeps the same handle, marks the record and releases the old value.
        view->setPrimitiveDisposableValue(x);
        EXPECT_EQ(view->getPrimitiveDisposableValue(), x);
        EXPECT_EQ(record.u.arb_d.value, handle);
        EXPECT_EQ(record.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
        EXPECT_TRUE(old.expired()) << "the old reference was not released";

        // getValue keeps the handle locked until the given lifetime ends.
        const int unlocks = host.log().count("host_unlock_handle");
        utils::LifetimeDefinition reading;
        EXPECT_EQ(view->getValue(reading.lifetime()), x);
        EXPECT_EQ(host.log().count("host_unlock_handle"), unlocks);
        reading.terminate();
        EXPECT_EQ(host.log().count("host_unlock_handle"), unlocks + 1);

        // Without a value handle there is nothing to read or replace.
        record.u.arb_d.value = nullptr;
        EXPECT_THROW(view->setPrimitiveDisposableValue(x), utils::NullReferenceException);
        EXPECT_THROW(view->getValue(command), utils::NullReferenceException);
        // The handle is put back so the host keeps it after the command.
        record.u.arb_d.value = handle;
    });
    // The host keeps the handle, which now refers to x.
    auto array = outside();
    // Read through a stream outside any command, the kept handle yields x.
    EXPECT_EQ(array.get(arbitraryId).toArbitrary<ThingRef>()->getPrimitiveDisposableValue(), x);
}

TEST_F(ParamAccess, OutsideGetMakesOneStreamPerId)
{
    auto array = outside();
    const int before = host.log().count("AEGP_GetNewEffectStreamByIndex");
    param::Param& first = array.get(sliderId);
    EXPECT_EQ(&array.get(sliderId), &first);
    // The slider's second get made no new stream.
    EXPECT_EQ(host.log().count("AEGP_GetNewEffectStreamByIndex"), before + 1);
    EXPECT_THROW(array.get(ParamId("Undeclared")), utils::NullReferenceException);
    // An undeclared ID throws without making a stream.
    EXPECT_EQ(host.log().count("AEGP_GetNewEffectStreamByIndex"), before + 1);

    EXPECT_EQ(first.toStream()->index(), sliderIndex);
    EXPECT_EQ(*first.toSlider(), *first.toSlider());
    EXPECT_FALSE(*first.toSlider() == *array.get(angleId).toSlider());
    // Outside views name the address of the stream they use.
    EXPECT_EQ(first.toSlider()->toString(),
              "AEGPSlider(stream=ParamStream@" + param::addressText(first.toStream().get()) + ")");
    EXPECT_EQ(array.get(checkboxId).toCheckbox()->toString().rfind("AEGPCheckbox(stream=ParamStream@", 0), 0u);
}

TEST_F(ParamAccess, OutsideSlidersAnglesAndCheckboxesUseTheStaticValue)
{
    auto array = outside();
    // Writing the host's value stands in for a change made by the user.
    streamValue(sliderIndex).one_d = 12.5;
    EXPECT_EQ(array.get(sliderId).toSlider()->value(), 12.5);
    array.get(sliderId).toSlider()->setValue(3.0);
    EXPECT_EQ(streamValue(sliderIndex).one_d, 3.0);

    array.get(angleId).toAngle()->setValue(-30.0);
    EXPECT_EQ(streamValue(angleIndex).one_d, -30.0);
    EXPECT_EQ(array.get(angleId).toAngle()->value(), -30.0);

    const auto checkbox = array.get(checkboxId).toCheckbox();
    struct Case {
        double stream;
        bool checked;
    };
    // Truncated to a 32-bit integer, then its low byte.
    const Case cases[] = {{1.0, true},    {0.0, false},  {0.7, false},          {-1.0, true},
                          {256.0, false}, {257.0, true}, {std::nan(""), false}, {1e20, true}};
    for (const Case& c : cases) {
        streamValue(checkboxIndex).one_d = c.stream;
        EXPECT_EQ(checkbox->value(), c.checked) << c.stream;
    }
    checkbox->setValue(true);
    EXPECT_EQ(streamValue(checkboxIndex).one_d, 1.0);
    checkbox->setValue(false);
    // false is written as 0.0.
    EXPECT_EQ(streamValue(checkboxIndex).one_d, 0.0);
}

TEST_F(ParamAccess, OutsidePopupsTruncateTheStaticValue)
{
    auto array = outside();
    const auto view = array.get(popupId).toPopup(popupLayout);
    streamValue(popupIndex).one_d = 3.0;
    EXPECT_EQ(view->getValue().repr, "B");
    streamValue(popupIndex).one_d = 3.9;
    // 3.9 is truncated to 3, which is option B.
    EXPECT_EQ(view->getValue().repr, "B");
    streamValue(popupIndex).one_d = 2.0;
    EXPECT_THROW(view->getValue(), utils::NullReferenceException);
    streamValue(popupIndex).one_d = std::nan("");
    // NaN and 1e20 both fail as out of range rather than naming the separator.
    EXPECT_THROW(view->getValue(), utils::IndexOutOfBoundsException);
    streamValue(popupIndex).one_d = 1e20;
    EXPECT_THROW(view->getValue(), utils::IndexOutOfBoundsException);

    view->setValue(optionB);
    EXPECT_EQ(streamValue(popupIndex).one_d, 3.0);
    EXPECT_THROW(view->setValue(PopupOptionID{999}), utils::NullReferenceException);
    // The failed write leaves the earlier value of 3 in place.
    EXPECT_EQ(streamValue(popupIndex).one_d, 3.0);
}

TEST_F(ParamAccess, OutsideColoursAreNarrowedAndWidened)
{
    auto array = outside();
    const auto view = array.get(colorId).toColor();
    // AEGP_ColorVal lists alpha first, so this is alpha 1.0, red 0.25, green 0.1 and blue 0.3. The
    // view returns them as RGBA, with alpha last.
    streamValue(colorIndex).color = AEGP_ColorVal{1.0, 0.25, 0.1, 0.3};
    EXPECT_EQ(view->value(), (utils::RGBA{0.25f, 0.1f, 0.3f, 1.0f}));
    view->setValue(utils::RGBA{0.1f, 0.2f, 0.3f, 0.4f});
    const AEGP_ColorVal& written = streamValue(colorIndex).color;
    // The written component is the widened float 0.1f, not the double 0.1.
    EXPECT_EQ(written.redF, static_cast<double>(0.1f));
    EXPECT_EQ(written.greenF, static_cast<double>(0.2f));
    EXPECT_EQ(written.blueF, static_cast<double>(0.3f));
    EXPECT_EQ(written.alphaF, static_cast<double>(0.4f));
}

TEST_F(ParamAccess, OutsideArbitraryValuesGoThroughTheStaticValue)
{
    auto array = outside();
    const auto view = array.get(arbitraryId).toArbitrary<ThingRef>();
    // The arbitrary parameter starts with n equal to 5 here as well.
    EXPECT_EQ(view->getPrimitiveDisposableValue()->n, 5);
    const auto x = std::make_shared<Thing>(Thing{7});
    view->setPrimitiveDisposableValue(x);
    EXPECT_EQ(view->getPrimitiveDisposableValue(), x);

    // Read on a lifetime: the handle stays locked and the host's value record held until it ends.
    utils::LifetimeDefinition reading;
    EXPECT_EQ(view->getValue(reading.lifetime()), x);
    const int disposals = host.log().count("AEGP_DisposeStreamValue");
    const int unlocks = host.log().count("host_unlock_handle");
    reading.terminate();
    EXPECT_EQ(host.log().count("AEGP_DisposeStreamValue"), disposals + 1);
    EXPECT_EQ(host.log().count("host_unlock_handle"), unlocks + 1);
    // The text starts with the stream's description.
    EXPECT_EQ(view->toString().rfind("AEGPArbitrary(stream=ParamStream@", 0), 0u);
}

} // namespace
