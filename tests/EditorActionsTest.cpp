// The control actions: randomiser, clear, preset stepping, the preset menu, the
// save dialog, the slot buttons and the wet-only lock.
#include "EditorLiveSupport.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

using editortest::EditorRig;

namespace
{
// Records the host-side story of every parameter change: gesture begin ('b'),
// value ('v') and gesture end ('e'), each with the parameter's ID.
struct HostLog : juce::AudioProcessorListener
{
    // The log registers on construction and unregisters on destruction, so a log made just before
    // a click records that click and nothing earlier.
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    // Each change of value is stored as "v:" followed by the parameter's ID.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ('v', index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ('b', index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ('e', index); }

    // The listener's index is mapped back through the processor's parameter list to the parameter
    // ID, so logs compare against strings such as "b:time".
    void add (char kind, int index)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        events.add ((kind + juce::String (":")) + param->getParameterID());
    }

    juce::AudioProcessor& processor;
    juce::StringArray events;
};

// Looks the parameter up by ID in the value tree state and dereferences it, so the ID must exist.
juce::RangedAudioParameter& param (BryndleFXProcessor& fx, const juce::String& id)
{
    return *fx.apvts.getParameter (id);
}

// A value in the parameter's own units after the framework's snapping.
float snapped (juce::RangedAudioParameter& p, float v)
{
    // Round-trips a value through the normalised range, so a randomise bound is compared as the
    // value the parameter would actually store after its own snapping.
    return p.convertFrom0to1 (p.convertTo0to1 (v));
}

// Searches only the direct children and returns the first text button with that caption, or
// nullptr.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

// A key as the dialog receives it when its text field lets the key pass up.
void pressKey (juce::Component& dialog, int keyCode)
{
    // Calls keyPressed on the dialog itself, so neither keyboard focus nor an operating-system key
    // event is involved.
    dialog.keyPressed (juce::KeyPress (keyCode));
}

void click (juce::Button& button)
{
    // triggerClick delivers the click through the message queue, so messages are pumped before
    // anything is checked.
    button.triggerClick();
    editortest::pumpMessages();
}
} // namespace

// Every algorithm, shown in slot A and slot B by turns (RPLS in A with a sync
// parameter it must leave, GLUT in B with five parameters). The draws are
// clock-seeded, so many clicks are made: every value drawn must lie within its
// randomise range, and each range must be reached close to both of its ends,
// which a formula that overshoots or falls short of the range cannot do.
TEST (EditorActions, SporeRandomisesExactlyTheShownAlgorithmOfTheEditedSlot)
{
    constexpr int clicks = 400;
    for (int shown = 0; shown < brx::kNumAlgos; ++shown)
    {
        // Even algorithms are shown in slot A and odd ones in slot B, whose parameter IDs carry
        // the "_b" suffix.
        const int slot = shown % 2;
        const juce::String suffix = slot == 0 ? "" : "_b";
        const auto& info = brx::kAlgos[shown];
        SCOPED_TRACE (juce::String (info.shortName) + " in slot " + (slot == 0 ? "A" : "B"));
        EditorRig rig;
        auto& fx = rig.fx();
        auto& content = rig.content();
        rig.host.set ("algorithm", slot == 0 ? (float) shown : 0.0f);
        // Slot B is given shown + 1 when it is edited and 2 otherwise. Both values are non-zero,
        // whereas an untouched slot B is off (see the next test). So while slot A is edited, slot
        // B is active too, and the check that nothing outside the shown algorithm changes covers
        // it.
        rig.host.set ("algorithm_b", slot == 1 ? (float) shown + 1.0f : 2.0f);
        content.selectSlot (slot);

        // The expected log holds begin, value and end for each parameter in turn, in the order the
        // descriptor lists them.
        juce::StringArray ids, expectedEvents;
        for (int p = 0; p < info.numParams; ++p)
        {
            ids.add (info.params[p].id + suffix);
            for (auto kind : { "b:", "v:", "e:" })
                expectedEvents.add (kind + ids[p]);
        }

        // Tracks the lowest and highest value drawn per parameter. min starts at the largest float
        // and max at the lowest, so the first draw sets both.
        struct Span
        {
            float lo, hi; // the randomise range, as the parameter holds it
            float min = std::numeric_limits<float>::max(), max = std::numeric_limits<float>::lowest();
        };
        std::vector<Span> spans;
        for (int p = 0; p < info.numParams; ++p)
        {
            auto& rp = param (fx, ids[p]);
            // Bounds are snapped like stored values, so a draw can reach them exactly.
            spans.push_back ({ snapped (rp, info.params[p].randMin), snapped (rp, info.params[p].randMax) });
        }

        std::vector<float> firstDraw;
        for (int clickNo = 0; clickNo < clicks; ++clickNo)
        {
            const auto before = presettest::snapshot (fx);
            // A new log for each click, destroyed at the end of the iteration.
            HostLog log (fx);
            click (content.sporeButton);

            std::vector<float> draw;
            for (int p = 0; p < info.numParams; ++p)
            {
                const float value = fx.apvts.getRawParameterValue (ids[p])->load();
                spans[(size_t) p].min = std::min (spans[(size_t) p].min, value);
                spans[(size_t) p].max = std::max (spans[(size_t) p].max, value);
                draw.push_back (value);
            }
            // The gesture and isolation checks run on the first two clicks only; later clicks just
            // widen the spans.
            if (clickNo >= 2)
                continue;

            // One begin-set-end gesture per parameter, in descriptor order, and
            // no other parameter touched.
            EXPECT_EQ (log.events, expectedEvents);
            // Every parameter outside the shown algorithm's list keeps its value, including the
            // other slot's parameters and RPLS's sync parameter.
            for (const auto& [id, value] : presettest::snapshot (fx))
                if (! ids.contains (id))
                    EXPECT_EQ (value, before.at (id)) << id;
            // The two draws must differ, which shows each click seeds afresh instead of repeating
            // one sequence.
            if (clickNo == 0)
                firstDraw = draw;
            else
                EXPECT_NE (draw, firstDraw); // a fresh clock seed per click
        }

        for (int p = 0; p < info.numParams; ++p)
        {
            const auto& span = spans[(size_t) p];
            // Both ends must be reached within 5% of the range width. For a range of 0 to 100,
            // some draw must be at most 5 and some at least 95.
            const float near = 0.05f * (span.hi - span.lo);
            EXPECT_GE (span.min, span.lo) << ids[p] << " drawn below its randomise range";
            EXPECT_LE (span.max, span.hi) << ids[p] << " drawn above its randomise range";
            EXPECT_LE (span.min, span.lo + near) << ids[p] << " never drawn near the bottom of its randomise range";
            EXPECT_GE (span.max, span.hi - near) << ids[p] << " never drawn near the top of its randomise range";
        }
    }
}

TEST (EditorActions, SporeDoesNothingWhileTheEditedSlotIsOff)
{
    EditorRig rig;
    auto& content = rig.content();
    content.selectSlot (1); // slot B starts "OFF"
    const auto before = presettest::snapshot (rig.fx());
    HostLog log (rig.fx());
    // sporeClicked is called directly, bypassing the button, and must neither start a gesture nor
    // change any value.
    content.sporeClicked();
    EXPECT_TRUE (log.events.isEmpty());
    EXPECT_EQ (presettest::snapshot (rig.fx()), before);
}

TEST (EditorActions, ClearAsksTheNextBlockToClear)
{
    EditorRig rig;
    auto& fx = rig.fx();
    // The click only raises the atomic clearRequested flag; the audio side consumes it.
    click (rig.content().clearButton);
    EXPECT_TRUE (fx.clearRequested.load());

    // Rendering one block takes the request and lowers the flag, so a clear happens once per
    // click.
    auto block = rig.host.renderConstant (0.0f);
    EXPECT_FALSE (fx.clearRequested.load());
}

TEST (EditorActions, PresetStepButtonsApplyTheNeighbourAndRelabel)
{
    EditorRig rig;
    auto& content = rig.content();
    auto& pm = rig.fx().presetManager;
    // With no user files, the list holds only the 50 factory presets.
    ASSERT_EQ (pm.presets.size(), 50);

    click (content.nextButton); // from "Init": the first entry
    EXPECT_EQ (content.presetButton.getButtonText(), "Breathing Soil");
    // From index 0 the previous button wraps to the last entry, and the cached name follows the
    // label.
    click (content.prevButton); // wraps to the last
    EXPECT_EQ (content.presetButton.getButtonText(), "Wrong Speed Bloom");
    EXPECT_EQ (content.presetNameCache, "Wrong Speed Bloom");
    click (content.nextButton);
    EXPECT_EQ (content.presetButton.getButtonText(), "Breathing Soil");
}

TEST (EditorActions, SlotButtonsReattachTheDialsOnlyOnAChange)
{
    EditorRig rig;
    auto& content = rig.content();
    // dials[0] drives "time" and dials[45] drives "width", as the host checks below show.
    auto& time = content.dials[0];
    auto& width = content.dials[45];
    // Attachment pointers are compared to tell a rebuild from a kept attachment.
    const auto* firstAttachment = time.attachment.get();

    click (content.slotAButton); // already edited: nothing is rebuilt
    EXPECT_EQ (time.attachment.get(), firstAttachment);
    EXPECT_EQ (content.editSlot, 0);

    // Slot B is switched on before it is selected.
    rig.host.set ("algorithm_b", 1.0f);
    click (content.slotBButton);
    EXPECT_EQ (content.editSlot, 1);
    EXPECT_TRUE (content.slotBButton.getToggleState());
    EXPECT_FALSE (content.slotAButton.getToggleState());
    EXPECT_TRUE (content.algoBoxB.isVisible());
    EXPECT_FALSE (content.algoBoxA.isVisible());

    const float timeA = rig.host.get ("time"), widthA = rig.host.get ("width");
    // With slot B selected, the same dials write the "_b" parameters and leave slot A's values as
    // they were.
    time.slider.setValue (1234.0, juce::sendNotificationSync);
    width.slider.setValue (0.2, juce::sendNotificationSync);
    EXPECT_NEAR (rig.host.get ("time_b"), 1234.0f, 1e-3f);
    EXPECT_NEAR (rig.host.get ("width_b"), 0.2f, 1e-6f);
    EXPECT_EQ (rig.host.get ("time"), timeA);
    EXPECT_EQ (rig.host.get ("width"), widthA);

    const auto* slotBAttachment = time.attachment.get();
    // Clicking the already selected slot again keeps the attachments.
    click (content.slotBButton);
    EXPECT_EQ (time.attachment.get(), slotBAttachment);
}

TEST (EditorActions, LockStoresTheSwitchAndKeepsWetOnlyAcrossAPreset)
{
    EditorRig rig;
    auto& fx = rig.fx();
    auto& content = rig.content();
    // wet_only is on first, so the lock holds a state that differs from the next preset's.
    rig.host.set ("wet_only", 1.0f);

    click (content.lockButton);
    EXPECT_TRUE (content.lockButton.getToggleState());
    // The lock is kept as the root property "wetOnlyLock", not as a parameter.
    EXPECT_TRUE ((bool) fx.getRootProperty ("wetOnlyLock"));

    click (content.nextButton); // a preset whose "wet_only" is off
    EXPECT_EQ (rig.host.get ("wet_only"), 1.0f);
    // One timer tick refreshes the editor from the processor, and the button must still show the
    // lock afterwards.
    rig.tick();
    EXPECT_TRUE (content.lockButton.getToggleState());

    click (content.lockButton);
    EXPECT_FALSE ((bool) fx.getRootProperty ("wetOnlyLock"));
    // Unlocking stores false as a bool instead of removing the property.
    EXPECT_TRUE (fx.getRootProperty ("wetOnlyLock").isBool());
}

TEST (EditorActions, PresetMenuListsCategoriesWithUserEntriesLastAndTicksTheCurrent)
{
    EditorRig rig;
    auto& content = rig.content();
    auto& pm = rig.fx().presetManager;
    // User files are named category_name.brdl. The lowercase "ambient" of "Odd" matches no
    // category, so that entry is listed but sits in no sub-menu.
    rig.home.writePreset ("Ambient_Aardvark.brdl", presettest::presetText ("Aardvark", "Ambient"));
    rig.home.writePreset ("Ambient_Breathing Soil.brdl", presettest::presetText ("Breathing Soil", "Ambient"));
    rig.home.writePreset ("Broken_Zed.brdl", presettest::presetText ("Zed", "Broken"));
    rig.home.writePreset ("x_Odd.brdl", presettest::presetText ("Odd", "ambient")); // in no sub-menu

    struct Walk
    {
        std::vector<int> indices; // list index of every item, in menu order
        int ticked = -1;
        int tickCount = 0;
    };
    // The top level must list exactly the categories, in order, each with a sub-menu. Inside, an
    // item's ID is its list index plus one, its text is the name with " [user]" added for user
    // presets, and no factory entry may follow a user entry.
    auto walk = [&] (const juce::PopupMenu& menu)
    {
        Walk w;
        juce::StringArray categories;
        for (juce::PopupMenu::MenuItemIterator top (menu); top.next();)
        {
            const auto& item = top.getItem();
            categories.add (item.text);
            EXPECT_TRUE (item.isEnabled);
            EXPECT_NE (item.subMenu, nullptr) << item.text;
            if (item.subMenu == nullptr)
                continue;

            bool seenUser = false;
            int count = 0;
            for (juce::PopupMenu::MenuItemIterator it (*item.subMenu); it.next();)
            {
                const auto& entry = it.getItem();
                const int index = entry.itemID - 1;
                EXPECT_TRUE (juce::isPositiveAndBelow (index, pm.presets.size()));
                const auto& preset = pm.presets.getReference (index);
                EXPECT_EQ (preset.category, item.text);
                EXPECT_EQ (entry.text, preset.isFactory ? preset.name : preset.name + " [user]");
                EXPECT_TRUE (entry.isEnabled);
                EXPECT_FALSE (preset.isFactory && seenUser) << entry.text; // user entries last
                seenUser = seenUser || ! preset.isFactory;
                if (entry.isTicked)
                {
                    w.ticked = index;
                    ++w.tickCount;
                }
                w.indices.push_back (index);
                ++count;
            }
            // Each sub-menu must hold every preset whose category equals the item's text exactly,
            // so a preset dropped from its category shows up as a count mismatch.
            int inCategory = 0;
            for (const auto& preset : pm.presets)
                inCategory += preset.category == item.text ? 1 : 0;
            EXPECT_EQ (count, inCategory) << item.text;
        }
        EXPECT_EQ (categories, brx::presetCategories());
        return w;
    };

    // The menu rescans: the files written after the processor was built show.
    auto w = walk (content.buildPresetMenu());
    // The 50 factory presets plus the 4 files written above, found by the rescan.
    ASSERT_EQ (pm.presets.size(), 54);
    EXPECT_EQ (w.indices.size(), 53u); // "Odd" is in no sub-menu
    // The set size shows that no list index appears twice.
    EXPECT_EQ (std::set<int> (w.indices.begin(), w.indices.end()).size(), 53u);
    EXPECT_EQ (w.tickCount, 0); // "Init" names no entry

    const int aardvark = presettest::indexOf (pm, "Aardvark", false);
    ASSERT_EQ (aardvark, 12); // after the twelve factory Ambient entries
    // Applying the user preset ticks exactly its own item.
    pm.applyPreset (aardvark);
    w = walk (content.buildPresetMenu());
    EXPECT_EQ (w.tickCount, 1);
    EXPECT_EQ (w.ticked, aardvark);

    // Of two entries with one name the first is ticked, and each item still
    // names its own entry.
    const int userSoil = presettest::indexOf (pm, "Breathing Soil", false);
    pm.applyPreset (userSoil);
    w = walk (content.buildPresetMenu());
    EXPECT_EQ (w.tickCount, 1);
    // The tick lands on the factory "Breathing Soil", the first entry of that name, even though
    // the user one was applied. The user entry still appears with its own index.
    EXPECT_EQ (w.ticked, presettest::indexOf (pm, "Breathing Soil", true));
    EXPECT_NE (std::find (w.indices.begin(), w.indices.end(), userSoil), w.indices.end());
}

// Return, with the focus anywhere in the dialog, is driven through real key
// strokes in tests/live/SaveDialogLiveTest.cpp.
TEST (EditorActions, SaveDialogSavesOnSaveAndNothingOnCancelOrEscape)
{
    if (! editortest::haveDisplay())
        GTEST_SKIP() << "the save dialog is a real window and needs a display";

    // The cases run in order against one editor, so each starts from the state the previous one
    // left. After "Night Moss" is saved, escape and cancel leave that label.
    enum class Action { saveButton, cancelButton, escapeKey };
    struct Case
    {
        const char* typed;
        int categoryId; // 0: no category chosen
        Action action;
        const char* expectedFile; // nullptr: nothing written
        const char* expectedLabel;
    };
    // The typed name is trimmed ("  Night Moss " becomes "Night Moss") and the file is named
    // category_name.brdl. Category ID 0, meaning no choice, saves under "Texture".
    const Case cases[] = {
        { "  Night Moss ", 4, Action::saveButton, "Live_Night Moss.brdl", "Night Moss" },
        { "Nope", 1, Action::escapeKey, nullptr, "Night Moss" },
        { "Nope", 2, Action::cancelButton, nullptr, "Night Moss" },
        { "Loose Ends", 0, Action::saveButton, "Texture_Loose Ends.brdl", "Loose Ends" },
    };

    EditorRig rig;
    auto& content = rig.content();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The dialog must open with the current preset's name, which changes after each save.
        const auto initialName = rig.fx().presetManager.currentName();
        // Files are counted before and after, so a write under an unexpected name still shows as a
        // change in count.
        const auto filesBefore = rig.home.presetDir().findChildFiles (juce::File::findFiles, false, "*");

        click (content.saveButton);
        // Once the click is pumped, the dialog is the modal component.
        auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Save Preset");
        EXPECT_EQ (dialog->getDescription(), juce::String::fromUTF8 ("Save Preset. プリセット名とカテゴリを指定"));
        EXPECT_EQ (dialog->getNumButtons(), 2);

        auto* name = dialog->getTextEditor ("name");
        auto* category = dialog->getComboBoxComponent ("cat");
        ASSERT_NE (name, nullptr);
        ASSERT_NE (category, nullptr);
        EXPECT_EQ (name->getText(), initialName);
        // The category box opens on "Ambient" every time, even right after a save under another
        // category.
        EXPECT_EQ (category->getText(), "Ambient");
        ASSERT_EQ (category->getNumItems(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (category->getItemText (i), brx::presetCategories()[i]);

        name->setText (c.typed, false);
        // Set silently; the dialog reads the choice when it closes.
        category->setSelectedId (c.categoryId, juce::dontSendNotification);
        switch (c.action)
        {
            case Action::saveButton:   findButton (*dialog, "Save")->triggerClick(); break;
            case Action::cancelButton: findButton (*dialog, "Cancel")->triggerClick(); break;
            case Action::escapeKey:    pressKey (*dialog, juce::KeyPress::escapeKey); break;
        }
        // The SafePointer turns null once the dialog has been deleted, so the wait shows it was
        // both dismissed and freed.
        juce::Component::SafePointer<juce::Component> gone (dialog);
        ASSERT_TRUE (editortest::pumpUntil ([&] { return gone == nullptr; })); // dismissed and deleted

        const auto filesAfter = rig.home.presetDir().findChildFiles (juce::File::findFiles, false, "*");
        if (c.expectedFile == nullptr)
        {
            EXPECT_EQ (filesAfter.size(), filesBefore.size());
        }
        else
        {
            EXPECT_EQ (filesAfter.size(), filesBefore.size() + 1);
            EXPECT_TRUE (rig.home.presetDir().getChildFile (c.expectedFile).existsAsFile());
        }
        // A saved name becomes the preset label; a dismissed dialog leaves the label it found.
        EXPECT_EQ (content.presetButton.getButtonText(), c.expectedLabel);
    }
}

TEST (EditorActions, SaveDialogClosedAfterTheEditorDoesNothing)
{
    if (! editortest::haveDisplay())
        GTEST_SKIP() << "the save dialog is a real window and needs a display";

    EditorRig rig;
    click (rig.content().saveButton);
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Orphan", false);

    // The editor is destroyed while its dialog is still open.
    rig.editor.reset();
    // Return saves in a live editor. Here it must close the dialog without creating the preset
    // folder or renaming the current preset.
    pressKey (*dialog, juce::KeyPress::returnKey);
    juce::Component::SafePointer<juce::Component> gone (dialog);
    ASSERT_TRUE (editortest::pumpUntil ([&] { return gone == nullptr; }));
    EXPECT_FALSE (rig.home.presetDir().exists());
    EXPECT_EQ (rig.fx().presetManager.currentName(), "Init");
}
