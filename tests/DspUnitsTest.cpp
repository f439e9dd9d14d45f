/*
 * Tests three DSP units by reading their public state directly: DriftMod's five lanes (from, to,
 * inc, phase, out) as advance moves them along raised-cosine segments, SharedFilter's on flags,
 * clamped last values and per-channel coefficients after setParams, and ScaleQuant::quantize on
 * fixed pitches and on every degree of each scale. Most expectations are exact equalities, so a
 * change of formula, clamp or rounding order shows up here.
 */
#include "DriftMod.h"
#include "ScaleQuant.h"
#include "SharedFilter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using bryndle::DriftMod;
using bryndle::ScaleQuant;
using bryndle::SharedFilter;

TEST (DriftMod, StartsAtZeroAndFollowsTheRaisedCosine)
{
    // Advancing before prepare must leave every output at zero.
    DriftMod unprepared;
    unprepared.advance (512);
    for (float v : unprepared.out)
        EXPECT_EQ (v, 0.0f);

    DriftMod mod;
    mod.prepare (48000.0);
    for (int k = 0; k < 5; ++k)
    {
        // Nothing has advanced yet, so every lane still sits at its start value of zero.
        EXPECT_EQ (mod.out[k], 0.0f);
        EXPECT_GE (mod.to[k], -1.0f);
        EXPECT_LT (mod.to[k], 1.0f);
        // Segments last 3 to 9 seconds.
        EXPECT_LE (mod.inc[k], 1.0 / (3.0 * 48000.0));
        EXPECT_GT (mod.inc[k], 1.0 / (9.0 * 48000.0));
    }

    // Targets and increments are copied before the block, so the expected outputs come from the
    // values the segments were drawn with, whatever advance does to the live fields.
    float to[5];
    double inc[5];
    std::copy (std::begin (mod.to), std::end (mod.to), to);
    std::copy (std::begin (mod.inc), std::end (mod.inc), inc);
    mod.advance (512);
    for (int k = 0; k < 5; ++k)
    {
        // From a start of zero, 512 samples give phase 512 * inc and output to * (0.5 - 0.5 cos(pi
        // * phase)). For example, inc = 1 / 144000 gives phase 0.00356 and a weight of about
        // 3.1e-5. The weight is built in double and cast once, and the comparison is exact.
        const auto w = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * 512.0 * inc[k]));
        EXPECT_EQ (mod.out[k], to[k] * w);
    }
}

TEST (DriftMod, WrapTakesTheTargetAsTheNextStartAndDrawsOnce)
{
    DriftMod mod;
    mod.prepare (48000.0);
    // A segment drawn with r2 = 0 spans 281.25 blocks of 512 samples.
    mod.inc[0] = 1.0 / (3.0 * 48000.0);
    // The target held now must become the start of the next segment once the phase passes 1.
    const float target = mod.to[0];
    // 281 blocks reach phase 143872 / 144000 = 0.99911, still inside the first segment.
    for (int b = 0; b < 281; ++b)
        mod.advance (512);
    EXPECT_LT (mod.phase[0], 1.0);
    EXPECT_EQ (mod.from[0], 0.0f);
    // The 282nd block takes the phase to 144384 / 144000, so the lane wraps and keeps the 384
    // leftover samples, which is 0.75 of a block.
    mod.advance (512);
    EXPECT_EQ (mod.from[0], target);
    EXPECT_NEAR (mod.phase[0], 0.75 * 512.0 / 144000.0, 1e-12);

    // A block longer than a whole segment keeps only the fraction.
    mod.inc[1] = 1.0 / 1000.0;
    // With inc 1/1000 and phase 0.5, 2250 samples add 2.25, crossing two segment ends and landing
    // at 2.75.
    mod.phase[1] = 0.5;
    const float before = mod.to[1];
    mod.advance (2250);
    // Only one wrap is taken per call. The start becomes the target held before the block, not one
    // drawn along the way, and the phase keeps just the fraction 0.75.
    EXPECT_EQ (mod.from[1], before);
    EXPECT_NEAR (mod.phase[1], 0.75, 1e-12);
}

TEST (DriftMod, ValuesStayInRangeAndInstancesDiffer)
{
    // Two instances prepared at the same rate must not move in lockstep, so each draws its own
    // sequence. 20000 blocks of 4096 samples at 44.1 kHz cover about 1857 seconds, which is many
    // segments per lane.
    DriftMod a, b;
    a.prepare (44100.0);
    b.prepare (44100.0);
    bool differ = false;
    for (int i = 0; i < 20000; ++i)
    {
        a.advance (4096);
        b.advance (4096);
        for (int k = 0; k < 5; ++k)
        {
            // ASSERT stops at the first value outside [-1, 1) instead of flooding the log across
            // thousands of blocks.
            ASSERT_GE (a.out[k], -1.0f);
            ASSERT_LT (a.out[k], 1.0f);
            differ = differ || a.out[k] != b.out[k];
        }
    }
    EXPECT_TRUE (differ);
}

TEST (SharedFilter, ActivationThresholdsAndClamps)
{
    struct Case
    {
        float hp, lp, q;
        bool hpOn, lpOn;
        float lastHp, lastLp, lastQ;
    };
    // The rows put the high-pass switch-on between 21 and 21.5 Hz and the low-pass one between
    // 19500 and 19499 Hz. Out-of-range values are clamped: a 9000 Hz high-pass becomes 5000, a 100
    // Hz low-pass becomes 200 and Q 3 becomes 1.5. The clamped values are what lastHp, lastLp and
    // lastQ keep.
    const Case cases[] = {
        { 20.0f, 20000.0f, 0.707f, false, false, 20.0f, 20000.0f, 0.707f },
        { 21.0f, 19500.0f, 0.707f, false, false, 21.0f, 19500.0f, 0.707f },
        { 21.5f, 19499.0f, 0.707f, true, true, 21.5f, 19499.0f, 0.707f },
        { 9000.0f, 100.0f, 3.0f, true, true, 5000.0f, 200.0f, 1.5f },
        { 5.0f, 30000.0f, 0.1f, false, false, 20.0f, 20000.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SharedFilter f;
        f.prepare (48000.0);
        f.setParams (c.hp, c.lp, c.q);
        EXPECT_EQ (f.hpOn, c.hpOn) << c.hp;
        EXPECT_EQ (f.lpOn, c.lpOn) << c.lp;
        EXPECT_EQ (f.lastHp, c.lastHp);
        EXPECT_EQ (f.lastLp, c.lastLp);
        EXPECT_EQ (f.lastQ, c.lastQ);
    }
}

TEST (SharedFilter, CoefficientsAreTheFrameworkDesignsBitForBit)
{
    // Each step: the rate it is prepared at (0 = no new prepare), the values
    // handed in and the clamped design both channels must then hold.
    struct Step
    {
        double rate;
        float hp, lp, q;
        float designHp, designLp, designQ;
    };
    // Each step changes one value, so a new high-pass, low-pass or Q on its own must each trigger
    // a fresh design. The 96 kHz step repeats the previous values, so a new rate on its own must
    // trigger one too.
    const Step steps[] = {
        { 48000.0, 20.0f, 20000.0f, 0.707f, 20.0f, 20000.0f, 0.707f },
        { 0.0, 500.0f, 5000.0f, 0.707f, 500.0f, 5000.0f, 0.707f },
        { 0.0, 600.0f, 5000.0f, 0.707f, 600.0f, 5000.0f, 0.707f },
        { 0.0, 600.0f, 3000.0f, 0.707f, 600.0f, 3000.0f, 0.707f },
        { 0.0, 600.0f, 3000.0f, 1.3f, 600.0f, 3000.0f, 1.3f },
        { 0.0, 9000.0f, 100.0f, 3.0f, 5000.0f, 200.0f, 1.5f },
        { 0.0, 5.0f, 30000.0f, 0.1f, 20.0f, 20000.0f, 0.5f },
        { 96000.0, 5.0f, 30000.0f, 0.1f, 20.0f, 20000.0f, 0.5f },
        { 0.0, 1234.5f, 7777.7f, 0.9f, 1234.5f, 7777.7f, 0.9f },
    };
    using Coeffs = juce::dsp::IIR::Coefficients<float>;
    // Coefficient arrays must match in size and in every element exactly, not within a tolerance.
    auto expectSame = [] (const Coeffs& expected, const Coeffs& actual, const char* what, int step) {
        ASSERT_EQ (actual.coefficients.size(), expected.coefficients.size()) << what << " at step " << step;
        for (int i = 0; i < expected.coefficients.size(); ++i)
            EXPECT_EQ (actual.coefficients[i], expected.coefficients[i]) << what << " [" << i << "] at step " << step;
    };

    SharedFilter f;
    double rate = 0.0;
    for (int s = 0; s < (int) std::size (steps); ++s)
    {
        const auto& step = steps[s];
        // The local rate records each prepare, and the reference designs use it for the steps that
        // do not prepare.
        if (step.rate > 0.0)
            f.prepare (rate = step.rate);
        f.setParams (step.hp, step.lp, step.q);
        const auto hp = Coeffs::makeHighPass (rate, step.designHp, step.designQ);
        const auto lp = Coeffs::makeLowPass (rate, step.designLp, step.designQ);
        // Both channels of each section hold the same design, including a section that is switched
        // off.
        for (int c = 0; c < 2; ++c)
        {
            expectSame (*hp, *f.hp[c].coefficients, "high-pass", s);
            expectSame (*lp, *f.lp[c].coefficients, "low-pass", s);
        }
    }
}

TEST (SharedFilter, InactiveSectionsPassTheSignalAndMonoLeavesChannelOne)
{
    SharedFilter f;
    f.prepare (48000.0);
    float x[64];
    for (int i = 0; i < 64; ++i)
        x[i] = std::sin ((float) i * 0.3f);
    float y[64];
    std::copy (x, x + 64, y);
    // 20 Hz and 20000 Hz leave both sections off, so even with Q 1.4 the block comes out
    // bit-identical.
    f.setParams (20.0f, 20000.0f, 1.4f);
    f.processChannel (0, y, 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (y[i], x[i]);

    // A 1000 Hz high-pass is on, so the same input now changes.
    f.setParams (1000.0f, 20000.0f, 0.707f);
    f.processChannel (0, y, 64);
    EXPECT_NE (y[10], x[10]);
    // Channel 1's state was never touched: it starts from silence.
    float z[64];
    std::copy (x, x + 64, z);
    SharedFilter fresh;
    fresh.prepare (48000.0);
    fresh.setParams (1000.0f, 20000.0f, 0.707f);
    // Channel 1 of the used filter and of a fresh one with the same settings must give identical
    // output, which shows the passes over channel 0 left channel 1 alone.
    f.processChannel (1, z, 64);
    float w[64];
    std::copy (x, x + 64, w);
    fresh.processChannel (1, w, 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (z[i], w[i]);
}

TEST (ScaleQuant, SnapsToTheNearestDegreeWithTiesDown)
{
    struct Case
    {
        int scale;
        float in, out;
    };
    // Ties resolve downward. In the major scale, 1.0 is midway between degrees 0 and 2 and gives
    // 0, while 1.4 is nearer 2. -0.5 lies between -1 (degree 11 of the octave below) and 0 and
    // gives -1. With degrees 0 and 7, 3.5 gives 0 while 3.6 gives 7. Indices 0, 5 and -1 return
    // the input unchanged.
    const Case cases[] = {
        { 1, 1.4f, 2.0f }, { 1, 1.0f, 0.0f }, { 1, 11.5f, 11.0f }, { 1, -0.5f, -1.0f }, { 1, 24.0f, 24.0f }, { 1, -12.0f, -12.0f },
        { 2, 4.0f, 3.0f }, { 2, 6.2f, 7.0f },
        { 3, 5.5f, 4.0f }, { 3, 10.6f, 12.0f },
        { 4, 3.5f, 0.0f }, { 4, 3.6f, 7.0f }, { 4, 9.6f, 12.0f }, { 4, -2.5f, -5.0f }, { 4, -2.4f, 0.0f },
        { 0, 1.37f, 1.37f }, { 5, 1.37f, 1.37f }, { -1, 1.37f, 1.37f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScaleQuant::quantize (c.in, c.scale), c.out) << "scale " << c.scale << " in " << c.in;

    // Every degree of every scale, in the octave below, the root octave and the
    // one above: a pitch 0.4 semitones to either side snaps onto the degree, and
    // the pitch half-way to the next degree up (the next octave's root after the
    // last) ties down onto it.
    struct Scale
    {
        const char* name;
        int index;
        std::vector<int> degrees;
    };
    const Scale scales[] = {
        { "Major", 1, { 0, 2, 4, 5, 7, 9, 11 } },
        { "Minor", 2, { 0, 2, 3, 5, 7, 8, 10 } },
        { "Penta", 3, { 0, 2, 4, 7, 9 } },
        { "Oct+5th", 4, { 0, 7 } },
    };
    for (const auto& scale : scales)
        for (int octave = -1; octave <= 1; ++octave)
            for (size_t d = 0; d < scale.degrees.size(); ++d)
            {
                const int degree = 12 * octave + scale.degrees[d];
                // After the last degree, the next one up is the root of the following octave, 12
                // above this octave's root.
                const int next = 12 * octave + (d + 1 < scale.degrees.size() ? scale.degrees[d + 1] : 12);
                // Midpoints of whole-semitone degrees are exact halves in float, so the tie case
                // is hit exactly. For example, pentatonic degree 4 with next 7 gives 5.5, which
                // must come back as 4.
                for (float in : { (float) degree - 0.4f, (float) degree + 0.4f, 0.5f * (float) (degree + next) })
                    EXPECT_EQ (ScaleQuant::quantize (in, scale.index), (float) degree)
                        << scale.name << " snaps " << juce::String (in, 1) << " to its degree " << degree;
            }
}
