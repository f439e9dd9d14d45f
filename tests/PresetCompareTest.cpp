/*
 * Tests the A/B compare memory: copyToCompare stores a copy of the live state in compareState, and
 * swapCompare exchanges the live state with the stored one and flips compareIsB. The first swap,
 * with nothing stored yet, only stores the live state and moves to side B. compareState stays
 * invalid until a swap or copy happens, and it is a separate tree from apvts.state. The
 * wetOnlyLock root property in force at swap time decides whether the live wet_only survives the
 * swap.
 */
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

TEST (PresetCompare, SwapAndCopySequence)
{
    // A step either sets mix or calls one of the two compare methods.
    enum class Step { set, swap, copy };
    const struct
    {
        Step step;
        float value; // the mix to set, for Step::set
        float mixAfter;
        bool isBAfter;
    } steps[] = {
        { Step::set, 0.2f, 0.2f, false },
        { Step::swap, 0, 0.2f, true },   // the first swap changes nothing but the side
        { Step::swap, 0, 0.2f, false },
        { Step::set, 0.6f, 0.6f, false },
        { Step::swap, 0, 0.2f, true },   // back to the stored setting
        { Step::swap, 0, 0.6f, false },  // and the changed one returns
        { Step::set, 0.4f, 0.4f, false },
        { Step::copy, 0, 0.4f, false },  // copying changes neither the state nor the side
        { Step::set, 0.9f, 0.9f, false },
        { Step::swap, 0, 0.4f, true },
        { Step::copy, 0, 0.4f, true },
        { Step::swap, 0, 0.4f, false },
    };

    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;
    EXPECT_FALSE (pm.compareState.isValid());
    EXPECT_FALSE (pm.compareIsB);

    // Records whether any swap or copy has run yet. compareState must be valid exactly from that
    // step on.
    bool used = false;
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE ((int) i);
        const auto& s = steps[i];
        const auto before = presettest::snapshot (fx);
        if (s.step == Step::set)
            host.set ("mix", s.value);
        else if (s.step == Step::swap)
            pm.swapCompare();
        else
            pm.copyToCompare();
        used = used || s.step != Step::set;

        EXPECT_FLOAT_EQ (host.get ("mix"), s.mixAfter);
        EXPECT_EQ (pm.compareIsB, s.isBAfter);
        EXPECT_EQ (pm.compareState.isValid(), used);
        // The stored setting is never the live tree itself.
        EXPECT_NE (pm.compareState, fx.apvts.state);
        // Whenever a swap or copy leaves mix where it was, every other parameter must also be
        // unchanged.
        if (s.step != Step::set && s.mixAfter == before.at ("mix"))
        {
            EXPECT_EQ (presettest::snapshot (fx), before);
        }
    }

    // The stored setting is a tree of its own: changing the live state does not reach it.
    const auto stored = pm.compareState.getChildWithProperty ("id", "mix").getProperty ("value");
    host.set ("mix", 0.05f);
    // copyState writes the current parameter values into the live tree. Without it, the live tree
    // might not yet hold 0.05, and the check would not show the two trees are apart.
    fx.apvts.copyState();
    EXPECT_EQ (pm.compareState.getChildWithProperty ("id", "mix").getProperty ("value"), stored);
}

// When locked, the live wet_only survives the swap; when unlocked, the stored value returns. For
// example, {true, stored 0, live 1} keeps 1. Mix always comes back from the stored 0.1.
TEST (PresetCompare, WetOnlyLockHoldsWetOnlyAcrossASwap)
{
    const struct
    {
        bool lock;
        float stored, live, expected;
    } cases[] = {
        { true, 0.0f, 1.0f, 1.0f },
        { true, 1.0f, 0.0f, 0.0f },
        { false, 0.0f, 1.0f, 0.0f },
        { false, 1.0f, 0.0f, 1.0f },
    };

    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lock ? "lock " : "no lock ") + juce::String (c.stored) + " " + juce::String (c.live));
        host.set ("wet_only", c.stored);
        host.set ("mix", 0.1f);
        fx.setRootProperty ("wetOnlyLock", ! c.lock); // the stored setting's own lock is not what counts
        pm.copyToCompare();

        host.set ("wet_only", c.live);
        host.set ("mix", 0.7f);
        fx.setRootProperty ("wetOnlyLock", c.lock);
        // The lock is a root property, and the check below shows it is not swapped with the rest
        // of the state.
        pm.swapCompare();

        EXPECT_EQ (host.get ("wet_only"), c.expected);
        EXPECT_FLOAT_EQ (host.get ("mix"), 0.1f);
        EXPECT_EQ ((bool) fx.getRootProperty ("wetOnlyLock"), c.lock);
    }
}

TEST (PresetCompare, StoredSettingKeepsItsPresetNameAndOutlivesHostSaves)
{
    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;

    pm.applyPreset (presettest::indexOf (pm, "Cathedral of Moss", true));
    // The first swap stores the Cathedral of Moss state and moves to side B.
    pm.swapCompare();
    const auto stored = pm.compareState;

    pm.applyPreset (presettest::indexOf (pm, "Data Rot", true));
    EXPECT_EQ (pm.compareState, stored); // applying leaves the A/B memory alone
    EXPECT_TRUE (pm.compareIsB);

    const auto chunk = host.save();
    host.restore (chunk);
    EXPECT_EQ (pm.compareState, stored);
    EXPECT_TRUE (pm.compareIsB);

    // Swapping back restores Cathedral of Moss (algorithm 7 and po_decay 0.92 in its file).
    // lastPresetName stays "Data Rot", so a swap does not change the last applied name.
    pm.swapCompare();
    EXPECT_FALSE (pm.compareIsB);
    EXPECT_EQ (pm.currentName(), "Cathedral of Moss");
    EXPECT_EQ (host.get ("algorithm"), 7.0f);
    EXPECT_FLOAT_EQ (host.get ("po_decay"), 0.92f);
    EXPECT_EQ (pm.lastPresetName, "Data Rot");

    pm.swapCompare();
    EXPECT_EQ (pm.currentName(), "Data Rot");
    EXPECT_EQ (host.get ("algorithm"), 8.0f);
}
