/*
 * Tests for the Amen slice player, which keeps an eight-second stereo recording and plays
 * enveloped slices of it. A clock started by the tick rate begins each slice, and a MIDI trigger
 * picks one of 32 equal slices. Reverse, retrigger, pitch variance and scale shape how each slice
 * plays. Most tests drive one Amen through the algotest helpers, sample by sample or block by
 * block, and read its public fields afterwards. The last test goes through testhost::Host for the
 * whole processor. Expected outputs are rebuilt from the ramp recording, the sin² envelope and the
 * centred pan gain.
 */
#include "AlgoBank.h"
#include "AlgoTestSupport.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using algotest::runLeft;
using algotest::StereoBlock;
using bryndle::Amen;
using bryndle::SlotInput;

namespace
{
// At this rate one clock period is kRate over the tick rate, so 4 Hz gives 12000 samples.
constexpr double kRate = 48000.0;
constexpr int kLength = 384000; // eight seconds at 48 kHz

// The four values go to the slot in this order, so in.values[2] is the retrigger amount when a
// test changes it later.
SlotInput amenInput (float tickRate, float reverse, float retrig, float pitchVar, float width = 0.0f)
{
    return algotest::input ({ tickRate, reverse, retrig, pitchVar }, width);
}

// A sawtooth recording: every sample holds its index modulo 4096 (negated on
// the right), so each played sample tells where it was read, and neighbours
// differ by far more than the rounding of the envelope.
float rampValue (int i) { return (float) (i % 4096); }

// Channel 0 gets the ramp and channel 1 its negation.
void fillRamp (Amen& a)
{
    algotest::fillRecording (a.buffer, [] (int c, int i) { return c == 0 ? rampValue (i) : -rampValue (i); });
}

// The envelope is zero at both ends and 1 at the middle. For example, age 500 of 12000 gives
// sin²(0.1309) ≈ 0.0170.
double expectedEnvelope (int age, int length)
{
    const double s = std::sin (juce::MathConstants<double>::pi * age / length);
    return s * s;
}

struct AmenFixture : ::testing::Test
{
    Amen amen;
    void SetUp() override { amen.prepare (kRate); }

    // Frozen ramp recording, centred pans, and the tick of the first sample
    // already spent, so the next tick lies one clock period away.
    void startFrozen (SlotInput in)
    {
        fillRamp (amen);
        in.frozen = true;
        // The clock starts at zero, so this single sample takes the first tick.
        runLeft (amen, in, 1);
    }
};
} // namespace

// Preparing again at the same rate must keep the allocation and zero the recording and play state.
// A pending trigger survives it.
TEST (AmenPrepare, BufferIsEightSecondsAndPreparingAgainOnlyClears)
{
    for (double rate : { 48000.0, 44100.0, 22050.0 })
    {
        Amen a;
        a.prepare (rate);
        EXPECT_TRUE (algotest::recordsLength (a, (int) (8.0 * rate)));
    }

    Amen a;
    a.prepare (kRate);
    // Recording 300 samples of 0.5 and advancing the clock leaves something for the second prepare
    // to reset.
    runLeft (a, amenInput (4.0f, 0.0f, 0.0f, 0.0f), 300, 0.5f);
    a.pendingTrigger = 7;
    const float* before = a.buffer.channel (0);

    a.prepare (kRate);
    EXPECT_EQ (a.buffer.channel (0), before) << "same size must not reallocate";
    EXPECT_EQ (a.buffer.data.findMinMax (0, 0, a.length), juce::Range<float> (0.0f, 0.0f));
    EXPECT_EQ (a.writePos, 0);
    EXPECT_EQ (a.sliceLength, 0);
    EXPECT_EQ (a.age, 0);
    EXPECT_EQ (a.clock, 0.0);
    EXPECT_EQ (a.pendingTrigger, 7);
}

// The cases show the ranges: tick rate 0.5 to 100, reverse and retrigger 0 to 1, and pitch
// variance 0 to 24. Only these four fields are compared.
TEST (AmenSetup, ClampsEachValue)
{
    struct Case
    {
        float rate, reverse, retrig, pitchVar;
        Amen::Params expected;
    };
    const Case cases[] = {
        { 0.1f, -1.0f, -1.0f, -3.0f, { true, false, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { 100.0f, 2.0f, 2.0f, 30.0f, { true, false, 1.0f, 100.0f, 1.0f, 1.0f, 24.0f, 0.0f } },
        { 7.0f, 0.4f, 0.6f, 12.0f, { true, false, 1.0f, 7.0f, 0.4f, 0.6f, 12.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        Amen a;
        a.setup (amenInput (c.rate, c.reverse, c.retrig, c.pitchVar));
        EXPECT_EQ (a.params.tickRate, c.expected.tickRate);
        EXPECT_EQ (a.params.reverse, c.expected.reverse);
        EXPECT_EQ (a.params.retrigger, c.expected.retrigger);
        EXPECT_EQ (a.params.pitchVariance, c.expected.pitchVariance);
    }
}

// setup stores the trigger and scale even before prepare. The trigger is only acted on once
// processing runs with a ready buffer.
TEST (AmenSetup, TriggerWaitsUntilTheBufferIsReady)
{
    Amen a;
    EXPECT_FALSE (a.ready (2)) << "unprepared";
    auto in = amenInput (4.0f, 0.0f, 0.0f, 0.0f);
    in.sliceTrigger = 3;
    in.scale = 2;
    a.setup (in);
    EXPECT_EQ (a.pendingTrigger, 3);
    EXPECT_EQ (a.scale, 2);

    a.prepare (kRate);
    EXPECT_FALSE (a.ready (0)) << "no channels";
    a.setup (amenInput (4.0f, 0.0f, 0.0f, 0.0f)); // no new trigger keeps the old one
    EXPECT_EQ (a.pendingTrigger, 3);

    // A zero-sample run is enough to consume the trigger. Slice 3 starts at 384000 × 3 / 32 =
    // 36000.
    runLeft (a, amenInput (4.0f, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ (a.pendingTrigger, -1);
    EXPECT_EQ (a.sliceStart, kLength * 3.0 / 32.0);
}

// The period is kRate over the tick rate, at least 64 samples: 48000 / 3 = 16000, and 48000 / 1000
// = 48 is raised to 64. Rate 0.1 is clamped to 0.5, giving 96000.
TEST_F (AmenFixture, ClockTicksOnTheFirstSampleThenEveryPeriodAtLeast64Samples)
{
    struct Case
    {
        float tickRate;
        int period;
    };
    for (const auto& c : { Case { 3.0f, 16000 }, Case { 1000.0f, 64 }, Case { 0.1f, 96000 } })
    {
        amen.prepare (kRate);
        const auto in = amenInput (c.tickRate, 0.0f, 0.0f, 0.0f);
        std::vector<int> ticks;
        for (int i = 0; i < 2 * c.period + 10; ++i)
        {
            runLeft (amen, in, 1);
            // The sample that starts a slice leaves its age at 1.
            if (amen.age == 1) // with no retrigger, only a new slice starts over
                ticks.push_back (i);
        }
        // The clock starts at zero, so the first tick takes the first sample.
        EXPECT_EQ (ticks, (std::vector<int> { 0, c.period - 1, 2 * c.period - 1 })) << c.tickRate;
    }
}

TEST_F (AmenFixture, SliceSpanIsOneClockPeriodAndItsDurationIsHeldTo64SamplesAndHalfASecond)
{
    struct Case
    {
        float tickRate;
        int span, duration;
    };
    const Case cases[] = { { 4.0f, 12000, 12000 }, { 2.5f, 19200, 19200 }, { 0.5f, 96000, 24000 }, { 1000.0f, 64, 64 } };
    for (const auto& c : cases)
    {
        // Backwards from x the read starts one span later, which shows the span.
        amen.setup (amenInput (c.tickRate, 1.0f, 0.0f, 0.0f));
        // Reversed, the read starts at the start plus the span: at 4 Hz that is 100 + 12000 and
        // rate −1.
        amen.triggerSliceAt (100.0);
        EXPECT_EQ (amen.readPos, 100.0 + c.span) << c.tickRate;
        EXPECT_EQ (amen.rate, -1.0);
        EXPECT_EQ (amen.sliceLength, c.duration) << c.tickRate;
        EXPECT_EQ (amen.age, 0);
        // Here kLength − 10 + span wraps to span − 10.
        amen.triggerSliceAt (kLength - 10.0);
        EXPECT_EQ (amen.readPos, c.span - 10.0) << "wrapped into the buffer";

        amen.setup (amenInput (c.tickRate, 0.0f, 0.0f, 0.0f));
        amen.triggerSliceAt (100.0);
        EXPECT_EQ (amen.readPos, 100.0);
        EXPECT_EQ (amen.rate, 1.0);
        EXPECT_EQ (amen.sliceLength, c.duration);
    }
}

// The slice start is kLength × (trigger mod 32) / 32: 8 gives 96000 and 37 gives 60000. Trigger 31
// gives 372000, and reversed at 4 Hz its read starts at 384000, which wraps to 0. Output sample k
// then sits at envelope age k.
TEST_F (AmenFixture, MidiTriggerPlaysFromItsThirtySecondUnderTheEnvelope)
{
    struct Case
    {
        int trigger;
        float tickRate, reverse;
        int firstIndex, step, sliceLength;
    };
    const Case cases[] = {
        { 8, 1.0f, 0.0f, 96000, 1, 24000 },     // forwards, ends before the next tick
        { 37, 1.0f, 0.0f, 60000, 1, 24000 },    // 37 mod 32 = 5
        { 31, 4.0f, 1.0f, 0, -1, 12000 },       // backwards from one span on, wrapped to 0
    };
    for (const auto& c : cases)
    {
        amen.prepare (kRate);
        auto in = amenInput (c.tickRate, c.reverse, 0.0f, 0.0f);
        startFrozen (in);
        in.frozen = true;
        in.sliceTrigger = c.trigger;

        // Each run stays short of the next tick so no clock slice replaces the triggered one. At 1
        // Hz, n is 24500, so the slice ends inside the run. At 4 Hz, n is 11998, just short of the
        // 12000-sample slice.
        const int tickGap = (int) (kRate / c.tickRate) - 2; // samples before the next tick
        const int n = juce::jmin (tickGap, c.sliceLength + 500);
        const auto out = runLeft (amen, in, n);

        EXPECT_EQ (amen.sliceStart, kLength * (c.trigger % 32) / 32.0);
        // The centred gain is cos(π/4) × 1.4 ≈ 0.990.
        const double g = std::cos (juce::MathConstants<double>::pi / 4.0) * 1.4;
        for (int k = 0; k < n; ++k)
        {
            double expected = 0.0, tolerance = 0.0;
            if (k < c.sliceLength)
            {
                // The double modulo keeps backward indices in range, so step −1 from 0 reads
                // kLength − k.
                const int index = ((c.firstIndex + c.step * k) % kLength + kLength) % kLength;
                const double env = expectedEnvelope (k, c.sliceLength);
                expected = g * env * rampValue (index);
                // single-precision envelope: relative rounding plus its argument's
                tolerance = g * rampValue (index) * (1e-5 * env + 1e-6);
            }
            ASSERT_NEAR (out[(size_t) k], expected, tolerance) << c.trigger << " sample " << k;
        }

        EXPECT_EQ (amen.vis.numSlices.load(), 32);
        // Only the reversed 4 Hz case is still playing here. Its head 0 shows the read position as
        // a fraction of the buffer, and the unused heads read −1.
        if (n < c.sliceLength)
        {
            EXPECT_EQ (amen.vis.activeSlice.load(), c.trigger % 32);
            EXPECT_FLOAT_EQ (amen.vis.heads[0].load(), (float) amen.readPos / (float) kLength);
            for (int h = 1; h < 8; ++h)
                EXPECT_EQ (amen.vis.heads[h].load(), -1.0f);
        }
        else
        {
            EXPECT_EQ (amen.vis.activeSlice.load(), -1) << "an ended slice shows nothing";
            for (int h = 0; h < 8; ++h)
                EXPECT_EQ (amen.vis.heads[h].load(), -1.0f);
        }
    }
}

TEST_F (AmenFixture, RetriggerRestartsOnlyPastTheMiddleAndRevivesAnEndedSlice)
{
    // Retrigger 1: the slice returns to its start point at random, never before
    // its middle, and in practice never reaches its end.
    auto in = amenInput (1.0f, 0.0f, 1.0f, 0.0f); // 24000-sample slices, ticks 48000 apart
    startFrozen (in);
    in.frozen = true;
    int restarts = 0;
    int previousAge = amen.age;
    // 47000 samples stay below the next tick at 48000, so every restart seen comes from
    // retriggering.
    for (int i = 0; i < 47000; ++i)
    {
        runLeft (amen, in, 1);
        // An age that fails to grow marks a restart. One sample after it, the read sits one past
        // the slice start.
        if (amen.age <= previousAge)
        {
            ++restarts;
            ASSERT_GE (previousAge, amen.sliceLength / 2);
            ASSERT_EQ (amen.age, 1);
            ASSERT_EQ (amen.readPos, std::fmod (amen.sliceStart + 1.0, (double) kLength));
        }
        ASSERT_LT (amen.age, amen.sliceLength);
        previousAge = amen.age;
    }
    EXPECT_GE (restarts, 3); // one about every 12000 samples

    // Retrigger 0: the slice plays once and falls silent; raising the chance
    // brings the ended slice back before the next tick.
    amen.prepare (kRate);
    in = amenInput (1.0f, 0.0f, 0.0f, 0.0f);
    startFrozen (in);
    in.frozen = true;
    // The fixture spent sample 0, so run sample k has age k + 1. The 24000-sample slice therefore
    // ends at k = 23999, and everything after it is silent.
    const auto once = runLeft (amen, in, 24500);
    EXPECT_EQ (amen.age, amen.sliceLength);
    for (int k = 23999; k < 24500; ++k)
        ASSERT_EQ (once[(size_t) k], 0.0f);

    // With retrigger at 1, the ended slice restarts within 2000 samples, long before the tick at
    // 48000.
    in.values[2] = 1.0f;
    const auto revived = runLeft (amen, in, 2000);
    EXPECT_LT (amen.age, amen.sliceLength) << "the ended slice plays again";
    EXPECT_TRUE (std::any_of (revived.begin(), revived.end(), [] (float x) { return x != 0.0f; }));
}

// Scale 0 allows any pitch, and the other cases list the semitone classes a drawn pitch may land
// on.
TEST_F (AmenFixture, PitchVarianceStaysInRangeAndOnTheScale)
{
    struct Case
    {
        int scale;
        std::vector<int> degrees; // allowed semitones mod 12; empty = any pitch
    };
    const Case cases[] = { { 0, {} }, { 1, { 0, 2, 4, 5, 7, 9, 11 } }, { 4, { 0, 7 } } };
    for (const auto& c : cases)
    {
        auto in = amenInput (4.0f, 0.5f, 0.0f, 24.0f);
        in.scale = c.scale;
        amen.setup (in);
        for (int k = 0; k < 400; ++k)
        {
            amen.triggerSliceAt (1000.0);
            // Reverse 0.5 makes the sign of the rate random, so the semitone offset is taken from
            // its magnitude.
            const double semis = 12.0 * std::log2 (std::abs (amen.rate));
            ASSERT_LE (std::abs (semis), 24.0 + 1e-9);
            // The duration is the 12000-sample span over the speed, held to half a second.
            ASSERT_EQ (amen.sliceLength, juce::jmin (24000, (int) (12000.0 / std::abs (amen.rate))));
            if (! c.degrees.empty())
            {
                const double whole = std::round (semis);
                ASSERT_NEAR (semis, whole, 1e-9);
                // The double modulo maps negative semitones into 0 to 11; for example, −5 becomes
                // 7.
                const int degree = (((int) whole % 12) + 12) % 12;
                ASSERT_NE (std::find (c.degrees.begin(), c.degrees.end(), degree), c.degrees.end()) << semis;
            }
        }
    }
}

TEST_F (AmenFixture, OffPassesInputRecordsAndStandsStillDroppingTheTrigger)
{
    auto in = amenInput (4.0f, 0.3f, 0.3f, 0.0f);
    in.on = false;
    in.sliceTrigger = 4;
    // An unchanged seed shows that no random value is drawn while the slot is off.
    const auto seed = amen.random.getSeed();

    StereoBlock b (algotest::ramp (256, 0.001f), algotest::ramp (256, -0.002f));
    const auto inL = b.l, inR = b.r;
    algotest::runBlock (amen, in, b);

    EXPECT_EQ (amen.buffer.channel (0)[255], inL[255]) << "recording goes on";
    EXPECT_EQ (amen.buffer.channel (1)[255], inR[255]);
    EXPECT_EQ (amen.writePos, 256);
    // Head 0 follows the write position, 256 / 384000.
    EXPECT_FLOAT_EQ (amen.vis.head0.load(), 256.0f / (float) kLength);
    EXPECT_EQ (amen.clock, 0.0) << "the clock stands still";
    EXPECT_EQ (amen.random.getSeed(), seed) << "nothing drawn";
    EXPECT_EQ (amen.pendingTrigger, -1) << "the trigger is consumed";
    EXPECT_EQ (amen.sliceLength, 0) << "and dropped";
    EXPECT_EQ (amen.vis.activeSlice.load(), -1);
}

// 1000 samples of 0.25 are recorded first. Freezing then stops the writes, so the later 0.75 never
// reaches the buffer.
TEST_F (AmenFixture, FreezeHoldsTheRecordingWhileSlicesPlay)
{
    runLeft (amen, amenInput (4.0f, 0.0f, 0.0f, 0.0f), 1000, 0.25f);

    auto in = amenInput (4.0f, 0.0f, 0.0f, 0.0f);
    in.frozen = true;
    in.sliceTrigger = 0;
    const auto out = runLeft (amen, in, 2000, 0.75f);

    EXPECT_EQ (amen.writePos, 1000);
    EXPECT_EQ (amen.buffer.channel (0)[1000], 0.0f);
    EXPECT_EQ (amen.buffer.channel (0)[999], 0.25f);
    // The slice from position 0 plays the held 0.25, not the new 0.75.
    EXPECT_EQ (amen.sliceStart, 0.0);
    const double g = std::cos (juce::MathConstants<double>::pi / 4.0) * 1.4;
    // At 4 Hz the slice lasts 12000 samples, and output sample 500 is at envelope age 500.
    EXPECT_NEAR (out[500], g * expectedEnvelope (500, 12000) * 0.25, 1e-6);
}

// clear resets the recording and the positions, but leaves the clock, age, pan and any pending
// trigger as they were.
TEST_F (AmenFixture, ClearEmptiesTheRecordingAndStopsTheSlice)
{
    runLeft (amen, amenInput (4.0f, 0.0f, 0.0f, 0.0f), 3000, 0.5f);
    amen.pendingTrigger = 9;
    const double clock = amen.clock;
    const int age = amen.age;
    const float pan = amen.pan;

    amen.clear();
    EXPECT_EQ (amen.buffer.data.findMinMax (0, 0, amen.length), juce::Range<float> (0.0f, 0.0f));
    EXPECT_EQ (amen.buffer.data.findMinMax (1, 0, amen.length), juce::Range<float> (0.0f, 0.0f));
    EXPECT_EQ (amen.writePos, 0);
    EXPECT_EQ (amen.readPos, 0.0);
    EXPECT_EQ (amen.sliceLength, 0);
    EXPECT_EQ (amen.clock, clock);
    EXPECT_EQ (amen.age, age);
    EXPECT_EQ (amen.pan, pan);
    EXPECT_EQ (amen.pendingTrigger, 9);
}

TEST (AmenMono, BothSidesRecordTheOneChannel)
{
    // One input channel with nonzero width, reverse, retrigger and pitch settings checks that the
    // mono path still writes both recording channels alike.
    algotest::MonoAndStereoPair<Amen> pair (kRate, amenInput (40.0f, 0.5f, 0.5f, 7.0f, 1.0f));
    pair.process (algotest::sine (4096, 0.01f));
    const auto& mono = pair.mono.buffer;
    EXPECT_NE (mono.channel (0)[4000], 0.0f);
    EXPECT_EQ (mono.channel (1)[4000], mono.channel (0)[4000]);
}

TEST (AmenHost, MidiNoteStartsItsThirtySecondInSlotA)
{
    testhost::Host host;
    // Algorithm 8 puts Amen into bankA.
    host.set ("algorithm", 8);
    host.renderConstant (0.1f); // the first tick takes the first sample

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    // Note 57 is 36 + 21 and selects slice 21, whose start is length × 21 / 32.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 21, (juce::uint8) 100), 0);
    host.render (block, midi);

    auto& amen = host.fx().bankA.amen;
    EXPECT_EQ (amen.sliceStart, amen.length * 21.0 / 32.0);
    EXPECT_EQ (amen.vis.activeSlice.load(), 21);
}
