#include "AlgoTable.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using testhost::Host;

namespace
{
// The fifteen sync choices in their stored order, with each note's length at
// 120 BPM. A choice is saved as its index, so text and order are both fixed.
struct NoteValue
{
    const char* text;
    double ms;
};
const NoteValue kNotesAt120[] = {
    { "Free", 0.0 },        { "1/1", 2000.0 },   { "1/2", 1000.0 },         { "1/2D", 1500.0 },
    { "1/2T", 2000.0 / 3 }, { "1/4", 500.0 },    { "1/4D", 750.0 },         { "1/4T", 1000.0 / 3 },
    { "1/8", 250.0 },       { "1/8D", 375.0 },   { "1/8T", 500.0 / 3 },     { "1/16", 125.0 },
    { "1/16D", 187.5 },     { "1/16T", 250.0 / 3 }, { "1/32", 62.5 },
};

// The value an algorithm's block parameters took for its synced parameter:
// milliseconds for the delays, ticks per second for the slicers.
double syncedValueInUse (AlgoBank& bank, int algorithm, double sampleRate)
{
    switch (algorithm)
    {
        case 0: return (double) bank.rpls.params.delaySamples * 1000.0 / sampleRate;
        case 3: return bank.barcode.params.tickRate;
        case 8: return bank.amen.params.tickRate;
        case 9: return bank.greyhole.params.delay;
        case 10: return bank.slicer.params.tickRate;
        default: ADD_FAILURE() << "algorithm " << algorithm << " has no sync"; return 0.0;
    }
}
} // namespace

TEST (Slot, SyncReplacesTheTargetParameter)
{
    // Every note value at 120 BPM, for each of the five synced algorithms: a
    // time in ms is the note's length, a rate in Hz one per note. At this tempo
    // every value lies inside every target's range. Drift is full: a synced
    // value never drifts.
    ASSERT_EQ (brx::syncChoices().size(), (int) std::size (kNotesAt120));
    for (int c = 0; c < (int) std::size (kNotesAt120); ++c)
        EXPECT_EQ (brx::syncChoices()[c], juce::String (kNotesAt120[c].text)) << c;

    for (int a = 0; a < brx::kNumAlgos; ++a)
    {
        const auto& info = brx::kAlgos[a];
        if (info.syncId == nullptr)
            continue;
        Host host;
        host.setTempo (120.0);
        host.set ("drift", 1.0f);
        host.set ("algorithm", (float) a);
        for (int c = 1; c < (int) std::size (kNotesAt120); ++c)
        {
            host.set (info.syncId, (float) c);
            host.renderConstant (0.0f, 64);
            const double ms = kNotesAt120[c].ms;
            const double expected = info.syncMode == 1 ? ms : 1000.0 / ms;
            EXPECT_NEAR (syncedValueInUse (host.fx().bankA, a, host.sampleRate), expected, expected * 1e-6)
                << info.shortName << " " << kNotesAt120[c].text;
        }
    }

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
        { 1, 5.0, 96000.0f },    // below 20 BPM counts as 20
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

// The slicers' clock, run through the whole processor one sample per block:
// the first tick comes on the first sample, then one every sampleRate / rate
// samples, for a synced rate in Hz as for the dial's.
TEST (Slot, SlicersTickAtTheSyncedRate)
{
    struct Case
    {
        int choice;   // 0: the dial's rate
        float dialHz;
        int period;   // samples between ticks at 48 kHz and 120 BPM
    };
    const Case cases[] = {
        { 11, 0.0f, 6000 },  // 1/16: 8 Hz
        { 10, 0.0f, 8000 },  // 1/8T: 6 Hz
        { 0, 16.0f, 3000 },  // Free, 16 Hz on the dial
    };
    for (int algorithm : { 3, 8, 10 })
    {
        const auto& info = brx::kAlgos[algorithm];
        for (const auto& c : cases)
        {
            Host host;
            host.setTempo (120.0);
            host.set ("algorithm", (float) algorithm);
            host.set (info.syncId, (float) c.choice);
            if (c.choice == 0)
                host.set (info.params[info.syncTarget].id, c.dialHz);

            auto& bank = host.fx().bankA;
            const double* clock = algorithm == 3 ? &bank.barcode.clock : algorithm == 8 ? &bank.amen.clock : &bank.slicer.clock;

            // A tick winds the clock back up; nothing else does.
            std::vector<int> ticks;
            juce::AudioBuffer<float> sample (2, 1);
            for (int i = 0; i < 2 * c.period + 10; ++i)
            {
                sample.clear();
                const double before = *clock;
                host.render (sample);
                if (*clock > before)
                    ticks.push_back (i);
            }
            EXPECT_EQ (ticks, (std::vector<int> { 0, c.period - 1, 2 * c.period - 1 }))
                << info.shortName << " choice " << c.choice;
        }
    }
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
