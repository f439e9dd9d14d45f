// The editor's tick and its posted view update, driven directly: an editor off
// the screen never ticks by itself.
#include "EditorLiveSupport.h"

#include <thread>

using editortest::EditorRig;

namespace
{
// The slider property key under which the editor stores a dial's drift offset.
const juce::Identifier kDriftDelta { "driftDelta" };

bool hasDriftProperty (const juce::Slider& slider)
{
    return slider.getProperties().contains (kDriftDelta);
}

double driftProperty (const juce::Slider& slider)
{
    // A missing property reads as 0, so checks that depend on absence use hasDriftProperty
    // instead.
    return (double) slider.getProperties()[kDriftDelta];
}

bool dialShown (const BryndleFXEditor::Content::DialControl& dial)
{
    // Both parts must be visible. The slot-B-off test uses the stricter "neither part visible"
    // check for dials 0 to 44.
    return dial.slider.isVisible() && dial.label.isVisible();
}
} // namespace

TEST (EditorTimer, MeterDecaysByFactorAndPeakHoldFallsUntilItMeetsTheBar)
{
    EditorRig rig;
    auto& fx = rig.fx();
    auto& meter = rig.content().meter;

    // Left: one peak of 1.0, then silence. Right: 1.0, then a steady 0.9, so its
    // peak mark falls onto the bar and stays there.
    fx.outputPeakLeft = 1.0f;
    fx.outputPeakRight = 1.0f;
    rig.tick();
    fx.outputPeakLeft = 0.0f;
    fx.outputPeakRight = 0.9f;

    // The first three ticks are checked against fixed numbers. After that the recurrence at 551
    // and 552 is trusted.
    const float firstLevels[] { 1.0f, 0.84f, 0.7056f };
    const float firstHolds[] { 1.0f, 0.994f, 0.988f };
    float level = 1.0f, hold = 1.0f;
    for (int n = 0; n < 40; ++n)
    {
        SCOPED_TRACE (n);
        if (n < 3)
        {
            EXPECT_NEAR (meter.level[0], firstLevels[n], 1e-6f);
            EXPECT_NEAR (meter.peakHold[0], firstHolds[n], 1e-6f);
        }
        EXPECT_FLOAT_EQ (meter.level[0], level);
        EXPECT_FLOAT_EQ (meter.peakHold[0], hold);
        // The right channel's hold must never sit below its level on any tick.
        EXPECT_GE (meter.peakHold[1], meter.level[1]);
        rig.tick();
        level *= 0.84f;
        hold = std::max (hold - 0.006f, level);
    }
    EXPECT_FLOAT_EQ (meter.level[1], 0.9f);
    EXPECT_FLOAT_EQ (meter.peakHold[1], 0.9f);
}

// frozen is true when the freeze parameter is on or at least one freeze note is held. The lamps
// copy the published flags. The clock grows by 1/30 per tick, and exact equality holds only if the
// editor adds the same float step in the same order.
TEST (EditorTimer, LampsFrozenFlagAndClockFollowThePublishedValues)
{
    struct Case
    {
        bool freezeParam;
        int heldNotes;
        bool osc, lim;
        bool frozen;
    };
    const Case cases[] = {
        { false, 0, false, false, false },
        { true, 0, true, false, true },
        { false, 2, false, true, true },
        { true, 1, true, true, true },
    };

    EditorRig rig;
    auto& fx = rig.fx();
    auto& content = rig.content();
    int ticks = 0;
    float clock = 0.0f;
    for (const auto& c : cases)
    {
        rig.host.set ("freeze", c.freezeParam ? 1.0f : 0.0f);
        fx.heldFreezeNotes = c.heldNotes;
        fx.oscillationWarning = c.osc;
        fx.limiterActive = c.lim;
        rig.tick();
        clock += 1.0f / 30.0f;
        ++ticks;
        SCOPED_TRACE (ticks);
        EXPECT_EQ (content.visualizer.frozen, c.frozen);
        EXPECT_EQ (content.meter.osc, c.osc);
        EXPECT_EQ (content.meter.lim, c.lim);
        EXPECT_EQ (content.visualizer.clock, clock);
    }
}

TEST (EditorTimer, HeldFreezeNotesMarkTheVisualizerFrozen)
{
    EditorRig rig;
    auto& content = rig.content();
    // The freeze parameter starts off, so frozen can come only from the held notes.
    ASSERT_LT (rig.host.get ("freeze"), 0.5f);

    juce::AudioBuffer<float> block (2, rig.host.blockSize);
    block.clear();
    // Notes 0 and 35 are each checked as freeze notes, and frozen must clear as soon as each one
    // is released.
    for (int note : { 0, 35 })
    {
        SCOPED_TRACE (note);
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        rig.host.render (block, on);
        rig.tick();
        EXPECT_TRUE (content.visualizer.frozen);

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        rig.host.render (block, off);
        rig.tick();
        EXPECT_FALSE (content.visualizer.frozen);
    }

    // A slice note is no freeze note.
    juce::MidiBuffer slice;
    // Note 36 is left on and must still not set frozen.
    slice.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    rig.host.render (block, slice);
    rig.tick();
    EXPECT_FALSE (content.visualizer.frozen);
}

// driftDelta is indexed by slot and then by the dial's position within the algorithm's dials, so
// [0][4] reaches GLUT's fifth dial. A new value is written only when it differs enough from the
// last value written: 0.002 is ignored, 0.0025 is ignored, and 0.004 is written.
TEST (EditorTimer, DriftOffsetIsWrittenOnlyPastTheThreshold)
{
    EditorRig rig;
    auto& fx = rig.fx();
    auto& content = rig.content();
    rig.host.set ("algorithm", 1.0f); // GLUT: five dials, 4 to 8
    rig.tick();
    auto glut = content.engineDialsFor (1);
    ASSERT_EQ (glut.size(), 5u);

    fx.driftDelta[0][4] = 0.1f;
    rig.tick();
    EXPECT_EQ (driftProperty (glut[4]->slider), (double) 0.1f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (hasDriftProperty (glut[(size_t) i]->slider)) << i;

    struct Step
    {
        float published;
        float expected;
    };
    const Step steps[] = {
        { 0.102f, 0.1f },   // 0.002: too small to show
        { 0.104f, 0.104f }, // 0.004: rewritten
        { 0.1015f, 0.104f },
        { -0.2f, -0.2f },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.published);
        fx.driftDelta[0][4] = s.published;
        rig.tick();
        EXPECT_EQ (driftProperty (glut[4]->slider), (double) s.expected);
    }

    // Slot B's offsets never reach slot A's dials; RPLS dials stay untouched.
    fx.driftDelta[1][0] = 0.5f;
    rig.tick();
    EXPECT_FALSE (hasDriftProperty (glut[0]->slider));
    for (auto* dial : content.engineDialsFor (0))
        EXPECT_FALSE (hasDriftProperty (dial->slider));

    // Editing slot B with GLUT there reads slot B's row.
    rig.host.set ("algorithm_b", 2.0f);
    content.selectSlot (1);
    rig.tick();
    EXPECT_EQ (driftProperty (glut[0]->slider), (double) 0.5f);
}

// Only a tick runs here, not the posted update, so the tick alone must hide the row, the sync
// controls and the visualizer source, disable the spore button, and set the fixed notice.
TEST (EditorTimer, SlotBOffEmptiesTheEngineRowWithinOneTick)
{
    EditorRig rig;
    auto& content = rig.content();
    rig.host.set ("algorithm_b", 1.0f); // RPLS in slot B
    content.selectSlot (1);
    ASSERT_TRUE (content.syncBox.isVisible());
    ASSERT_TRUE (content.sporeButton.isEnabled());

    rig.host.set ("algorithm_b", 0.0f); // OFF; the posted update is not run here
    rig.tick();

    EXPECT_EQ (content.slotBButton.getButtonText(), "B: OFF");
    for (int i = 0; i < 45; ++i)
        EXPECT_FALSE (content.dials[i].slider.isVisible() || content.dials[i].label.isVisible()) << i;
    EXPECT_FALSE (dialShown (content.dials[45])); // Width
    EXPECT_FALSE (dialShown (content.dials[46])); // Blend
    EXPECT_FALSE (content.syncBox.isVisible());
    EXPECT_FALSE (content.syncLabel.isVisible());
    EXPECT_FALSE (content.sporeButton.isEnabled());
    EXPECT_EQ (content.visualizer.source, nullptr);
    EXPECT_EQ (content.visualizer.caption, juce::String());
    EXPECT_EQ (content.visualizer.notice, juce::String::fromUTF8 ("SLOT B: OFF — アルゴリズムを選ぶと A→B 直列チェーン"));

    // Choosing an algorithm again brings the row and its display block back.
    rig.host.set ("algorithm_b", 4.0f); // BARCODE
    rig.tick();
    EXPECT_EQ (content.slotBButton.getButtonText(), "B: BARCODE");
    for (auto* dial : content.engineDialsFor (3))
        EXPECT_TRUE (dialShown (*dial));
    EXPECT_TRUE (dialShown (content.dials[46]));
    EXPECT_EQ (content.visualizer.source, rig.fx().bankB.visState (3));
    EXPECT_TRUE (content.visualizer.notice.isEmpty());
}

TEST (EditorTimer, SyncBoxFollowsTheEditedSlotsSyncParameter)
{
    struct Case
    {
        int slot;
        float algorithm, algorithmB;
        const char* syncId; // nullptr: no sync box
    };
    const Case cases[] = {
        { 0, 0.0f, 0.0f, "time_sync" },
        { 1, 0.0f, 1.0f, "time_sync_b" },
        { 0, 1.0f, 1.0f, nullptr },   // GLUT in slot A
        { 1, 0.0f, 2.0f, nullptr },   // GLUT in slot B
        { 1, 0.0f, 10.0f, "gh_sync_b" },
        { 0, 3.0f, 0.0f, "bc_sync" },
    };

    // Each case builds a fresh rig, so a sync value or visibility left over from an earlier case
    // cannot leak into it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.slot) + " " + juce::String (c.algorithm) + " " + juce::String (c.algorithmB));
        EditorRig rig;
        auto& content = rig.content();
        rig.host.set ("algorithm", c.algorithm);
        rig.host.set ("algorithm_b", c.algorithmB);
        content.selectSlot (c.slot);
        rig.tick();

        EXPECT_EQ (content.syncBox.isVisible(), c.syncId != nullptr);
        EXPECT_EQ (content.syncLabel.isVisible(), c.syncId != nullptr);
        if (c.syncId == nullptr)
            continue;

        // The box moves exactly its parameter, and shows that parameter's value.
        const auto before = presettest::snapshot (rig.fx());
        // Item index 5 must store the value 5.0 in exactly that parameter. The snapshot comparison
        // shows every other parameter is unchanged.
        content.syncBox.setSelectedItemIndex (5, juce::sendNotificationSync);
        const auto after = presettest::snapshot (rig.fx());
        for (const auto& [id, value] : after)
            EXPECT_EQ (value, id == c.syncId ? 5.0f : before.at (id)) << id;

        // In the other direction, a host write of 9 must move the box to index 9.
        rig.host.set (c.syncId, 9.0f);
        EXPECT_EQ (content.syncBox.getSelectedItemIndex(), 9);
    }
}

TEST (EditorTimer, PresetNameAbLetterAndLockFollowTheState)
{
    EditorRig rig;
    auto& fx = rig.fx();
    auto& content = rig.content();
    auto& pm = fx.presetManager;

    rig.tick();
    EXPECT_EQ (content.presetButton.getButtonText(), "Init");

    pm.applyPreset (3);
    rig.tick();
    EXPECT_EQ (content.presetButton.getButtonText(), pm.presets[3].name);
    EXPECT_EQ (content.presetNameCache, pm.presets[3].name);

    pm.swapCompare();
    rig.tick();
    EXPECT_EQ (content.abButton.getButtonText(), "B");
    pm.swapCompare();
    rig.tick();
    EXPECT_EQ (content.abButton.getButtonText(), "A");

    // The lock is mirrored without a click notification: a notifying toggle
    // would run the LOCK handler, which writes the button's state back as a
    // bool, so a lock stored as text (as a restored chunk brings it) would not
    // stay text.
    fx.setRootProperty ("wetOnlyLock", "1");
    rig.tick();
    EXPECT_TRUE (content.lockButton.getToggleState());
    EXPECT_TRUE (fx.getRootProperty ("wetOnlyLock").isString());
    // Writing false must clear the toggle again.
    fx.setRootProperty ("wetOnlyLock", false);
    rig.tick();
    EXPECT_FALSE (content.lockButton.getToggleState());
}

TEST (EditorTimer, HostAutomationReachesTheViewThroughThePostedUpdate)
{
    EditorRig rig;
    auto& content = rig.content();
    editortest::pumpMessages();
    ASSERT_EQ (content.slotAButton.getButtonText(), "A: RPLS");

    // The write happens on another thread. After the join the label is still old, so the change
    // has to arrive by the update posted to the message thread.
    std::thread hostThread ([&] { rig.host.set ("algorithm", 4.0f); }); // REELS
    hostThread.join();
    EXPECT_EQ (content.slotAButton.getButtonText(), "A: RPLS");

    // No tick: only the posted update can change the view.
    EXPECT_TRUE (editortest::pumpUntil ([&] { return content.slotAButton.getButtonText() == "A: REELS"; }));
    // Out of every algorithm, only REELS (index 4) may have its dials shown, and shownAlgoA must
    // record it.
    for (int a = 0; a < brx::kNumAlgos; ++a)
        for (auto* dial : content.engineDialsFor (a))
            EXPECT_EQ (dialShown (*dial), a == 4) << a;
    EXPECT_EQ (content.shownAlgoA, 4);
}

TEST (EditorTimer, PostedUpdateForAClosedEditorDoesNothing)
{
    EditorRig rig;
    editortest::pumpMessages();

    std::thread hostThread ([&] {
        rig.host.set ("algorithm", 2.0f);
        rig.host.set ("algorithm_b", 6.0f);
    });
    hostThread.join();

    // The editor is destroyed while its two updates are still queued. Pumping afterwards must run
    // them without touching the destroyed editor.
    rig.editor.reset(); // both updates still wait in the queue
    editortest::pumpMessages();

    // A new editor starts from the state as it is now.
    rig.editor = std::make_unique<BryndleFXEditor> (rig.fx());
    // The new editor reads the current parameters: slot A's value 2 and slot B's value 6, which
    // maps to index 5. It starts out editing slot A.
    EXPECT_EQ (rig.content().slotAButton.getButtonText(), "A: CRANES");
    EXPECT_EQ (rig.content().slotBButton.getButtonText(), "B: GLACIERS");
    EXPECT_EQ (rig.content().editSlot, 0);
}

TEST (EditorTimer, VisualizerPointsAtTheEditedSlotsDisplayBlock)
{
    EditorRig rig;
    auto& fx = rig.fx();
    auto& content = rig.content();

    struct Case
    {
        int slot;
        float algorithm, algorithmB;
        const bryndle::VisState* expected;
    };
    // Slot A uses bankA's block for the algorithm value itself. Slot B uses bankB's block one
    // index lower: 3 maps to 2 and 11 maps to 10. Slot B with 0 is off and has no block.
    const Case cases[] = {
        { 0, 0.0f, 0.0f, fx.bankA.visState (0) },
        { 0, 10.0f, 3.0f, fx.bankA.visState (10) },
        { 1, 10.0f, 3.0f, fx.bankB.visState (2) },
        { 1, 10.0f, 11.0f, fx.bankB.visState (10) },
        { 1, 10.0f, 0.0f, nullptr },
    };
    for (const auto& c : cases)
    {
        rig.host.set ("algorithm", c.algorithm);
        rig.host.set ("algorithm_b", c.algorithmB);
        content.selectSlot (c.slot);
        rig.tick();
        EXPECT_EQ (content.visualizer.source, c.expected) << c.slot << " " << c.algorithm << " " << c.algorithmB;
    }
}

TEST (EditorTimer, AnimationPhaseAdvancesAndWraps)
{
    EditorRig rig;
    auto& laf = rig.content().laf;
    laf.animPhase = 0.0f;
    rig.tick (3);
    // Three ticks from 0 give 0.39, which is 0.13 per tick.
    EXPECT_FLOAT_EQ (laf.animPhase, 0.39f);

    laf.animPhase = 628.2f;
    // 628.2 + 0.13 passes the limit, and the phase resets to exactly 0 instead of keeping the
    // remainder.
    rig.tick(); // 628.33 passes the limit
    EXPECT_EQ (laf.animPhase, 0.0f);
}
