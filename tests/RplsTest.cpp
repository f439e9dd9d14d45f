#include "Rpls.h"

#include <gtest/gtest.h>

using bryndle::Rpls;
using bryndle::SlotInput;

namespace
{
SlotInput rplsInput (float timeMs = 380.0f, float feedback = 0.0f, float rate = 0.3f, float depth = 0.0f, float width = 1.0f)
{
    SlotInput in;
    in.on = true;
    in.frozen = false;
    in.mix = 1.0f;
    in.values[0] = timeMs;
    in.values[1] = feedback;
    in.values[2] = rate;
    in.values[3] = depth;
    in.width = width;
    return in;
}

struct Block
{
    std::vector<float> l, r;
    explicit Block (int n, float value = 0.0f) : l ((size_t) n, value), r ((size_t) n, value) {}
};
} // namespace

TEST (Rpls, PreparationSizes)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Rpls rpls;
        rpls.prepare (rate);
        EXPECT_EQ (rpls.length, (int) (4.6 * rate));
        // The line holds length + 2 samples.
        EXPECT_EQ (rpls.delayLine.getMaximumDelayInSamples() + 1, rpls.length + 2);
        EXPECT_EQ (rpls.vis.bufLen.load(), rpls.length);
        EXPECT_EQ (rpls.lfoPhase[1], 0.5);
        EXPECT_EQ (rpls.inputGain.getCurrentValue(), 1.0f);
    }
}

TEST (Rpls, BlockParametersAndClamps)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    rpls.setup (rplsInput (380.0f, 5.0f, 0.3f, 0.5f, 3.0f));
    EXPECT_EQ (rpls.params.delaySamples, (float) (380.0 * 48000.0 * 0.001));
    EXPECT_EQ (rpls.params.feedback, 0.85f);
    EXPECT_EQ (rpls.params.depthSamples, (float) (0.5 * 0.2 * 48000.0));
    EXPECT_EQ (rpls.params.width, 1.0f);
    rpls.setup (rplsInput (380.0f, -1.0f, 0.3f, 0.0f, -2.0f));
    EXPECT_EQ (rpls.params.feedback, 0.0f);
    EXPECT_EQ (rpls.params.width, 0.0f);
}

TEST (Rpls, EchoArrivesAtTheDelayTime)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    rpls.setup (rplsInput (100.0f)); // 4800 samples, no modulation, no feedback
    Block b (6000);
    b.l[0] = b.r[0] = 1.0f;
    rpls.process (b.l.data(), b.r.data(), 6000);
    // The impulse is written at sample 0 and read 4800 samples later.
    for (int i = 1; i < 4800; ++i)
        ASSERT_EQ (b.l[(size_t) i], 0.0f) << i;
    EXPECT_NE (b.l[4800], 0.0f);
    EXPECT_EQ (b.l[4800], b.r[4800]);
}

TEST (Rpls, ModulationSweepsTheTapsInOppositePhase)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    rpls.setup (rplsInput (380.0f, 0.0f, 0.3f, 0.5f));
    Block b (1);
    rpls.process (b.l.data(), b.r.data(), 1);
    // After one sample the left tap is near its longest delay, the right near its shortest.
    const double inc = 0.3 / 48000.0;
    const float cL = (float) std::cos (juce::MathConstants<double>::twoPi * inc);
    const float dL = 18240.0f + cL * 4800.0f; // depth 0.5 sweeps ±0.1 s
    EXPECT_FLOAT_EQ (rpls.vis.heads[0].load(), ((float) rpls.writePos - dL + (float) rpls.length) / (float) rpls.length);
    EXPECT_NEAR (rpls.lfoPhase[1] - rpls.lfoPhase[0], 0.5, 1e-12);

    // Phases wrap every 1 / 0.3 s.
    Rpls wrap;
    wrap.prepare (48000.0);
    wrap.setup (rplsInput (380.0f, 0.0f, 0.3f, 0.5f));
    Block big (260000);
    wrap.process (big.l.data(), big.r.data(), 260000);
    EXPECT_LT (wrap.lfoPhase[0], 1.0);
    EXPECT_NEAR (wrap.lfoPhase[0], std::fmod (260000 * inc, 1.0), 1e-6);
}

TEST (Rpls, WidthAndDepth)
{
    auto run = [] (float depth, float width) {
        Rpls rpls;
        rpls.prepare (48000.0);
        rpls.setup (rplsInput (100.0f, 0.0f, 2.0f, depth, width));
        Block b (20000);
        juce::Random rng (3);
        for (size_t i = 0; i < b.l.size(); ++i)
            b.l[i] = b.r[i] = rng.nextFloat() - 0.5f;
        rpls.process (b.l.data(), b.r.data(), 20000);
        return b;
    };
    auto noDepth = run (0.0f, 1.0f);
    for (size_t i = 0; i < noDepth.l.size(); ++i)
        ASSERT_EQ (noDepth.l[i], noDepth.r[i]);

    auto wide = run (0.05f, 1.0f);
    auto narrow = run (0.05f, 0.0f);
    bool differ = false;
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
    Block b (48000, 1.0f);
    for (size_t i = 0; i < b.l.size(); i += 2)
        b.l[i] = b.r[i] = -1.0f;
    for (int k = 0; k < 5; ++k)
    {
        Block loud = b;
        rpls.process (loud.l.data(), loud.r.data(), 48000);
        ASSERT_LE (std::abs (rpls.feedbackSample), 0.9f);
        for (float v : loud.l)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (Rpls, OffKeepsTheEchoRunningButLeavesTheBlock)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    auto in = rplsInput (50.0f, 0.5f);
    rpls.setup (in);
    Block burst (2400, 0.5f);
    rpls.process (burst.l.data(), burst.r.data(), 2400);

    in.on = false;
    rpls.setup (in);
    Block quiet (4800, 0.125f);
    const float sum = rpls.process (quiet.l.data(), quiet.r.data(), 4800);
    for (size_t i = 0; i < quiet.l.size(); ++i)
        ASSERT_EQ (quiet.l[i], 0.125f);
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
    Block b (1440, 1.0f);
    rpls.process (b.l.data(), b.r.data(), 1440);
    EXPECT_EQ (rpls.inputGain.getCurrentValue(), 0.0f);

    // With no feedback the line empties one delay time after the fade.
    Block after (4800 + 1440 + 16, 1.0f);
    rpls.process (after.l.data(), after.r.data(), (int) after.l.size());
    EXPECT_EQ (after.l[3000], 0.0f);
    EXPECT_GT (std::abs (after.l[3400]), 0.1f); // the echo of the faded input
    float tail = 0.0f;
    for (size_t i = after.l.size() - 10; i < after.l.size(); ++i)
        tail += std::abs (after.l[i]);
    EXPECT_LT (tail, 1e-3f);
}

TEST (Rpls, MonoBlockCarriesTheRightHandResult)
{
    auto in = rplsInput (100.0f, 0.3f, 1.0f, 0.05f, 0.4f);
    in.mix = 0.6f;
    Rpls stereo, mono;
    stereo.prepare (48000.0);
    mono.prepare (48000.0);
    stereo.setup (in);
    mono.setup (in);
    Block s (12000), m (12000);
    juce::Random rng (11);
    for (size_t i = 0; i < s.l.size(); ++i)
        s.l[i] = s.r[i] = m.l[i] = rng.nextFloat() - 0.5f;
    stereo.process (s.l.data(), s.r.data(), 12000);
    mono.process (m.l.data(), nullptr, 12000);
    for (size_t i = 0; i < s.l.size(); ++i)
        ASSERT_EQ (m.l[i], s.r[i]) << i;
}

TEST (Rpls, ClearSilencesTheLineAndRecoversFromNonFiniteInput)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    rpls.setup (rplsInput (100.0f, 0.5f));
    Block poison (64, 0.1f);
    poison.l[3] = std::numeric_limits<float>::quiet_NaN();
    rpls.process (poison.l.data(), poison.r.data(), 64);
    Block late (6000, 0.1f);
    rpls.process (late.l.data(), late.r.data(), 6000);
    EXPECT_TRUE (std::isnan (late.l[5999]));

    const int headBefore = rpls.writePos;
    rpls.clear();
    EXPECT_EQ (rpls.writePos, headBefore);
    EXPECT_EQ (rpls.vis.wave[0].load(), 0.0f);
    Block fresh (6000, 0.1f);
    rpls.process (fresh.l.data(), fresh.r.data(), 6000);
    for (size_t i = 0; i < fresh.l.size(); ++i)
        ASSERT_TRUE (std::isfinite (fresh.l[i]));
    EXPECT_EQ (fresh.l[100], 0.0f); // silent until the first echo

    // A slot that is off passes even a poisoned tail's input bit for bit.
    auto off = rplsInput (100.0f, 0.5f);
    off.on = false;
    rpls.setup (off);
    Block poisoned (64, 0.1f);
    poisoned.l[1] = std::numeric_limits<float>::quiet_NaN();
    rpls.process (poisoned.l.data(), poisoned.r.data(), 64);
    Block pass (6000, 0.3f);
    rpls.process (pass.l.data(), pass.r.data(), 6000);
    for (float v : pass.l)
        ASSERT_EQ (v, 0.3f);
}

TEST (Rpls, DisplayFollowsTheWriteCounter)
{
    Rpls rpls;
    rpls.prepare (48000.0);
    rpls.setup (rplsInput (100.0f));
    Block b (1000, 0.5f);
    rpls.process (b.l.data(), b.r.data(), 1000);
    EXPECT_EQ (rpls.writePos, 1000);
    EXPECT_FLOAT_EQ (rpls.vis.head0.load(), 1000.0f / (float) rpls.length);
    for (int h = 1; h < 8; ++h)
        EXPECT_EQ (rpls.vis.heads[h].load(), -1.0f);
    EXPECT_EQ (rpls.vis.binPeak.load(), 0.5f); // the bin being filled shows only once left
    EXPECT_EQ (rpls.vis.wave[0].load(), 0.0f);
}
