#include "AlgoTestSupport.h"
#include "Greyhole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using algotest::noise;
using algotest::runBlock;
using algotest::samplesOf;
using algotest::StereoBlock;
using bryndle::Greyhole;
using bryndle::SlotInput;

namespace
{
SlotInput echoInput (float delayMs, float feedback, float diffusion, float pitch, float width = 0.7f, float mix = 1.0f)
{
    return algotest::input ({ delayMs, feedback, diffusion, pitch }, width, mix);
}

// Moves every grain to a stretch of the buffer that holds silence for the test and
// keeps it open there (a window far longer than any test), so the output is the
// tap alone.
void parkVoices (Greyhole& g, double position)
{
    g.windowLength = 1 << 30;
    for (int v = 0; v < Greyhole::kNumVoices; ++v)
    {
        g.voices[v].position = position + 10.0 * v;
        g.voices[v].age = 1;
    }
}

// Circular distance between two buffer positions.
double ringDistance (double a, double b, int n)
{
    double d = std::fmod (std::abs (a - b), (double) n);
    return juce::jmin (d, (double) n - d);
}
} // namespace

TEST (GreyholePrepare, SizesTheBufferAndStaggersTheVoices)
{
    struct Case
    {
        double rate;
        int length, window;
    };
    for (const auto& c : { Case { 44100.0, 220500, 6615 }, Case { 48000.0, 240000, 7200 } })
    {
        SCOPED_TRACE (c.rate);
        Greyhole g;
        g.prepare (c.rate);
        EXPECT_TRUE (algotest::recordsLength (g, c.length));
        EXPECT_EQ (g.windowLength, c.window);
        EXPECT_EQ (g.writePos, 0);
        const double f[] = { 1.0, 1.1, 1.2, 1.3 };
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ (g.voices[v].position, (double) c.length * 0.3 * f[v]);
            EXPECT_EQ (g.voices[v].age, 4000 * v);
        }
    }
}

TEST (GreyholeDelay, TapSitsTheDelayBehindTheWriteHead)
{
    // With the grains parked on silence and no feedback, an impulse comes back once,
    // at half level, exactly D samples later.
    struct Case
    {
        double rate;
        float delayMs;
        int samples;
    };
    const Case cases[] = {
        { 44100.0, 20.0f, 882 },
        { 48000.0, 380.0f, 18240 },
        { 48000.0, 5.0f, 960 },      // raised to 20 ms
        { 2000.0, 20.0f, 64 },       // 40 samples, raised to 64
        { 48000.0, 3000.0f, 120000 } // held to half the buffer
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.delayMs << " ms");
        Greyhole g;
        g.prepare (c.rate);
        parkVoices (g, 1000.0); // ahead of the write head, never wrapping onto the impulse
        auto b = algotest::impulse (c.samples + 50);
        runBlock (g, echoInput (c.delayMs, 0.0f, 0.5f, 0.0f), b);
        for (int i = 0; i < b.size(); ++i)
        {
            ASSERT_EQ (b.l[(size_t) i], i == c.samples ? 0.5f : 0.0f) << i;
            ASSERT_EQ (b.r[(size_t) i], i == c.samples ? 0.5f : 0.0f) << i;
        }
        // Without feedback the buffer holds the input alone.
        EXPECT_EQ (g.buffer.data.getSample (0, 0), 1.0f);
        EXPECT_EQ (g.buffer.data.getSample (0, c.samples), 0.0f);
    }
}

TEST (GreyholeFeedback, FedBackShareIsClippedPerSample)
{
    for (float level : { 2.0f, -2.0f })
    {
        SCOPED_TRACE (level);
        Greyhole g;
        g.prepare (48000.0);
        for (int blk = 0; blk < 200; ++blk)
        {
            StereoBlock b (512, level);
            runBlock (g, echoInput (100.0f, 5.0f, 0.5f, 0.0f), b);
        }
        ASSERT_EQ (g.params.feedback, 0.85f);
        const int written = 200 * 512;
        float nearest = 10.0f;
        for (int c = 0; c < 2; ++c)
            for (int w = 0; w < written; ++w)
            {
                const float share = g.buffer.data.getSample (c, w) - level;
                ASSERT_LE (std::abs (share), 0.95f + 1e-6f) << w;
                nearest = juce::jmin (nearest, std::abs (g.buffer.data.getSample (c, w) - (level + std::copysign (0.95f, level))));
            }
        // A loud echo saturates the share exactly at the clip.
        EXPECT_EQ (nearest, 0.0f);
    }
}

TEST (GreyholeGrains, NewGrainsStartWithinTheSpreadAroundTheTap)
{
    struct Case
    {
        float diffusion;
        double halfSpread; // in units of D
        bool frozen;
    };
    for (const auto& c : { Case { 0.0f, 0.5, false }, Case { 1.0f, 1.5, false }, Case { 0.5f, 1.0, true } })
    {
        SCOPED_TRACE (testing::Message() << c.diffusion << (c.frozen ? " frozen" : ""));
        Greyhole g;
        g.prepare (48000.0);
        auto warm = noise (4096, 1);
        runBlock (g, echoInput (380.0f, 0.5f, c.diffusion, 0.0f), warm);

        const int D = 18240;
        auto in = echoInput (380.0f, 0.5f, c.diffusion, 0.0f);
        in.frozen = c.frozen;
        int starts = 0;
        for (int i = 0; i < 96000; ++i)
        {
            const double centre = (double) (g.writePos - D);
            float l = 0.1f, r = -0.1f;
            g.setup (in);
            g.process (&l, &r, 1);
            for (const auto& v : g.voices)
            {
                if (v.age != 1)
                    continue;
                ++starts;
                // The position has moved on by one ratio (1 at pitch 0) since its start.
                ASSERT_LE (ringDistance (v.position - 1.0, centre, g.length), c.halfSpread * D + 1e-6);
            }
        }
        EXPECT_GT (starts, 40);
        EXPECT_EQ (g.writePos, c.frozen ? 4096 : (4096 + 96000) % 240000);
    }
}

TEST (GreyholeGrains, VoicePansAndEnvelopeFollowWidthAndAge)
{
    // One voice at a time reads a stretch of ones a quarter into its window; the
    // others are parked on silence. The prepared window (7200 samples) and one set
    // by hand (1000) give the same envelope.
    struct Window
    {
        int length, age;
    };
    for (const auto& w : { Window { 7200, 1800 }, Window { 1000, 250 } })
        for (float width : { 0.0f, 0.5f, 1.0f })
            for (int voice = 0; voice < 4; ++voice)
            {
                SCOPED_TRACE (testing::Message() << "window " << w.length << " width " << width << " voice " << voice);
                Greyhole g;
                g.prepare (48000.0);
                parkVoices (g, 200000.0);
                for (int c = 0; c < 2; ++c)
                    for (int i = 100000; i < 100100; ++i)
                        g.buffer.data.setSample (c, i, 1.0f);
                g.windowLength = w.length;
                g.voices[voice].position = 100010.0;
                g.voices[voice].age = w.age;

                float l = 0.0f, r = 0.0f;
                g.setup (echoInput (380.0f, 0.5f, 0.5f, 0.0f, width));
                g.process (&l, &r, 1);

                const float pan = ((float) voice / 3.0f - 0.5f) * width + 0.5f;
                const float s = std::sin (0.25f * bryndle::kPi);
                const float env = s * s;
                EXPECT_NEAR (l, std::cos (pan * bryndle::kPi / 2.0f) * env * 0.375f, 1e-6f);
                EXPECT_NEAR (r, std::sin (pan * bryndle::kPi / 2.0f) * env * 0.375f, 1e-6f);
                EXPECT_EQ (width == 0.0f, l == r);
                EXPECT_EQ (g.voices[voice].age, w.age + 1);
            }
}

TEST (GreyholeGrains, VoicesReadAtThePitchRatioAndShowInTheDisplay)
{
    for (float pitch : { -12.0f, 0.0f, 7.0f, 12.0f })
    {
        SCOPED_TRACE (pitch);
        Greyhole g;
        g.prepare (48000.0);
        parkVoices (g, 150000.0);
        StereoBlock b (1000);
        runBlock (g, echoInput (380.0f, 0.5f, 0.5f, pitch), b);
        const double ratio = std::pow (2.0, pitch / 12.0);
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_NEAR (g.voices[v].position, 150000.0 + 10.0 * v + 1000 * ratio, 1e-6);
            EXPECT_FLOAT_EQ (g.vis.heads[v].load(), (float) g.voices[v].position / 240000.0f);
        }
        EXPECT_FLOAT_EQ (g.vis.head0.load(), 1000.0f / 240000.0f);
        for (int h = 4; h < 8; ++h)
            EXPECT_EQ (g.vis.heads[h].load(), -1.0f);
    }
}

TEST (GreyholeSetup, ClampsEachBlockValue)
{
    struct Case
    {
        float delay, feedback, diffusion, pitch;
    };
    const Case in[] = {
        { 5.0f, -1.0f, -1.0f, -30.0f },
        { 9000.0f, 2.0f, 3.0f, 40.0f },
        { 380.0f, 0.5f, 0.6f, 7.0f },
    };
    const Case out[] = {
        { 20.0f, 0.0f, 0.0f, -30.0f },
        { 9000.0f, 0.85f, 1.0f, 40.0f },
        { 380.0f, 0.5f, 0.6f, 7.0f },
    };
    Greyhole g;
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        g.setup (echoInput (in[i].delay, in[i].feedback, in[i].diffusion, in[i].pitch));
        EXPECT_EQ (g.params.delay, out[i].delay);
        EXPECT_EQ (g.params.feedback, out[i].feedback);
        EXPECT_EQ (g.params.diffusion, out[i].diffusion);
        EXPECT_EQ (g.params.pitch, out[i].pitch);
    }
}

TEST (GreyholeStates, OffStandsStillAndPassesTheBlock)
{
    Greyhole g;
    g.prepare (48000.0);
    auto warm = noise (20000, 2);
    runBlock (g, echoInput (300.0f, 0.6f, 0.7f, 5.0f), warm);

    const auto buffer = samplesOf (g.buffer.data);
    const int writePos = g.writePos;
    std::vector<double> positions;
    std::vector<int> ages;
    for (const auto& v : g.voices)
    {
        positions.push_back (v.position);
        ages.push_back (v.age);
    }
    const auto seed = g.random.getSeed();
    g.vis.head0.store (0.5f);
    g.vis.heads[6].store (0.5f);

    auto in = noise (512, 3);
    in.r[9] = std::numeric_limits<float>::infinity();
    auto b = in;
    auto s = echoInput (300.0f, 0.6f, 0.7f, 5.0f);
    s.on = false;
    runBlock (g, s, b);

    // Even a non-finite input sample passes untouched.
    EXPECT_EQ (std::memcmp (b.l.data(), in.l.data(), 512 * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (b.r.data(), in.r.data(), 512 * sizeof (float)), 0);
    EXPECT_EQ (samplesOf (g.buffer.data), buffer);
    EXPECT_EQ (g.writePos, writePos);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ (g.voices[v].position, positions[(size_t) v]);
        EXPECT_EQ (g.voices[v].age, ages[(size_t) v]);
    }
    EXPECT_EQ (g.random.getSeed(), seed);
    // The display is still written while off.
    EXPECT_FLOAT_EQ (g.vis.head0.load(), (float) writePos / 240000.0f);
    EXPECT_EQ (g.vis.heads[6].load(), -1.0f);
}

TEST (GreyholeStates, ClearEmptiesTheBufferAndRestartsTheWindows)
{
    Greyhole g;
    g.prepare (48000.0);
    auto warm = noise (20000, 4);
    runBlock (g, echoInput (300.0f, 0.6f, 0.7f, 5.0f), warm);
    std::vector<double> positions;
    for (const auto& v : g.voices)
        positions.push_back (v.position);

    g.clear();
    for (float v : samplesOf (g.buffer.data))
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (g.writePos, 0);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ (g.voices[v].age, 0);
        EXPECT_EQ (g.voices[v].position, positions[(size_t) v]);
    }
}

TEST (GreyholeDisplay, WaveformRecordsTheMeanOfTheWrittenPair)
{
    Greyhole g;
    g.prepare (48000.0);
    StereoBlock b (1300, 1.0f, 0.5f);
    b.l[17] = -3.0f; // the peak is taken of the absolute mean
    runBlock (g, echoInput (380.0f, 0.0f, 0.5f, 0.0f), b);
    // 1250 samples per bin: bin 0 is complete, bin 1 is being filled.
    EXPECT_EQ (g.vis.wave[0].load(), 1.25f);
    EXPECT_EQ (g.vis.curBin.load(), 1);
    EXPECT_EQ (g.vis.binPeak.load(), 0.75f);

    // Frozen, nothing is recorded.
    StereoBlock more (2000, 2.0f);
    auto s = echoInput (380.0f, 0.0f, 0.5f, 0.0f);
    s.frozen = true;
    runBlock (g, s, more);
    EXPECT_EQ (g.writePos, 1300);
    EXPECT_EQ (g.vis.curBin.load(), 1);
    EXPECT_EQ (g.vis.binPeak.load(), 0.75f);
    EXPECT_EQ (g.vis.wave[1].load(), 0.0f);
}

TEST (GreyholeFreeze, TapKeepsCyclingThroughTheHeldDelay)
{
    // A frozen echo repeats the last D held samples in a loop, like an echo at full
    // feedback, instead of holding one sample as a constant offset. The first frozen
    // tap follows on from the last unfrozen one; on release the plain tap resumes.
    Greyhole g;
    g.prepare (48000.0);
    parkVoices (g, 180000.0);
    const int D = 960; // 20 ms

    StereoBlock ramp (3000);
    for (int i = 0; i < ramp.size(); ++i)
    {
        ramp.l[(size_t) i] = (float) (i + 1) / 4096.0f;
        ramp.r[(size_t) i] = -(float) (i + 1) / 4096.0f;
    }
    runBlock (g, echoInput (20.0f, 0.0f, 0.5f, 0.0f), ramp);
    ASSERT_EQ (g.writePos, 3000);
    const auto held = samplesOf (g.buffer.data);

    auto frozen = echoInput (20.0f, 0.0f, 0.5f, 0.0f);
    frozen.frozen = true;
    StereoBlock b (5 * D / 2, 0.3f);
    runBlock (g, frozen, b);
    for (int t = 0; t < b.size(); ++t)
    {
        const int k = 3000 - D + t % D;
        ASSERT_EQ (b.l[(size_t) t], 0.5f * held[(size_t) k]) << t;
        ASSERT_EQ (b.r[(size_t) t], 0.5f * held[240000 + (size_t) k]) << t;
    }
    EXPECT_EQ (b.l[0], 0.5f * (float) (3000 - D + 1) / 4096.0f);
    EXPECT_EQ (g.writePos, 3000);
    EXPECT_EQ (samplesOf (g.buffer.data), held);

    // Released: the tap is again D behind the write head, which moves on.
    StereoBlock after (4);
    runBlock (g, echoInput (20.0f, 0.0f, 0.5f, 0.0f), after);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (after.l[(size_t) t], 0.5f * held[(size_t) (3000 - D + t)]) << t;
    EXPECT_EQ (g.writePos, 3004);
}
