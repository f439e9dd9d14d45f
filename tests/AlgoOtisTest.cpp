#include "AlgoTestSupport.h"
#include "Otis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using algotest::StereoBlock;
using bryndle::Otis;
using bryndle::SlotInput;

namespace
{
SlotInput otisInput (float loop = 0.5f, float speed = 1.0f, float feedback = 0.85f, float drive = 0.2f,
                     float width = 1.0f, float mix = 1.0f)
{
    return algotest::input ({ loop, speed, feedback, drive }, width, mix);
}

// Runs signal (index, channel) through in blocks of up to 512 samples; returns the outputs.
template <typename Fn>
StereoBlock runStereo (Otis& o, int n, Fn&& signal)
{
    StereoBlock out (n);
    for (int i = 0; i < n; ++i)
    {
        out.l[(size_t) i] = signal (i, 0);
        out.r[(size_t) i] = signal (i, 1);
    }
    algotest::processInBlocks (o, out, 512);
    return out;
}
} // namespace

TEST (Otis, PreparationAndLoopLength)
{
    Otis o;
    struct Case
    {
        double rate;
        float loop;
        int length, loopLength;
    };
    const Case cases[] = {
        { 44100.0, 0.05f, 264600, 13230 }, // 0.3 s
        { 48000.0, 0.5f, 288000, 144000 },
        { 48000.0, 1.0f, 288000, 288000 },
        { 48000.0, 0.01f, 288000, 14400 }, // held to 0.05
        { 48000.0, 3.0f, 288000, 288000 }, // held to 1
        { 100.0, 0.05f, 600, 64 },         // below 65 samples: 64
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.loopLength);
        o.prepare (c.rate);
        EXPECT_TRUE (algotest::recordsLength (o, c.length));
        EXPECT_EQ (o.position, 0.0);
        EXPECT_EQ (o.writePos, 0);

        o.setup (otisInput (c.loop));
        EXPECT_EQ (o.loopLength(), c.loopLength);
        o.process (nullptr, nullptr, 0); // an empty block still shows the loop
        EXPECT_EQ (o.vis.regionStart.load(), 0.0f);
        EXPECT_FLOAT_EQ (o.vis.regionLength.load(), (float) c.loopLength / (float) c.length);

        algotest::runConstant (o, 100); // moved heads are reset by the next preparation
    }
}

TEST (Otis, SetupClampsBlockValues)
{
    struct Case
    {
        SlotInput in;
        float loop, speed, feedback, drive;
    };
    const Case cases[] = {
        { otisInput (0.5f, 1.0f, 0.85f, 0.2f), 0.5f, 1.0f, 0.85f, 0.2f },
        { otisInput (0.0f, -3.0f, -1.0f, -0.5f), 0.05f, -2.0f, 0.0f, 0.0f },
        { otisInput (1.5f, 3.0f, 2.0f, 1.5f), 1.0f, 2.0f, 1.05f, 1.0f },
        { otisInput (0.3f, -0.7f, 1.02f, 0.6f), 0.3f, -0.7f, 1.02f, 0.6f },
    };
    for (const auto& c : cases)
    {
        Otis o;
        o.setup (c.in);
        EXPECT_FLOAT_EQ (o.params.loop, c.loop);
        EXPECT_FLOAT_EQ (o.params.speed, c.speed);
        EXPECT_FLOAT_EQ (o.params.feedback, c.feedback);
        EXPECT_FLOAT_EQ (o.params.drive, c.drive);
    }
}

// At speed 1 an impulse comes back once per loop length, scaled by the feedback
// on every further pass; nothing else is heard.
TEST (Otis, ImpulseReturnsEveryLoopScaledByFeedback)
{
    for (float feedback : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (feedback);
        Otis o;
        o.prepare (48000.0);
        o.setup (otisInput (0.05f, 1.0f, feedback, 0.0f));
        const int p = o.loopLength();
        ASSERT_EQ (p, 14400);

        const auto out = runStereo (o, 3 * p + 10, [] (int i, int c) { return i == 0 && c == 0 ? 0.8f : 0.0f; });
        for (int i = 1; i < 3 * p + 10; ++i)
        {
            float expected = 0.0f;
            if (i == p)
                expected = 0.8f;
            else if (i == 2 * p)
                expected = 0.8f * feedback;
            else if (i == 3 * p)
                expected = 0.8f * feedback * feedback;
            ASSERT_FLOAT_EQ (out.l[(size_t) i], expected) << i;
            ASSERT_EQ (out.r[(size_t) i], 0.0f) << i;
        }
    }
}

TEST (Otis, FeedbackAboveOneBuildsUpToTheCeiling)
{
    for (float input : { 0.5f, -0.5f })
    {
        Otis o;
        o.prepare (1000.0); // a loop of 300 samples
        o.setup (otisInput (0.05f, 1.0f, 1.05f, 0.0f));
        const int p = o.loopLength();
        runStereo (o, 12 * p, [input] (int, int) { return input; });

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < p; ++i)
                ASSERT_EQ (o.buffer.channel (c)[i], 1.5f * (input > 0 ? 1.0f : -1.0f)) << i;
            EXPECT_EQ (o.buffer.data.getMagnitude (c, p, o.length - p), 0.0f); // outside the loop
        }
    }

    // With the drive on, what is read never exceeds 0.9.
    Otis o;
    o.prepare (1000.0);
    o.setup (otisInput (0.05f, 1.0f, 1.05f, 1.0f, 1.0f, 1.0f));
    const auto out = runStereo (o, 20 * o.loopLength(), [] (int, int) { return 0.9f; });
    for (size_t i = 0; i < out.l.size(); ++i)
        ASSERT_LE (std::abs (out.l[i]), 0.9f);
    EXPECT_GT (out.l.back(), 0.85f);
    EXPECT_LE (o.buffer.data.getMagnitude (0, o.length), 1.5f);
}

// The play head over a held loop holding a ramp (value k/1000 at sample k).
TEST (Otis, PlayHeadSpeedAndLoopWrap)
{
    struct Case
    {
        float speed;
        double start;
        std::vector<double> readAt; // loop positions, in order; negative: last sample and first of the loop
    };
    const double p = 14400.0;
    const Case cases[] = {
        { 1.0f, 0.0, { 0, 1, 2, 3 } },
        { 2.0f, 0.0, { 0, 2, 4, 6 } },
        { -1.0f, 0.0, { 0, p - 1, p - 2, p - 3 } }, // backwards
        { 0.0f, 7.0, { 7, 7, 7, 7 } },              // held on one position
        { 0.5f, 3.0, { 3, 3.5, 4, 4.5 } },
        { 1.0f, p - 0.5, { -1, 0.5, 1.5 } },     // reads between the loop's end and its start
        { 1.0f, 3 * p + 2.0, { 2, 3, 4 } },      // beyond the loop: brought back into it
        { -0.5f, -1.5, { p - 1.5, p - 2, p - 2.5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.speed);
        SCOPED_TRACE (c.start);
        Otis o;
        o.prepare (48000.0);
        algotest::holdRecording (o, otisInput (0.05f, c.speed, 0.9f, 0.0f),
                                 [] (int, int i) { return (float) i / 1000.0f; });
        ASSERT_EQ (o.loopLength(), (int) p);
        o.position = c.start;

        const auto out = runStereo (o, (int) c.readAt.size(), [] (int, int) { return 0.0f; });
        for (size_t k = 0; k < c.readAt.size(); ++k)
        {
            const double at = c.readAt[k];
            const float expected = at < 0 ? 0.5f * ((float) (p - 1) / 1000.0f) : (float) (at / 1000.0);
            EXPECT_NEAR (out.l[k], expected, 2e-6f) << k;
            EXPECT_NEAR (out.r[k], expected, 2e-6f) << k;
        }
        EXPECT_EQ (o.writePos, 0); // frozen: the write head stands still
        EXPECT_EQ (o.buffer.channel (0)[5], 0.005f);
        const float head = o.vis.heads[0].load();
        EXPECT_GE (head, 0.0f);
        EXPECT_LT (head, o.vis.regionLength.load());
    }
}

TEST (Otis, DriveAndWidthShapeWhatIsRead)
{
    struct Case
    {
        float drive, width, in0, in1, out0, out1;
    };
    const auto sat = [] (float x, float d) { return 0.9f * std::tanh (x * (1.0f + 4.0f * d)); };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.6f, 0.2f, 0.6f, 0.2f },
        { 0.001f, 1.0f, 0.6f, 0.2f, 0.6f, 0.2f }, // at the threshold: unsaturated, full level
        { 0.0011f, 1.0f, 0.6f, 0.6f, sat (0.6f, 0.0011f), sat (0.6f, 0.0011f) },
        { 0.5f, 1.0f, 0.5f, -0.5f, sat (0.5f, 0.5f), sat (-0.5f, 0.5f) },
        { 1.0f, 1.0f, 1.4f, 0.1f, sat (1.4f, 1.0f), sat (0.1f, 1.0f) },
        { 0.0f, 0.0f, 0.6f, 0.2f, 0.4f, 0.4f }, // width 0: both sides carry the mid
        { 0.0f, 0.5f, 0.6f, 0.2f, 0.5f, 0.3f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drive * 1000 + c.width);
        Otis o;
        o.prepare (48000.0);
        o.buffer.data.clear();
        algotest::holdRecording (o, otisInput (0.5f, 1.0f, 0.5f, c.drive, c.width),
                                 [&c] (int ch, int) { return ch == 0 ? c.in0 : c.in1; });
        float l = 0.1f, r = 0.1f;
        const float s = o.process (&l, &r, 1);
        EXPECT_NEAR (l, c.out0, 1e-6f);
        EXPECT_NEAR (r, c.out1, 1e-6f);
        EXPECT_NEAR (s, c.out0 * c.out0 + c.out1 * c.out1, 1e-5f);
    }
}

TEST (Otis, OffStandsCompletelyStill)
{
    Otis o;
    o.prepare (48000.0);
    o.setup (otisInput (0.3f, 0.7f, 0.9f, 0.2f));
    runStereo (o, 3000, [] (int i, int c) { return c == 0 ? 0.3f : std::sin (0.01f * (float) i); });
    const double position = o.position;
    const int writePos = o.writePos;
    const std::vector<float> held (o.buffer.channel (1), o.buffer.channel (1) + 4000);

    auto in = otisInput (0.3f, 0.7f, 0.9f, 0.2f);
    in.on = false;
    o.setup (in);
    StereoBlock b (512, 0.25f, -0.75f);
    algotest::process (o, b);

    EXPECT_EQ (o.position, position);
    EXPECT_EQ (o.writePos, writePos);
    EXPECT_EQ (std::vector<float> (o.buffer.channel (1), o.buffer.channel (1) + 4000), held);
    EXPECT_FLOAT_EQ (o.vis.head0.load(), (float) writePos / (float) o.length);
}

TEST (Otis, FreezeWritesNothingButKeepsPlaying)
{
    Otis o;
    o.prepare (48000.0);
    o.setup (otisInput (0.05f, 1.0f, 0.9f, 0.0f));
    runStereo (o, 1000, [] (int, int c) { return c == 0 ? 0.5f : 0.25f; });
    const std::vector<float> held (o.buffer.channel (0), o.buffer.channel (0) + 14400);

    auto in = otisInput (0.05f, 1.0f, 0.9f, 0.0f);
    in.frozen = true;
    o.setup (in);
    o.position = 10.0;
    const auto out = runStereo (o, 20000, [] (int, int) { return 0.7f; });

    EXPECT_EQ (o.writePos, 1000);
    EXPECT_EQ (std::vector<float> (o.buffer.channel (0), o.buffer.channel (0) + 14400), held);
    EXPECT_FLOAT_EQ (out.l[0], 0.5f);      // the held loop is still heard
    EXPECT_FLOAT_EQ (out.l[990], 0.0f);    // past the recorded part
    EXPECT_FLOAT_EQ (out.l[14400], 0.5f);  // and again one loop later
    EXPECT_DOUBLE_EQ (o.position, std::fmod (10.0 + 20000.0, 14400.0));
}

// After the loop shrinks, a write head beyond its new end writes once more
// (at its position modulo the loop) and then restarts at the loop's start; it
// never runs on past the loop.
TEST (Otis, WriteHeadWrapsAfterTheLoopShrinks)
{
    Otis o;
    o.prepare (48000.0);
    o.setup (otisInput (1.0f, 1.0f, 0.0f, 0.0f));
    runStereo (o, 200000, [] (int, int) { return 0.1f; });
    ASSERT_EQ (o.writePos, 200000);

    o.setup (otisInput (0.05f, 1.0f, 0.0f, 0.0f));
    const int p = o.loopLength();
    ASSERT_EQ (p, 14400);
    float l = 0.6f, r = 0.6f;
    o.process (&l, &r, 1);
    EXPECT_EQ (o.buffer.channel (0)[200000 % p], 0.6f);
    EXPECT_EQ (o.writePos, 0);

    for (int block = 0; block < 100; ++block)
    {
        runStereo (o, 512, [] (int, int) { return 0.3f; });
        ASSERT_GE (o.writePos, 0);
        ASSERT_LT (o.writePos, p);
        ASSERT_LT (o.vis.head0.load(), o.vis.regionLength.load());
        ASSERT_LT (o.vis.heads[0].load(), o.vis.regionLength.load());
    }
    // What lies beyond the shrunken loop keeps the earlier recording.
    EXPECT_EQ (o.buffer.channel (0)[p + 5], 0.1f);
    EXPECT_EQ (o.buffer.channel (0)[199999], 0.1f);

    // Growing the loop again lets the write head run on to the new end.
    o.setup (otisInput (1.0f, 1.0f, 0.0f, 0.0f));
    const int before = o.writePos;
    runStereo (o, 20000, [] (int, int) { return 0.3f; });
    EXPECT_EQ (o.writePos, before + 20000);
}

// A play head a hair below 0 wraps to the loop's start, not one sample past its end.
TEST (Otis, TinyNegativeStepReadsInsideTheLoop)
{
    Otis o;
    o.prepare (48000.0);
    auto in = otisInput (1.0f, -1e-13f, 0.0f, 0.0f);
    o.setup (in);
    ASSERT_EQ (o.loopLength(), o.length);

    float l[2] = { 0.25f, 0.0f }, r[2] = { -0.25f, 0.0f };
    o.process (l, r, 2);
    EXPECT_EQ (l[1], 0.25f); // the first sample written, at the loop's start
    EXPECT_EQ (r[1], -0.25f);
    const float head = o.vis.heads[0].load();
    EXPECT_GE (head, 0.0f);
    EXPECT_LT (head, 1.0f);
}

TEST (Otis, DisplayShowsLoopAndHeads)
{
    Otis o;
    o.prepare (48000.0);
    o.setup (otisInput (0.05f, 0.5f, 0.5f, 0.2f));
    runStereo (o, 20000, [] (int, int c) { return c == 0 ? 0.5f : 0.3f; });

    const float len = (float) o.length;
    EXPECT_EQ (o.vis.regionStart.load(), 0.0f);
    EXPECT_FLOAT_EQ (o.vis.regionLength.load(), 14400.0f / len);
    EXPECT_FLOAT_EQ (o.vis.head0.load(), (float) (20000 % 14400) / len);
    EXPECT_FLOAT_EQ (o.vis.heads[0].load(), (float) std::fmod (10000.0, 14400.0) / len);
    for (int h = 1; h < 8; ++h)
        EXPECT_EQ (o.vis.heads[h].load(), -1.0f);

    // Bins follow the whole buffer: only the loop's share of the waveform moves.
    const int loopBins = 14400 * 192 / o.length;
    EXPECT_GT (o.vis.wave[0].load(), 0.39f);
    for (int b = loopBins + 1; b < 192; ++b)
        EXPECT_EQ (o.vis.wave[b].load(), 0.0f);
}

TEST (Otis, ClearEmptiesLoopAndRewinds)
{
    Otis o;
    o.prepare (48000.0);
    o.setup (otisInput (0.5f, -0.7f, 0.9f, 0.2f));
    runStereo (o, 10000, [] (int i, int) { return std::sin (0.02f * (float) i); });

    o.clear();
    EXPECT_EQ (o.buffer.data.getMagnitude (0, o.length), 0.0f);
    EXPECT_EQ (o.position, 0.0);
    EXPECT_EQ (o.writePos, 0);
}

TEST (Otis, OneChannelBlockRecordsOnBothSides)
{
    algotest::MonoAndStereoPair<Otis> pair (48000.0, otisInput (0.05f, -0.7f, 0.9f, 0.3f, 0.5f, 0.8f));
    pair.process (algotest::sine (512, 0.013f, 0.5f));
    const auto& mono = pair.mono.buffer;
    EXPECT_EQ (mono.channel (1)[100], mono.channel (0)[100]);
    EXPECT_NE (mono.channel (0)[100], 0.0f);
}
