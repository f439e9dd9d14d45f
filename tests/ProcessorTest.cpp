/*
 * Checks the processor's fixed answers to a host, the bus layouts it accepts, how preparation
 * sizes its dry buffer and settles the gain smoothers, how the two slot algorithm parameters map
 * to slot algorithms, that the stored defaults survive a state round trip, and that input gain
 * takes effect without a ramp before any preparation. Each test builds its own testhost::Host and
 * reads private state through ProcessorTestAccess.
 */
#include "TestHost.h"

#include <gtest/gtest.h>

TEST (Processor, HostFacingAnswers)
{
    // With the last argument false the processor is not prepared, so the three sample-rate checks
    // below expect 44100 Hz rather than the host's 48000, the dry buffer has no channels, and no
    // slice trigger is pending (-1).
    testhost::Host host (2, 48000.0, 512, false);
    auto& fx = host.fx();
    EXPECT_EQ (fx.getName(), "Bryndle FX");
    EXPECT_EQ (fx.getTailLengthSeconds(), 5.0);
    EXPECT_TRUE (fx.acceptsMidi());
    EXPECT_FALSE (fx.producesMidi());
    EXPECT_FALSE (fx.isMidiEffect());
    EXPECT_TRUE (fx.hasEditor());
    EXPECT_EQ (fx.getNumPrograms(), 1);
    EXPECT_EQ (fx.getCurrentProgram(), 0);
    EXPECT_EQ (fx.getProgramName (0), "");
    EXPECT_EQ (fx.getLatencySamples(), 0);
    EXPECT_EQ (fx.getBypassParameter(), nullptr);
    EXPECT_EQ (fx.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (fx.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (ProcessorTestAccess::sampleRate (fx), 44100.0);
    EXPECT_EQ (ProcessorTestAccess::sharedFilter (fx).sampleRate, 44100.0);
    EXPECT_EQ (ProcessorTestAccess::driftMod (fx, 0).sampleRate, 44100.0);
    EXPECT_EQ (ProcessorTestAccess::dryBuffer (fx).getNumChannels(), 0);
    EXPECT_EQ (ProcessorTestAccess::pendingSliceTrigger (fx), -1);
}

TEST (Processor, BusLayouts)
{
    testhost::Host host (2, 48000.0, 512, false);
    auto& fx = host.fx();
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    // Only matching mono or stereo pairs pass; mismatched widths, a surround layout and a disabled
    // input are refused.
    EXPECT_TRUE (fx.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (fx.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (fx.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (fx.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (fx.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
    EXPECT_FALSE (fx.checkBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
}

TEST (Processor, PrepareSizesTheDryBufferAndSnapsTheGains)
{
    testhost::Host host (2, 48000.0, 8, true);
    auto& fx = host.fx();
    // A block size of 8 still yields 16 samples of dry buffer, while a block size of 512 yields
    // exactly 512.
    EXPECT_EQ (ProcessorTestAccess::dryBuffer (fx).getNumSamples(), 16);
    EXPECT_EQ (ProcessorTestAccess::dryBuffer (fx).getNumChannels(), 2);

    host.prepare (48000.0, 512);
    EXPECT_EQ (ProcessorTestAccess::dryBuffer (fx).getNumSamples(), 512);
    const auto* data = ProcessorTestAccess::dryBuffer (fx).getReadPointer (0);
    host.prepare (48000.0, 512);
    EXPECT_EQ (ProcessorTestAccess::dryBuffer (fx).getReadPointer (0), data); // same size: no reallocation

    // After preparation both gain smoothers sit at a gain of 1.
    EXPECT_EQ (ProcessorTestAccess::inputGainSmoother (fx).getCurrentValue(), 1.0f);
    EXPECT_EQ (ProcessorTestAccess::outputGainSmoother (fx).getTargetValue(), 1.0f);
    EXPECT_EQ (ProcessorTestAccess::sampleRate (fx), 48000.0);
    EXPECT_EQ (ProcessorTestAccess::oscillationSeconds (fx), 0.0);
}

TEST (Processor, SlotAlgorithmFollowsTheParameters)
{
    testhost::Host host (2, 48000.0, 512, false);
    auto& fx = host.fx();
    EXPECT_EQ (fx.getSlotAlgo (0), 0);
    // algorithm_b is offset by one: its value 0 reads as slot B off (-1), 1 as algorithm 0 and 11
    // as algorithm 10, while slot A takes the parameter value unchanged.
    EXPECT_EQ (fx.getSlotAlgo (1), -1);
    host.set ("algorithm", 10.0f);
    host.set ("algorithm_b", 1.0f);
    EXPECT_EQ (fx.getSlotAlgo (0), 10);
    EXPECT_EQ (fx.getSlotAlgo (1), 0);
    host.set ("algorithm_b", 11.0f);
    EXPECT_EQ (fx.getSlotAlgo (1), 10);
}

TEST (Processor, DefaultStateKeepsTheDefaults)
{
    testhost::Host host (2, 48000.0, 512, false);
    auto& fx = host.fx();
    // The defaults hold 116 children and no properties of their own; changing mix and restoring a
    // saved state must leave the stored mix default at 0.35.
    EXPECT_EQ (fx.defaultState.getNumChildren(), 116);
    EXPECT_EQ (fx.defaultState.getNumProperties(), 0);
    host.set ("mix", 0.9f);
    host.restore (host.save());
    EXPECT_EQ ((float) fx.defaultState.getChildWithProperty ("id", "mix").getProperty ("value"), 0.35f);
}

TEST (Processor, GainsApplyAtOnceBeforePreparation)
{
    testhost::Host host (2, 44100.0, 64, false);
    host.set ("mix", 0.0f);
    host.set ("in_gain", -24.0f);
    auto out = host.renderConstant (0.5f, 64);
    // With mix at 0 only the gained input is heard; -24 dB is 10^(-24/20) ≈ 0.0630957, and the
    // very first sample must already carry that gain, so it reaches its target without a ramp.
    EXPECT_NEAR (out.getSample (0, 0), 0.5f * 0.0630957f, 1e-6f);
}
