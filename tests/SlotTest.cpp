#include "TestHost.h"

#include <gtest/gtest.h>

using testhost::Host;

TEST (Slot, SyncReplacesTheTargetParameter)
{
    struct Case
    {
        int choice;
        double bpm;
        float delaySamples;
    };
    const Case cases[] = {
        { 5, 120.0, 24000.0f },  // 1/4 at 120: 500 ms
        { 9, 120.0, 18000.0f },  // 1/8D: 375 ms
        { 1, 20.0, 96000.0f },   // 1/1 at 20 BPM is 12 s, held to 2000 ms
        { 14, 240.0, 2400.0f },  // 1/32 at 240 BPM: 62.5 ms
        { 0, 120.0, 18240.0f },  // Free: the dial's 380 ms
    };
    for (const auto& c : cases)
    {
        Host host;
        host.set ("drift", 1.0f); // a synced value never drifts
        host.setTempo (c.bpm);
        host.set ("time_sync", (float) c.choice);
        host.renderConstant (0.0f, 512);
        if (c.choice > 0)
        {
            EXPECT_FLOAT_EQ (host.fx().bankA.rpls.params.delaySamples, c.delaySamples) << c.choice;
            EXPECT_EQ (host.fx().driftDelta[0][0].load(), 0.0f);
        }
        else
        {
            // A second of drift: one block alone can move "time" by less than
            // one float step when the random target lands near 0.
            for (int b = 0; b < 93; ++b)
                host.renderConstant (0.0f, 512);
            EXPECT_NE (host.fx().driftDelta[0][0].load(), 0.0f);
        }
    }

    // Slot B's sync choice syncs only slot B.
    Host host;
    host.set ("algorithm_b", 1.0f);
    host.set ("time_sync_b", 5.0f);
    host.renderConstant (0.0f, 64);
    EXPECT_FLOAT_EQ (host.fx().bankB.rpls.params.delaySamples, 24000.0f);
    EXPECT_FLOAT_EQ (host.fx().bankA.rpls.params.delaySamples, 18240.0f);
}

TEST (Slot, DriftMovesParametersByDepthAndPublishesOffsets)
{
    for (float drift : { 0.0f, 0.0001f, 1.0f, 0.5f })
    {
        Host host;
        host.set ("drift", drift);
        host.set ("feedback", 0.3f);
        host.renderConstant (0.0f, 512);
        auto& fx = host.fx();
        const auto& mod = ProcessorTestAccess::driftMod (fx, 0);

        // "time": 380 ms over 50..2000, depth 0.06.
        const auto& timeRange = fx.apvts.getParameter ("time")->getNormalisableRange();
        const float x = timeRange.convertTo0to1 (380.0f);
        const float y = drift > 0.0001f ? juce::jlimit (0.0f, 1.0f, x + 0.06f * mod.out[0] * drift) : x;
        const float expectedMs = drift > 0.0001f ? timeRange.convertFrom0to1 (y) : 380.0f;
        EXPECT_EQ (fx.bankA.rpls.params.delaySamples, (float) ((double) expectedMs * 48000.0 * 0.001)) << drift;
        EXPECT_EQ (fx.driftDelta[0][0].load(), y - x) << drift;

        const float fx1 = 0.3f / 0.8f;
        const float fy1 = drift > 0.0001f ? juce::jlimit (0.0f, 1.0f, fx1 + 0.04f * mod.out[1] * drift) : fx1;
        EXPECT_FLOAT_EQ (fx.bankA.rpls.params.feedback, drift > 0.0001f ? fy1 * 0.8f : 0.3f);
        EXPECT_EQ (fx.driftDelta[0][4].load(), 0.0f); // RPLS has four parameters
        if (drift <= 0.0001f)
        {
            for (auto& d : fx.driftDelta[0])
                EXPECT_EQ (d.load(), 0.0f);
        }
    }
}

TEST (Slot, DriftAtTheRangeEndStaysThere)
{
    Host host;
    host.set ("drift", 1.0f);
    host.set ("moddepth", 1.0f);
    ProcessorTestAccess::driftMod (host.fx(), 0).inc[3] = 0.0;
    ProcessorTestAccess::driftMod (host.fx(), 0).from[3] = 1.0f;
    ProcessorTestAccess::driftMod (host.fx(), 0).to[3] = 1.0f;
    host.renderConstant (0.0f, 64);
    EXPECT_EQ (ProcessorTestAccess::driftMod (host.fx(), 0).out[3], 1.0f);
    EXPECT_EQ (host.fx().bankA.rpls.params.depthSamples, (float) (1.0 * 0.2 * 48000.0));
    EXPECT_EQ (host.fx().driftDelta[0][3].load(), 0.0f);

    // In the middle, a depth of 0.08 and a value of 1 moves to 58 % with offset 0.08.
    host.set ("moddepth", 0.5f);
    host.renderConstant (0.0f, 64);
    EXPECT_FLOAT_EQ (host.fx().driftDelta[0][3].load(), 0.08f);
    EXPECT_FLOAT_EQ (host.fx().bankA.rpls.params.depthSamples, 0.58f * 0.2f * 48000.0f);
}

TEST (Slot, WidthIsReadUnchangedAndHeldByTheAlgorithm)
{
    Host host;
    host.set ("drift", 1.0f);
    host.set ("width", 0.2f);
    host.renderConstant (0.0f, 64);
    EXPECT_FLOAT_EQ (host.fx().bankA.rpls.params.width, 0.2f);
}

TEST (Slot, UnpreparedAlgorithmsPassTheBlockThrough)
{
    Host host (2, 44100.0, 64, false);
    host.set ("wet_only", 1.0f);
    auto block = host.renderConstant (0.25f, 64);
    EXPECT_EQ (block.getSample (0, 10), 0.25f);
    EXPECT_EQ (host.fx().bankA.rpls.vis.head0.load(), -1.0f);
    EXPECT_EQ (host.fx().bankA.rpls.vis.bufLen.load(), 1);
}
