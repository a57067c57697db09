/*
 * Tests three parameter accessors: CallbackParams, DirectParams and the callback-table check of
 * SmartRenderExtra. CallbackParams checks a parameter out of the host on its first read and checks
 * every kept parameter in when its lifetime terminates. DirectParams reads a parameter array the
 * host hands over. The fixture registers an effect with four sliders and adds an instance on a
 * layer of a new composition. It then builds an in-data record at time 90/30 and clears the log,
 * so each test sees only its own calls. Checkouts are observed through the host's call log and
 * ledger, and in one test through a wrapper that inspects each record before forwarding it.
 */
#include "ae/HostErrors.h"
#include "ae/Params.h"

#include "HostFixture.h"

#include <gtest/gtest.h>
#include <testsupport/PointerText.h>

#include <cstring>

namespace {

// An effect with four sliders after the input layer: parameter i holds the value 10 × i.
PF_Err sliderEffect(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef*[], PF_LayerDef*, void*)
{
    // Commands other than parameter setup need no work from this effect.
    if (cmd != PF_Cmd_PARAMS_SETUP) {
        return PF_Err_NONE;
    }
    for (int i = 1; i <= 4; ++i) {
        PF_ParamDef def{};
        def.param_type = PF_Param_FLOAT_SLIDER;
        std::snprintf(reinterpret_cast<char*>(def.name), sizeof def.name, "Slider %d", i);
        def.u.fs_d.value = def.u.fs_d.dephault = 10 * i;
        def.u.fs_d.valid_max = def.u.fs_d.slider_max = 100;
        // Each slider's id equals its index after the input layer, 1 to 4.
        def.uu.id = i;
        if (PF_Err err = in->inter.add_param(in->effect_ref, -1, &def)) {
            return err;
        }
    }
    // Five parameters: the input layer plus the four sliders.
    out->num_params = 5;
    return PF_Err_NONE;
}

// Whether every record the host received for checkout was all zero bytes.
bool zeroOnCheckout = true;
// This holds the host's own checkout, saved so that the inspecting wrapper can forward each call
// to it.
PF_Err (*hostCheckout)(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, PF_ParamDef*) = nullptr;
PF_Err inspectingCheckout(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long step, A_u_long scale,
                          PF_ParamDef* param)
{
    const PF_ParamDef zero{};
    // Each record is compared byte for byte with a value-initialized one; once any record differs,
    // the flag stays false.
    zeroOnCheckout = zeroOnCheckout && std::memcmp(param, &zero, sizeof zero) == 0;
    return hostCheckout(ref, index, time, step, scale, param);
}

class ParamsTest : public aetest::HostFixture {
protected:
    void SetUp() override
    {
        // The composition is 64 by 48 with a frame duration of 1/30.
        auto& comp = host.project().addComp("Comp", 64, 48, {1, 30});
        auto& layer = host.project().addLayer(comp, "Clip");
        auto& type = host.registerEffect("Sliders", sliderEffect);
        host.setUpType(type);
        instance = &host.addInstance(layer, type);
        // The in-data time that the checkout tests read back is current time 90 at scale 30.
        record = host.makeInData(instance, nullptr, A_Time{90, 30});
        host.log().clear();
    }
    void TearDown() override
    {
        if (!lifetime.lifetime().isTerminated()) {
            lifetime.terminate();
        }
        // The lifetime ends before the project closes, so the check-ins run while the instance
        // still exists.
        host.closeProject();
        HostFixture::TearDown();
    }

    std::vector<hostsim::Call> checkouts() { return host.log().calls("checkout_param"); }

    hostsim::EffectInstance* instance = nullptr;
    PF_InData record{};
};

TEST_F(ParamsTest, EachIndexIsCheckedOutOnceIntoZeroedMemory)
{
    // The wrapper goes into the record before CallbackParams is built over it, since checkouts
    // call through the record's function.
    hostCheckout = record.inter.checkout_param;
    record.inter.checkout_param = inspectingCheckout;
    zeroOnCheckout = true;
    ae::CallbackParams params(ae::InData(&record), lifetime.lifetime());
    PF_ParamDef& first = params.get(3);
    PF_ParamDef& again = params.get(3);
    // A second read returns the same kept record and makes no new checkout.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(first.u.fs_d.value, 30);
    EXPECT_EQ(checkouts().size(), 1u);
    EXPECT_TRUE(zeroOnCheckout);
}

TEST_F(ParamsTest, CheckInsRunNewestFirstAtTermination)
{
    ae::CallbackParams params(ae::InData(&record), lifetime.lifetime());
    PF_ParamDef* three = &params.get(3);
    PF_ParamDef* one = &params.get(1);
    EXPECT_EQ(host.ledger().outstanding("param checkout"), 2u);
    // Termination checks in the newest first: parameter 1, read second, is checked in before
    // parameter 3.
    lifetime.terminate();
    const auto checkins = host.log().calls("checkin_param");
    ASSERT_EQ(checkins.size(), 2u);
    EXPECT_EQ(checkins[0].args[1], testsupport::pointerText(one));
    EXPECT_EQ(checkins[1].args[1], testsupport::pointerText(three));
}

TEST_F(ParamsTest, CheckoutTakesTheTimesOfTheInDataAtTheFirstRead)
{
    ae::CallbackParams params(ae::InData(&record), lifetime.lifetime());
    params.get(2);
    // Changing the time after parameter 2 is kept doesn't touch it, but the first read of
    // parameter 4 uses the new time 7.
    record.current_time = 7;
    params.get(2);
    params.get(4);
    const auto calls = checkouts();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[1], "2");
    // The arguments after the index are the record's current time, time step and time scale: 90, 1
    // and 30.
    EXPECT_EQ(calls[0].args[2], "90");
    EXPECT_EQ(calls[0].args[3], "1");
    EXPECT_EQ(calls[0].args[4], "30");
    EXPECT_EQ(calls[1].args[1], "4");
    EXPECT_EQ(calls[1].args[2], "7");
}

TEST_F(ParamsTest, RefusedCheckoutIsRaisedAndRetriedOnTheNextRead)
{
    ae::CallbackParams params(ae::InData(&record), lifetime.lifetime());
    host.log().failOn("checkout_param", PF_Err_BAD_CALLBACK_PARAM);
    try {
        params.get(3);
        FAIL() << "no exception";
    } catch (const ae::AfterEffectsPFException& e) {
        EXPECT_STREQ(e.what(), "516: Problems using a parameter passed to a callback");
    }
    // The refused checkout wasn't kept, so this read checks out again and succeeds; only this one
    // is checked in at termination.
    EXPECT_EQ(params.get(3).u.fs_d.value, 30);
    EXPECT_EQ(checkouts().size(), 2u);
    lifetime.terminate();
    EXPECT_EQ(host.log().count("checkin_param"), 1);
}

TEST_F(ParamsTest, RefusedCheckInLeavesTheTermination)
{
    ae::CallbackParams params(ae::InData(&record), lifetime.lifetime());
    PF_ParamDef* param = &params.get(1);
    host.log().failOn("checkin_param", PF_Err_INVALID_CALLBACK);
    // The host's check-in failure comes out of terminate as a PF exception.
    EXPECT_THROW(lifetime.terminate(), ae::AfterEffectsPFException);
    // The host still counts the checkout; check it in so the ledger closes.
    EXPECT_EQ(record.inter.checkin_param(record.effect_ref, param), PF_Err_NONE);
}

TEST_F(ParamsTest, HostWithoutCheckoutOrCheckinIsANullReference)
{
    PF_InData noCheckout = record;
    noCheckout.inter.checkout_param = nullptr;
    ae::CallbackParams params(ae::InData(&noCheckout), lifetime.lifetime());
    // A missing checkout function is found at the first read.
    EXPECT_THROW(params.get(1), utils::NullReferenceException);

    PF_InData noCheckin = record;
    noCheckin.inter.checkin_param = nullptr;
    utils::LifetimeDefinition other;
    ae::CallbackParams withoutCheckin(ae::InData(&noCheckin), other.lifetime());
    PF_ParamDef* param = &withoutCheckin.get(1);
    // A missing check-in function shows only at termination, after the checkout itself succeeded.
    EXPECT_THROW(other.terminate(), utils::NullReferenceException);
    // The parameter is checked in by hand through the original record, so the host's ledger
    // closes.
    EXPECT_EQ(record.inter.checkin_param(record.effect_ref, param), PF_Err_NONE);
}

TEST(DirectParams, ReadsTheHostArrayAndRefusesMissingOnes)
{
    PF_ParamDef zero{}, two{};
    two.u.fs_d.value = 2;
    // Index 1 is a null entry, and index 2 points at the record holding the value 2.
    PF_ParamDef* array[] = {&zero, nullptr, &two};
    ae::DirectParams params(array);
    EXPECT_EQ(&params.get(2), &two);
    EXPECT_THROW(params.get(1), utils::NullReferenceException);
    // With a null array, any read fails with a null reference.
    ae::DirectParams none(nullptr);
    EXPECT_THROW(none.get(0), utils::NullReferenceException);
}

TEST(SmartRenderExtra, CallbackTableMustBePresent)
{
    PF_SmartRenderCallbacks callbacks{};
    PF_SmartRenderExtra record{nullptr, &callbacks};
    // cb() returns the record's callback table and throws once that table is null.
    EXPECT_EQ(&ae::SmartRenderExtra(&record).cb(), &callbacks);
    record.cb = nullptr;
    EXPECT_THROW(ae::SmartRenderExtra(&record).cb(), utils::NullReferenceException);
}

} // namespace
