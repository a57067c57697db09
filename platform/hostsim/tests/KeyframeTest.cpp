// Stream values over time: keyframe order and reuse, interpolation, and batched insertion.
#include "hostsim/Host.h"

#include <gtest/gtest.h>

namespace {

using hostsim::Host;
using hostsim::Stream;

// Builds a stream value with only one_d set; value-initialization zeroes every other member first.
AEGP_StreamVal2 oneD(double v)
{
    AEGP_StreamVal2 value{};
    value.one_d = v;
    return value;
}

// Worked cases: 15/30 lies halfway between the keys at 10/30 (2) and 20/30 (4), so it reads 3. 1/2
// is the same instant as 15/30 and reads 3 as well, so times are compared across scales. 0/30 and
// 90/30 fall outside the keys and hold the nearest end.
TEST(Stream, InterpolatesLinearlyAndHoldsTheEnds)
{
    Stream s("Amount", Stream::Kind::OneD);
    // With keys empty, valueAt returns this static value whatever the time.
    s.value.one_d = 7;
    EXPECT_DOUBLE_EQ(s.valueAt({100, 30}).one_d, 7) << "static without keyframes";
    s.insertKey({20, 30}, oneD(4));
    // This key is inserted after a later one so the check below can see that insertKey sorts.
    s.insertKey({10, 30}, oneD(2));
    ASSERT_EQ(s.keys.size(), 2u);
    EXPECT_EQ(s.keys[0].time.value, 10) << "kept sorted";
    const struct {
        A_Time t;
        double expected;
    } cases[] = {{{0, 30}, 2}, {{10, 30}, 2}, {{15, 30}, 3}, {{1, 2}, 3}, {{20, 30}, 4}, {{90, 30}, 4}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(s.valueAt(c.t).one_d, c.expected) << c.t.value << "/" << c.t.scale;
}

TEST(Stream, InsertingAtAnExistingTimeReusesThatKeyframe)
{
    Stream s("Amount", Stream::Kind::OneD);
    s.insertKey({1, 3}, oneD(1));
    // insertKey returns the index of the key it wrote. Here that is the existing key at index 0,
    // and its value is overwritten rather than a second key being added.
    EXPECT_EQ(s.insertKey({10, 30}, oneD(5)), 0) << "1/3 and 10/30 are the same time";
    ASSERT_EQ(s.keys.size(), 1u);
    EXPECT_DOUBLE_EQ(s.keys[0].value.one_d, 5);
    // With one key of 5, the stream holds 5 beyond it, so the new key at 20/30 copies 5.
    s.insertKey({20, 30});
    EXPECT_DOUBLE_EQ(s.keys[1].value.one_d, 5) << "a key without a value takes the stream's value there";
}

TEST(Stream, AStreamWithoutDataReportsANegativeCount)
{
    Stream group("Group", Stream::Kind::NoData);
    // The expectation is a negative count, not zero, so a data-less stream reads differently from
    // one with no keyframes.
    group.hasData = false;
    EXPECT_LT(group.keyCount(), 0);
}

// Each test gets a fresh host, a 1/30 comp, one layer and a rotation stream opened through the
// stream suite. TearDown disposes that stream and then requires the ledger to be empty, so any
// handle a test leaves out fails the test.
class KeyframeSuites : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& comp = host.project().addComp("Comp", 100, 100, {1, 30});
        layer = &host.project().addLayer(comp, "Solid");
        // Comp time is layer time plus this offset. For example, comp 60/30 is layer 30/30.
        layer->offset = {30, 30}; // layer time 0 is comp time 1 s
        ASSERT_EQ(s.stream.AEGP_GetNewLayerStream(host.pluginId, reinterpret_cast<AEGP_LayerH>(layer),
                                                  AEGP_LayerStream_ROTATION, &stream),
                  A_Err_NONE);
    }
    void TearDown() override
    {
        // The disposal must come before the ledger check, because the open stream itself counts as
        // outstanding.
        EXPECT_EQ(s.stream.AEGP_DisposeStream(stream), A_Err_NONE);
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
    }

    Host host;
    // Members initialize in declaration order, so host must stay declared before this reference
    // into it.
    hostsim::HostSuites& s = host.suites();
    hostsim::Layer* layer = nullptr;
    AEGP_StreamRefH stream = nullptr;
};

TEST_F(KeyframeSuites, ABatchIsVisibleOnlyAfterItsCommit)
{
    AEGP_AddKeyframesInfoH batch = nullptr;
    ASSERT_EQ(s.keyframe.AEGP_StartAddKeyframes(stream, &batch), A_Err_NONE);
    A_long index = -1;
    const A_Time t{5, 30};
    // index receives the new key's position within the batch, which SetAddKeyframe then uses.
    ASSERT_EQ(s.keyframe.AEGP_AddKeyframes(batch, AEGP_LTimeMode_LayerTime, &t, &index), A_Err_NONE);
    AEGP_StreamValue2 value{stream, oneD(45)};
    ASSERT_EQ(s.keyframe.AEGP_SetAddKeyframe(batch, index, &value), A_Err_NONE);
    // 60/30 minus the 30/30 offset gives layer 30/30.
    const A_Time compT{60, 30}; // layer time 30/30
    ASSERT_EQ(s.keyframe.AEGP_AddKeyframes(batch, AEGP_LTimeMode_CompTime, &compT, &index), A_Err_NONE);
    A_long count = -1;
    // The batch is still pending, so the stream shows no keys and the ledger holds one open batch.
    s.keyframe.AEGP_GetStreamNumKFs(stream, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(host.ledger().outstanding("keyframe batch"), 1u);
    // Ending the batch applies its keys and returns the batch handle; without this call the
    // teardown ledger check would fail.
    ASSERT_EQ(s.keyframe.AEGP_EndAddKeyframes(1, batch), A_Err_NONE);
    s.keyframe.AEGP_GetStreamNumKFs(stream, &count);
    EXPECT_EQ(count, 2);
    A_Time read{};
    // Index 1 is the comp-time key, because 5/30 sorts before 30/30.
    s.keyframe.AEGP_GetKeyframeTime(stream, 1, AEGP_LTimeMode_LayerTime, &read);
    EXPECT_EQ(hostsim::compareTimes(read, {30, 30}), 0) << "keyframe times are kept in layer time";
    s.keyframe.AEGP_GetKeyframeTime(stream, 1, AEGP_LTimeMode_CompTime, &read);
    EXPECT_EQ(hostsim::compareTimes(read, {60, 30}), 0);
    // The expected 0 rather than 45 shows that the key without a value was read from the stream as
    // it stood before the batch's other key landed.
    EXPECT_DOUBLE_EQ(layer->streams[AEGP_LayerStream_ROTATION].keys[1].value.one_d, 0)
        << "no value: the stream's value there";
}

TEST_F(KeyframeSuites, ValuesAreReadAtATimeInEitherTimeBase)
{
    // Keys written straight into the layer's stream object are what the stream handle reads.
    Stream& rotation = layer->streams[AEGP_LayerStream_ROTATION];
    rotation.insertKey({0, 30}, oneD(0));
    rotation.insertKey({30, 30}, oneD(90));
    AEGP_StreamValue2 value{};
    // Comp 45/30 is layer 15/30. That is halfway between 0 at 0/30 and 90 at 30/30, so the value
    // is 45.
    const A_Time compHalf{45, 30};
    ASSERT_EQ(s.stream.AEGP_GetNewStreamValue(host.pluginId, stream, AEGP_LTimeMode_CompTime, &compHalf, 0, &value),
              A_Err_NONE);
    EXPECT_DOUBLE_EQ(value.val.one_d, 45);
    EXPECT_EQ(value.streamH, stream);
    // The value stays counted until it is disposed; teardown would fail without the disposal
    // below.
    EXPECT_EQ(host.ledger().outstanding("stream value"), 1u);
    AEGP_StreamValue2 copy = value; // callers dispose a copy of the record
    EXPECT_EQ(s.stream.AEGP_DisposeStreamValue(&copy), A_Err_NONE);

    AEGP_KeyframeIndex index = -1;
    const A_Time t{30, 30};
    ASSERT_EQ(s.keyframe.AEGP_InsertKeyframe(stream, AEGP_LTimeMode_LayerTime, &t, &index), A_Err_NONE);
    EXPECT_EQ(index, 1) << "an existing keyframe is reused";
    // Only indices 0 and 1 exist, so index 5 is rejected.
    EXPECT_EQ(s.keyframe.AEGP_DeleteKeyframe(stream, 5), A_Err_PARAMETER);
}

TEST_F(KeyframeSuites, HiddenFlagAndExpressionAreStored)
{
    EXPECT_EQ(s.dynamicStream.AEGP_SetDynamicStreamFlag(stream, AEGP_DynStreamFlag_HIDDEN, 0, 1), A_Err_NONE);
    const std::u16string text = u"wiggle(1, 2)";
    EXPECT_EQ(s.stream.AEGP_SetExpression(host.pluginId, stream, reinterpret_cast<const A_UTF16Char*>(text.c_str())),
              A_Err_NONE);
    // The flag and the expression are both stored on the layer's stream object and read back from
    // there.
    EXPECT_TRUE(layer->streams[AEGP_LayerStream_ROTATION].hidden);
    EXPECT_EQ(layer->streams[AEGP_LayerStream_ROTATION].expression, text);
}

} // namespace
