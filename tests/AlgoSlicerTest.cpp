/*
 * Checks the Slicer, which records into a four-second stereo buffer split into eight equal slices
 * and loops one slice at a time at a pitch ratio, forwards or backwards. A clock ticks at the tick
 * rate; at each tick, jump 0 never leaves the slice and jump 1 always moves to a random slice,
 * direction and pan. A slot or MIDI trigger picks a slice directly and plays it forwards and
 * centred. The tests read public state (position, clock, current slice, pending trigger, random
 * seed) and display values after blocks run through the shared helpers. A frozen ramp recording
 * makes output values name their read positions.
 */
#include "AlgoBank.h"
#include "AlgoTestSupport.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using algotest::runLeft;
using algotest::StereoBlock;
using bryndle::Slicer;
using bryndle::SlotInput;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kLength = 192000; // four seconds at 48 kHz
constexpr int kSlice = 24000;   // one eighth

// Values go in the order tick rate, jump, reverse, pitch. Width defaults to 0.
SlotInput slicerInput (float tickRate, float jump, float reverse, float pitch, float width = 0.0f)
{
    return algotest::input ({ tickRate, jump, reverse, pitch }, width);
}

// A frozen recording whose every sample holds its own index (negated on the
// right): read with interpolation, it returns the read position itself.
void fillRamp (Slicer& s)
{
    algotest::fillRecording (s.buffer, [] (int c, int i) { return c == 0 ? (float) i : (float) -i; });
}

// The read position a centred output sample came from, given the ramp recording.
double readFrom (float out)
{
    // A centred sample carries the ramp value times cos(π/4) × 1.4 (about 0.99). Dividing by that
    // gain gives back the read position, so an output near 99 means position about 100.
    return (double) out / (std::cos (juce::MathConstants<double>::pi / 4.0) * 1.4);
}

struct SlicerFixture : ::testing::Test
{
    Slicer slicer;
    void SetUp() override { slicer.prepare (kRate); }
};
} // namespace

TEST (SlicerPrepare, BufferIsFourSecondsAndPreparingAgainOnlyClears)
{
    // Four seconds at each rate: 192000, 176400 and 88200 samples.
    for (double rate : { 48000.0, 44100.0, 22050.0 })
    {
        Slicer s;
        s.prepare (rate);
        EXPECT_TRUE (algotest::recordsLength (s, (int) (4.0 * rate)));
    }

    Slicer s;
    s.prepare (kRate);
    runLeft (s, slicerInput (8.0f, 1.0f, 1.0f, 0.0f, 1.0f), 30000, 0.5f);
    // A waiting trigger is set by hand to check that preparing again leaves it alone.
    s.pendingTrigger = 6;
    const float* before = s.buffer.channel (0);

    s.prepare (kRate);
    EXPECT_EQ (s.buffer.channel (0), before) << "same size must not reallocate";
    EXPECT_EQ (s.buffer.data.findMinMax (0, 0, s.length), juce::Range<float> (0.0f, 0.0f));
    EXPECT_EQ (s.writePos, 0);
    EXPECT_EQ (s.currentSlice, 0);
    EXPECT_EQ (s.position, 0.0);
    EXPECT_EQ (s.clock, 0.0);
    // Unlike the positions and the clock, the waiting trigger survives a second prepare.
    EXPECT_EQ (s.pendingTrigger, 6);
}

TEST (SlicerSetup, ClampsEachValueButPitch)
{
    struct Case
    {
        float rate, jump, reverse, pitch;
        Slicer::Params expected;
    };
    // The tick rate is held to 0.5..100 and jump and reverse to 0..1, while a pitch of ±30 passes
    // unchanged. Only these four fields are compared.
    const Case cases[] = {
        { 0.1f, -1.0f, -1.0f, -30.0f, { true, false, 1.0f, 0.5f, 0.0f, 0.0f, -30.0f, 0.0f } },
        { 100.0f, 2.0f, 2.0f, 30.0f, { true, false, 1.0f, 100.0f, 1.0f, 1.0f, 30.0f, 0.0f } },
        { 7.0f, 0.4f, 0.6f, -5.0f, { true, false, 1.0f, 7.0f, 0.4f, 0.6f, -5.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        Slicer s;
        s.setup (slicerInput (c.rate, c.jump, c.reverse, c.pitch));
        EXPECT_EQ (s.params.tickRate, c.expected.tickRate);
        EXPECT_EQ (s.params.jump, c.expected.jump);
        EXPECT_EQ (s.params.reverse, c.expected.reverse);
        EXPECT_EQ (s.params.pitch, c.expected.pitch);
    }

    // A trigger waits in an unprepared cutter until a block can serve it.
    Slicer s;
    auto in = slicerInput (8.0f, 0.0f, 0.0f, 0.0f);
    in.sliceTrigger = 3;
    s.setup (in);
    EXPECT_EQ (s.pendingTrigger, 3);
    s.prepare (kRate);
    // A zero-length block is enough to serve the trigger. Slice 3 starts at 3 × 24000 = 72000.
    runLeft (s, slicerInput (8.0f, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ (s.pendingTrigger, -1);
    EXPECT_EQ (s.currentSlice, 3);
    EXPECT_EQ (s.position, 3.0 * kSlice);
}

TEST_F (SlicerFixture, ClockTicksOnTheFirstSampleThenEveryPeriodAtLeast64Samples)
{
    struct Case
    {
        float tickRate;
        int period;
    };
    // Each period is 48000 / rate. 32 Hz gives 1500. 1000 Hz would give 48, which is raised to the
    // 64-sample floor. 0.1 Hz is first held to 0.5 Hz, giving 96000.
    for (const auto& c : { Case { 32.0f, 1500 }, Case { 1000.0f, 64 }, Case { 0.1f, 96000 } })
    {
        slicer.prepare (kRate);
        const auto in = slicerInput (c.tickRate, 0.0f, 0.0f, 0.0f);
        std::vector<int> ticks;
        // One-sample blocks let a change in the random seed mark the exact sample of each tick.
        for (int i = 0; i < 2 * c.period + 10; ++i)
        {
            const auto seed = slicer.random.getSeed();
            runLeft (slicer, in, 1);
            if (slicer.random.getSeed() != seed) // with jump 0 a tick draws once, nothing else does
                ticks.push_back (i);
        }
        // Ticks fall at sample 0, then at period − 1 and at 2 × period − 1.
        EXPECT_EQ (ticks, (std::vector<int> { 0, c.period - 1, 2 * c.period - 1 })) << c.tickRate;
        EXPECT_EQ (slicer.currentSlice, 0) << "jump 0 never leaves the first slice";
    }
}

TEST_F (SlicerFixture, SliceLoopsAtItsPitchAndWrapsInsideTheSlice)
{
    struct Case
    {
        const char* name;
        float pitch, reverse;
        std::vector<double> positions; // read positions of the first samples, relative to the slice start
    };
    const Case cases[] = {
        { "forwards", 0.0f, 0.0f, { 0, 1, 2, 3 } },
        { "octave up", 12.0f, 0.0f, { 0, 2, 4, 6 } },
        { "octave down", -12.0f, 0.0f, { 0, 0.5, 1, 1.5 } },
        { "backwards", 0.0f, 1.0f, { kSlice - 1, kSlice - 2, kSlice - 3 } },
    };
    for (const auto& c : cases)
    {
        slicer.prepare (kRate);
        fillRamp (slicer);
        // Jump at the first tick; the next is two seconds away.
        auto in = slicerInput (0.5f, 1.0f, c.reverse, c.pitch);
        in.frozen = true;
        // kSlice + 2 samples is enough to read the output one full slice length after the first
        // sample.
        const auto out = runLeft (slicer, in, kSlice + 2);
        const double start = (double) slicer.currentSlice * kSlice;

        for (size_t k = 0; k < c.positions.size(); ++k)
            EXPECT_NEAR (readFrom (out[k]), start + c.positions[k], 0.05) << c.name << " " << k;

        // After one slice length of output the loop has come round to where it began
        // (twice round at an octave up, half way at an octave down).
        const double ratio = std::pow (2.0, c.pitch / 12.0);
        // One slice length of output moves the read by ratio × 24000 samples. Backwards from 23999
        // this gives -1. Adding four slices before fmod keeps the argument positive, so the result
        // lands on 23999.
        double expectedLast = c.positions[0] + (c.reverse > 0 ? -1.0 : 1.0) * ratio * kSlice;
        expectedLast = std::fmod (expectedLast + 4.0 * kSlice, (double) kSlice);
        EXPECT_NEAR (readFrom (out[kSlice]), start + expectedLast, 0.05) << c.name;
        // No sample may read from outside the chosen slice, allowing half a sample for
        // interpolation.
        for (float x : out)
            ASSERT_TRUE (readFrom (x) >= start - 0.5 && readFrom (x) < start + kSlice + 0.5) << c.name;
    }
}

TEST_F (SlicerFixture, JumpsLandOnASliceStartOrBackwardsOnItsLastSample)
{
    for (float reverse : { 0.0f, 1.0f })
    {
        slicer.prepare (kRate);
        // At 1000 Hz the period is the 64-sample floor, so the run holds 300 ticks. Width 0.6 lets
        // the pan stray at most 0.3 from centre.
        const auto in = slicerInput (1000.0f, 1.0f, reverse, 0.0f, 0.6f);
        for (int i = 0; i < 64 * 300; ++i)
        {
            const auto seed = slicer.random.getSeed();
            runLeft (slicer, in, 1);
            ASSERT_GE (slicer.currentSlice, 0);
            ASSERT_LT (slicer.currentSlice, 8);
            ASSERT_LE (std::abs (slicer.pan - 0.5f), 0.3f + 1e-6f);
            if (slicer.random.getSeed() == seed)
                continue;
            // A tick: with jump 1 every tick jumps, and one sample has been played since.
            const int start = slicer.currentSlice * kSlice;
            EXPECT_EQ (slicer.reversed, reverse > 0.0f);
            // Forwards the slice starts at its first sample and backwards at its last (start +
            // 23999). One sample later the position is start + 1 or start + 23998.
            EXPECT_EQ (slicer.position, reverse > 0.0f ? start + kSlice - 2 : start + 1);
        }
    }
}

TEST_F (SlicerFixture, MidiTriggerPlaysItsSliceForwardsAndCentred)
{
    // Triggers count modulo 8: 8 selects slice 0, 13 selects slice 5 and 31 selects slice 7.
    for (int t : { 0, 8, 13, 31 })
    {
        slicer.prepare (kRate);
        fillRamp (slicer);
        // A reversed, panned slice first, then the note.
        auto in = slicerInput (0.5f, 1.0f, 1.0f, 0.0f, 1.0f);
        in.frozen = true;
        // Ten frozen samples after a jump at the first tick leave the player reversed, which the
        // trigger must then undo.
        runLeft (slicer, in, 10);
        ASSERT_TRUE (slicer.reversed);

        in.sliceTrigger = t;
        const auto out = runLeft (slicer, in, 100);
        const int slice = t % 8;
        EXPECT_EQ (slicer.currentSlice, slice);
        EXPECT_FALSE (slicer.reversed);
        EXPECT_EQ (slicer.pan, 0.5f);
        EXPECT_EQ (slicer.position, slice * kSlice + 100.0);
        EXPECT_NEAR (readFrom (out[0]), slice * kSlice, 0.05);
        EXPECT_NEAR (readFrom (out[99]), slice * kSlice + 99, 0.05);
        EXPECT_EQ (slicer.vis.activeSlice.load(), slice);
        EXPECT_EQ (slicer.vis.numSlices.load(), 8);
        // Only head 0 is shown, at the play position as a fraction of the 192000-sample buffer.
        EXPECT_FLOAT_EQ (slicer.vis.heads[0].load(), (float) (slice * kSlice + 100) / (float) kLength);
        for (int h = 1; h < 8; ++h)
            EXPECT_EQ (slicer.vis.heads[h].load(), -1.0f);
    }
}

TEST_F (SlicerFixture, OffPassesInputRecordsAndStandsStillDroppingTheTrigger)
{
    runLeft (slicer, slicerInput (8.0f, 0.0f, 0.0f, 0.0f), 50, 0.1f);
    const auto seed = slicer.random.getSeed();
    const double position = slicer.position;
    const double clock = slicer.clock;

    // Jump and reverse are raised, so a running clock would change the seed and the position;
    // while off, neither changes.
    auto in = slicerInput (8.0f, 1.0f, 0.5f, 0.0f);
    in.on = false;
    in.sliceTrigger = 5;
    StereoBlock b (algotest::ramp (256, 0.001f), algotest::ramp (256, -0.002f));
    const auto inL = b.l, inR = b.r;
    algotest::runBlock (slicer, in, b);

    EXPECT_EQ (slicer.buffer.channel (0)[50 + 255], inL[255]) << "recording goes on";
    EXPECT_EQ (slicer.buffer.channel (1)[50 + 255], inR[255]);
    // 50 samples before plus 256 while off gives 306.
    EXPECT_EQ (slicer.writePos, 306);
    EXPECT_EQ (slicer.position, position);
    EXPECT_EQ (slicer.clock, clock);
    EXPECT_EQ (slicer.random.getSeed(), seed);
    EXPECT_EQ (slicer.pendingTrigger, -1) << "the trigger is consumed";
    EXPECT_EQ (slicer.currentSlice, 0) << "and dropped";
    EXPECT_EQ (slicer.vis.activeSlice.load(), -1);
    EXPECT_FLOAT_EQ (slicer.vis.heads[0].load(), (float) position / (float) kLength);
    EXPECT_FLOAT_EQ (slicer.vis.head0.load(), 306.0f / (float) kLength);
}

TEST_F (SlicerFixture, FreezeHoldsTheRecordingWhileTheLoopPlays)
{
    runLeft (slicer, slicerInput (8.0f, 0.0f, 0.0f, 0.0f), 1000, 0.25f);
    auto in = slicerInput (8.0f, 0.0f, 0.0f, 0.0f);
    in.frozen = true;
    // Trigger 0 sends playback to position 0, forwards, over the 1000 samples of 0.25 just
    // recorded.
    in.sliceTrigger = 0;
    const auto out = runLeft (slicer, in, 2000, 0.75f);

    EXPECT_EQ (slicer.writePos, 1000);
    EXPECT_EQ (slicer.buffer.channel (0)[1000], 0.0f);
    EXPECT_EQ (slicer.buffer.channel (0)[999], 0.25f);
    // Every centred output sample carries this gain.
    const float g = std::cos (bryndle::kPi * 0.25f) * 1.4f;
    EXPECT_FLOAT_EQ (out[500], g * 0.25f) << "plays the held audio";
    // Position 1500 lies past the 1000 recorded samples, where the held buffer is still zero.
    EXPECT_EQ (out[1500], 0.0f);
}

TEST_F (SlicerFixture, ClearEmptiesTheRecordingAndTheSliceRuleBringsThePositionBack)
{
    auto in = slicerInput (8.0f, 0.0f, 0.0f, 0.0f);
    in.sliceTrigger = 3;
    // Trigger 3 makes slice 3 current before the clear, so the clear's effect on the slice can be
    // seen.
    runLeft (slicer, in, 500, 0.5f);
    slicer.reversed = false;
    slicer.pendingTrigger = 9;
    const double clock = slicer.clock;

    slicer.clear();
    EXPECT_EQ (slicer.buffer.data.findMinMax (0, 0, slicer.length), juce::Range<float> (0.0f, 0.0f));
    EXPECT_EQ (slicer.buffer.data.findMinMax (1, 0, slicer.length), juce::Range<float> (0.0f, 0.0f));
    EXPECT_EQ (slicer.writePos, 0);
    EXPECT_EQ (slicer.position, 0.0);
    // clear resets the buffer and both positions but leaves the current slice, the clock and any
    // waiting trigger.
    EXPECT_EQ (slicer.currentSlice, 3);
    EXPECT_EQ (slicer.clock, clock);
    EXPECT_EQ (slicer.pendingTrigger, 9);

    // One slice length per sample back into slice 3.
    slicer.pendingTrigger = -1;
    // Position 0 lies outside slice 3 (72000..95999), yet three samples later the position is
    // 72003.
    runLeft (slicer, slicerInput (8.0f, 0.0f, 0.0f, 0.0f), 3);
    EXPECT_EQ (slicer.position, 3.0 * kSlice + 3.0);
}

TEST (SlicerMono, BothSidesRecordTheOneChannel)
{
    algotest::MonoAndStereoPair<Slicer> pair (kRate, slicerInput (200.0f, 0.8f, 0.5f, 3.0f, 1.0f));
    // With only a left channel, the mono cutter must copy it into both recorded channels, so
    // sample 8000 matches across them.
    pair.process (algotest::sine (8192, 0.01f));
    const auto& mono = pair.mono.buffer;
    EXPECT_NE (mono.channel (0)[8000], 0.0f);
    EXPECT_EQ (mono.channel (1)[8000], mono.channel (0)[8000]);
}

TEST (SlicerHost, MidiNoteSelectsItsSliceModuloEight)
{
    testhost::Host host;
    // Algorithm index 10 selects the Slicer. The host then runs on a constant signal before the
    // note arrives.
    host.set ("algorithm", 10);
    host.set ("sl_reverse", 1.0f);
    host.renderConstant (0.1f);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    // Note 36 + 13 is expected to select slice 13 mod 8 = 5 and play it forwards, even though
    // sl_reverse is at 1.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 13, (juce::uint8) 100), 0);
    host.render (block, midi);

    auto& slicer = host.fx().bankA.slicer;
    EXPECT_EQ (slicer.currentSlice, 5);
    EXPECT_FALSE (slicer.reversed);
    EXPECT_EQ (slicer.vis.activeSlice.load(), 5);
}
