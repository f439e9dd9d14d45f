/*
 * Checks the tape-loop effect Reels against exact expected values. The tape is stereo and six
 * seconds long at any rate. A read head moves at the speed value and is rocked by wow and flutter
 * oscillators. The output passes through a normalised tanh saturation and a mid/side width. Each
 * test drives blocks the way the slot frame does (setup, then ready, then process) and then
 * inspects the struct's public state: write and read positions, oscillator phases, the tape buffer
 * and the atomic display values.
 */
#include "AlgoTestSupport.h"
#include "Reels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using bryndle::Reels;
using bryndle::SlotInput;

namespace
{
// Packs the four Reels values in the order speed, wow, flutter, sat. Width defaults to 1, so the
// side signal passes at full strength unless a case asks otherwise.
SlotInput reelsInput (float speed, float wow = 0.0f, float flutter = 0.0f, float sat = 0.0f, float width = 1.0f)
{
    return algotest::input ({ speed, wow, flutter, sat }, width);
}

// Runs one block through the struct as the slot frame does; returns the level sum.
float runBlock (Reels& rl, const SlotInput& in, std::vector<float>& left, std::vector<float>* right)
{
    // setup must come first so that ready and process see this block's values. A return of -1
    // marks a block that ready refused, which is then never processed.
    rl.setup (in);
    if (! rl.ready (right != nullptr ? 2 : 1))
        return -1.0f;
    // A null right pointer asks for a one-channel block. The sample count comes from the left
    // vector, so the right one must be at least as long.
    return rl.process (left.data(), right != nullptr ? right->data() : nullptr, (int) left.size());
}

// Seeded noise in -0.8..0.8. The same seed gives the same samples, so expected output can be
// computed from a copy of the input.
std::vector<float> noise (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = random.nextFloat() * 1.6f - 0.8f;
    return v;
}

// Distance of a tape position from 0, going either way round the loop.
double loopDistance (double pos, int length)
{
    // pos is expected in 0..length. For example, 287500 on a 288000 tape is 500 samples from 0,
    // going forwards past the end.
    return std::min (pos, (double) length - pos);
}

// Each test gets a Reels prepared at 48 kHz, so its tape is 288000 samples long.
struct ReelsTest : ::testing::Test
{
    Reels rl;
    void SetUp() override { rl.prepare (48000.0); }
};
} // namespace

TEST (Reels, PreparationSizesTheTapeAndResetsTheHeads)
{
    Reels rl;
    // Both rates give six seconds of tape: 6 × 48000 = 288000 and 6 × 44100 = 264600.
    for (const auto& [rate, expected] : std::vector<std::pair<double, int>> { { 48000.0, 288000 }, { 44100.0, 264600 } })
    {
        rl.prepare (rate);
        EXPECT_EQ (rl.length, expected);
        EXPECT_EQ (rl.buffer.data.getNumChannels(), 2);
        EXPECT_EQ (rl.buffer.data.getNumSamples(), expected);
        EXPECT_EQ (rl.vis.bufLen.load(), expected);

        std::vector<float> l (1000, 0.5f), r (1000, 0.5f);
        // A block with speed, wow and flutter all moving dirties the tape, both heads and both
        // phases, so the second prepare has something to reset.
        runBlock (rl, reelsInput (0.7f, 1.0f, 1.0f), l, &r);
        rl.prepare (rate);
        EXPECT_EQ (rl.buffer.data.getMagnitude (0, rl.length), 0.0f);
        EXPECT_EQ (rl.writePos, 0);
        EXPECT_EQ (rl.readPos, 0.0);
        EXPECT_EQ (rl.wowPhase, 0.0);
        EXPECT_EQ (rl.flutterPhase, 0.0);
    }
}

TEST (Reels, SetupHoldsBlockValuesToTheirRanges)
{
    struct Case
    {
        float speed, wow, flutter, sat;
        float expSpeed, expWow, expFlutter, expSat;
    };
    // Speed is held to 0..2, and wow, flutter and sat to 0..1. Values already inside these ranges
    // pass unchanged.
    const Case cases[] = {
        { 1.3f, 0.2f, 0.4f, 0.6f, 1.3f, 0.2f, 0.4f, 0.6f },
        { -0.5f, -1.0f, -0.1f, -2.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 2.5f, 1.5f, 3.0f, 1.1f, 2.0f, 1.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        Reels rl;
        rl.setup (reelsInput (c.speed, c.wow, c.flutter, c.sat));
        SCOPED_TRACE (c.speed);
        EXPECT_EQ (rl.params.speed, c.expSpeed);
        EXPECT_EQ (rl.params.wow, c.expWow);
        EXPECT_EQ (rl.params.flutter, c.expFlutter);
        EXPECT_EQ (rl.params.sat, c.expSat);
    }
}

// At speed 1 without wow and flutter the head reads the sample just written, so
// the input comes straight back (through the width), before and after a clear.
TEST_F (ReelsTest, UnitySpeedPlaysTheInputBackAtOnce)
{
    struct Case
    {
        float sat, width;
    };
    // sat 0.001 is expected to leave the signal untouched, while the saturation test starts at
    // 0.0011, so the curve begins somewhere between. Width 0 leaves both sides at the mid signal.
    const Case cases[] = { { 0.0f, 1.0f }, { 0.001f, 1.0f }, { 0.0f, 0.5f }, { 0.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        rl.prepare (48000.0);
        for (int pass = 0; pass < 2; ++pass)
        {
            // The second pass uses new seeds after clear, showing that nothing left from the first
            // recording reaches the output.
            auto l = noise (3000, 1 + pass), r = noise (3000, 7 + pass);
            const auto inL = l, inR = r;
            runBlock (rl, reelsInput (1.0f, 0.0f, 0.0f, c.sat, c.width), l, &r);
            for (size_t i = 0; i < l.size(); ++i)
            {
                const float mid = (inL[i] + inR[i]) * 0.5f, side = (inL[i] - inR[i]) * 0.5f * c.width;
                ASSERT_NEAR (l[i], mid + side, 1e-6f) << i;
                ASSERT_NEAR (r[i], mid - side, 1e-6f) << i;
            }
            // At speed 1 both heads advance one sample per sample, so after 3000 samples both
            // stand at 3000.
            EXPECT_EQ (rl.readPos, 3000.0);
            EXPECT_EQ (rl.writePos, 3000);
            rl.clear();
            EXPECT_EQ (rl.readPos, 0.0);
            EXPECT_EQ (rl.writePos, 0);
            EXPECT_EQ (rl.buffer.data.getMagnitude (0, rl.length), 0.0f);
        }
    }
}

TEST_F (ReelsTest, SaturationFollowsTheNormalisedTanhCurve)
{
    const float sats[] = { 0.0011f, 0.3f, 1.0f };
    const float inputs[] = { 0.3f, -0.8f, 1.0f, 0.02f };
    for (float sat : sats)
    {
        rl.prepare (48000.0);
        std::vector<float> l (std::begin (inputs), std::end (inputs)), r = l;
        runBlock (rl, reelsInput (1.0f, 0.0f, 0.0f, sat), l, &r);
        // k grows from 1 at sat 0 to 5 at sat 1. Dividing by tanh(k) keeps full scale at full
        // scale: sat 0.3 gives k = 2.2, and an input of 1.0 maps to exactly 1.0.
        const double k = 1.0 + 4.0 * sat;
        for (size_t i = 0; i < l.size(); ++i)
        {
            const double expected = std::tanh (inputs[i] * k) / std::tanh (k);
            EXPECT_NEAR (l[i], expected, 2e-6) << sat << " " << inputs[i];
            EXPECT_NEAR (r[i], expected, 2e-6);
        }
    }
}

// At half speed the head falls back by half a sample per sample: it plays the
// input at half its rate and, after twelve seconds of playing, meets the write
// head again.
TEST_F (ReelsTest, HalfSpeedDriftsIntoOlderTapeAndWrapsAfterTwelveSeconds)
{
    // A ramp of 1e-5 per sample lets each output value name its read position: interpolating at
    // position i/2 returns 0.5e-5 × i.
    std::vector<float> l (40000), r (40000);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = 1e-5f * (float) i;
    runBlock (rl, reelsInput (0.5f), l, &r);
    for (size_t i = 1; i < l.size(); ++i)
        ASSERT_NEAR (l[i], 0.5e-5f * (float) i, 1e-6f) << i;

    // The read head loses 0.5 sample per sample, so after 576000 samples (twelve seconds at 48
    // kHz) it is a whole 288000-sample loop behind. This block brings the total to exactly that
    // count.
    std::vector<float> rest (576000 - 40000, 0.0f), restR = rest;
    runBlock (rl, reelsInput (0.5f), rest, &restR);
    EXPECT_EQ (rl.readPos, 0.0);
    EXPECT_EQ (rl.writePos, 0);
}

TEST_F (ReelsTest, ZeroSpeedWithWowOnlyRocksAroundOnePoint)
{
    // The wow offset sums to at most 2 × 0.04 / (2π × 0.7 / 48000) ≈ 873 samples.
    std::vector<float> l (48000 * 3, 0.1f), r = l;
    double furthest = 0.0;
    rl.setup (reelsInput (0.0f, 1.0f));
    // Blocks of 480 samples check the head's excursion 300 times over three seconds. The bounds
    // bracket the 873-sample limit from below and above.
    for (size_t start = 0; start < l.size(); start += 480)
    {
        rl.process (l.data() + start, r.data() + start, 480);
        furthest = std::max (furthest, loopDistance (rl.readPos, rl.length));
    }
    EXPECT_GT (furthest, 800.0);
    EXPECT_LT (furthest, 880.0);
}

TEST_F (ReelsTest, OffKeepsRecordingWhileHeadAndOscillatorsStandStill)
{
    // 700 samples at speed 0.8, with wow and flutter on, move the head and both phases away from
    // zero before the off block.
    std::vector<float> l (700, 0.2f), r (700, 0.2f);
    runBlock (rl, reelsInput (0.8f, 0.5f, 0.5f, 0.5f), l, &r);
    const double readPos = rl.readPos, wow = rl.wowPhase, flutter = rl.flutterPhase;
    const float head = rl.vis.heads[0].load();

    auto inL = noise (500, 3), inR = noise (500, 4);
    l = inL;
    r = inR;
    SlotInput in = reelsInput (0.8f, 0.5f, 0.5f, 0.5f);
    in.on = false;
    runBlock (rl, in, l, &r);

    // 700 samples before plus 500 while off: the write head keeps its pace even when the effect is
    // off.
    EXPECT_EQ (rl.writePos, 1200);
    EXPECT_EQ (rl.buffer.data.getSample (0, 700 + 99), inL[99]);
    EXPECT_EQ (rl.buffer.data.getSample (1, 700 + 99), inR[99]);
    EXPECT_EQ (rl.readPos, readPos);
    EXPECT_EQ (rl.wowPhase, wow);
    EXPECT_EQ (rl.flutterPhase, flutter);
    EXPECT_EQ (rl.vis.heads[0].load(), head);
    // head0 follows the write head as a fraction of the tape, here 1200 / 288000.
    EXPECT_FLOAT_EQ (rl.vis.head0.load(), 1200.0f / (float) rl.length);
}

TEST_F (ReelsTest, FrozenTapeKeepsPlayingWithoutBeingWritten)
{
    auto* t0 = rl.buffer.data.getWritePointer (0);
    auto* t1 = rl.buffer.data.getWritePointer (1);
    // A sawtooth repeating every 500 samples, negated on the right, so each output sample shows
    // which tape sample was read.
    for (int i = 0; i < rl.length; ++i)
    {
        t0[i] = (float) (i % 500) * 0.001f;
        t1[i] = -t0[i];
    }

    SlotInput in = reelsInput (1.0f);
    in.frozen = true;
    std::vector<float> l (1000, 0.9f), r (1000, 0.9f);
    runBlock (rl, in, l, &r);

    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_NEAR (l[(size_t) i], (float) (i % 500) * 0.001f, 1e-6f) << i;
        ASSERT_NEAR (r[(size_t) i], -(float) (i % 500) * 0.001f, 1e-6f) << i;
    }
    // Frozen, the write head stays at 0 and the tape keeps its values, while the read head still
    // travels 1000 samples at speed 1.
    EXPECT_EQ (rl.writePos, 0);
    EXPECT_EQ (t0[10], 10.0f * 0.001f);
    EXPECT_EQ (rl.readPos, 1000.0);
    EXPECT_EQ (rl.vis.head0.load(), 0.0f);
    EXPECT_FLOAT_EQ (rl.vis.heads[0].load(), 1000.0f / (float) rl.length);
    // Only head 0 is shown. The other heads report -1, and so do the region start and the slice
    // count.
    for (int h = 1; h < bryndle::kNumHeads; ++h)
        EXPECT_EQ (rl.vis.heads[h].load(), -1.0f);
    EXPECT_EQ (rl.vis.regionStart.load(), -1.0f);
    EXPECT_EQ (rl.vis.numSlices.load(), 0);
}

TEST_F (ReelsTest, OneChannelBlockRecordsBothSidesAndWritesChannelZero)
{
    auto l = noise (800, 5);
    const auto input = l;
    SlotInput in = reelsInput (1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // With mix 0.5 the output is half input and half wet signal. Both halves equal the input here,
    // since equal channels have a zero side, so the output equals the input.
    in.mix = 0.5f;
    runBlock (rl, in, l, nullptr);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (rl.buffer.data.getSample (0, (int) i), input[i]);
        ASSERT_EQ (rl.buffer.data.getSample (1, (int) i), input[i]);
        ASSERT_NEAR (l[i], input[i], 1e-6f) << i; // mid plus a zero side, half dry, half wet
    }
}

// At 48 kHz the wow phase advances by 2π × 0.7 / 48000 a sample and wraps after
// 1 / 0.7 s (68571.4 samples).
TEST_F (ReelsTest, WowPhaseWrapsAfterOnePeriod)
{
    const double inc = juce::MathConstants<double>::twoPi * 0.7 / 48000.0;
    // 68571 samples fall 0.4286 of a sample short of one 68571.4286-sample period, so the phase
    // stands 0.4286 increments below 2π. One sample more crosses the wrap and leaves 1 − 0.4286 =
    // 0.5714 increments.
    std::vector<float> l (68571, 0.0f), r = l;
    runBlock (rl, reelsInput (1.0f, 0.3f, 0.3f), l, &r);
    EXPECT_NEAR (rl.wowPhase, juce::MathConstants<double>::twoPi - 0.4286 * inc, 0.01 * inc);

    std::vector<float> one (1, 0.0f), oneR = one;
    runBlock (rl, reelsInput (1.0f, 0.3f, 0.3f), one, &oneR);
    EXPECT_NEAR (rl.wowPhase, 0.5714 * inc, 0.01 * inc);
    // Only the flutter phase's range, 0..2π, is checked here.
    EXPECT_GE (rl.flutterPhase, 0.0);
    EXPECT_LE (rl.flutterPhase, juce::MathConstants<double>::twoPi);
}

// A tiny negative tape position rounds up to exactly the tape length when it is
// brought into range; the read must take the tape's first sample, not one past
// its end.
TEST (Reels, PositionRoundingToTheLengthReadsTheStart)
{
    Reels rl;
    rl.prepare (48000.0);
    rl.buffer.channel (0)[0] = 0.25f;
    rl.buffer.channel (1)[0] = -0.5f;
    // -1e-12 is below the spacing of doubles near 288000, so adding the length rounds to exactly
    // 288000. The assertion confirms this before the block runs.
    rl.readPos = -1e-12;
    ASSERT_EQ (rl.readPos + (double) rl.length, (double) rl.length);

    auto in = reelsInput (1.0f);
    in.frozen = true; // keep the recording as set
    std::vector<float> l (1, 0.0f), r (1, 0.0f);
    runBlock (rl, in, l, &r);
    EXPECT_EQ (l[0], 0.25f);
    EXPECT_EQ (r[0], -0.5f);
}
