/*
 * Tests the processor's whole-block path through a test host: MIDI scanning of freeze and slice
 * notes, empty blocks, the soft limiter, non-finite input, gain ramps, the dry/wet mix rule, mono
 * and extra channels, tempo from the play head, clearing recordings, the self-oscillation warning,
 * slot B drift offsets and slice notes that reach both slots. Each test makes a fresh Host, sets
 * parameters by name before rendering, renders blocks, then reads the processor's state through
 * fx() and ProcessorTestAccess. Timings assume 48 kHz, where the 20 ms gain ramps are 960 samples.
 */
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>

using testhost::Host;

namespace
{
// A buffer of channels x n with every sample of every channel set to value.
juce::AudioBuffer<float> constantBlock (int channels, int n, float value)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, n);
    return b;
}

// The loudest bin of a display block's waveform.
float wavePeak (const bryndle::VisState& vis)
{
    // Starting at 0 makes an all-zero waveform give exactly 0, which the clear test checks for.
    float peak = 0.0f;
    for (const auto& bin : vis.wave)
        peak = std::max (peak, bin.load());
    return peak;
}

// Output equals the dry signal: mix 0 leaves only the global gains and limiter.
void dryOnly (Host& host)
{
    host.set ("mix", 0.0f);
}
} // namespace

// Notes 0 to 35 hold the freeze, 36 to 67 trigger slices 0 to 31 (BARCODE with
// 32 slices plays each trigger as its own slice), and the note past each range
// belongs to the next one or to nothing.
TEST (Block, MidiScanCountsFreezeNotesAndTriggersSlices)
{
    // One step is one 64-sample silent block carrying its events; held is the expected
    // heldFreezeNotes count after that block and slice the expected currentSlice.
    struct Step
    {
        const char* name;
        std::vector<juce::MidiMessage> events;
        int held;
        int slice; // -1: no slice started
    };
    // The steps show that a freeze note-off lowers the count whatever key it names (note-off 0
    // after two note-ons of 35 reaches 0), that the count stops at 0, and that slice notes map to
    // note - 36, so 67 gives 31.
    const Step steps[] = {
        { "note-on 35, the last freeze note, freezes", { juce::MidiMessage::noteOn (1, 35, (juce::uint8) 100) }, 1, -1 },
        { "the same key again counts twice", { juce::MidiMessage::noteOn (5, 35, (juce::uint8) 100) }, 2, -1 },
        { "note-on 36 velocity 0 is an ignored note-off", { juce::MidiMessage::noteOn (1, 36, (juce::uint8) 0) }, 2, -1 },
        { "note-offs", { juce::MidiMessage::noteOff (1, 35), juce::MidiMessage::noteOff (2, 0) }, 0, -1 },
        { "a further note-off stays at 0", { juce::MidiMessage::noteOff (1, 35) }, 0, -1 },
        { "note-on 36, the first slice note, triggers slice 0 and does not freeze", { juce::MidiMessage::noteOn (1, 36, (juce::uint8) 90) }, 0, 0 },
        { "note-on 67, the last slice note, triggers slice 31", { juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90) }, 0, 31 },
        { "note-on 68, past the slice notes, does nothing", { juce::MidiMessage::noteOn (1, 68, (juce::uint8) 90) }, 0, -1 },
        { "note-on 0, the first freeze note, and two more held", { juce::MidiMessage::noteOn (1, 0, (juce::uint8) 1), juce::MidiMessage::noteOn (1, 10, (juce::uint8) 1), juce::MidiMessage::noteOn (3, 20, (juce::uint8) 1) }, 3, -1 },
        { "all notes off", { juce::MidiMessage::allNotesOff (9) }, 0, -1 },
        { "held again", { juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1) }, 1, -1 },
        { "all sound off", { juce::MidiMessage::allSoundOff (2) }, 0, -1 },
    };

    Host host;
    host.set ("algorithm", 3); // BARCODE
    host.set ("bc_slices", 32.0f);
    host.set ("bc_prob", 0.0f); // its own clock starts no slice
    host.set ("bc_rate", 0.5f); // and ticks only on the first sample
    auto& barcode = host.fx().bankA.barcode;
    for (const auto& step : steps)
    {
        juce::MidiBuffer midi;
        // Consecutive sample positions 0, 1, 2 keep the events in the listed order inside the
        // block.
        int pos = 0;
        for (const auto& e : step.events)
            midi.addEvent (e, pos++);
        // Resetting these before each block means the checks see only what this block's notes
        // started; a sliceLength above 0 shows that a slice began.
        barcode.sliceLength = 0;
        barcode.currentSlice = -1;
        auto block = constantBlock (2, 64, 0.0f);
        host.render (block, midi);
        EXPECT_EQ (host.fx().heldFreezeNotes.load(), step.held) << step.name;
        // The processor is expected to consume every event, leaving the MIDI buffer empty.
        EXPECT_TRUE (midi.isEmpty()) << step.name;
        EXPECT_EQ (barcode.params.frozen, step.held > 0) << step.name;
        EXPECT_EQ (barcode.currentSlice, step.slice) << step.name;
        EXPECT_EQ (barcode.sliceLength > 0, step.slice >= 0) << step.name;
        // A trigger from a note is expected to be served in the same block, so nothing stays
        // pending.
        EXPECT_EQ (ProcessorTestAccess::pendingSliceTrigger (host.fx()), -1) << step.name;
    }

    // The parameter freezes whatever the notes say.
    host.set ("freeze", 1.0f);
    host.renderConstant (0.0f, 64);
    EXPECT_TRUE (barcode.params.frozen);
}

TEST (Block, EmptyBlockChangesNothing)
{
    Host host;
    // A made-up peak of 0.25 shows that a zero-sample block leaves the meters alone; the note-on
    // staying in the buffer and the count staying at 0 show that the MIDI is not scanned either.
    host.fx().outputPeakLeft = 0.25f;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 3, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> empty (2, 0);
    host.render (empty, midi);
    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ (host.fx().heldFreezeNotes.load(), 0);
    EXPECT_EQ (host.fx().outputPeakLeft.load(), 0.25f);
}

TEST (Block, SoftLimiterCurve)
{
    // Inputs up to 0.70794576 (about -3 dB) pass unchanged, so 0.7079 stays 0.7079; above that the
    // curve bends toward about 0.966 (2.0 gives 0.96598, 10.0 gives 0.96605) and is odd, so -1
    // mirrors 1.
    const std::pair<float, float> cases[] = {
        { 0.8f, 0.7867082f }, { 1.0f, 0.9045171f }, { 2.0f, 0.9659767f }, { 10.0f, 0.9660509f }, { -1.0f, -0.9045171f }, { 0.7079f, 0.7079f },
    };
    for (const auto& [in, out] : cases)
    {
        Host host;
        dryOnly (host);
        auto block = host.renderConstant (in, 64);
        EXPECT_NEAR (block.getSample (0, 10), out, 2e-7f) << in;
        EXPECT_EQ (block.getSample (1, 10), block.getSample (0, 10));
        // The flag follows the input level, not the output: it is on only when the input magnitude
        // crossed the threshold.
        EXPECT_EQ (host.fx().limiterActive.load(), std::abs (in) > 0.70794576f) << in;
        EXPECT_EQ (host.fx().outputPeakLeft.load(), std::abs (block.getSample (0, 10)));
    }
}

TEST (Block, NonFiniteSamplesBecomeZeroForOneBlock)
{
    Host host;
    dryOnly (host);
    auto block = constantBlock (2, 64, 0.1f);
    // A NaN on the left and an infinity on the right, each at one sample, while the neighbours
    // stay 0.1.
    block.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    block.setSample (1, 6, std::numeric_limits<float>::infinity());
    host.render (block);
    EXPECT_EQ (block.getSample (0, 5), 0.0f);
    EXPECT_EQ (block.getSample (1, 6), 0.0f);
    EXPECT_EQ (block.getSample (0, 7), 0.1f);
    // The flag is on for the block that held the bad samples even though its finite samples never
    // reach the threshold.
    EXPECT_TRUE (host.fx().limiterActive.load());

    // A finite block clears it again, so the flag only tells about the latest block.
    host.renderConstant (0.1f, 64);
    EXPECT_FALSE (host.fx().limiterActive.load());
}

TEST (Block, GainsRampAndScale)
{
    Host host;
    dryOnly (host);
    host.set ("in_gain", -24.0f);
    host.set ("out_gain", 24.0f);
    host.renderConstant (0.01f, 512);
    // Two blocks of 512 (1024 samples) are past the 960-sample ramp, so the gains have settled.
    host.renderConstant (0.01f, 512); // the 20 ms ramps (960 samples) are done
    auto block = host.renderConstant (0.01f, 64);
    // -24 dB is 0.0630957 and +24 dB is 15.848932, so 0.01 comes out at about 0.0099999.
    EXPECT_NEAR (block.getSample (0, 0), 0.01f * 0.0630957f * 15.848932f, 1e-8f);

    Host out;
    dryOnly (out);
    out.set ("out_gain", 24.0f);
    out.renderConstant (0.01f, 1024);
    EXPECT_NEAR (out.renderConstant (0.01f, 64).getSample (1, 3), 0.01f * 15.848932f, 1e-7f);

    // The first block after preparation ramps from unity.
    Host ramp;
    dryOnly (ramp);
    ramp.set ("in_gain", 6.0f);
    auto first = ramp.renderConstant (0.1f, 64);
    const float target = juce::Decibels::decibelsToGain (6.0f);
    // The ramp is linear over 960 samples and the first sample already takes one step: for 6 dB,
    // target is about 1.9953, so 0.1 * (1 + 0.9953 / 960) is about 0.100104.
    EXPECT_NEAR (first.getSample (0, 0), 0.1f * (1.0f + (target - 1.0f) / 960.0f), 1e-7f);
}

TEST (Block, MixRule)
{
    struct Case
    {
        const char* name;
        float mix;
        bool wetOnly, on;
        bool expectDry;
    };
    const Case cases[] = {
        { "mix 0 is dry", 0.0f, false, true, true },
        { "off is dry", 1.0f, false, false, true },
        { "off with wet only is dry", 1.0f, true, false, true },
    };
    for (const auto& c : cases)
    {
        Host host;
        host.set ("mix", c.mix);
        host.set ("wet_only", c.wetOnly ? 1.0f : 0.0f);
        host.set ("on", c.on ? 1.0f : 0.0f);
        auto block = constantBlock (2, 512, 0.3f);
        // A single 0.5 among the 0.3s checks that the dry output is bit-exact, sample by sample.
        block.setSample (0, 0, 0.5f);
        host.render (block);
        EXPECT_EQ (block.getSample (0, 0), 0.5f) << c.name;
        EXPECT_EQ (block.getSample (1, 100), 0.3f) << c.name;
    }

    // Wet only: the first 380 ms of RPLS are silent, so the output is 0
    // whatever "mix" says; mix 0.99995 counts as fully wet too.
    for (const auto& [mix, wetOnly] : { std::pair { 0.0f, 1.0f }, std::pair { 0.99995f, 0.0f } })
    {
        Host host;
        host.set ("mix", mix);
        host.set ("wet_only", wetOnly);
        auto block = host.renderConstant (0.3f, 512);
        EXPECT_EQ (block.getSample (0, 100), 0.0f);
        EXPECT_EQ (block.getSample (1, 511), 0.0f);
    }

    Host half;
    half.set ("mix", 0.25f);
    // The wet part is still silent in the first block, so only the dry share 1 - 0.25 remains: 0.4
    // * 0.75 = 0.3.
    EXPECT_FLOAT_EQ (half.renderConstant (0.4f, 512).getSample (0, 200), 0.4f * 0.75f);
}

TEST (Block, MonoProcessesChannelZeroAndMirrorsThePeak)
{
    // A one-channel host; the -0.5 sample shows the peak is a magnitude and is copied to the right
    // meter too.
    Host host (1);
    dryOnly (host);
    auto block = constantBlock (1, 128, 0.2f);
    block.setSample (0, 50, -0.5f);
    host.render (block);
    EXPECT_EQ (block.getSample (0, 50), -0.5f);
    EXPECT_EQ (host.fx().outputPeakLeft.load(), 0.5f);
    EXPECT_EQ (host.fx().outputPeakRight.load(), 0.5f);
}

TEST (Block, ExtraChannelsAreLeftAlone)
{
    Host host;
    dryOnly (host);
    host.set ("out_gain", 24.0f);
    // The third channel stays 0.9, while channel 0 at +24 dB (0.9 * 15.85) is held by the limiter
    // below 0.97.
    auto block = constantBlock (3, 2048, 0.9f);
    host.render (block);
    EXPECT_EQ (block.getSample (2, 2000), 0.9f);
    EXPECT_LT (block.getSample (0, 2000), 0.97f);
}

TEST (Block, TempoFromThePlayHead)
{
    struct Case
    {
        std::optional<double> bpm;
        bool hasPosition;
        float delaySamples;
    };
    // A quarter note lasts 60 / bpm seconds: 90 BPM gives 0.6667 s, which is 32000 samples; 10 BPM
    // counts as 20, giving 3 s, which is cut to 2000 ms, or 96000 samples.
    const Case cases[] = {
        { std::nullopt, true, 24000.0f }, // no tempo: 120 BPM, a quarter is 500 ms
        { std::nullopt, false, 24000.0f },
        { 90.0, true, 32000.0f },
        { 10.0, true, 96000.0f }, // below 20 BPM counts as 20, then held to 2000 ms
    };
    for (const auto& c : cases)
    {
        Host host;
        host.set ("time_sync", 5.0f); // "1/4"
        host.playHead.bpm = c.bpm;
        host.playHead.hasPosition = c.hasPosition;
        host.renderConstant (0.0f, 64);
        EXPECT_FLOAT_EQ (host.fx().bankA.rpls.params.delaySamples, c.delaySamples);
    }
}

TEST (Block, ClearIsServedExactlyOnce)
{
    // RPLS in both slots, so both banks hold a recording when the clear comes.
    Host host;
    host.set ("wet_only", 1.0f);
    host.set ("algorithm_b", 1.0f);
    host.set ("time", 50.0f);
    host.set ("time_b", 50.0f);
    for (int b = 0; b < 10; ++b)
        host.renderConstant (0.5f, 512);
    const std::pair<const char*, const bryndle::Rpls*> banks[] = { { "bank A", &host.fx().bankA.rpls }, { "bank B", &host.fx().bankB.rpls } };
    for (const auto& [name, rpls] : banks)
    {
        EXPECT_GT (rpls->line.data.getMagnitude (0, rpls->line.size()), 0.0f) << name << " recorded nothing before the clear";
        EXPECT_GT (wavePeak (rpls->vis), 0.0f) << name << " shows no waveform before the clear";
    }

    // The request flag is expected to be taken and reset within the next block.
    host.fx().clearRequested = true;
    auto block = host.renderConstant (0.0f, 512);
    EXPECT_FALSE (host.fx().clearRequested.load());
    for (const auto& [name, rpls] : banks)
    {
        EXPECT_EQ (rpls->line.data.getMagnitude (0, rpls->line.size()), 0.0f) << name << " still holds audio after the clear";
        EXPECT_EQ (wavePeak (rpls->vis), 0.0f) << name << " still shows a waveform after the clear";
    }
    // Both lines were emptied before the slots ran: a silent input gives silence.
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f) << "echoes still sound after the clear";
}

TEST (Block, SelfOscillationWarningTiming)
{
    // Fill RPLS with loud noise, then go silent: the echoes keep the output loud
    // while the input is silent.
    Host host;
    host.set ("wet_only", 1.0f);
    host.set ("feedback", 0.8f);
    host.set ("out_gain", 24.0f);
    juce::Random rng (7);
    // 200 blocks of loud noise (about 2.13 s) fill the feedback line while the input itself is
    // loud, so the timer stays at 0.
    for (int b = 0; b < 200; ++b)
    {
        juce::AudioBuffer<float> noise (2, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                noise.setSample (c, i, rng.nextFloat() - 0.5f);
        host.render (noise);
    }
    EXPECT_FALSE (host.fx().oscillationWarning.load());
    const double start = ProcessorTestAccess::oscillationSeconds (host.fx());
    EXPECT_EQ (start, 0.0);

    // The warning comes on exactly at block 94: 93 blocks are about 0.992 s and 94 are about
    // 1.0027 s, so the limit lies between those two.
    for (int b = 1; b <= 94; ++b)
    {
        auto block = host.renderConstant (0.0f, 512);
        // The two channels' RMS levels are combined as the square root of the mean of their
        // squares.
        const float rms = std::sqrt ((block.getRMSLevel (0, 0, 512) * block.getRMSLevel (0, 0, 512) + block.getRMSLevel (1, 0, 512) * block.getRMSLevel (1, 0, 512)) * 0.5f);
        ASSERT_GT (rms, 0.35f) << "block " << b;
        EXPECT_EQ (host.fx().oscillationWarning.load(), b == 94) << "block " << b;
    }
    EXPECT_NEAR (ProcessorTestAccess::oscillationSeconds (host.fx()), 94.0 * 512.0 / 48000.0, 1e-9);

    // The timer falls from 94 blocks' worth to 90 and the warning goes off.
    host.renderConstant (0.5f, 512); // a loud input: the timer falls by 4 blocks' time
    EXPECT_FALSE (host.fx().oscillationWarning.load());
    EXPECT_NEAR (ProcessorTestAccess::oscillationSeconds (host.fx()), 90.0 * 512.0 / 48000.0, 1e-9);
}

TEST (Block, SlotBOffZeroesItsDriftOffsets)
{
    Host host;
    // With full drift and slot B running for 200 blocks, the slot B offsets move away from 0.
    host.set ("drift", 1.0f);
    host.set ("algorithm_b", 1.0f);
    for (int b = 0; b < 200; ++b)
        host.renderConstant (0.0f, 512);
    float sum = 0.0f;
    for (auto& d : host.fx().driftDelta[1])
        sum += std::abs (d.load());
    EXPECT_GT (sum, 0.0f);

    // Switching slot B off sets all of its offsets to exactly 0 within a single block.
    host.set ("algorithm_b", 0.0f);
    host.renderConstant (0.0f, 64);
    for (auto& d : host.fx().driftDelta[1])
        EXPECT_EQ (d.load(), 0.0f);
}

TEST (Block, SliceNotesReachBothSlotsLastOneWins)
{
    Host host;
    host.set ("algorithm", 10.0f);   // SLICER
    host.set ("algorithm_b", 11.0f); // SLICER
    host.renderConstant (0.1f, 512);

    juce::MidiBuffer midi;
    // Notes 40 and 50 are triggers 4 and 14 (note - 36) and note 68 is past the slice range, so
    // trigger 14 is the last valid one; the MIDI channel makes no difference.
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 50, (juce::uint8) 100), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 68, (juce::uint8) 100), 20);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    host.render (block, midi);

    // Trigger 14 plays slice 14 mod 8 = 6 in both slots.
    EXPECT_EQ (host.fx().bankA.slicer.currentSlice, 6);
    EXPECT_EQ (host.fx().bankB.slicer.currentSlice, 6);
    EXPECT_EQ (ProcessorTestAccess::pendingSliceTrigger (host.fx()), -1);
    EXPECT_EQ (host.fx().heldFreezeNotes.load(), 0);
}
