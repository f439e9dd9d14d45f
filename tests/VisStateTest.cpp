#include "AlgoCommon.h"

#include <gtest/gtest.h>

using bryndle::VisState;

TEST (VisState, BinPeakReachesTheWaveformOnlyWhenRecordingMovesOn)
{
    VisState vis;
    vis.prepare (1920); // ten samples a bin
    vis.record (0, 0.3f);
    vis.record (5, -0.6f);
    vis.record (9, 0.2f);
    EXPECT_EQ (vis.wave[0].load(), 0.0f);
    EXPECT_EQ (vis.binPeak.load(), 0.6f);
    EXPECT_EQ (vis.curBin.load(), 0);

    vis.record (10, 0.1f);
    EXPECT_EQ (vis.wave[0].load(), 0.6f);
    EXPECT_EQ (vis.binPeak.load(), 0.1f);
    EXPECT_EQ (vis.curBin.load(), 1);

    vis.record (1919, 0.5f); // last bin; out-of-range indices are held to 191
    EXPECT_EQ (vis.wave[1].load(), 0.1f);
    EXPECT_EQ (vis.curBin.load(), 191);
    vis.record (5000, 0.9f);
    EXPECT_EQ (vis.curBin.load(), 191);
    EXPECT_EQ (vis.binPeak.load(), 0.9f);

    vis.clearWave();
    EXPECT_EQ (vis.wave[0].load(), 0.0f);
    EXPECT_EQ (vis.binPeak.load(), 0.0f);
    EXPECT_EQ (vis.curBin.load(), 191); // a clear keeps the bin being filled
}

TEST (VisState, LevelRule)
{
    VisState vis;
    // r = sqrt(S / n); x = 1.5 r held to 1; level = 0.7 level + 0.3 x.
    vis.updateLevel (0.04f * 100.0f, 100); // r = 0.2, x = 0.3
    EXPECT_FLOAT_EQ (vis.level.load(), 0.09f);
    vis.updateLevel (400.0f, 100); // r = 2, x held to 1
    EXPECT_FLOAT_EQ (vis.level.load(), 0.7f * 0.09f + 0.3f);
    const float before = vis.level.load();
    vis.updateLevel (0.0f, 64); // nothing produced: the level falls to 0.7 of itself
    EXPECT_FLOAT_EQ (vis.level.load(), 0.7f * before);
    vis.updateLevel (5.0f, 0); // an empty block changes nothing
    EXPECT_FLOAT_EQ (vis.level.load(), 0.7f * before);

    vis.prepare (100);
    EXPECT_EQ (vis.level.load(), 0.0f);
    EXPECT_EQ (vis.heads[7].load(), -1.0f);
    EXPECT_EQ (vis.bufLen.load(), 100);
    vis.prepare (0);
    EXPECT_EQ (vis.bufLen.load(), 1);
}

// record() keeps the bin range of the bin being filled and divides only when the
// write index leaves it; every index must still land in the bin of the rule.
TEST (VisState, RecordFindsTheBinOfTheRuleForEveryIndex)
{
    VisState vis;
    for (int len : { 1, 7, 191, 192, 193, 1000, 48001 })
    {
        vis.prepare (len);
        auto expectBin = [&] (int w) {
            vis.record (w, 0.1f);
            ASSERT_EQ (vis.curBin.load(), juce::jlimit (0, 191, (int) (((juce::int64) w * 192) / len))) << len << " " << w;
        };
        for (int pass = 0; pass < 2; ++pass)
            for (int w = 0; w < len; ++w)
                expectBin (w);
        // Jumps back and forth, as a write head restarting in a shrunken loop does,
        // and indices beyond the buffer, which are held to the last bin.
        for (int w : { len / 2, 0, len - 1, len / 3, len, len + 5000, len / 2 })
            expectBin (w);
    }
    // A new length after the same bin index: the cached range must not survive it.
    vis.prepare (1000);
    vis.record (500, 0.1f);
    vis.prepare (2000);
    vis.record (500, 0.1f);
    EXPECT_EQ (vis.curBin.load(), 48);
}
