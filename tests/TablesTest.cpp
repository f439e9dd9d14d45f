/*
 * Checks the shared lookup tables: beats for each sync choice, the choice lists, and the rules
 * every algorithm entry must keep against the processor's parameters.
 */
#include "AlgoTable.h"
#include "TestHost.h"

#include <gtest/gtest.h>

TEST (Tables, SyncBeatsCoversEveryChoiceAndNothingElse)
{
    // syncBeats gives 0 for Free and for any index outside 0..14; beats times 60000 / BPM gives a
    // note's length, so 1/32 at 0.125 beats lasts 62.5 ms at 120 BPM.
    EXPECT_EQ (brx::syncBeats (-1), 0.0);
    EXPECT_EQ (brx::syncBeats (15), 0.0);
    EXPECT_EQ (brx::syncBeats (1000), 0.0);
    EXPECT_EQ (brx::syncBeats (0), 0.0);
    EXPECT_EQ (brx::syncBeats (14), 0.125);
    EXPECT_EQ (brx::syncBeats (4), 4.0 / 3.0);
    EXPECT_EQ (brx::syncBeats (13), 1.0 / 6.0);
    EXPECT_EQ (brx::syncBeats (6), 1.5);
}

TEST (Tables, ChoiceListsAreSharedAndComplete)
{
    // Each list is built once and handed out by reference, so both calls return the same address.
    EXPECT_EQ (&brx::syncChoices(), &brx::syncChoices());
    EXPECT_EQ (brx::syncChoices().size(), 15);
    EXPECT_EQ (brx::syncChoices()[0], "Free");
    EXPECT_EQ (brx::syncChoices()[14], "1/32");
    EXPECT_EQ (brx::scaleChoices().size(), 5);
    EXPECT_EQ (brx::scaleChoices()[4], "Oct+5th");
    EXPECT_EQ (brx::presetCategories().size(), 6);
    EXPECT_EQ (brx::presetCategories().joinIntoString (","), "Ambient,Drums,Vocal,Live,Texture,Broken");
}

TEST (Tables, AlgorithmTableInvariants)
{
    testhost::Host host (2, 48000.0, 512, false);
    auto& apvts = host.fx().apvts;

    int syncCount = 0;
    for (int a = 0; a < brx::kNumAlgos; ++a)
    {
        const auto& info = brx::kAlgos[a];
        SCOPED_TRACE (info.shortName);
        // Only algorithm 1 has five parameters; in the others the unused fifth entry has a null
        // id.
        EXPECT_EQ (info.numParams, a == 1 ? 5 : 4);
        if (info.numParams < 5)
        {
            EXPECT_EQ (info.params[info.numParams].id, nullptr);
        }

        for (int p = 0; p < info.numParams; ++p)
        {
            const auto& d = info.params[p];
            auto* param = apvts.getParameter (d.id);
            ASSERT_NE (param, nullptr) << d.id;
            const auto range = param->getNormalisableRange();
            // Each parameter's random bounds must be ordered and lie inside the parameter's own
            // range.
            EXPECT_GE (d.randMin, range.start) << d.id;
            EXPECT_LE (d.randMax, range.end) << d.id;
            EXPECT_LE (d.randMin, d.randMax) << d.id;
        }

        if (info.syncId != nullptr)
        {
            ++syncCount;
            EXPECT_NE (apvts.getParameter (info.syncId), nullptr);
            // The sync target must index one of the entry's parameters; mode 1 makes the target a
            // time in ms, mode 2 a rate in Hz.
            EXPECT_GE (info.syncTarget, 0);
            EXPECT_LT (info.syncTarget, info.numParams);
            EXPECT_TRUE (info.syncMode == 1 || info.syncMode == 2);
        }
        else
        {
            // With no sync id, a target of -1 and a mode of 0 mark the entry as unsynced.
            EXPECT_EQ (info.syncTarget, -1);
            EXPECT_EQ (info.syncMode, 0);
        }
    }
    EXPECT_EQ (syncCount, 5);

    // Exactly three parameters never drift.
    juce::StringArray still;
    // A drift depth of exactly 0 keeps a parameter still; only three ids have it, and they are
    // listed in table order.
    for (const auto& info : brx::kAlgos)
        for (int p = 0; p < info.numParams; ++p)
            if (info.params[p].driftDepth == 0.0f)
                still.add (info.params[p].id);
    EXPECT_EQ (still.joinIntoString (","), "cr_smooth,bc_slices,po_pitch");
}

TEST (Tables, JapaneseTextsAreValidUtf8)
{
    for (const auto& info : brx::kAlgos)
    {
        // isValidString reads at most 1000 bytes; the length check catches an empty or stub
        // tooltip.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (info.tooltip, 1000));
        EXPECT_GT (juce::String::fromUTF8 (info.tooltip).length(), 5);
        for (int p = 0; p < info.numParams; ++p)
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (info.params[p].tooltip, 1000));
    }
    EXPECT_EQ (juce::String::fromUTF8 (brx::kAlgos[7].tooltip), juce::String::fromUTF8 ("シマーリバーブ。ヒーリング、エーテリアルに"));
}
