/*
 * Tests Rpls, a stereo modulated echo, by driving it through the algotest helpers and reading its
 * internal state directly. The tests cover the line and length after prepare, the per-block
 * parameters that setup derives and clamps, echo timing, the opposite-phase LFO sweep of the two
 * taps, width, bounded feedback, freeze, clear, the off state and the display values. The last
 * test holds the inline Lagrange line and biquad to the framework's own classes bit for bit. Every
 * test calls prepare, then setup, then process.
 */
#include "AlgoTestSupport.h"
#include "Rpls.h"

#include <gtest/gtest.h>

using algotest::process;
using algotest::StereoBlock;
using bryndle::Rpls;
using bryndle::SlotInput;

namespace
{
// The defaults give a 380 ms echo with no feedback, a 0.3 Hz LFO of depth 0 and full width; the
// first four values go to algotest::input in this order.
SlotInput rplsInput (float timeMs = 380.0f, float feedback = 0.0f, float rate = 0.3f, float depth = 0.0f, float width = 1.0f)
{
    return algotest::input ({ timeMs, feedback, rate, depth }, width);
}
} // namespace

TEST (Rpls, PreparationSizes)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Rpls rpls;
        rpls.prepare (rate);
        // The line covers 4.6 s: 202860 samples at 44100 Hz, 220800 at 48000 Hz and 441600 at
        // 96000 Hz.
        EXPECT_EQ (rpls.length, (int) (4.6 * rate));
        // The line holds length + 2 samples.
        EXPECT_EQ (rpls.line.size(), rpls.length + 2);
        EXPECT_EQ (rpls.vis.bufLen.load(), rpls.length);
        // The right LFO starts half a cycle after the left one.
        EXPECT_EQ (rpls.lfoPhase[1], 0.5);
        EXPECT_EQ (rpls.inputGain.getCurrentValue(), 1.0f);
    }
}

TEST (Rpls, BlockParametersAndClamps)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    rpls.setup (rplsInput (380.0f, 5.0f, 0.3f, 0.5f, 3.0f));
    // 380 ms at 48 kHz is 18240 samples; a feedback of 5 clamps to 0.85, and a depth of 0.5 times
    // a 0.2 s span gives 4800 samples.
    EXPECT_EQ (rpls.params.delaySamples, (float) (380.0 * 48000.0 * 0.001));
    EXPECT_EQ (rpls.params.feedback, 0.85f);
    EXPECT_EQ (rpls.params.depthSamples, (float) (0.5 * 0.2 * 48000.0));
    rpls.setup (rplsInput (380.0f, -1.0f, 0.3f, 0.0f));
    // Negative feedback clamps to 0.
    EXPECT_EQ (rpls.params.feedback, 0.0f);
}

TEST (Rpls, EchoArrivesAtTheDelayTime)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    rpls.setup (rplsInput (100.0f)); // 4800 samples, no modulation, no feedback
    auto b = algotest::impulse (6000);
    process (rpls, b);
    // The impulse is written at sample 0 and read 4800 samples later.
    for (int i = 1; i < 4800; ++i)
        ASSERT_EQ (b.l[(size_t) i], 0.0f) << i;
    EXPECT_NE (b.l[4800], 0.0f);
    // With no modulation both sides read the same tap, so the echo is equal on the two channels.
    EXPECT_EQ (b.l[4800], b.r[4800]);
}

TEST (Rpls, ModulationSweepsTheTapsInOppositePhase)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    rpls.setup (rplsInput (380.0f, 0.0f, 0.3f, 0.5f));
    StereoBlock b (1);
    process (rpls, b);
    // After one sample the left tap is near its longest delay, the right near its shortest.
    const double inc = 0.3 / 48000.0;
    const float cL = (float) std::cos (juce::MathConstants<double>::twoPi * inc);
    const float dL = 18240.0f + cL * 4800.0f; // depth 0.5 sweeps ±0.1 s
    // heads[0] is the left read position as a fraction of the line: the write position minus the
    // delay, kept positive by adding length.
    EXPECT_FLOAT_EQ (rpls.vis.heads[0].load(), ((float) rpls.writePos - dL + (float) rpls.length) / (float) rpls.length);
    EXPECT_NEAR (rpls.lfoPhase[1] - rpls.lfoPhase[0], 0.5, 1e-12);

    // Phases wrap every 1 / 0.3 s.
    Rpls wrap;
    wrap.prepare (48000.0);
    wrap.setup (rplsInput (380.0f, 0.0f, 0.3f, 0.5f));
    StereoBlock big (260000);
    process (wrap, big);
    EXPECT_LT (wrap.lfoPhase[0], 1.0);
    // 260000 × 0.3 / 48000 = 1.625 cycles, so after wrapping the phase must read 0.625.
    EXPECT_NEAR (wrap.lfoPhase[0], std::fmod (260000 * inc, 1.0), 1e-6);
}

TEST (Rpls, WidthAndDepth)
{
    auto run = [] (float depth, float width) {
        Rpls rpls;
        rpls.prepare (48000.0);
        rpls.setup (rplsInput (100.0f, 0.0f, 2.0f, depth, width));
        const auto signal = algotest::monoNoise (20000, 3);
        StereoBlock b (signal, signal);
        process (rpls, b);
        return b;
    };
    auto noDepth = run (0.0f, 1.0f);
    // Without depth both sides read the same delay, so they match at every sample.
    for (size_t i = 0; i < noDepth.l.size(); ++i)
        ASSERT_EQ (noDepth.l[i], noDepth.r[i]);

    auto wide = run (0.05f, 1.0f);
    auto narrow = run (0.05f, 0.0f);
    bool differ = false;
    // Over the last 5000 samples, a width of 1 lets the two modulated taps differ, while a width
    // of 0 makes the two sides identical.
    for (size_t i = 15000; i < 20000; ++i)
    {
        differ = differ || wide.l[i] != wide.r[i];
        ASSERT_EQ (narrow.l[i], narrow.r[i]);
    }
    EXPECT_TRUE (differ);
}

TEST (Rpls, FeedbackStaysBounded)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    rpls.setup (rplsInput (50.0f, 0.8f, 1.0f, 0.2f));
    StereoBlock b (48000, 1.0f);
    // Full-scale input, -1 on even samples and 1 on odd ones, is run five times with feedback 0.8;
    // the fed-back sample must stay within 0.9 and every output must stay finite.
    for (size_t i = 0; i < b.l.size(); i += 2)
        b.l[i] = b.r[i] = -1.0f;
    for (int k = 0; k < 5; ++k)
    {
        StereoBlock loud = b;
        process (rpls, loud);
        ASSERT_LE (std::abs (rpls.feedbackSample), 0.9f);
        for (float v : loud.l)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (Rpls, OffKeepsTheEchoRunningAndFeedingTheLevel)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    auto in = rplsInput (50.0f, 0.5f);
    rpls.setup (in);
    StereoBlock burst (2400, 0.5f);
    process (rpls, burst);

    // Turning the slot off after a burst leaves the echo running: the sum that process returns
    // stays positive, and the write position has moved.
    in.on = false;
    rpls.setup (in);
    StereoBlock quiet (4800, 0.125f);
    const float sum = process (rpls, quiet);
    EXPECT_GT (sum, 0.0f); // the tail still feeds the display level
    EXPECT_GT (rpls.writePos, 0);
}

TEST (Rpls, FreezeFadesTheInputWithin30ms)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    auto in = rplsInput (100.0f, 0.0f);
    in.frozen = true;
    rpls.setup (in);
    // 1440 samples are 30 ms at 48 kHz; by the end of this block the input gain has reached 0.
    StereoBlock b (1440, 1.0f);
    process (rpls, b);
    EXPECT_EQ (rpls.inputGain.getCurrentValue(), 0.0f);

    // With no feedback the line empties one delay time after the fade.
    StereoBlock after (4800 + 1440 + 16, 1.0f);
    // The block named after starts 1440 samples in, so an echo 4800 samples late lands at index
    // 3360 for input sample 0. Index 3000 is still silent, index 3400 echoes input sample 40 of
    // the fade, and the last ten samples echo input taken after the fade ended.
    process (rpls, after);
    EXPECT_EQ (after.l[3000], 0.0f);
    EXPECT_GT (std::abs (after.l[3400]), 0.1f); // the echo of the faded input
    float tail = 0.0f;
    for (size_t i = after.l.size() - 10; i < after.l.size(); ++i)
        tail += std::abs (after.l[i]);
    EXPECT_LT (tail, 1e-3f);
}

TEST (Rpls, ClearSilencesTheLineAndRecoversFromNonFiniteInput)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    rpls.setup (rplsInput (100.0f, 0.5f));
    StereoBlock poison (64, 0.1f);
    poison.l[3] = std::numeric_limits<float>::quiet_NaN();
    // A NaN at sample 3 with feedback 0.5 comes back 4800 samples later and keeps circulating, so
    // sample 5999 of the next block, 6063 samples in, is NaN.
    process (rpls, poison);
    StereoBlock late (6000, 0.1f);
    process (rpls, late);
    EXPECT_TRUE (std::isnan (late.l[5999]));

    const int headBefore = rpls.writePos;
    // clear empties the line but keeps the write position.
    rpls.clear();
    EXPECT_EQ (rpls.writePos, headBefore);
    StereoBlock fresh (6000, 0.1f);
    process (rpls, fresh);
    for (size_t i = 0; i < fresh.l.size(); ++i)
        ASSERT_TRUE (std::isfinite (fresh.l[i]));
    // The line is empty again, so the output stays 0 until the first echo at 4800 samples.
    EXPECT_EQ (fresh.l[100], 0.0f); // silent until the first echo

    // A slot that is off passes even a poisoned tail's input bit for bit.
    auto off = rplsInput (100.0f, 0.5f);
    off.on = false;
    // When off, the slot passes its input untouched: every sample of the pass block must be
    // exactly 0.3, even though the line holds NaN.
    rpls.setup (off);
    StereoBlock poisoned (64, 0.1f);
    poisoned.l[1] = std::numeric_limits<float>::quiet_NaN();
    process (rpls, poisoned);
    StereoBlock pass (6000, 0.3f);
    process (rpls, pass);
    for (float v : pass.l)
        ASSERT_EQ (v, 0.3f);
}

TEST (Rpls, DisplayFollowsTheWriteCounter)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    rpls.setup (rplsInput (100.0f));
    StereoBlock b (1000, 0.5f);
    process (rpls, b);
    // writePos counts the samples written: 1000 after one block of 1000, and head0 shows that
    // count as a fraction of length.
    EXPECT_EQ (rpls.writePos, 1000);
    EXPECT_FLOAT_EQ (rpls.vis.head0.load(), 1000.0f / (float) rpls.length);
    // Only head 0 is in use here; heads 1 to 7 read -1.
    for (int h = 1; h < 8; ++h)
        EXPECT_EQ (rpls.vis.heads[h].load(), -1.0f);
    EXPECT_EQ (rpls.vis.binPeak.load(), 0.5f); // the bin being filled shows only once left
    EXPECT_EQ (rpls.vis.wave[0].load(), 0.0f);
}

// The inline delay line and filter sections must equal the framework's Lagrange
// delay line and IIR filter sample for sample, bit for bit.
TEST (Rpls, LineAndSectionsMatchTheFrameworkBitForBit)
{
    constexpr int size = 1002;
    Rpls::LagrangeLine line;
    line.prepare (size);
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference;
   #if JUCE_MAJOR_VERSION < 8
    reference.setMaximumDelayInSamples (size - 1);
   #else
    reference.setMaximumDelayInSamples (size - 2);
   #endif
    reference.prepare ({ 48000.0, 512, 1 });

    juce::Random noise (3);
    for (int i = 0; i < 5000; ++i)
    {
        const float x = noise.nextFloat() - 0.5f;
        line.write (x);
        reference.pushSample (0, x);
        // Sweeps the whole range of delays, the wrap of the four taps included.
        const float d1 = 1.0f + 997.0f * (0.5f + 0.5f * std::sin ((float) i * 0.013f));
        const float d2 = 1.0f + 997.0f * noise.nextFloat();
        // Each step reads twice, and only the second popSample advances the reference; this
        // matches the single advance of the inline line after both reads.
        ASSERT_EQ (line.read (d1), reference.popSample (0, d1, false)) << i;
        ASSERT_EQ (line.read (d2), reference.popSample (0, d2, true)) << i;
        line.advance();
    }

    // A 60 Hz high-pass at 48 kHz and an 11 kHz low-pass at 44.1 kHz, each run over 3000 noise
    // samples.
    for (const auto& coefficients : { juce::dsp::IIR::Coefficients<float>::makeHighPass (48000.0, 60.0, 0.707),
                                      juce::dsp::IIR::Coefficients<float>::makeLowPass (44100.0, 11000.0, 0.707) })
    {
        Rpls::Biquad section;
        section.setCoefficients (*coefficients);
        juce::dsp::IIR::Filter<float> filter (coefficients);
        for (int i = 0; i < 3000; ++i)
        {
            const float x = noise.nextFloat() - 0.5f;
            ASSERT_EQ (section.process (x), filter.processSample (x)) << i;
        }
    }
}
