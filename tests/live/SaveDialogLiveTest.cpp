// The save dialog in a real window under a window manager, driven as a user
// drives it: real mouse clicks and key strokes reach it through the X server.
// This executable runs alone (its tests are serial), so no other test's window
// takes a click or a key meant for it.
#include "EditorLiveSupport.h"
#include "XInput.h"

namespace
{
juce::Point<int> screenCentre (juce::Component& c)
{
    return c.getScreenBounds().getCentre();
}

// Points at a component, rests there as a hand does (a menu ignores a release
// in its first quarter second), then clicks. The window manager may still be
// placing a new window: the pointer follows the component until it is over it.
::testing::AssertionResult clickOn (juce::Component& c)
{
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    int moves = 0;
    const bool over = editortest::pumpUntil ([&]
    {
        auto* under = mouse.getComponentUnderMouse();
        if (under != nullptr && (under == &c || c.isParentOf (under)))
            return true;
        const auto at = screenCentre (c);
        xinput::moveTo (at.x + (++moves % 2), at.y);
        juce::Thread::sleep (20);
        return false;
    });
    if (! over)
        return ::testing::AssertionFailure() << "the pointer did not get over " << c.getName();
    editortest::pumpUntil ([] { return false; }, 300);
    xinput::click();
    return ::testing::AssertionSuccess();
}

// Presses a key and holds it a moment before letting go, as a hand does: what
// the press opens (a list) is on the screen before the release arrives.
void tap (const char* keysymName)
{
    xinput::key (keysymName, true);
    editortest::pumpUntil ([] { return false; }, 150);
    xinput::key (keysymName, false);
}

// A menu item on the screen, found by its text among the open menu windows.
juce::Component* findShownMenuItem (const juce::String& text)
{
    std::function<juce::Component* (juce::Component&)> search = [&] (juce::Component& c) -> juce::Component*
    {
        if (auto* handler = c.getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text && c.isShowing())
                return &c;
        for (auto* child : c.getChildren())
            if (auto* found = search (*child))
                return found;
        return nullptr;
    };

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = search (*desktop.getComponent (i)))
            return found;
    return nullptr;
}

struct UserPreset
{
    juce::String name, category;
};

juce::Array<UserPreset> userPresets (PresetManager& pm)
{
    pm.rescan();
    juce::Array<UserPreset> out;
    for (const auto& p : pm.presets)
        if (! p.isFactory)
            out.add ({ p.name, p.category });
    return out;
}
} // namespace

TEST (SaveDialogLive, ReturnSavesWhereverTheFocusIsAndTypingGoesToTheName)
{
    if (! editortest::haveDisplay())
        GTEST_SKIP() << "needs an X display with a window manager (scripts/test.sh starts one)";
    struct Connection
    {
        Connection() : ok (xinput::connect()) {}
        ~Connection() { xinput::disconnect(); }
        const bool ok;
    } x;
    ASSERT_TRUE (x.ok) << "the X server has no test extension";

    struct Case
    {
        const char* what;
        const char* typed;
        const char* pick;  // category picked with the mouse first, or nullptr
        const char* key;   // the key that closes the dialog
        const char* savedCategory; // nullptr: nothing saved
    };
    const Case cases[] = {
        { "typed at once, Return", "Night Moss", nullptr, "Return", "Ambient" },
        { "category picked with the mouse, Return", "Loose Ends 2", "Live", "Return", "Live" },
        { "category picked with the mouse, Escape", "Nope", "Broken", "Escape", nullptr },
    };

    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;
    std::unique_ptr<juce::AudioProcessorEditor> editor (fx.createEditorIfNeeded());
    auto& window = *static_cast<BryndleFXEditor*> (editor.get());
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    ASSERT_TRUE (editortest::pumpUntil ([&] { return window.content.isShowing(); }, 5000));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = userPresets (pm);
        const auto labelBefore = window.content.presetButton.getButtonText();

        window.toFront (true);
        ASSERT_TRUE (editortest::pumpUntil ([&] { return juce::Process::isForegroundProcess(); }, 5000));
        ASSERT_TRUE (clickOn (window.content.saveButton));
        juce::AlertWindow* dialog = nullptr;
        ASSERT_TRUE (editortest::pumpUntil ([&]
        {
            dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            return dialog != nullptr && dialog->getPeer() != nullptr && dialog->getPeer()->isFocused();
        }, 5000)) << "the dialog did not open and get the focus";
        juce::Component::SafePointer<juce::Component> open (dialog);
        auto* name = dialog->getTextEditor ("name");
        auto* category = dialog->getComboBoxComponent ("cat");
        ASSERT_NE (name, nullptr);
        ASSERT_NE (category, nullptr);

        // No click into the field first: what is typed replaces the shown name.
        xinput::type (c.typed);
        EXPECT_TRUE (editortest::pumpUntil ([&] { return name->getText() == c.typed; }))
            << "the name field shows \"" << name->getText() << "\"";

        if (c.pick != nullptr)
        {
            ASSERT_TRUE (clickOn (*category));
            juce::Component* item = nullptr;
            ASSERT_TRUE (editortest::pumpUntil ([&] { return (item = findShownMenuItem (c.pick)) != nullptr; }))
                << "the category list did not open";
            ASSERT_TRUE (clickOn (*item));
            ASSERT_TRUE (editortest::pumpUntil ([&] { return category->getText() == c.pick && findShownMenuItem (c.pick) == nullptr; }));
            EXPECT_TRUE (editortest::pumpUntil ([&] { return dialog->getPeer()->isFocused(); }));
        }

        tap (c.key);
        ASSERT_TRUE (editortest::pumpUntil ([&] { return open == nullptr; })) << "the dialog stayed open";
        editortest::pumpMessages();
        EXPECT_EQ (findShownMenuItem ("Ambient"), nullptr) << "the category list is open";

        const auto after = userPresets (pm);
        if (c.savedCategory == nullptr)
        {
            EXPECT_EQ (after.size(), before.size());
            EXPECT_EQ (window.content.presetButton.getButtonText(), labelBefore);
            continue;
        }
        ASSERT_EQ (after.size(), before.size() + 1);
        int matches = 0;
        for (const auto& p : after)
            matches += p.name == c.typed && p.category == c.savedCategory ? 1 : 0;
        EXPECT_EQ (matches, 1);
        EXPECT_EQ (window.content.presetButton.getButtonText(), c.typed);
    }

    editor.reset();
    editortest::pumpMessages();
}
