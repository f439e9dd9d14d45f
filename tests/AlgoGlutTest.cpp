#include "AlgoTestSupport.h"
#include "Glut.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using algotest::runConstant;
using algotest::StereoBlock;
using bryndle::Glut;
using bryndle::SlotInput;

namespace
{
// Block values in the order the frame hands them over:
// position, size (ms), density (grains/s), pitch (semitones), jitter.
SlotInput glutInput (float pos = 0.5f, float size = 100.0f, float density = 10.0f, float pitch = 0.0f,
                     float jitter = 0.0f, float width = 0.5f, float mix = 1.0f)
{
    return algotest::input ({ pos, size, density, pitch, jitter }, width, mix);
}

int activeGrains (const Glut& g)
{
    int count = 0;
    for (const auto& grain : g.grains)
        count += grain.active ? 1 : 0;
    return count;
}

// The glut, prepared at 48 kHz, playing from a frozen buffer whose left channel
// rises by 0.001 per sample from 0 at the buffer's middle and whose right
// channel is the constant -0.25.
struct KnownAudio
{
    Glut g;

    explicit KnownAudio (const SlotInput& in)
    {
        g.prepare (48000.0);
        const int middle = g.length / 2;
        algotest::holdRecording (g, in, [middle] (int c, int i) {
            return c == 0 ? (float) (i - middle) * 1.0e-3f : -0.25f;
        });
    }
};
} // namespace

TEST (GlutPrepare, BufferHoldsTenSecondsAtAnyRate)
{
    const struct { double rate; int length; } cases[] = {
        { 48000.0, 480000 }, { 44100.0, 441000 }, { 96000.0, 960000 }, { 22050.55, 220505 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Glut g;
        g.prepare (c.rate);
        EXPECT_EQ (g.sampleRate, c.rate);
        EXPECT_TRUE (algotest::recordsLength (g, c.length));
    }
}

TEST (GlutPrepare, SecondPrepareSilencesWithoutReallocating)
{
    Glut g;
    g.prepare (48000.0);
    g.setup (glutInput());
    runConstant (g, 3000, 0.5f, 0.5f);
    ASSERT_GT (activeGrains (g), 0);
    const float* before = g.buffer.channel (0);

    g.prepare (48000.0);
    EXPECT_EQ (g.buffer.channel (0), before);
    EXPECT_EQ (g.writePos, 0);
    EXPECT_EQ (g.clock, 0.0);
    EXPECT_EQ (activeGrains (g), 0);
    EXPECT_EQ (g.buffer.data.getMagnitude (0, g.length), 0.0f);
}

TEST (GlutSetup, ClampsEachBlockValue)
{
    struct Case { SlotInput in; float pos, size, density, pitch, jitter; };
    const Case cases[] = {
        { glutInput (0.3f, 120.0f, 12.0f, 7.0f, 0.4f), 0.3f, 120.0f, 12.0f, 7.0f, 0.4f },
        { glutInput (-0.5f, 5.0f, 0.5f, -30.0f, -1.0f), 0.0f, 5.0f, 0.5f, -30.0f, 0.0f },
        { glutInput (1.5f, 4.0f, 0.1f, 30.0f, 2.0f), 1.0f, 5.0f, 0.5f, 30.0f, 1.0f },
        { glutInput (0.5f, 5.5f, 0.6f, 0.0f, 0.0f), 0.5f, 5.5f, 0.6f, 0.0f, 0.0f },
        { glutInput (0.5f, 2000.0f, 500.0f, 0.0f, 0.0f), 0.5f, 2000.0f, 500.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Glut g;
        g.setup (c.in);
        EXPECT_EQ (g.params.pos, c.pos);
        EXPECT_EQ (g.params.size, c.size);
        EXPECT_EQ (g.params.density, c.density);
        EXPECT_EQ (g.params.pitch, c.pitch);
        EXPECT_EQ (g.params.jitter, c.jitter);
    }
}

TEST (GlutGrains, StartOnTheClockToTheSample)
{
    // The clock starts at 0, so the first processed sample starts a grain at
    // once and leaves the clock one interval minus one sample ahead.
    const struct { double rate; float size, density; int grainLength; std::vector<int> starts; } cases[] = {
        { 48000.0, 100.0f, 10.0f, 4800, { 0, 4799, 9599, 14399, 19199 } },
        { 48000.0, 10.0f, 48000.0f, 480, { 0, 7, 15, 23, 31 } },     // interval held to 8 samples
        { 48000.0, 33.3f, 7.0f, 1598, { 0, 6857, 13714, 20571 } },   // interval 6857.14...
        { 1000.0, 5.0f, 0.5f, 8, { 0, 1999 } },                      // length raised to 8
        { 1000.0, 1.0f, 0.1f, 8, { 0, 1999 } },                      // size and density held up
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.density);
        Glut g;
        g.prepare (c.rate);
        g.setup (glutInput (0.5f, c.size, c.density));
        std::vector<int> starts;
        float l = 0.0f, r = 0.0f;
        for (int i = 0; (int) starts.size() < (int) c.starts.size() && i < 100000; ++i)
        {
            g.process (&l, &r, 1);
            for (const auto& grain : g.grains)
            {
                if (grain.active && grain.age == 1)
                {
                    starts.push_back (i);
                    EXPECT_EQ (grain.length, c.grainLength);
                }
            }
        }
        EXPECT_EQ (starts, c.starts);
    }
}

TEST (GlutGrains, OneGrainAtATimeWhenIntervalEqualsLength)
{
    // 10 grains/s of 100 ms at 48 kHz: every sample is played by exactly one
    // grain, except sample 4799, where the first grain (started one sample
    // early by the clock's start at 0) plays its last sample as the second
    // one starts. From then on each grain starts as the previous one ends.
    Glut g;
    g.prepare (48000.0);
    g.setup (glutInput (0.5f, 100.0f, 10.0f));
    float l = 0.0f, r = 0.0f;
    bool wasActive[Glut::kNumGrains] {};
    std::vector<int> overlaps;
    for (int i = 0; i < 48000; ++i)
    {
        g.process (&l, &r, 1);
        int played = 0;
        for (int k = 0; k < Glut::kNumGrains; ++k)
        {
            played += (g.grains[k].active || wasActive[k]) ? 1 : 0;
            wasActive[k] = g.grains[k].active;
        }
        ASSERT_GE (played, 1) << "sample " << i;
        if (played > 1)
            overlaps.push_back (i);
    }
    EXPECT_EQ (overlaps, std::vector<int> { 4799 });
}

TEST (GlutGrains, StartAndPanFollowTheTwoDrawsPerGrain)
{
    // Start = centre +- span from the first draw, wrapped into the buffer; pan
    // from the second. Checked grain by grain against a generator with the same seed.
    const struct { float pos, jitter, width, pitch; } cases[] = {
        { 0.5f, 0.0f, 0.5f, 0.0f },  // no spread: the first draw has no effect
        { 1.0f, 0.0f, 1.0f, 0.0f },  // the centre equals the length and wraps to 0
        { 0.05f, 1.0f, 1.0f, 12.0f }, // spread reaching below 0
        { 0.95f, 0.8f, 0.0f, -12.0f }, // spread reaching past the end; centred pans
        { 0.3f, 0.3f, 0.7f, 7.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pos);
        Glut g;
        g.prepare (48000.0);
        g.setup (glutInput (c.pos, 30.0f, 50.0f, c.pitch, c.jitter, c.width));
        g.random.setSeed (1234);
        juce::Random ref (1234);

        const double n = (double) g.length;
        const double rate = std::pow (2.0, c.pitch / 12.0);
        float l = 0.0f, r = 0.0f;
        int seen = 0;
        for (int i = 0; i < 48000; ++i)
        {
            g.process (&l, &r, 1);
            for (const auto& grain : g.grains)
            {
                if (! (grain.active && grain.age == 1))
                    continue;
                double start = (2.0 * ref.nextFloat() - 1.0) * c.jitter * n * 0.5 + c.pos * n;
                while (start < 0.0)
                    start += n;
                while (start >= n)
                    start -= n;
                const float pan = juce::jlimit (0.0f, 1.0f, (ref.nextFloat() - 0.5f) * c.width + 0.5f);

                double expected = start + rate;
                if (expected >= n)
                    expected -= n;
                ASSERT_NEAR (grain.position, expected, 1.0e-6);
                ASSERT_GE (grain.position, 0.0);
                ASSERT_LT (grain.position, n);
                ASSERT_EQ (grain.rate, rate);
                ASSERT_EQ (grain.pan, pan);
                ASSERT_GE (pan, 0.5f - 0.5f * c.width);
                ASSERT_LE (pan, 0.5f + 0.5f * c.width);
                ++seen;
            }
        }
        EXPECT_GT (seen, 40);
        EXPECT_EQ (g.random.nextInt(), ref.nextInt()); // no draw more, none fewer
    }
}

TEST (GlutGrains, FullPoolDropsStartsWithoutDrawing)
{
    // 2-second grains at 50 per second would need 100 voices: the pool of 32
    // fills, further starts are dropped, and nothing more is drawn.
    Glut g;
    g.prepare (48000.0);
    g.setup (glutInput (0.5f, 2000.0f, 50.0f, 0.0f, 0.5f, 1.0f));
    g.random.setSeed (77);
    runConstant (g, 48000);
    EXPECT_EQ (activeGrains (g), Glut::kNumGrains);

    juce::Random ref (77);
    for (int i = 0; i < 2 * Glut::kNumGrains; ++i)
        ref.nextFloat();
    EXPECT_EQ (g.random.nextInt(), ref.nextInt());
}

TEST (GlutOutput, EnvelopePanAndInterpolationOnKnownAudio)
{
    // One grain of 4800 samples from the buffer's middle at half speed: the left
    // output follows the ramp between samples, the right the constant, both under
    // the sin² envelope and the grain's constant-power pan. A one-channel block
    // gets the left sum only.
    const struct { float width; bool mono; } cases[] = { { 0.0f, false }, { 1.0f, false }, { 0.8f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        KnownAudio k (glutInput (0.5f, 100.0f, 10.0f, -12.0f, 0.0f, c.width, 1.0f));
        k.g.random.setSeed (99);
        juce::Random ref (99);
        ref.nextFloat();
        const float pan = (ref.nextFloat() - 0.5f) * c.width + 0.5f;
        const double theta = pan * juce::MathConstants<double>::halfPi;

        std::vector<float> l (4800, 0.0f), r (4800, 0.0f);
        const float s = k.g.process (l.data(), c.mono ? nullptr : r.data(), 4800);

        double sum = 0.0;
        for (int a = 0; a < 4800; ++a)
        {
            const double env = std::pow (std::sin (juce::MathConstants<double>::pi * a / 4800.0), 2.0);
            const double wetL = 0.5 * a * 1.0e-3 * env * std::cos (theta) * 1.4;
            const double wetR = -0.25 * env * std::sin (theta) * 1.4;
            ASSERT_NEAR (l[(size_t) a], wetL, 2.0e-6) << a;
            if (c.mono)
                ASSERT_EQ (r[(size_t) a], 0.0f); // a one-channel block has no channel 1 to write
            else
                ASSERT_NEAR (r[(size_t) a], wetR, 2.0e-6) << a;
            sum += wetL * wetL + wetR * wetR; // the level sum counts both sides even for one channel
        }
        EXPECT_EQ (l[0], 0.0f);
        EXPECT_NEAR (s, sum, sum * 1.0e-4);
    }
}

TEST (GlutOutput, MixBlendsInputAndWet)
{
    KnownAudio k (glutInput (0.5f, 100.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.25f));
    StereoBlock b (2400, 0.4f, -0.4f);
    algotest::process (k.g, b);
    const float gain = std::cos (bryndle::kPi * 0.25f) * 1.4f; // age 2399 of 4800: envelope within 1e-6 of 1
    EXPECT_NEAR (b.l[2399], 0.4f * 0.75f + 2.399f * gain * 0.25f, 1.0e-5f);
    EXPECT_NEAR (b.r[2399], -0.4f * 0.75f - 0.25f * gain * 0.25f, 1.0e-5f);
}

TEST (GlutOutput, OneChannelRecordsTheSameSampleOnBothSides)
{
    Glut g;
    g.prepare (48000.0);
    g.setup (glutInput());
    auto mono = algotest::ramp (1000, 0.001f);
    const auto in = mono;
    g.process (mono.data(), nullptr, (int) mono.size());
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (g.buffer.channel (0)[i], in[(size_t) i]);
        ASSERT_EQ (g.buffer.channel (1)[i], in[(size_t) i]);
    }
}

TEST (GlutOffAndFreeze, OffKeepsRecordingWhilePlaybackStandsStill)
{
    Glut g;
    g.prepare (48000.0);
    g.setup (glutInput (0.5f, 300.0f, 30.0f, 0.0f, 0.5f, 1.0f));
    runConstant (g, 10000, 0.3f, -0.3f);
    ASSERT_GT (activeGrains (g), 1);

    const auto grainsBefore = std::vector<Glut::Grain> (std::begin (g.grains), std::end (g.grains));
    const double clockBefore = g.clock;
    const int writeBefore = g.writePos;
    float headsBefore[bryndle::kNumHeads];
    for (int h = 0; h < bryndle::kNumHeads; ++h)
        headsBefore[h] = g.vis.heads[h].load();

    auto in = glutInput (0.5f, 300.0f, 30.0f, 0.0f, 0.5f, 1.0f);
    in.on = false;
    StereoBlock b (algotest::ramp (512, 0.001f, 0.5f), std::vector<float> (512, -0.5f));
    const auto lIn = b.l;
    algotest::runBlock (g, in, b);

    EXPECT_EQ (g.writePos, writeBefore + 512);
    EXPECT_EQ (g.buffer.channel (0)[writeBefore + 3], lIn[3]);
    EXPECT_EQ (g.buffer.channel (1)[writeBefore + 3], -0.5f);
    EXPECT_EQ (g.clock, clockBefore);
    for (int k = 0; k < Glut::kNumGrains; ++k)
    {
        EXPECT_EQ (g.grains[k].active, grainsBefore[(size_t) k].active);
        EXPECT_EQ (g.grains[k].position, grainsBefore[(size_t) k].position);
        EXPECT_EQ (g.grains[k].age, grainsBefore[(size_t) k].age);
    }
    for (int h = 0; h < bryndle::kNumHeads; ++h)
        EXPECT_EQ (g.vis.heads[h].load(), headsBefore[h]);
    EXPECT_FLOAT_EQ (g.vis.head0.load(), (float) (writeBefore + 512) / (float) g.length);

    // Off and frozen: nothing at all is recorded either.
    in.frozen = true;
    algotest::runBlock (g, in, b);
    EXPECT_EQ (g.writePos, writeBefore + 512);
}

TEST (GlutOffAndFreeze, FreezeStopsWritesWhileGrainsPlayOn)
{
    Glut g;
    g.prepare (48000.0);
    auto in = glutInput (0.0f, 100.0f, 20.0f, 0.0f, 0.0f, 0.5f);
    g.setup (in);
    runConstant (g, 9000, 0.5f, 0.5f);

    in.frozen = true;
    g.setup (in);
    const int writeBefore = g.writePos;

    const float s = runConstant (g, 9600, -0.9f, -0.9f);
    EXPECT_EQ (g.writePos, writeBefore);
    EXPECT_EQ (g.buffer.channel (0)[writeBefore], 0.0f);
    EXPECT_EQ (g.buffer.channel (1)[100], 0.5f);
    EXPECT_GT (activeGrains (g), 0);
    EXPECT_GT (s, 0.0f); // grains keep sounding from the held audio
}

TEST (GlutDisplay, RegionAndHeadsOfTheFirstEightGrains)
{
    Glut g;
    g.prepare (48000.0);
    g.setup (glutInput (0.7f, 500.0f, 50.0f, 3.0f, 0.6f, 1.0f));
    runConstant (g, 30000);
    ASSERT_GT (activeGrains (g), bryndle::kNumHeads);

    EXPECT_FLOAT_EQ (g.vis.head0.load(), 30000.0f / 480000.0f);
    EXPECT_EQ (g.vis.regionStart.load(), 0.7f);
    EXPECT_EQ (g.vis.regionLength.load(), 0.3f);
    int h = 0;
    for (const auto& grain : g.grains)
    {
        if (grain.active && h < bryndle::kNumHeads)
        {
            EXPECT_FLOAT_EQ (g.vis.heads[h].load(), (float) (grain.position / 480000.0));
            ++h;
        }
    }
    EXPECT_EQ (h, bryndle::kNumHeads);

    // With a single grain the other seven entries read -1 again.
    g.clear();
    g.clock = 0.0;
    g.setup (glutInput (0.25f, 100.0f, 1.0f));
    runConstant (g, 100);
    ASSERT_EQ (activeGrains (g), 1);
    EXPECT_FLOAT_EQ (g.vis.heads[0].load(), (float) ((120000.0 + 100.0) / 480000.0));
    for (int k = 1; k < bryndle::kNumHeads; ++k)
        EXPECT_EQ (g.vis.heads[k].load(), -1.0f);
}

TEST (GlutClear, SilencesAndStopsGrainsButKeepsTheClock)
{
    Glut g;
    g.prepare (48000.0);
    g.setup (glutInput (0.5f, 200.0f, 12.0f));
    runConstant (g, 7000, 0.5f, 0.5f);
    const double clockBefore = g.clock;

    g.clear();
    EXPECT_EQ (g.writePos, 0);
    EXPECT_EQ (activeGrains (g), 0);
    EXPECT_EQ (g.clock, clockBefore);
    EXPECT_EQ (g.params.size, 200.0f);
    EXPECT_EQ (g.buffer.data.getMagnitude (0, g.length), 0.0f);
}

TEST (GlutHost, SlotHandsItsValuesToTheGrains)
{
    // Through the whole plug-in, mono: the frame's values reach the block
    // parameters, a one-channel block records on both sides, and the scale
    // quantises the pitch ("Minor": 4 semitones play 3).
    testhost::Host host (1);
    host.set ("algorithm", 1);
    host.set ("glut_pos", 0.2f);
    host.set ("glut_size", 250.0f);
    host.set ("glut_density", 20.0f);
    host.set ("glut_pitch", 4.0f);
    host.set ("glut_jitter", 0.4f);
    host.set ("width", 0.3f);
    host.set ("scale", 2);
    host.renderConstant (0.25f);

    const auto& g = host.fx().bankA.glut;
    EXPECT_FLOAT_EQ (g.params.pos, 0.2f);
    EXPECT_FLOAT_EQ (g.params.size, 250.0f);
    EXPECT_FLOAT_EQ (g.params.density, 20.0f);
    EXPECT_FLOAT_EQ (g.params.pitch, 3.0f);
    EXPECT_FLOAT_EQ (g.params.jitter, 0.4f);
    EXPECT_FLOAT_EQ (g.params.width, 0.3f);
    EXPECT_EQ (g.params.mix, 1.0f);
    EXPECT_EQ (g.writePos, 512);
    EXPECT_EQ (g.buffer.channel (1)[100], g.buffer.channel (0)[100]);
    EXPECT_NE (g.buffer.channel (0)[100], 0.0f);
}

TEST (GlutOutput, GrainsAtTheWriteHeadHearTheRecordingAsOfTheirSample)
{
    // Grains from the write head read slots that the same block records before,
    // at and after their sample: rendered in one-sample blocks and in longer
    // ones, with and without freeze, every sample must come out the same.
    for (const float pitch : { 12.0f, 0.0f, -7.0f })
        for (const bool frozen : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "pitch " << pitch << (frozen ? ", frozen" : ""));
            auto in = glutInput (0.0f, 30.0f, 200.0f, pitch, 0.0f, 1.0f);
            const auto source = algotest::noise (3000, 5);
            std::vector<std::vector<float>> renders;
            for (const int blockSize : { 1, 512, 700 })
            {
                Glut g;
                g.prepare (48000.0);
                algotest::seedRandom (g, 42);
                in.frozen = false;
                g.setup (in);
                auto block = source;
                // Each half in blocks of its own; the second one frozen or not.
                const int half = block.size() / 2;
                for (const int end : { half, block.size() })
                {
                    for (int done = end - half; done < end; done += blockSize)
                        g.process (block.l.data() + done, block.r.data() + done, std::min (blockSize, end - done));
                    in.frozen = frozen;
                    g.setup (in);
                }
                block.l.insert (block.l.end(), block.r.begin(), block.r.end());
                renders.push_back (block.l);
            }
            EXPECT_EQ (renders[1], renders[0]);
            EXPECT_EQ (renders[2], renders[0]);
        }
}
