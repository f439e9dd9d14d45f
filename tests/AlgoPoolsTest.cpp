/*
 * Checks the Pools reverb through its public state. Tests prepare it at a sample rate, run blocks
 * through algotest::runBlock with values built by poolsInput, and compare outputs, delay-line
 * contents, read and write positions and the vis display fields against worked numbers. The
 * Snapshot helper copies every comb and allpass line, the shimmer buffer, the indexes and the
 * damping states. This lets a test prove that a block changed nothing (off) or only some parts
 * (freeze). Lengths and echo times are for 48000 Hz unless a case says otherwise.
 */
#include "AlgoTestSupport.h"
#include "Pools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using algotest::impulse;
using algotest::noise;
using algotest::runBlock;
using algotest::samplesOf;
using algotest::StereoBlock;
using bryndle::Pools;
using bryndle::SlotInput;

namespace
{
// Packs the block values in the order decay, damping, shimmer, pitch. Mix defaults to 1, and the
// impulse tests rely on it: no dry impulse appears at sample 0 of their outputs.
SlotInput poolsInput (float decay, float damping, float shimmer, float pitch, float width = 1.0f, float mix = 1.0f)
{
    return algotest::input ({ decay, damping, shimmer, pitch }, width, mix);
}

// Every delay line and position of the network, to tell whether it moved.
struct Snapshot
{
    std::vector<float> lines;
    std::vector<float> shimmer;
    std::vector<int> indexes;
    std::vector<float> states;
    int shimmerWrite = 0;
    double shimmerRead = 0.0;

    // The order of copying matters for equality: comb lines come before allpass lines, and the
    // four comb indexes come before the two allpass indexes. Two snapshots are equal only if every
    // sample and position matches.
    explicit Snapshot (const Pools& p)
    {
        for (const auto& c : p.combs)
        {
            auto s = samplesOf (c);
            lines.insert (lines.end(), s.begin(), s.end());
        }
        for (const auto& a : p.allpasses)
        {
            auto s = samplesOf (a);
            lines.insert (lines.end(), s.begin(), s.end());
        }
        shimmer = samplesOf (p.shimmerBuffer);
        for (int k = 0; k < Pools::kNumCombs; ++k)
        {
            indexes.push_back (p.combIndex[k]);
            // Both damping filter states of each comb are kept, left then right, so a changed
            // filter shows up even when the lines match.
            states.push_back (p.combStateL[k]);
            states.push_back (p.combStateR[k]);
        }
        for (int k = 0; k < Pools::kNumAllpasses; ++k)
            indexes.push_back (p.allpassIndex[k]);
        shimmerWrite = p.shimmerWrite;
        shimmerRead = p.shimmerRead;
    }
};
} // namespace

// The shimmer loop is half a second of samples in every case (rate / 2: 22050, 24000, 4000), and
// every line starts at index 0.
TEST (PoolsLines, DelayLengthsFollowTheSampleRateToTheSample)
{
    struct Case
    {
        double rate;
        int combs[4];
        int allpasses[2];
        int shimmer;
    };
    const Case cases[] = {
        { 44100.0, { 1309, 1636, 1812, 1927 }, { 220, 74 }, 22050 },
        { 48000.0, { 1425, 1780, 1972, 2097 }, { 240, 81 }, 24000 },
        { 8000.0, { 237, 296, 328, 349 }, { 40, 13 }, 4000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Pools p;
        p.prepare (c.rate);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (p.combLength[k], c.combs[k]);
            EXPECT_EQ (p.combs[k].getNumChannels(), 2);
            // A comb buffer is its length, raised to at least 48, plus 16 samples of headroom; at
            // 48000, comb 0 takes 1425 + 16 = 1441.
            EXPECT_EQ (p.combs[k].getNumSamples(), juce::jmax (48, c.combs[k]) + 16);
            EXPECT_EQ (p.combIndex[k], 0);
        }
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_EQ (p.allpassLength[k], c.allpasses[k]);
            EXPECT_EQ (p.allpasses[k].getNumChannels(), 2);
            // Lines shorter than 49 samples still get 48 plus the headroom.
            EXPECT_EQ (p.allpasses[k].getNumSamples(), (c.allpasses[k] < 49 ? 48 : c.allpasses[k]) + 16);
        }
        EXPECT_EQ (p.shimmerLength, c.shimmer);
        EXPECT_EQ (p.shimmerBuffer.getNumChannels(), 2);
        EXPECT_EQ (p.shimmerBuffer.getNumSamples(), c.shimmer);
        // The display's buffer length equals the shimmer loop, so display positions are fractions
        // of that loop.
        EXPECT_EQ (p.vis.bufLen.load(), c.shimmer);
    }
}

// A repeat prepare at an unchanged rate keeps the same buffers but zeroes every line, index,
// shimmer position and display level, and sets head 0 back to -1.
TEST (PoolsLines, SecondPreparationAtTheSameRateOnlyClears)
{
    Pools p;
    p.prepare (48000.0);
    auto b = noise (4000, 1);
    runBlock (p, poolsInput (0.8f, 0.3f, 0.7f, 12.0f), b);

    // The pointers are taken before the second prepare so that any reallocation would show as a
    // changed address.
    const float* comb0 = p.combs[0].getReadPointer (0);
    const float* shimmer = p.shimmerBuffer.getReadPointer (0);
    p.prepare (48000.0);

    EXPECT_EQ (p.combs[0].getReadPointer (0), comb0);
    EXPECT_EQ (p.shimmerBuffer.getReadPointer (0), shimmer);
    const Snapshot s (p);
    for (float v : s.lines)
        ASSERT_EQ (v, 0.0f);
    for (float v : s.shimmer)
        ASSERT_EQ (v, 0.0f);
    for (int i : s.indexes)
        EXPECT_EQ (i, 0);
    EXPECT_EQ (p.shimmerWrite, 0);
    EXPECT_EQ (p.shimmerRead, 0.0);
    EXPECT_EQ (p.vis.level.load(), 0.0f);
    EXPECT_EQ (p.vis.heads[0].load(), -1.0f);
}

TEST (PoolsReverb, FirstReflectionsArriveOnEachCombDelay)
{
    // Decay 0 and no shimmer: each comb repeats the impulse once after its delay,
    // a quarter of it reaches the allpasses, each of which passes -0.5 at once.
    Pools p;
    p.prepare (48000.0);
    auto b = impulse (2200);
    // runBlock returns the block's energy, checked at the end against the summed squares of both
    // channels.
    const float levelSum = runBlock (p, poolsInput (0.0f, 0.0f, 0.0f, 12.0f), b);

    for (int n = 0; n < 1425; ++n)
        ASSERT_EQ (b.l[(size_t) n], 0.0f) << n;
    // The four comb delays never coincide, so each of these samples shows one comb alone at
    // 0.0625, the same on both sides.
    for (int n : { 1425, 1780, 1972, 2097 })
    {
        EXPECT_EQ (b.l[(size_t) n], 0.0625f) << n;
        EXPECT_EQ (b.r[(size_t) n], 0.0625f) << n;
    }
    // The allpass echoes of the first reflection, 81 and 240 samples on.
    EXPECT_EQ (b.l[1425 + 81], -0.09375f);
    // -0.09375 is -1.5 times the 0.0625 reflection.
    EXPECT_EQ (b.l[1425 + 240], -0.09375f);
    // One sample after the first reflection the output is silent again, so nothing is heard until
    // an allpass delay has passed.
    EXPECT_EQ (b.l[1425 + 1], 0.0f);

    float expected = 0.0f;
    for (int n = 0; n < b.size(); ++n)
        expected += b.l[(size_t) n] * b.l[(size_t) n] + b.r[(size_t) n] * b.r[(size_t) n];
    EXPECT_FLOAT_EQ (levelSum, expected);
}

TEST (PoolsReverb, CombFeedbackIsDampedAndScaledByDecay)
{
    // The impulse comes back out of comb 0 after 1425 samples; what it writes back
    // is the damping filter's output times the decay.
    struct Case
    {
        float decay, damping;
    };
    for (const auto& c : { Case { 0.5f, 0.4f }, Case { 0.9f, 0.0f }, Case { 0.95f, 0.95f }, Case { 0.0f, 0.5f } })
    {
        SCOPED_TRACE (testing::Message() << c.decay << " " << c.damping);
        Pools p;
        p.prepare (48000.0);
        // The block of 1426 samples ends just after sample 1425, whose feedback write lands at
        // index 0 because comb 0's index has wrapped.
        auto b = impulse (1426);
        runBlock (p, poolsInput (c.decay, c.damping, 0.0f, 0.0f), b);
        // Worked: decay 0.5 and damping 0.4 give 1 * 0.6 * 0.5 = 0.3 in the line, while the filter
        // state keeps 0.6 before the decay scales it.
        const float expected = (1.0f * (1.0f - c.damping)) * c.decay;
        EXPECT_FLOAT_EQ (p.combs[0].getSample (0, 0), expected);
        EXPECT_FLOAT_EQ (p.combs[0].getSample (1, 0), expected);
        EXPECT_FLOAT_EQ (p.combStateL[0], 1.0f - c.damping);
    }
}

// Decay 0.95 and full shimmer under a constant ±6 input: every output must stay finite, stored
// comb samples are held to magnitude 3 and shimmer samples to 1.5, in both signs.
TEST (PoolsReverb, CombsHoldThreeAndShimmerHoldsOneAndAHalf)
{
    Pools p;
    p.prepare (48000.0);
    for (float level : { 6.0f, -6.0f })
    {
        // Clearing between the two signs makes the negative run start from silence.
        p.clear();
        float displayPeak = 0.0f;
        for (int blk = 0; blk < 60; ++blk)
        {
            StereoBlock b (512, level);
            runBlock (p, poolsInput (0.95f, 0.0f, 1.0f, 12.0f), b);
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (b.l[(size_t) i]));
            for (const auto& w : p.vis.wave)
                displayPeak = juce::jmax (displayPeak, w.load());
        }
        float combPeak = 0.0f, shimmerPeak = 0.0f;
        for (const auto& c : p.combs)
            for (float v : samplesOf (c))
                combPeak = juce::jmax (combPeak, std::abs (v));
        for (float v : samplesOf (p.shimmerBuffer))
            shimmerPeak = juce::jmax (shimmerPeak, std::abs (v));
        EXPECT_EQ (combPeak, 3.0f);
        EXPECT_EQ (shimmerPeak, 1.5f);
        // The display shows the reverb output before the hold.
        EXPECT_GT (displayPeak, 1.5f);
    }
}

// Decay and damping are held between 0 and 0.95 and shimmer between 0 and 1. In these cases pitch
// is left as given, even at -30 and 40.
TEST (PoolsSetup, ClampsEachBlockValue)
{
    struct Case
    {
        float decay, damping, shimmer, pitch;
    };
    const Case in[] = {
        { -1.0f, -1.0f, -1.0f, -30.0f },
        { 1.5f, 1.0f, 3.0f, 40.0f },
        { 0.5f, 0.2f, 0.6f, 7.0f },
    };
    const Case out[] = {
        { 0.0f, 0.0f, 0.0f, -30.0f },
        { 0.95f, 0.95f, 1.0f, 40.0f },
        { 0.5f, 0.2f, 0.6f, 7.0f },
    };
    Pools p;
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        p.setup (poolsInput (in[i].decay, in[i].damping, in[i].shimmer, in[i].pitch));
        EXPECT_EQ (p.params.decay, out[i].decay);
        EXPECT_EQ (p.params.damping, out[i].damping);
        EXPECT_EQ (p.params.shimmer, out[i].shimmer);
        EXPECT_EQ (p.params.pitch, out[i].pitch);
    }
}

// The read head steps by 2^(pitch / 12) per sample and the write head by one, both wrapping at
// 24000. At pitch 12, after 60 * 512 = 30720 samples the read head is at 61440 mod 24000 = 13440
// and the write head at 6720.
TEST (PoolsShimmer, ReadHeadRunsAtThePitchRatio)
{
    struct Case
    {
        float pitch;
        double ratio;
    };
    for (const auto& c : { Case { -12.0f, 0.5 }, Case { 0.0f, 1.0 }, Case { 12.0f, 2.0 }, Case { 24.0f, 4.0 } })
    {
        SCOPED_TRACE (c.pitch);
        Pools p;
        p.prepare (48000.0);
        int total = 0;
        for (int blk = 0; blk < 60; ++blk)
        {
            StereoBlock b (512);
            runBlock (p, poolsInput (0.7f, 0.4f, 0.5f, c.pitch), b);
            total += 512;
        }
        const double expectedRead = std::fmod (total * c.ratio, 24000.0);
        EXPECT_NEAR (p.shimmerRead, expectedRead, 1e-6);
        EXPECT_EQ (p.shimmerWrite, total % 24000);
        // heads[0] shows the read head and head0 the write head, both as a fraction of the loop;
        // heads 1 to 7 stay at -1.
        EXPECT_FLOAT_EQ (p.vis.heads[0].load(), (float) (expectedRead / 24000.0));
        EXPECT_FLOAT_EQ (p.vis.head0.load(), (float) (total % 24000) / 24000.0f);
        for (int h = 1; h < 8; ++h)
            EXPECT_EQ (p.vis.heads[h].load(), -1.0f);
    }
}

// With shimmer 0, pitches four octaves apart must give identical left outputs for the same noise
// blocks.
TEST (PoolsShimmer, WithoutShimmerThePitchChangesNothing)
{
    std::vector<float> first;
    for (float pitch : { -12.0f, 24.0f })
    {
        Pools p;
        p.prepare (48000.0);
        std::vector<float> out;
        for (int blk = 0; blk < 60; ++blk)
        {
            auto b = noise (512, blk);
            runBlock (p, poolsInput (0.8f, 0.3f, 0.0f, pitch), b);
            out.insert (out.end(), b.l.begin(), b.l.end());
        }
        // The first pitch only records the reference output.
        if (first.empty())
        {
            first = out;
            continue;
        }
        EXPECT_EQ (out, first);
    }
}

TEST (PoolsShimmer, LoopFeedsTheReverbInputHalfASecondLater)
{
    // Pitch 0 reads the loop one half second behind its write. The first reflection
    // (1/16 at 1425 samples) comes back scaled by (1 - decay) * shimmer * 0.9 and
    // leaves through comb 0 and the allpasses at 1/16 once more.
    const int S = 24000, L0 = 1425;
    // The runs may differ only in their last sample: n covers the half second, two
    // first-reflection delays and one more sample, S + 2 * L0 = 26850.
    const int n = S + 2 * L0 + 1;
    std::vector<float> outputs[2];
    for (int withShimmer = 0; withShimmer < 2; ++withShimmer)
    {
        Pools p;
        p.prepare (48000.0);
        auto b = impulse (n);
        runBlock (p, poolsInput (0.0f, 0.0f, withShimmer ? 1.0f : 0.0f, 0.0f), b);
        outputs[withShimmer] = b.l;
    }
    for (int i = 0; i < S + 2 * L0; ++i)
        ASSERT_EQ (outputs[1][(size_t) i], outputs[0][(size_t) i]) << i;
    // With decay 0 and shimmer 1 the extra is 0.9 / 256, about 0.0035156.
    EXPECT_FLOAT_EQ (outputs[1][(size_t) (S + 2 * L0)] - outputs[0][(size_t) (S + 2 * L0)], 0.9f * 0.0625f * 0.0625f);
}

// A left-only impulse must give equal channels at width 0 and at least one differing sample at
// width 1.
TEST (PoolsShimmer, WidthZeroMakesTheReverbMono)
{
    for (float width : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (width);
        Pools p;
        p.prepare (48000.0);
        StereoBlock b (3000);
        b.l[0] = 1.0f; // left only
        runBlock (p, poolsInput (0.7f, 0.2f, 0.0f, 12.0f, width), b);
        bool differ = false;
        for (int i = 0; i < b.size(); ++i)
            differ = differ || b.l[(size_t) i] != b.r[(size_t) i];
        EXPECT_EQ (differ, width > 0.0f);
    }
}

TEST (PoolsStates, OffStandsStillAndPassesTheBlock)
{
    Pools p;
    p.prepare (48000.0);
    auto warm = noise (5000, 3);
    runBlock (p, poolsInput (0.8f, 0.3f, 0.7f, 12.0f), warm);

    const Snapshot before (p);
    // Stray display values are stored first so the test can see the off block rewrite them.
    p.vis.head0.store (0.123f);
    p.vis.heads[0].store (0.456f);
    p.vis.heads[5].store (0.789f);

    auto in = noise (512, 4);
    // A NaN would fail an == comparison, so memcmp checks the bytes, and the NaN must come through
    // unchanged.
    in.l[7] = std::numeric_limits<float>::quiet_NaN();
    auto b = in;
    auto s = poolsInput (0.8f, 0.3f, 0.7f, 12.0f);
    s.on = false;
    runBlock (p, s, b);

    // Bit for bit, the NaN included.
    EXPECT_EQ (std::memcmp (b.l.data(), in.l.data(), 512 * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (b.r.data(), in.r.data(), 512 * sizeof (float)), 0);

    const Snapshot after (p);
    EXPECT_EQ (after.lines, before.lines);
    EXPECT_EQ (after.shimmer, before.shimmer);
    EXPECT_EQ (after.indexes, before.indexes);
    EXPECT_EQ (after.states, before.states);
    EXPECT_EQ (after.shimmerWrite, before.shimmerWrite);
    EXPECT_EQ (after.shimmerRead, before.shimmerRead);

    // The display is still written while off.
    EXPECT_FLOAT_EQ (p.vis.head0.load(), (float) before.shimmerWrite / 24000.0f);
    EXPECT_FLOAT_EQ (p.vis.heads[0].load(), (float) (before.shimmerRead / 24000.0));
    EXPECT_EQ (p.vis.heads[5].load(), -1.0f);
}

// Freeze keeps the shimmer buffer and write position, while the combs still take input. The read
// head runs on at pitch 12's ratio of 2, so 3000 samples move it 6000 modulo 24000.
TEST (PoolsStates, FreezeStopsOnlyTheShimmerWrite)
{
    Pools p;
    p.prepare (48000.0);
    auto warm = noise (5000, 5);
    runBlock (p, poolsInput (0.8f, 0.3f, 0.7f, 12.0f), warm);

    const Snapshot before (p);

    auto in = noise (3000, 6);
    auto b = in;
    auto s = poolsInput (0.8f, 0.3f, 0.7f, 12.0f);
    s.frozen = true;
    runBlock (p, s, b);

    const Snapshot after (p);
    EXPECT_EQ (after.shimmer, before.shimmer);
    EXPECT_EQ (after.shimmerWrite, before.shimmerWrite);
    EXPECT_NE (after.lines, before.lines); // the combs still take the input
    EXPECT_NEAR (after.shimmerRead, std::fmod (before.shimmerRead + 3000 * 2.0, 24000.0), 1e-6);
    EXPECT_NE (b.l, in.l);
}

TEST (PoolsDisplay, WaveformTracksTheReverbOutputOverTheShimmerLoop)
{
    // Width 0 makes each output sample the mid value the display records.
    Pools p;
    p.prepare (48000.0);
    StereoBlock b (2000, 0.8f);
    runBlock (p, poolsInput (0.9f, 0.0f, 0.0f, 12.0f, 0.0f), b);

    const int binSize = 24000 / bryndle::kWaveBins; // 125, so bins 0..14 are complete
    for (int bin = 0; bin < 15; ++bin)
    {
        float peak = 0.0f;
        // Each bin holds the absolute peak of the output samples whose shimmer write positions
        // fall inside it.
        for (int i = bin * binSize; i < (bin + 1) * binSize; ++i)
            peak = juce::jmax (peak, std::abs (b.l[(size_t) i]));
        EXPECT_EQ (p.vis.wave[bin].load(), peak) << bin;
    }
    // The last sample written, at position 1999, lies in bin 1999 / 125 = 15.
    EXPECT_EQ (p.vis.curBin.load(), 15);
}

// A NaN leaves a comb's damping state NaN. After either clear or prepare, the same impulse must
// give output identical to a fresh Pools.
TEST (PoolsMend, ClearAndPreparationRecoverFromANonFiniteSample)
{
    Pools fresh;
    fresh.prepare (48000.0);
    auto reference = impulse (3000);
    runBlock (fresh, poolsInput (0.8f, 0.3f, 0.6f, 12.0f), reference);

    for (int viaPrepare = 0; viaPrepare < 2; ++viaPrepare)
    {
        SCOPED_TRACE (viaPrepare ? "prepare" : "clear");
        Pools p;
        p.prepare (48000.0);
        // This block carries a NaN, so the comb filter state turns NaN, as the next check
        // confirms.
        auto poison = impulse (3000, std::numeric_limits<float>::quiet_NaN());
        runBlock (p, poolsInput (0.8f, 0.3f, 0.6f, 12.0f), poison);
        EXPECT_TRUE (std::isnan (p.combStateL[0]));

        if (viaPrepare)
            p.prepare (48000.0);
        else
            p.clear();

        // Positions are not reset by a clear; the comparison below needs them.
        for (int k = 0; k < 4; ++k)
            p.combIndex[k] = 0;
        for (int k = 0; k < 2; ++k)
            p.allpassIndex[k] = 0;

        auto b = impulse (3000);
        runBlock (p, poolsInput (0.8f, 0.3f, 0.6f, 12.0f), b);
        EXPECT_EQ (b.l, reference.l);
        EXPECT_EQ (b.r, reference.r);
    }
}
