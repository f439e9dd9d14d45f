/*
 * Checks the parameter layout a fresh test host exposes: the total of 116 parameters, the three
 * groups with their IDs, names, sizes and member order, display names, parameter kinds, version
 * hints, choice lists, defaults and skewed ranges. Each test builds its own host, so no test
 * depends on another's state. Slot membership is derived from the algorithm descriptor table, so
 * adding a descriptor parameter changes the expected lists without editing them here.
 */
#include "AlgoTable.h"
#include "TestHost.h"

#include <gtest/gtest.h>

namespace
{
// Keeps only parameters that carry an ID, so the result can be shorter than the input list.
juce::StringArray idsOf (const juce::Array<juce::AudioProcessorParameter*>& params)
{
    juce::StringArray ids;
    for (auto* p : params)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids.add (withId->paramID);
    return ids;
}
} // namespace

TEST (Layout, GroupsCountsAndOrder)
{
    testhost::Host host (2, 48000.0, 512, false);
    auto& fx = host.fx();

    const auto ids = idsOf (fx.getParameters());
    // ASSERT stops the test here, so the index 115 below is never read from a shorter list.
    ASSERT_EQ (ids.size(), 116);
    EXPECT_EQ (ids[0], "on");
    EXPECT_EQ (ids[115], "sl_sync_b");

    const auto& groups = fx.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 3);
    const std::pair<const char*, const char*> expected[] = { { "global", "Global" }, { "slot_a", "Slot A" }, { "slot_b", "Slot B" } };
    // 11 globals, 52 in slot A (algorithm, width, 45 descriptor IDs, 5 syncs) and 53 in slot B
    // (the same 52 with mix_b added), adding up to 116.
    const int counts[] = { 11, 52, 53 };
    for (int g = 0; g < 3; ++g)
    {
        EXPECT_EQ (groups[g]->getID(), expected[g].first);
        EXPECT_EQ (groups[g]->getName(), expected[g].second);
        EXPECT_EQ (groups[g]->getParameters (false).size(), counts[g]);
    }

    EXPECT_EQ (idsOf (groups[0]->getParameters (false)).joinIntoString (","),
               "on,freeze,mix,hpf,lpf,reso,in_gain,out_gain,wet_only,drift,scale");

    // Slot A: algorithm, width, the 45 descriptor IDs in table order, then the syncs.
    juce::StringArray slotA { "algorithm", "width" };
    for (const auto& info : brx::kAlgos)
        for (int p = 0; p < info.numParams; ++p)
            slotA.add (info.params[p].id);
    slotA.addArray ({ "time_sync", "bc_sync", "am_sync", "gh_sync", "sl_sync" });
    EXPECT_EQ (idsOf (groups[1]->getParameters (false)), slotA);

    juce::StringArray slotB { "algorithm_b", "mix_b", "width_b" };
    // Starting at index 2 skips algorithm and width, which slot B already names above with mix_b
    // between them; every other slot A ID gets the "_b" suffix in the same order.
    for (int i = 2; i < slotA.size(); ++i)
        slotB.add (slotA[i] + "_b");
    EXPECT_EQ (idsOf (groups[2]->getParameters (false)), slotB);
}

TEST (Layout, NamesKindsAndVersionHints)
{
    testhost::Host host (2, 48000.0, 512, false);
    auto& apvts = host.fx().apvts;

    const std::pair<const char*, const char*> names[] = {
        { "time_sync", "TIME Sync" }, { "bc_sync", "BC Sync" }, { "am_sync", "AM Sync" }, { "gh_sync", "GH Sync" },
        { "sl_sync", "SL Sync" }, { "time_sync_b", "B: TIME Sync" }, { "sl_sync_b", "B: SL Sync" },
        { "gl_window", "Window (ms)" }, { "gl_window_b", "B: Window (ms)" }, { "mix_b", "B: Blend" },
        { "width", "Stereo Width" }, { "algorithm_b", "B: Algorithm" }, { "in_gain", "Input Gain" },
    };
    // The argument 100 is the longest name allowed, large enough that no expected name is cut
    // short.
    for (const auto& [id, name] : names)
        EXPECT_EQ (apvts.getParameter (id)->getName (100), name) << id;

    int ints = 0;
    for (auto* p : host.fx().getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
        {
            ++ints;
            EXPECT_TRUE (ranged->paramID == "bc_slices" || ranged->paramID == "bc_slices_b");
            EXPECT_EQ (ranged->getNormalisableRange().start, 2.0f);
            EXPECT_EQ (ranged->getNormalisableRange().end, 32.0f);
        }
        // Version hint 0 covers the globals listed here plus every slot A descriptor parameter;
        // all others, including in_gain, scale, the syncs and everything in slot B, must report 2.
        juce::StringArray hintZeroIds { "on", "freeze", "mix", "hpf", "lpf", "reso", "algorithm", "width" };
        for (const auto& info : brx::kAlgos)
            for (int i = 0; i < info.numParams; ++i)
                hintZeroIds.add (info.params[i].id);
        const bool hintZero = hintZeroIds.contains (ranged->paramID);
        EXPECT_EQ (ranged->getVersionHint(), hintZero ? 0 : 2) << ranged->paramID;
    }
    EXPECT_EQ (ints, 2);

    auto choices = [&] (const char* id) { return dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (id))->choices; };
    EXPECT_EQ (choices ("algorithm").joinIntoString (","), "RPLS,GLUT,CRANES,BARCODE,REELS,GLACIERS,OTIS,POOLS,AMEN,GREYHOLE,SLICER");
    EXPECT_EQ (choices ("algorithm_b")[0], "OFF");
    // OFF first, then the 11 algorithms that slot A offers, giving 12.
    EXPECT_EQ (choices ("algorithm_b").size(), 12);
    EXPECT_EQ (choices ("scale").size(), 5);
    EXPECT_EQ (choices ("gh_sync_b").size(), 15);
}

TEST (Layout, DefaultsAndSkewedRanges)
{
    testhost::Host host (2, 48000.0, 512, false);
    const std::pair<const char*, float> defaults[] = {
        { "on", 1.0f }, { "freeze", 0.0f }, { "mix", 0.35f }, { "hpf", 20.0f }, { "lpf", 20000.0f }, { "reso", 0.707f },
        { "algorithm", 0.0f }, { "algorithm_b", 0.0f }, { "scale", 0.0f }, { "time_sync", 0.0f }, { "sl_sync_b", 0.0f },
        { "bc_slices", 8.0f }, { "bc_slices_b", 8.0f }, { "time", 380.0f }, { "po_pitch_b", 12.0f }, { "mix_b", 0.35f },
        { "width_b", 0.75f }, { "ot_feedback", 0.85f }, { "gl_stretch", 0.1f },
    };
    // Values are compared in plain units, so bc_slices is 8 and hpf is 20 Hz rather than
    // normalised positions.
    for (const auto& [id, value] : defaults)
        EXPECT_FLOAT_EQ (host.get (id), value) << id;

    auto& apvts = host.fx().apvts;
    const auto hpf = apvts.getParameter ("hpf")->getNormalisableRange();
    const auto lpf = apvts.getParameter ("lpf")->getNormalisableRange();
    // A linear 20 to 5000 Hz range would give 2510 Hz at the midpoint; 514.08 shows the skew gives
    // more of the control's travel to low frequencies.
    EXPECT_NEAR (hpf.convertFrom0to1 (0.5f), 514.08f, 0.005f);
    EXPECT_NEAR (lpf.convertFrom0to1 (0.5f), 2164.41f, 0.005f);
    // The skew moves only interior points, so both ends still map exactly onto the range limits.
    EXPECT_EQ (hpf.convertFrom0to1 (0.0f), 20.0f);
    EXPECT_EQ (hpf.convertFrom0to1 (1.0f), 5000.0f);
    EXPECT_EQ (lpf.convertFrom0to1 (1.0f), 20000.0f);
    EXPECT_FLOAT_EQ (apvts.getParameter ("time")->getNormalisableRange().convertFrom0to1 (0.5f), 1025.0f);
}
