#include "AlgoTestSupport.h"
#include "Barcode.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using bryndle::Barcode;
using bryndle::SlotInput;

namespace
{
SlotInput barcodeInput (float slices, float tickRate, float probability, float pitchVariance = 0.0f, float width = 0.0f)
{
    return algotest::input ({ slices, tickRate, probability, pitchVariance }, width);
}

// Runs one block through the struct as the slot frame does; returns the level sum.
float runBlock (Barcode& bc, const SlotInput& in, std::vector<float>& left, std::vector<float>* right)
{
    bc.setup (in);
    if (! bc.ready (right != nullptr ? 2 : 1))
        return -1.0f;
    return bc.process (left.data(), right != nullptr ? right->data() : nullptr, (int) left.size());
}

struct BarcodeTest : ::testing::Test
{
    Barcode bc;
    void SetUp() override { bc.prepare (48000.0); }

    // Passes the first tick (sample 0 after preparation) with probability 0, so
    // nothing plays and the next tick is 11999 samples away at 4 Hz.
    void passFirstTick (int slices = 8)
    {
        std::vector<float> l (16, 0.0f), r (16, 0.0f);
        runBlock (bc, barcodeInput ((float) slices, 4.0f, 0.0f), l, &r);
    }
};
} // namespace

TEST (Barcode, PreparationSizesTheBufferAndResetsPositions)
{
    Barcode bc;
    for (const auto& [rate, expected] : std::vector<std::pair<double, int>> { { 48000.0, 384000 }, { 44100.0, 352800 } })
    {
        bc.prepare (rate);
        EXPECT_EQ (bc.length, expected);
        EXPECT_EQ (bc.buffer.data.getNumChannels(), 2);
        EXPECT_EQ (bc.buffer.data.getNumSamples(), expected);
        EXPECT_EQ (bc.vis.bufLen.load(), expected);

        std::vector<float> l (300, 0.25f), r (300, -0.25f);
        runBlock (bc, barcodeInput (8, 4, 1), l, &r);
        EXPECT_EQ (bc.writePos, 300);
        EXPECT_GT (bc.sliceLength, 0);

        // A second preparation at the same rate only clears.
        const float* before = bc.buffer.data.getReadPointer (0);
        bc.prepare (rate);
        EXPECT_EQ (bc.buffer.data.getReadPointer (0), before);
        EXPECT_EQ (bc.buffer.data.getMagnitude (0, bc.length), 0.0f);
        EXPECT_EQ (bc.writePos, 0);
        EXPECT_EQ (bc.clock, 0.0);
        EXPECT_EQ (bc.sliceLength, 0);
        EXPECT_EQ (bc.age, 0);
        EXPECT_EQ (bc.rate, 1.0);
    }
}

TEST (Barcode, SetupHoldsBlockValuesToTheirRanges)
{
    struct Case
    {
        float slices, tickRate, prob, pitchVar;
        int expSlices;
        float expTickRate, expProb, expPitchVar;
    };
    const Case cases[] = {
        { 2.5f, 4.0f, 0.85f, 3.0f, 3, 4.0f, 0.85f, 3.0f },
        { 2.4f, 0.49f, -0.2f, -1.0f, 2, 0.5f, 0.0f, 0.0f },
        { 1.0f, 0.0f, 1.5f, 13.0f, 2, 0.5f, 1.0f, 12.0f },
        { 40.0f, 500.0f, 1.0f, 12.0f, 32, 500.0f, 1.0f, 12.0f },
        { 31.5f, 0.5f, 0.0f, 0.0f, 32, 0.5f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Barcode bc;
        auto in = barcodeInput (c.slices, c.tickRate, c.prob, c.pitchVar);
        in.scale = 3;
        bc.setup (in);
        SCOPED_TRACE (c.slices);
        EXPECT_EQ (bc.params.slices, c.expSlices);
        EXPECT_EQ (bc.params.tickRate, c.expTickRate);
        EXPECT_EQ (bc.params.probability, c.expProb);
        EXPECT_EQ (bc.params.pitchVariance, c.expPitchVar);
        EXPECT_EQ (bc.scale, 3);
    }
}

// With probability 1 every tick restarts a slice, so the age after a sample is 1
// exactly on the tick samples (the slices here outlast the tick interval, or end
// well before it).
TEST_F (BarcodeTest, TicksComeOnTheClockToTheSample)
{
    struct Case
    {
        float tickRate;
        double interval;
    };
    const Case cases[] = {
        { 4.0f, 12000.0 },
        { 7.0f, 48000.0 / 7.0 }, // fractional intervals accumulate
        { 0.1f, 96000.0 },       // held to 0.5 Hz
        { 5000.0f, 64.0 },       // never below 64 samples
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tickRate);
        bc.prepare (48000.0);
        bc.setup (barcodeInput (8, c.tickRate, 1.0f));

        std::vector<int> expected;
        for (int m = 0; m < 4; ++m)
            expected.push_back ((int) std::ceil (m * c.interval - 1.0));
        std::vector<int> ticks;
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i <= expected.back(); ++i)
        {
            bc.process (&l, &r, 1);
            if (bc.age == 1)
                ticks.push_back (i);
        }
        expected[0] = 0;
        EXPECT_EQ (ticks, expected);
    }
}

// Each tick picks its slice at random among all of them: over many ticks every
// slice, the last one included, is played and no other. The seed only makes
// the run repeatable; with this many ticks any seed reaches every slice.
TEST_F (BarcodeTest, RandomTicksReachEverySliceAndNoOther)
{
    for (int slices : { 2, 7, 32 })
    {
        bc.prepare (48000.0);
        bc.random.setSeed (slices);
        bc.setup (barcodeInput ((float) slices, 5000.0f, 1.0f)); // a tick every 64 samples

        std::set<int> played;
        float l = 0.0f, r = 0.0f;
        for (int tick = 0; tick < 50 * slices; ++tick)
            for (int i = 0; i < 64; ++i)
            {
                bc.process (&l, &r, 1);
                if (bc.age == 1)
                    played.insert (bc.currentSlice);
            }

        std::set<int> all;
        for (int k = 0; k < slices; ++k)
            all.insert (k);
        EXPECT_EQ (played, all) << "the slices played at random over " << 50 * slices << " ticks of " << slices << " slices";
    }
}

TEST_F (BarcodeTest, SilentTickCutsTheRunningSlice)
{
    passFirstTick();
    SlotInput in = barcodeInput (8, 4, 0.0f);
    in.sliceTrigger = 2;
    std::vector<float> l (12000, 0.0f), r (12000, 0.0f);
    runBlock (bc, in, l, &r);

    // The slice started by the trigger plays until the tick at sample 11999 of the
    // stream, which is the 11983rd sample of this block; from there on it is silent.
    EXPECT_EQ (bc.sliceLength, 0);
    EXPECT_EQ (bc.age, 11999 - 16);
    EXPECT_EQ (bc.vis.activeSlice.load(), -1);
    for (int h = 0; h < bryndle::kNumHeads; ++h)
        EXPECT_EQ (bc.vis.heads[h].load(), -1.0f);
}

// A slice plays the held audio from its start under sin², with the constant-power
// gains of its own pan and at rate 1 (pitch variance 0), while the frozen buffer
// stays put.
TEST_F (BarcodeTest, FrozenSlicePlaysItsAudioUnderTheEnvelope)
{
    passFirstTick();
    auto* b0 = bc.buffer.data.getWritePointer (0);
    auto* b1 = bc.buffer.data.getWritePointer (1);
    for (int i = 0; i < bc.length; ++i)
    {
        b0[i] = (float) (i % 1000) / 1000.0f;
        b1[i] = -0.5f * b0[i];
    }
    const int writeBefore = bc.writePos;
    const float head0Before = bc.vis.head0.load();

    SlotInput in = barcodeInput (8, 4, 0.0f, 0.0f, 1.0f);
    in.frozen = true;
    in.sliceTrigger = 5;
    std::vector<float> l (2000, 0.7f), r (2000, 0.7f);
    runBlock (bc, in, l, &r);

    const int start = 5 * 48000;
    const double pi = juce::MathConstants<double>::pi;
    const double gL = std::cos (bc.pan * pi / 2.0), gR = std::sin (bc.pan * pi / 2.0);
    for (int i = 0; i < 2000; ++i)
    {
        const double env = std::pow (std::sin (pi * i / 48000.0), 2.0);
        const double expL = gL * env * b0[start + i] * 1.4;
        const double expR = gR * env * b1[start + i] * 1.4;
        ASSERT_NEAR (l[(size_t) i], expL, 1e-6 + 1e-5 * std::abs (expL)) << i;
        ASSERT_NEAR (r[(size_t) i], expR, 1e-6 + 1e-5 * std::abs (expR)) << i;
    }
    EXPECT_EQ (bc.writePos, writeBefore);
    EXPECT_EQ (bc.vis.head0.load(), head0Before);
    EXPECT_EQ (b0[writeBefore], (float) (writeBefore % 1000) / 1000.0f);
    EXPECT_EQ (bc.readPos, start + 2000.0);
    EXPECT_EQ (bc.vis.activeSlice.load(), 5);
    EXPECT_FLOAT_EQ (bc.vis.heads[0].load(), (float) ((start + 2000.0) / bc.length));
    EXPECT_EQ (bc.vis.heads[1].load(), -1.0f);
}

TEST_F (BarcodeTest, MidiTriggerStartsItsSliceModuloTheCount)
{
    struct Case
    {
        int slices, trigger, slice;
    };
    const Case cases[] = { { 8, 3, 3 }, { 8, 11, 3 }, { 8, 31, 7 }, { 3, 31, 1 }, { 32, 31, 31 }, { 2, 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.trigger);
        bc.prepare (48000.0);
        passFirstTick (c.slices);

        SlotInput in = barcodeInput ((float) c.slices, 4, 0.0f);
        in.sliceTrigger = c.trigger;
        std::vector<float> l (100, 0.0f), r (100, 0.0f);
        runBlock (bc, in, l, &r);

        const int per = bc.length / c.slices;
        EXPECT_EQ (bc.currentSlice, c.slice);
        EXPECT_EQ (bc.readPos, (double) per * c.slice + 100.0);
        EXPECT_EQ (bc.age, 100);
        EXPECT_EQ (bc.pendingTrigger, -1);
        EXPECT_EQ (bc.vis.activeSlice.load(), c.slice);
        EXPECT_EQ (bc.vis.numSlices.load(), c.slices);
    }
}

TEST_F (BarcodeTest, MidiTriggerWaitsForAReadyBlockAndIsDroppedWhileOff)
{
    passFirstTick();
    std::vector<float> l (50, 0.0f), r (50, 0.0f);

    // A block that ends early keeps the trigger; a later one overwrites it.
    SlotInput in = barcodeInput (8, 4, 0.0f);
    in.sliceTrigger = 2;
    bc.setup (in);
    ASSERT_FALSE (bc.ready (0));
    in.sliceTrigger = 6;
    runBlock (bc, in, l, &r);
    EXPECT_EQ (bc.currentSlice, 6);
    EXPECT_EQ (bc.age, 50);

    // While off the trigger is consumed without effect, and stays gone once on again.
    in.on = false;
    in.sliceTrigger = 1;
    runBlock (bc, in, l, &r);
    EXPECT_EQ (bc.pendingTrigger, -1);
    EXPECT_EQ (bc.currentSlice, 6);
    EXPECT_EQ (bc.age, 50);

    in.on = true;
    in.sliceTrigger = -1;
    runBlock (bc, in, l, &r);
    EXPECT_EQ (bc.currentSlice, 6);
    EXPECT_EQ (bc.age, 100);
}

TEST_F (BarcodeTest, OffKeepsRecordingWhilePlaybackAndClockStandStill)
{
    std::vector<float> l (500, 0.0f), r (500, 0.0f);
    runBlock (bc, barcodeInput (8, 4, 1.0f), l, &r); // a slice is playing now
    const double clock = bc.clock, readPos = bc.readPos;
    const int age = bc.age;

    SlotInput in = barcodeInput (8, 4, 1.0f);
    in.on = false;
    for (int i = 0; i < 500; ++i)
    {
        l[(size_t) i] = 0.001f * (float) i;
        r[(size_t) i] = -0.002f * (float) i;
    }
    const auto inL = l, inR = r;
    runBlock (bc, in, l, &r);

    EXPECT_EQ (bc.writePos, 1000);
    EXPECT_EQ (bc.buffer.data.getSample (0, 500 + 123), inL[123]);
    EXPECT_EQ (bc.buffer.data.getSample (1, 500 + 123), inR[123]);
    EXPECT_EQ (bc.clock, clock);
    EXPECT_EQ (bc.readPos, readPos);
    EXPECT_EQ (bc.age, age);
    EXPECT_FLOAT_EQ (bc.vis.head0.load(), 1000.0f / (float) bc.length);
}

TEST_F (BarcodeTest, OneChannelBlockRecordsBothSidesAndWritesChannelZero)
{
    passFirstTick();
    SlotInput in = barcodeInput (8, 4, 0.0f);
    in.mix = 0.5f;
    in.sliceTrigger = 0; // slice 0 holds what this block records
    std::vector<float> l (400);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = std::sin (0.05f * (float) i);
    const auto input = l;
    runBlock (bc, in, l, nullptr);

    const float g = std::cos (bryndle::kPi * 0.25f);
    for (int i = 0; i < 400; ++i)
    {
        const int w = 16 + i;
        ASSERT_EQ (bc.buffer.data.getSample (0, w), input[(size_t) i]);
        ASSERT_EQ (bc.buffer.data.getSample (1, w), input[(size_t) i]);
        // The head reads what was recorded 16 samples earlier (slice 0 starts at 0).
        const float s = i < 16 ? 0.0f : input[(size_t) (i - 16)];
        const float env = bryndle::sin2Envelope (i, 48000);
        ASSERT_NEAR (l[(size_t) i], input[(size_t) i] * 0.5f + g * env * s * 1.4f * 0.5f, 1e-6f) << i;
    }
}

TEST_F (BarcodeTest, RandomPitchAndPanStayWithinTheirBoundsForEveryDraw)
{
    const double semis[] = { -12, -5, 0, 7, 12 };
    struct Case
    {
        int scale;
        float variance, width;
    };
    const Case cases[] = { { 4, 12.0f, 1.0f }, { 0, 3.0f, 0.4f }, { 1, 0.4f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        SlotInput in = barcodeInput (16, 4, 1.0f, c.variance, c.width);
        in.scale = c.scale;
        bc.setup (in);
        const int per = bc.length / 16;
        for (int k = 0; k < 300; ++k)
        {
            bc.triggerSliceAt (k % 16);
            EXPECT_EQ (bc.readPos, (double) per * (k % 16));
            EXPECT_EQ (bc.currentSlice, k % 16);
            EXPECT_EQ (bc.age, 0);
            const double st = 12.0 * std::log2 (bc.rate);
            if (c.scale == 4)
            {
                bool onScale = false;
                for (double s : semis)
                    onScale = onScale || std::abs (st - s) < 1e-9;
                EXPECT_TRUE (onScale) << st;
            }
            else if (c.scale == 1)
            {
                EXPECT_EQ (bc.rate, 1.0); // ±0.4 semitones snaps to the root of "Major"
            }
            else
            {
                EXPECT_LE (std::abs (st), c.variance + 1e-5);
            }
            EXPECT_EQ (bc.sliceLength, juce::jlimit (64, 48000, (int) (per / bc.rate)));
            EXPECT_GE (bc.pan, 0.5f - c.width * 0.5f);
            EXPECT_LE (bc.pan, 0.5f + c.width * 0.5f);
        }
    }
}

TEST (Barcode, SliceLengthIsHeldBetween64SamplesAndOneSecond)
{
    struct Case
    {
        double rate;
        int slices, expected;
    };
    const Case cases[] = {
        { 48000.0, 32, 12000 }, { 48000.0, 16, 24000 }, { 48000.0, 8, 48000 },
        { 48000.0, 2, 48000 },  { 44100.0, 3, 44100 },  { 100.0, 32, 64 },
    };
    for (const auto& c : cases)
    {
        Barcode bc;
        bc.prepare (c.rate);
        bc.setup (barcodeInput ((float) c.slices, 4, 1.0f));
        bc.triggerSliceAt (c.slices - 1);
        EXPECT_EQ (bc.sliceLength, c.expected) << c.rate << " " << c.slices;
    }
}

TEST_F (BarcodeTest, ClearStopsTheSliceAndKeepsTheClock)
{
    std::vector<float> l (2500, 0.5f), r (2500, 0.5f);
    runBlock (bc, barcodeInput (8, 4, 1.0f), l, &r);
    ASSERT_GT (bc.sliceLength, 0);
    const double clock = bc.clock;

    bc.clear();
    EXPECT_EQ (bc.buffer.data.getMagnitude (0, bc.length), 0.0f);
    EXPECT_EQ (bc.writePos, 0);
    EXPECT_EQ (bc.readPos, 0.0);
    EXPECT_EQ (bc.sliceLength, 0);
    EXPECT_EQ (bc.clock, clock);
}

// The MIDI path through the whole plug-in: note 36 + 11 with 8 slices starts slice 3
// in slot A; while "on" is off the same note leaves the slicer alone.
TEST (Barcode, MidiNoteThroughThePluginStartsASlice)
{
    testhost::Host host;
    host.set ("algorithm", 3);
    host.set ("bc_prob", 0.0f);
    host.set ("drift", 0.0f);
    host.renderConstant (0.2f);
    auto& bc = host.fx().bankA.barcode;
    ASSERT_EQ (bc.sliceLength, 0);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 11, (juce::uint8) 100), 0);
    host.render (block, midi);
    EXPECT_EQ (bc.currentSlice, 3);
    EXPECT_EQ (bc.vis.activeSlice.load(), 3);

    host.set ("on", 0.0f);
    bc.sliceLength = 0;
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 5, (juce::uint8) 100), 0);
    host.render (block, midi);
    host.set ("on", 1.0f);
    host.renderConstant (0.0f);
    EXPECT_EQ (bc.sliceLength, 0);
    EXPECT_EQ (bc.currentSlice, 3);
}
