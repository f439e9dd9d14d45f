#include "AlgoTestSupport.h"
#include "Cranes.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using algotest::runConstant;
using algotest::StereoBlock;
using bryndle::Cranes;
using bryndle::SlotInput;

namespace
{
// Block values in the order the frame hands them over: start, length, speed, smooth.
SlotInput cranesInput (float start = 0.0f, float length = 0.5f, float speed = 1.0f, float smooth = 0.3f,
                       float width = 1.0f, float mix = 1.0f)
{
    return algotest::input ({ start, length, speed, smooth }, width, mix);
}

// A looper at the given rate playing from a frozen buffer that holds its own
// index on the left and minus its index on the right, with the glide settled on
// the block values. At width 1 and mix 1 the left output is then the read position.
struct IndexedBuffer
{
    Cranes c;

    IndexedBuffer (const SlotInput& in, double playHead, double rate = 48000.0)
    {
        c.prepare (rate);
        algotest::holdRecording (c, in, [] (int ch, int i) { return ch == 0 ? (float) i : -(float) i; });
        c.smoothedStart = c.params.loopStart;
        c.smoothedLength = c.params.loopLength;
        c.smoothedSpeed = c.params.speed;
        c.playHead = playHead;
    }

    std::vector<float> readPositions (int n)
    {
        StereoBlock b (n);
        algotest::process (c, b);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (b.r[(size_t) i], -b.l[(size_t) i]);
        return b.l;
    }
};

// Prepares a looper at 48 kHz playing a frozen buffer that holds 0.6 on the
// left and 0.2 on the right, set up with the given input.
void holdConstant (Cranes& c, const SlotInput& in)
{
    c.prepare (48000.0);
    algotest::holdRecording (c, in, [] (int ch, int) { return ch == 0 ? 0.6f : 0.2f; });
}

void expectPositions (const std::vector<float>& got, const std::vector<float>& expected)
{
    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR (got[i], expected[i], 0.05f) << "sample " << i;
}
} // namespace

TEST (CranesPrepare, BufferHoldsEightSecondsAndGlideRestarts)
{
    const struct { double rate; int length; } cases[] = {
        { 48000.0, 384000 }, { 44100.0, 352800 }, { 96000.0, 768000 }, { 22050.55, 176404 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.rate);
        Cranes c;
        c.prepare (k.rate);
        EXPECT_TRUE (algotest::recordsLength (c, k.length));

        c.setup (cranesInput (0.4f, 0.2f, -1.5f, 0.0f));
        runConstant (c, 2000, 0.5f, 0.5f);
        const float* before = c.buffer.channel (0);
        c.prepare (k.rate);
        EXPECT_EQ (c.buffer.channel (0), before); // same size: cleared, not reallocated
        EXPECT_EQ (c.buffer.data.getMagnitude (0, c.length), 0.0f);
        EXPECT_EQ (c.writePos, 0);
        EXPECT_EQ (c.playHead, 0.0);
        EXPECT_EQ (c.smoothedSpeed, 1.0);
        EXPECT_EQ (c.smoothedStart, 0.0);
        EXPECT_EQ (c.smoothedLength, 0.5);
    }
}

TEST (CranesSetup, ClampsEachBlockValue)
{
    struct Case { SlotInput in; float start, length, speed, smooth; };
    const Case cases[] = {
        { cranesInput (0.3f, 0.4f, -0.7f, 0.6f), 0.3f, 0.4f, -0.7f, 0.6f },
        { cranesInput (-1.0f, 0.01f, -5.0f, -1.0f), 0.0f, 0.05f, -2.0f, 0.0f },
        { cranesInput (2.0f, 3.0f, 5.0f, 4.0f), 1.0f, 1.0f, 2.0f, 1.0f },
    };
    for (const auto& k : cases)
    {
        Cranes c;
        c.setup (k.in);
        EXPECT_EQ (c.params.loopStart, k.start);
        EXPECT_EQ (c.params.loopLength, k.length);
        EXPECT_EQ (c.params.speed, k.speed);
        EXPECT_EQ (c.params.smooth, k.smooth);
    }
}

TEST (CranesPlayback, ReadsTheLoopRegionAtTheSmoothedSpeed)
{
    // At 48 kHz the buffer is 384000 samples; length 0.5 makes a 192000-sample loop.
    const struct { const char* what; float start, length, speed; double head; std::vector<float> positions; } cases[] = {
        { "forwards from the start", 0.0f, 0.5f, 1.0f, 0.0, { 0, 1, 2, 3 } },
        { "wraps at the loop end", 0.0f, 0.5f, 1.0f, 191998.0, { 191998, 191999, 0, 1 } },
        { "backwards wraps to the loop end", 0.0f, 0.5f, -1.0f, 2.0, { 2, 1, 0, 191999 } },
        { "double speed", 0.0f, 0.5f, 2.0f, 10.0, { 10, 12, 14, 16 } },
        { "half speed interpolates", 0.0f, 0.5f, 0.5f, 10.0, { 10, 10.5f, 11, 11.5f } },
        { "head folded into a moved region", 0.25f, 0.5f, 1.0f, 50000.0, { 242000, 242001, 242002 } },
        { "region across the buffer end", 0.75f, 0.5f, 1.0f, 383998.0, { 383998, 383999, 0, 1 } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        IndexedBuffer f (cranesInput (k.start, k.length, k.speed), k.head);
        expectPositions (f.readPositions ((int) k.positions.size()), k.positions);
    }
}

TEST (CranesPlayback, ShortRegionPlaysAtLeast64Samples)
{
    // At 100 Hz the buffer is 800 samples: a 0.05 region would be 40 samples,
    // but the loop spans 64.
    IndexedBuffer f (cranesInput (0.0f, 0.05f, 1.0f), 62.0, 100.0);
    ASSERT_EQ (f.c.length, 800);
    expectPositions (f.readPositions (4), { 62, 63, 0, 1 });
}

TEST (CranesPlayback, GlideFollowsTheSmoothTime)
{
    // A jump of start (0 -> 0.5), length (0.5 -> 1) and speed (1 -> -1) after
    // one time constant has covered 1 - 1/e of the way: 5 ms at smooth 0,
    // 1005 ms at smooth 1.
    for (const float smooth : { 0.0f, 0.3f, 1.0f })
    {
        SCOPED_TRACE (smooth);
        Cranes c;
        c.prepare (48000.0);
        c.setup (cranesInput (0.5f, 1.0f, -1.0f, smooth));
        const double a = std::exp (-1.0 / ((smooth * 1000.0 + 5.0) * 48.0));
        float l = 0.0f, r = 0.0f;
        c.process (&l, &r, 1);
        EXPECT_NEAR (c.smoothedStart, 0.5 * (1.0 - a), 1.0e-12);
        EXPECT_EQ (c.playHead, c.smoothedSpeed); // the head moves at the glided speed

        const int tau = (int) std::lround ((smooth * 1000.0 + 5.0) * 48.0);
        runConstant (c, tau - 1);
        const double k = 1.0 - std::exp (-1.0);
        EXPECT_NEAR (c.smoothedStart, 0.5 * k, 1.0e-4);
        EXPECT_NEAR (c.smoothedLength, 0.5 + 0.5 * k, 1.0e-4);
        EXPECT_NEAR (c.smoothedSpeed, 1.0 - 2.0 * k, 1.0e-4);
        EXPECT_GE (c.playHead, 0.0);
        EXPECT_LT (c.playHead, (double) c.length);
    }
}

TEST (CranesPlayback, WidthScalesTheSide)
{
    for (const float width : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (width);
        Cranes c;
        holdConstant (c, cranesInput (0.0f, 0.5f, 1.0f, 0.3f, width));
        StereoBlock b (64);
        const float s = algotest::process (c, b);
        const float wetL = 0.4f + 0.2f * width, wetR = 0.4f - 0.2f * width;
        EXPECT_NEAR (b.l[10], wetL, 1.0e-6f);
        EXPECT_NEAR (b.r[10], wetR, 1.0e-6f);
        EXPECT_NEAR (s, 64.0f * (wetL * wetL + wetR * wetR), 1.0e-3f);
    }
}

TEST (CranesPlayback, MixAndOneChannelBlocks)
{
    Cranes c;
    holdConstant (c, cranesInput (0.0f, 0.5f, 1.0f, 0.3f, 1.0f, 0.25f));
    StereoBlock b (16, 1.0f, -1.0f);
    algotest::process (c, b);
    EXPECT_NEAR (b.l[5], 0.75f + 0.6f * 0.25f, 1.0e-6f);
    EXPECT_NEAR (b.r[5], -0.75f + 0.2f * 0.25f, 1.0e-6f);

    // One channel: it is recorded on both sides, so the side is zero and the
    // channel gets the mid of what it recorded.
    Cranes m;
    m.prepare (48000.0);
    m.setup (cranesInput (0.0f, 0.5f, 1.0f, 0.3f, 1.0f, 1.0f));
    auto mono = algotest::ramp (2000, 0.0005f);
    const auto input = mono;
    m.process (mono.data(), nullptr, (int) mono.size());
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_EQ (m.buffer.channel (0)[i], input[(size_t) i]);
        ASSERT_EQ (m.buffer.channel (1)[i], input[(size_t) i]);
    }
    // The head starts at 0 and advances at speed 1 while the sample at the
    // head is written first, so each output is the input itself.
    EXPECT_NEAR (mono[1000], input[1000], 1.0e-6f);
}

TEST (CranesOffAndFreeze, OffKeepsRecordingWhilePlaybackStandsStill)
{
    Cranes c;
    c.prepare (48000.0);
    auto in = cranesInput (0.2f, 0.3f, 1.3f, 0.5f);
    c.setup (in);
    runConstant (c, 5000, 0.3f, -0.3f);
    const double head = c.playHead, speed = c.smoothedSpeed, start = c.smoothedStart, len = c.smoothedLength;
    const float shownHead = c.vis.heads[0].load();
    const float shownStart = c.vis.regionStart.load();
    const int writeBefore = c.writePos;

    in.on = false;
    StereoBlock b (algotest::ramp (512, 0.001f), std::vector<float> (512, -0.7f));
    const auto lIn = b.l;
    algotest::runBlock (c, in, b);
    EXPECT_EQ (c.writePos, writeBefore + 512);
    EXPECT_EQ (c.buffer.channel (0)[writeBefore + 9], lIn[9]);
    EXPECT_EQ (c.buffer.channel (1)[writeBefore + 9], -0.7f);
    EXPECT_EQ (c.playHead, head);
    EXPECT_EQ (c.smoothedSpeed, speed);
    EXPECT_EQ (c.smoothedStart, start);
    EXPECT_EQ (c.smoothedLength, len);
    EXPECT_EQ (c.vis.heads[0].load(), shownHead);
    EXPECT_EQ (c.vis.regionStart.load(), shownStart);
    EXPECT_FLOAT_EQ (c.vis.head0.load(), (float) (writeBefore + 512) / (float) c.length);

    in.frozen = true; // off and frozen: nothing recorded either
    algotest::runBlock (c, in, b);
    EXPECT_EQ (c.writePos, writeBefore + 512);
}

TEST (CranesOffAndFreeze, FreezeStopsWritesWhileTheLoopPlaysOn)
{
    Cranes c;
    c.prepare (48000.0);
    auto in = cranesInput (0.0f, 0.05f, 1.0f, 0.0f);
    c.setup (in);
    runConstant (c, 30000, 0.5f, 0.5f);

    in.frozen = true;
    c.setup (in);
    const int writeBefore = c.writePos;
    const double head = c.playHead;
    const float s = runConstant (c, 4096, -0.9f, -0.9f);
    EXPECT_EQ (c.writePos, writeBefore);
    EXPECT_EQ (c.buffer.channel (0)[writeBefore], 0.0f);
    EXPECT_EQ (c.buffer.channel (0)[100], 0.5f);
    EXPECT_NEAR (c.playHead, head + 4096.0, 1.0e-6);
    EXPECT_NEAR (s, 4096.0f * 0.5f, 1.0f); // the held 0.5 keeps playing on both sides
}

TEST (CranesDisplay, RegionAndReadHead)
{
    IndexedBuffer f (cranesInput (0.25f, 0.5f, 1.0f), 50000.0);
    f.c.vis.setHead (3, 0.5f);
    f.c.process (nullptr, nullptr, 0); // an empty block moves no head
    EXPECT_EQ (f.c.vis.heads[0].load(), -1.0f);

    const auto pos = f.readPositions (3);
    EXPECT_FLOAT_EQ (f.c.vis.heads[0].load(), pos[2] / 384000.0f);
    for (int h = 1; h < bryndle::kNumHeads; ++h)
        EXPECT_EQ (f.c.vis.heads[h].load(), -1.0f);
    EXPECT_FLOAT_EQ (f.c.vis.regionStart.load(), 0.25f);
    EXPECT_FLOAT_EQ (f.c.vis.regionLength.load(), 0.5f);
    EXPECT_EQ (f.c.vis.head0.load(), 0.0f); // frozen at the start

    // Gliding: the region shown is the smoothed one, not the target.
    Cranes c;
    c.prepare (48000.0);
    c.setup (cranesInput (0.8f, 0.1f, 1.0f, 1.0f));
    runConstant (c, 1000, 0.1f, 0.1f);
    EXPECT_FLOAT_EQ (c.vis.regionStart.load(), (float) c.smoothedStart);
    EXPECT_FLOAT_EQ (c.vis.regionLength.load(), (float) c.smoothedLength);
    EXPECT_GT (c.smoothedStart, 0.0);
    EXPECT_LT (c.smoothedStart, 0.1);
    EXPECT_FLOAT_EQ (c.vis.head0.load(), 1000.0f / 384000.0f);
}

TEST (CranesClear, SilencesAndRewindsButKeepsTheGlide)
{
    Cranes c;
    c.prepare (48000.0);
    c.setup (cranesInput (0.6f, 0.2f, -0.5f, 0.5f));
    runConstant (c, 3000, 0.5f, 0.5f);
    const double speed = c.smoothedSpeed, start = c.smoothedStart, len = c.smoothedLength;

    c.clear();
    EXPECT_EQ (c.buffer.data.getMagnitude (0, c.length), 0.0f);
    EXPECT_EQ (c.writePos, 0);
    EXPECT_EQ (c.playHead, 0.0);
    EXPECT_EQ (c.smoothedSpeed, speed);
    EXPECT_EQ (c.smoothedStart, start);
    EXPECT_EQ (c.smoothedLength, len);
    EXPECT_EQ (c.params.loopStart, 0.6f);
}

TEST (CranesHost, SlotHandsItsValuesToTheLooper)
{
    testhost::Host host (1);
    host.set ("algorithm", 2);
    host.set ("cr_start", 0.3f);
    host.set ("cr_length", 0.2f);
    host.set ("cr_speed", -1.5f);
    host.set ("cr_smooth", 0.7f);
    host.set ("width", 0.4f);
    host.renderConstant (0.25f);

    const auto& c = host.fx().bankA.cranes;
    EXPECT_FLOAT_EQ (c.params.loopStart, 0.3f);
    EXPECT_FLOAT_EQ (c.params.loopLength, 0.2f);
    EXPECT_FLOAT_EQ (c.params.speed, -1.5f);
    EXPECT_FLOAT_EQ (c.params.smooth, 0.7f);
    EXPECT_FLOAT_EQ (c.params.width, 0.4f);
    EXPECT_EQ (c.params.mix, 1.0f);
    EXPECT_EQ (c.writePos, 512);
    EXPECT_EQ (c.buffer.channel (1)[100], c.buffer.channel (0)[100]);
    EXPECT_NE (c.buffer.channel (0)[100], 0.0f);
}
