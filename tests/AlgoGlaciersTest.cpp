/*
 * Tests a four-voice reader that records stereo input into a twelve-second buffer and plays it
 * back through windowed voices. The tests read its fields directly to check each stage.
 * Preparation sizes the buffer and staggers the voices. Setup clamps the block values and turns
 * the window time into a window length in samples. Each processed sample records the input, then
 * moves each voice's position by stretch times the pitch ratio. A voice restarts once its age
 * reaches the window length. The output is the sin²-enveloped, panned sum of the voices, blended
 * with the dry input by mix.
 */
#include "AlgoTestSupport.h"
#include "Glaciers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using algotest::StereoBlock;
using bryndle::Glaciers;
using bryndle::SlotInput;

namespace
{
SlotInput glaciersInput (float stretch = 0.1f, float window = 500.0f, float diffusion = 0.5f, float pitch = 0.0f,
                         float width = 1.0f, float mix = 1.0f)
{
    return algotest::input ({ stretch, window, diffusion, pitch }, width, mix);
}

// Runs n samples of a stereo ramp through the algorithm as one block and returns the level sum.
float runStereo (Glaciers& g, int n)
{
    // Left is a ramp that repeats every 500 samples, and right is minus half of it, so the two
    // recorded channels differ and a one-sided mix-up would show.
    StereoBlock b (n);
    for (int i = 0; i < n; ++i)
    {
        b.l[(size_t) i] = 0.001f * (float) (i % 500);
        b.r[(size_t) i] = -0.5f * b.l[(size_t) i];
    }
    return algotest::process (g, b);
}

// Gives the signed step from b to a on a ring of n samples, folded into [-n/2, n/2). For example,
// with a = 1 and b = n - 1, fmod gives 2 - n, which is below -n/2, so adding n returns 2 rather
// than a near-full-buffer jump backwards.
double circularDistance (double a, double b, double n)
{
    double d = std::fmod (a - b, n);
    if (d >= n * 0.5)
        d -= n;
    if (d < -n * 0.5)
        d += n;
    return d;
}
} // namespace

TEST (Glaciers, PreparationSizesBufferAndStaggersVoices)
{
    Glaciers g;
    for (double rate : { 44100.0, 48000.0 })
    {
        g.prepare (rate);
        // Twelve seconds of samples: 576000 at 48 kHz and 529200 at 44.1 kHz.
        const int len = (int) (12.0 * rate);
        EXPECT_TRUE (algotest::recordsLength (g, len));
        EXPECT_EQ (g.writePos, 0);
        EXPECT_EQ (g.windowLength, (int) (0.5 * rate));
        for (int v = 0; v < 4; ++v)
        {
            // Voices start a quarter of the buffer apart. Their ages are 8000 samples apart, so at
            // 48 kHz voice 3 (age 24000) sits exactly at the 500 ms window length.
            EXPECT_DOUBLE_EQ (g.voices[v].position, len * v * 0.25);
            EXPECT_EQ (g.voices[v].age, 8000 * v);
        }

        // Moves the state on before the next preparation, so the reset below is checked against a
        // used instance.
        g.setup (glaciersInput());
        runStereo (g, 300);
    }

    // A second preparation at the same rate clears and restarts everything.
    g.prepare (48000.0);
    EXPECT_EQ (g.writePos, 0);
    EXPECT_EQ (g.buffer.data.getMagnitude (0, g.length), 0.0f);
    // Voice 3's staggered age returns after the reset.
    EXPECT_EQ (g.voices[3].age, 24000);
}

TEST (Glaciers, SetupClampsBlockValues)
{
    struct Case
    {
        double rate;
        SlotInput in;
        float stretch, window, diffusion, pitch;
        int windowLength;
    };
    // The expected window length is window milliseconds times rate over 1000, truncated and held
    // to at least 64 samples. At 1000 Hz, 50 ms gives 50, which is raised to 64. 64.9 ms truncates
    // to 64, and 66 ms stays 66. Stretch is held to at least 0.02 and diffusion to 0..1, while
    // pitch passes unclamped here.
    const Case cases[] = {
        { 48000.0, glaciersInput (0.1f, 500.0f, 0.5f, 0.0f), 0.1f, 500.0f, 0.5f, 0.0f, 24000 },
        { 48000.0, glaciersInput (0.001f, 10.0f, -1.0f, 30.0f), 0.02f, 50.0f, 0.0f, 30.0f, 2400 },
        { 48000.0, glaciersInput (3.0f, 5000.0f, 2.0f, -40.0f), 1.0f, 5000.0f, 1.0f, -40.0f, 240000 },
        { 44100.0, glaciersInput (0.5f, 50.0f, 0.2f, 7.0f), 0.5f, 50.0f, 0.2f, 7.0f, 2205 },
        { 1000.0, glaciersInput (0.5f, 50.0f), 0.5f, 50.0f, 0.5f, 0.0f, 64 },
        { 1000.0, glaciersInput (0.5f, 64.9f), 0.5f, 64.9f, 0.5f, 0.0f, 64 },
        { 1000.0, glaciersInput (0.5f, 66.0f), 0.5f, 66.0f, 0.5f, 0.0f, 66 },
    };

    for (const auto& c : cases)
    {
        Glaciers g;
        g.prepare (c.rate);
        SCOPED_TRACE (c.windowLength);
        g.setup (c.in);
        EXPECT_FLOAT_EQ (g.params.stretch, c.stretch);
        EXPECT_FLOAT_EQ (g.params.window, c.window);
        EXPECT_FLOAT_EQ (g.params.diffusion, c.diffusion);
        EXPECT_FLOAT_EQ (g.params.pitch, c.pitch);
        EXPECT_EQ (g.windowLength, c.windowLength);
    }

    // The window length follows the block value even before preparation.
    Glaciers unprepared;
    unprepared.setup (glaciersInput (0.1f, 100.0f));
    // With no preparation, 100 ms gives 4410 samples, so setup works from a 44.1 kHz rate until
    // prepare sets another.
    EXPECT_EQ (unprepared.windowLength, 4410);
}

TEST (Glaciers, WithoutDiffusionVoicesMoveSteadilyAtTheRatio)
{
    struct Case
    {
        float stretch, pitch;
        double ratio;
    };
    // The ratio is stretch times 2^(pitch/12). For example, 0.1 at +12 semitones moves a voice 0.2
    // samples per output sample, and 0.1 at -12 moves it 0.05.
    const Case cases[] = {
        { 0.1f, 0.0f, 0.1 },
        { 0.02f, 0.0f, 0.02 }, // a fiftieth of real time
        { 0.1f, 12.0f, 0.2 },
        { 0.1f, -12.0f, 0.05 },
        { 1.0f, 7.0f, std::pow (2.0, 7.0 / 12.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ratio);
        Glaciers g;
        g.prepare (48000.0);
        const double n = g.length;
        // Diffusion 0 means no random jump on restart, so positions follow the ratio exactly.
        g.setup (glaciersInput (c.stretch, 500.0f, 0.0f, c.pitch));
        constexpr int kSamples = 3000;
        runStereo (g, kSamples);

        // Voices 0-2 go on in their staggered windows; voice 3 starts at the
        // window length and so restarts on the first sample.
        const int ages[] = { kSamples, 8000 + kSamples, 16000 + kSamples, kSamples };
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ (g.voices[v].age, ages[v]);
            EXPECT_NEAR (g.voices[v].position, n * v * 0.25 + kSamples * c.ratio, 1e-3);
            EXPECT_FLOAT_EQ (g.vis.heads[v].load(), (float) g.voices[v].position / (float) n);
        }
        for (int v = 1; v < 4; ++v)
            EXPECT_NEAR (g.voices[v].position - g.voices[v - 1].position, n * 0.25, 1e-6);

        EXPECT_FLOAT_EQ (g.vis.head0.load(), (float) kSamples / (float) n);
        // Only the four voice heads are shown; the other heads and the region and slice displays
        // stay unused.
        for (int h = 4; h < 8; ++h)
            EXPECT_EQ (g.vis.heads[h].load(), -1.0f);
        EXPECT_EQ (g.vis.regionStart.load(), -1.0f);
        EXPECT_EQ (g.vis.numSlices.load(), 0);
    }
}

// Holds for every draw: windows restart exactly every window length, a restart
// jumps at most a fifth of the buffer, and positions never leave the buffer.
TEST (Glaciers, WindowRestartsAndDiffusionJumpsStayInBounds)
{
    Glaciers g;
    g.prepare (48000.0);
    const double n = g.length;
    // At 48 kHz, a 50 ms window gives 2400 samples, so a 12017-sample run covers several restarts.
    // Full diffusion makes the restart jumps as large as they get.
    g.setup (glaciersInput (0.5f, 50.0f, 1.0f, 0.0f)); // windows of 2400 samples
    const int w = g.windowLength;
    ASSERT_EQ (w, 2400);
    // Taken through float because the stretch is stored as a float, so the expected step matches
    // the step applied.
    const double ratio = (double) 0.5f;

    int lastRestart[4] = { -1, -1, -1, -1 };
    int restarts[4] = {};
    for (int i = 0; i < 5 * w + 17; ++i)
    {
        // A copy of every voice before the sample, so each voice's age and position change can be
        // judged on its own.
        Glaciers::Voice before[4];
        std::copy (std::begin (g.voices), std::end (g.voices), before);

        float l = 0.25f, r = -0.25f;
        g.process (&l, &r, 1);

        for (int v = 0; v < 4; ++v)
        {
            const auto& now = g.voices[v];
            ASSERT_GE (now.position, 0.0);
            ASSERT_LT (now.position, n);
            const double moved = circularDistance (now.position, before[v].position, n);
            // A restart shows as an age of 1 after an age at or above the window length. Any other
            // sample must simply age by one and move by the ratio.
            if (now.age == 1 && before[v].age >= w)
            {
                // Voices 1 to 3 were older than the new window and restart at once.
                if (i == 0)
                {
                    EXPECT_GE (v, 1);
                }
                if (lastRestart[v] >= 0)
                {
                    EXPECT_EQ (i - lastRestart[v], w);
                }
                lastRestart[v] = i;
                ++restarts[v];
                // A restart may add a random jump on top of the normal step, but never more than a
                // fifth of the buffer in either direction.
                EXPECT_LE (std::abs (moved - ratio), 0.2 * n);
            }
            else
            {
                EXPECT_EQ (now.age, before[v].age + 1);
                EXPECT_NEAR (moved, ratio, 1e-6);
            }
        }
    }
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ (restarts[v], v == 0 ? 5 : 6);
}

TEST (Glaciers, OutputIsTheEnvelopedPannedSumOfVoices)
{
    struct Case
    {
        int voice;
        float ageFraction; // of the window
        float width;
        float pan;
        float env;
        float mix;
    };
    // Pan is 0.5 + width × (voice/4 − 0.5), so with width 1 the voices sit at 0, 0.25, 0.5 and
    // 0.75. Envelope sin²(π·age/window) is 1 at half the window and 0.5 at a quarter.
    const Case cases[] = {
        { 0, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f },
        { 1, 0.5f, 1.0f, 0.25f, 1.0f, 1.0f },
        { 2, 0.5f, 1.0f, 0.5f, 1.0f, 1.0f },
        { 3, 0.5f, 1.0f, 0.75f, 1.0f, 1.0f },
        { 0, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f }, // width 0 centres every voice
        { 3, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f },
        { 0, 0.5f, 0.5f, 0.25f, 1.0f, 1.0f },
        { 1, 0.25f, 1.0f, 0.25f, 0.5f, 1.0f },
        { 2, 0.5f, 1.0f, 0.5f, 1.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.voice * 100 + (int) (c.width * 10));
        Glaciers g;
        g.prepare (48000.0);
        // A held buffer of a ramp and a constant, so the interpolation shows in the result.
        algotest::holdRecording (g, glaciersInput (0.1f, 500.0f, 0.0f, 0.0f, c.width, c.mix),
                                 [] (int ch, int i) { return ch == 0 ? 1e-5f * (float) i : 0.5f; });
        const int w = g.windowLength;
        for (auto& v : g.voices)
            v.age = 0; // silent: sin²(0)
        g.voices[c.voice].age = (int) ((float) w * c.ageFraction);
        // A fractional position: the left read is the ramp value interpolated at 1000.25, and the
        // right read is the constant 0.5.
        g.voices[c.voice].position = 1000.25;

        float l = 0.2f, r = -0.2f;
        const float s = g.process (&l, &r, 1);

        const float gl = std::cos (c.pan * bryndle::kPi * 0.5f);
        const float gr = std::sin (c.pan * bryndle::kPi * 0.5f);
        const float s0 = 1e-5f * 1000.25f;
        const float wetL = gl * c.env * s0 * 0.375f;
        const float wetR = gr * c.env * 0.5f * 0.375f;
        EXPECT_NEAR (l, 0.2f * (1.0f - c.mix) + wetL * c.mix, 1e-6f);
        EXPECT_NEAR (r, -0.2f * (1.0f - c.mix) + wetR * c.mix, 1e-6f);
        // The returned level is the sum of the squared wet samples, taken before the dry/wet mix.
        EXPECT_NEAR (s, wetL * wetL + wetR * wetR, 1e-7f);
    }
}

TEST (Glaciers, OffKeepsRecordingWhileVoicesAndOutputStandStill)
{
    Glaciers g;
    g.prepare (48000.0);
    auto in = glaciersInput();
    in.on = false;
    g.setup (in);
    const auto before0 = g.voices[0], before3 = g.voices[3];

    StereoBlock b (algotest::ramp (700, 0.001f, 0.3f), std::vector<float> (700, -0.1f));
    const auto l0 = b.l;
    algotest::process (g, b);

    // Recording goes on while off, and the shown write head follows it, but the voices neither
    // move nor age.
    EXPECT_EQ (g.writePos, 700);
    EXPECT_EQ (g.buffer.channel (0)[699], l0[699]);
    EXPECT_EQ (g.buffer.channel (1)[10], -0.1f);
    EXPECT_EQ (g.voices[0].position, before0.position);
    EXPECT_EQ (g.voices[0].age, before0.age);
    EXPECT_EQ (g.voices[3].age, before3.age);
    EXPECT_FLOAT_EQ (g.vis.head0.load(), 700.0f / (float) g.length);
}

TEST (Glaciers, FreezeHoldsTheBufferWhileVoicesWander)
{
    Glaciers g;
    g.prepare (48000.0);
    g.setup (glaciersInput (0.1f, 500.0f, 0.0f));
    runStereo (g, 1000);
    const auto held = std::vector<float> (g.buffer.channel (0), g.buffer.channel (0) + 2000);
    const double pos = g.voices[0].position;

    auto in = glaciersInput (0.1f, 500.0f, 0.0f);
    in.frozen = true;
    g.setup (in);
    runStereo (g, 1000);

    // The write position stays where the first run left it. The first 2000 buffer samples are
    // unchanged.
    EXPECT_EQ (g.writePos, 1000);
    EXPECT_EQ (std::vector<float> (g.buffer.channel (0), g.buffer.channel (0) + 2000), held);
    // Voice 0 was at age 1000, far below the 24000-sample window, so it moves 1000 × 0.1f with no
    // restart.
    EXPECT_NEAR (g.voices[0].position, pos + 1000 * (double) 0.1f, 1e-6);
}

TEST (Glaciers, ClearEmptiesBufferAndRestartsWindowsInPlace)
{
    Glaciers g;
    g.prepare (48000.0);
    g.setup (glaciersInput (0.1f, 500.0f, 0.0f));
    runStereo (g, 5000);
    double positions[4];
    for (int v = 0; v < 4; ++v)
        positions[v] = g.voices[v].position;

    g.clear();
    EXPECT_EQ (g.buffer.data.getMagnitude (0, g.length), 0.0f);
    EXPECT_EQ (g.writePos, 0);
    for (int v = 0; v < 4; ++v)
    {
        // Clearing restarts every window at age 0 but leaves each voice at its position.
        EXPECT_EQ (g.voices[v].age, 0);
        EXPECT_EQ (g.voices[v].position, positions[v]);
    }
}

TEST (Glaciers, OneChannelBlockRecordsOnBothSides)
{
    algotest::MonoAndStereoPair<Glaciers> pair (48000.0, glaciersInput (0.3f, 60.0f, 0.0f, 5.0f, 0.6f, 0.7f));
    pair.process (algotest::sine (2048, 0.01f));
    const auto& mono = pair.mono.buffer;
    // A single-channel block is written to both buffer channels.
    EXPECT_EQ (mono.channel (1)[1000], mono.channel (0)[1000]);
    EXPECT_NE (mono.channel (0)[1000], 0.0f);
}
