// The save dialog in a real window under a window manager, driven as a user
// drives it: real mouse clicks and key strokes reach it through the X server.
// This executable runs alone (its tests are serial), so no other test's window
// takes a click or a key meant for it.
#include "EditorLiveSupport.h"
#include "XInput.h"

#include <typeinfo>

namespace
{
// A component as a failure message names it.
juce::String describe (juce::Component* c)
{
    return c == nullptr ? juce::String ("nothing") : juce::String (typeid (*c).name()) + " \"" + c->getName() + "\"";
}

using editortest::screenCentre;

// Waits until the window that holds the component has stopped moving: the
// window manager places a new window after it appears, sometimes more than once.
bool placementSettled (juce::Component::SafePointer<juce::Component> c)
{
    auto last = c->getScreenBounds();
    auto since = juce::Time::getMillisecondCounter();
    return editortest::pumpUntil ([&]
    {
        if (c == nullptr)
            return false;
        const auto now = juce::Time::getMillisecondCounter();
        if (const auto bounds = c->getScreenBounds(); bounds != last)
        {
            last = bounds;
            since = now;
        }
        return now - since >= 100;
    });
}

// Points at a component, rests there as a hand does (a menu ignores a release
// in its first quarter second), then clicks. The pointer follows the component
// until it is over it, in case the window still moves.
::testing::AssertionResult clickOn (juce::Component& target)
{
    const auto name = target.getName();
    juce::Component::SafePointer<juce::Component> c (&target);
    if (! placementSettled (c))
        return ::testing::AssertionFailure() << name << (c == nullptr ? " went away" : " kept moving");
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    int moves = 0;
    juce::uint32 moved = 0;
    const bool over = editortest::pumpUntil ([&]
    {
        if (c == nullptr)
            return false;
        auto* under = mouse.getComponentUnderMouse();
        if (under != nullptr && (under == c || c->isParentOf (under)))
            return true;
        // Moved again now and then, not at every look: each move is an event
        // that the queue has to work through.
        if (juce::Time::getMillisecondCounter() - moved >= 100)
        {
            const auto at = screenCentre (*c);
            xinput::moveTo (at.x + (++moves % 2), at.y);
            moved = juce::Time::getMillisecondCounter();
        }
        return false;
    });
    if (! over)
    {
        if (c == nullptr)
            return ::testing::AssertionFailure() << name << " went away";
        auto* under = mouse.getComponentUnderMouse();
        return ::testing::AssertionFailure() << "the pointer did not get over " << name << " (at " << screenCentre (*c).toString()
                                             << ", framework's bounds " << c->getScreenBounds().toString() << ", under it "
                                             << describe (under) << ")";
    }
    editortest::pumpFor (300);
    xinput::click();
    return ::testing::AssertionSuccess();
}

// Whether a window has the keyboard as a user sees it: the window manager has
// made it the active window (so it moves the focus no more), the X server
// sends it the keys, and the framework passes them to this component.
bool typingGoesTo (juce::Component& window, juce::Component& field)
{
    auto* peer = window.getPeer();
    return peer != nullptr && xinput::activeWindow() == (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()
        && peer->isFocused() && field.hasKeyboardFocus (true);
}

// What stands between the keys and a component of a window, for a failure
// message: whether the window manager made the window the active one (and if
// not, which window it is), whether the X server gives it the keys, and where
// the framework's focus is.
juce::String focusState (juce::Component* window, juce::Component* field)
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    const auto active = xinput::activeWindow();
    juce::String activeName = active == 0 ? "none" : "an X window of another program";
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* p = juce::ComponentPeer::getPeer (i); (unsigned long) (juce::pointer_sized_uint) p->getNativeHandle() == active)
            activeName = describe (&p->getComponent());
    return "active window " + juce::String (peer != nullptr && active == (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() ? "this one" : activeName)
         + ", X focus " + (peer != nullptr && peer->isFocused() ? "here" : "elsewhere")
         + ", framework's focus " + (field != nullptr && field->hasKeyboardFocus (true) ? "here" : "elsewhere")
         + ", on " + describe (juce::Component::getCurrentlyFocusedComponent());
}

// Waits until the keys go to a component of a window; says what it found when
// they do not.
::testing::AssertionResult keysGoTo (juce::Component& window, juce::Component& field)
{
    juce::Component::SafePointer<juce::Component> w (&window), f (&field);
    if (editortest::pumpUntil ([&] { return w != nullptr && f != nullptr && typingGoesTo (*w, *f); }))
        return ::testing::AssertionSuccess();
    if (w == nullptr || f == nullptr)
        return ::testing::AssertionFailure() << "the window went away while waiting for the keys";
    return ::testing::AssertionFailure() << "the keys do not go to " << describe (f) << " (" << focusState (w, f) << ")";
}

// Presses a key and holds it a moment before letting go, as a hand does: what
// the press opens (a list) is on the screen before the release arrives.
void tap (const char* keysymName)
{
    xinput::key (keysymName, true);
    editortest::pumpFor (150);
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

// The plug-in's editor in a real window, and the save dialog opened from it as
// a user opens it.
class SaveDialogLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! editortest::haveDisplay())
            GTEST_SKIP() << "needs an X display with a window manager (scripts/test.sh starts one)";
        connected = xinput::connect();
        ASSERT_TRUE (connected) << "the X server has no test extension";

        editor.reset (fx().createEditorIfNeeded());
        window().addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window().setVisible (true);
        ASSERT_TRUE (editortest::pumpUntil ([&] { return window().content.isShowing(); }));
    }

    void TearDown() override
    {
        editor.reset();
        editortest::pumpMessages();
        if (connected)
            xinput::disconnect();
    }

    BryndleFXProcessor& fx() { return host.fx(); }
    BryndleFXEditor& window() { return *static_cast<BryndleFXEditor*> (editor.get()); }
    juce::String label() { return window().content.presetButton.getButtonText(); }

    // Clicks SAVE and waits until the dialog is up with the keyboard in its
    // name field: the window manager, the X server and the framework each hand
    // the focus on in their own time, and keys typed before the last of them
    // go elsewhere.
    ::testing::AssertionResult openDialog()
    {
        window().toFront (true);
        if (! editortest::pumpUntil ([&] { return juce::Process::isForegroundProcess(); }))
            return ::testing::AssertionFailure() << "the editor did not come to the front";
        if (auto clicked = clickOn (window().content.saveButton); ! clicked)
            return clicked;
        dialog = nullptr;
        name = nullptr;
        if (! editortest::pumpUntil ([&]
            {
                dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
                name = dialog != nullptr ? dialog->getTextEditor ("name") : nullptr;
                return name != nullptr && typingGoesTo (*dialog, *name);
            }))
        {
            if (name == nullptr)
                return ::testing::AssertionFailure() << "the dialog did not open";
            return ::testing::AssertionFailure() << "the dialog opened without the keys in its name field ("
                                                 << focusState (dialog, name) << ")";
        }
        open = dialog;
        return ::testing::AssertionSuccess();
    }

    // The modal window now on the screen, when it is an alert with this title.
    juce::AlertWindow* shownAlert (const juce::String& title)
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        return alert != nullptr && alert->getName() == title && alert->isShowing() ? alert : nullptr;
    }

    presettest::TempHome home;
    testhost::Host host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool connected = false;
    juce::AlertWindow* dialog = nullptr;
    juce::TextEditor* name = nullptr;
    juce::Component::SafePointer<juce::Component> open;
};

TEST_F (SaveDialogLive, ReturnSavesWhereverTheFocusIsAndTypingGoesToTheName)
{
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

    auto& pm = fx().presetManager;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = userPresets (pm);
        const auto labelBefore = label();

        ASSERT_TRUE (openDialog());
        auto* category = dialog->getComboBoxComponent ("cat");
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
            EXPECT_TRUE (keysGoTo (*dialog, *dialog)) << "after the category list closed";
        }

        tap (c.key);
        ASSERT_TRUE (editortest::pumpUntil ([&] { return open == nullptr; })) << "the dialog stayed open";
        editortest::pumpMessages();
        EXPECT_EQ (findShownMenuItem ("Ambient"), nullptr) << "the category list is open";

        const auto after = userPresets (pm);
        if (c.savedCategory == nullptr)
        {
            EXPECT_EQ (after.size(), before.size());
            EXPECT_EQ (label(), labelBefore);
            continue;
        }
        ASSERT_EQ (after.size(), before.size() + 1);
        int matches = 0;
        for (const auto& p : after)
            matches += p.name == c.typed && p.category == c.savedCategory ? 1 : 0;
        EXPECT_EQ (matches, 1);
        EXPECT_EQ (label(), c.typed);
    }
}

// What a user sees when a save cannot happen as asked: with no name the dialog
// stays open and says a name is needed; a second name that the file-name rule
// maps onto the first one's file is kept beside it; a folder that cannot be
// written gets a message naming it and the reason. No preset is lost.
TEST_F (SaveDialogLive, EmptyNameCollisionAndReadOnlyFolderShowWhatHappened)
{
    auto& pm = fx().presetManager;
    const auto nameNeeded = juce::String::fromUTF8 ("プリセット名を入力してください");

    // An empty name: Return and "Save" only say that a name is needed.
    ASSERT_TRUE (openDialog());
    tap ("BackSpace");
    ASSERT_TRUE (editortest::pumpUntil ([&] { return name->getText().isEmpty(); })) << "the name was not cleared";
    tap ("Return");
    editortest::pumpUntil ([&] { return open == nullptr || dialog->getDescription().contains (nameNeeded); });
    ASSERT_NE (open, nullptr) << "Return closed the dialog without a name";
    EXPECT_TRUE (dialog->getDescription().contains (nameNeeded)) << "the dialog does not say that a name is needed";
    juce::Button* save = nullptr;
    for (auto* child : dialog->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Save")
            save = button;
    ASSERT_NE (save, nullptr);
    ASSERT_TRUE (clickOn (*save));
    editortest::pumpFor (300);
    ASSERT_NE (open, nullptr) << "\"Save\" closed the dialog without a name";
    EXPECT_TRUE (userPresets (pm).isEmpty());
    EXPECT_FALSE (home.presetDir().exists());

    // A name typed then is saved.
    ASSERT_TRUE (keysGoTo (*dialog, *name)) << "after \"Save\" with no name";
    xinput::type ("Kick2");
    ASSERT_TRUE (editortest::pumpUntil ([&] { return name->getText() == "Kick2"; })) << "the name field shows \"" << name->getText() << "\"";
    tap ("Return");
    ASSERT_TRUE (editortest::pumpUntil ([&] { return open == nullptr; })) << "the dialog stayed open";
    EXPECT_EQ (label(), "Kick2");

    // A name that the file-name rule maps onto the same file.
    ASSERT_TRUE (openDialog());
    xinput::type ("Kick/2");
    ASSERT_TRUE (editortest::pumpUntil ([&] { return name->getText() == "Kick/2"; })) << "the name field shows \"" << name->getText() << "\"";
    tap ("Return");
    ASSERT_TRUE (editortest::pumpUntil ([&] { return open == nullptr; })) << "the dialog stayed open";
    EXPECT_EQ (label(), "Kick/2");
    const auto dir = home.presetDir();
    const auto first = dir.getChildFile ("Ambient_Kick2.brdl");
    const auto second = dir.getChildFile ("Ambient_Kick2 (2).brdl");
    ASSERT_TRUE (first.existsAsFile() && second.existsAsFile());
    const auto firstText = first.loadFileAsString();
    const auto secondText = second.loadFileAsString();
    juce::StringArray listed;
    for (const auto& p : userPresets (pm))
        listed.add (p.name + " in " + p.category);
    listed.sort (false);
    EXPECT_EQ (listed, juce::StringArray ("Kick/2 in Ambient", "Kick2 in Ambient"));

    // A folder that cannot be written: the message names it and the reason.
    {
        presettest::ReadOnlyFolder readOnly (home, dir);
        ASSERT_TRUE (readOnly.holds()) << "could not make the folder read-only";
        ASSERT_TRUE (openDialog());
        xinput::type ("Lost");
        ASSERT_TRUE (editortest::pumpUntil ([&] { return name->getText() == "Lost"; })) << "the name field shows \"" << name->getText() << "\"";
        tap ("Return");
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (editortest::pumpUntil ([&] { return (alert = shownAlert ("Preset not saved")) != nullptr; }))
            << "no message appeared";
        EXPECT_TRUE (alert->getDescription().contains (dir.getFullPathName())) << alert->getDescription();
        EXPECT_TRUE (alert->getDescription().contains ("Permission denied")) << alert->getDescription();
        juce::Component::SafePointer<juce::Component> message (alert);
        ASSERT_TRUE (keysGoTo (*alert, *alert)) << "in the message";
        tap ("Return");
        ASSERT_TRUE (editortest::pumpUntil ([&] { return message == nullptr; })) << "the message stayed open";
    }
    EXPECT_EQ (label(), "Kick/2");
    EXPECT_EQ (first.loadFileAsString(), firstText);
    EXPECT_EQ (second.loadFileAsString(), secondText);
    EXPECT_EQ (userPresets (pm).size(), 2);
}
