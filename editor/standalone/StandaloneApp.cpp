// The Standalone program: the plug-in's editor in a window of our own.
//
// Why not the framework's stock window: it puts its window on the screen first
// and sizes it afterwards, in several steps (to the editor, to the screen's
// centre, then again when its resizable frame widens). Under X each step is a
// request that the window manager carries out later, and each configure event
// that comes back makes the framework read the window's size from the server.
// On a busy machine that read can return the size of an earlier step; the
// stale, smaller size then squeezes the editor, whose constrainer shrinks it to
// keep its aspect ratio, and the window follows the editor down, sometimes as
// far as the editor's minimum scale. So this window is built, framed and sized
// completely before it reaches the desktop: the native window is created once,
// at its final size, and there is no earlier size to read back.
//
// Audio and MIDI (device choice, the stored settings and plug-in state, muting
// the input against feedback) stay with the framework's StandalonePluginHolder;
// the settings file is the one the stock program used.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace
{
// Shown above the editor while the holder keeps the audio input muted (the
// effect passes its input on, so a microphone near the speakers would howl).
class MutedInputBar : public juce::Component
{
public:
    static constexpr int barHeight = 30;

    explicit MutedInputBar (std::function<void()> openSettings)
    {
        setOpaque (true);
        message.setColour (juce::Label::textColourId, juce::Colours::black);
        settingsButton.onClick = std::move (openSettings);
        addAndMakeVisible (message);
        addAndMakeVisible (settingsButton);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::lightgoldenrodyellow);
        g.setColour (juce::Colours::darkgoldenrod);
        g.fillRect (getLocalBounds().removeFromBottom (1));
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (5);
        settingsButton.setBounds (area.removeFromRight (70));
        message.setBounds (area);
    }

private:
    juce::Label message { {}, "Audio input is muted to avoid feedback loop" };
    juce::TextButton settingsButton { "Settings..." };
};

// The window's content: the editor, with the muted-input bar above it when that
// shows. The editor decides the size; this component follows it, and the window
// (which fits itself to its content) follows this.
class EditorPane : public juce::Component,
                   private juce::ComponentListener,
                   private juce::Value::Listener
{
public:
    explicit EditorPane (juce::StandalonePluginHolder& holderToUse)
        : holder (holderToUse),
          bar ([this] { holder.showAudioSettingsDialog(); })
    {
        auto& processor = *holder.processor;
        editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded()
                                            : new juce::GenericAudioProcessorEditor (processor));

        addChildComponent (bar);
        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            editor->addComponentListener (this);
        }

        if (holder.getProcessorHasPotentialFeedbackLoop())
        {
            inputMuted.referTo (holder.getMuteInputValue());
            inputMuted.addListener (this);
            barShown = (bool) inputMuted.getValue();
        }
        bar.setVisible (barShown);
        fitToEditor();
    }

    ~EditorPane() override
    {
        inputMuted.removeListener (this);
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            holder.processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    // What the editor accepts, so that the window can offer it only such sizes.
    juce::ComponentBoundsConstrainer* editorConstrainer() const
    {
        return editor != nullptr ? editor->getConstrainer() : nullptr;
    }

    int barSpace() const { return barShown ? MutedInputBar::barHeight : 0; }

    // Makes the editor no larger than fits this pane size: the largest size its
    // own limits accept (at its fixed aspect ratio, when it has one), but not
    // below its minimum. An editor that fits already keeps its size.
    void fitEditorWithin (int maxWidth, int maxHeight)
    {
        maxHeight -= barSpace();
        if (editor == nullptr || (editor->getWidth() <= maxWidth && editor->getHeight() <= maxHeight))
            return;
        auto* limits = editor->getConstrainer();
        if (limits == nullptr)
            return; // a fixed size: nothing to choose
        int w = juce::jmin (editor->getWidth(), maxWidth);
        int h = juce::jmin (editor->getHeight(), maxHeight);
        if (const auto ratio = limits->getFixedAspectRatio(); ratio > 0.0)
        {
            w = juce::jmin (w, (int) std::floor (h * ratio));
            h = juce::roundToInt (w / ratio); // no taller than allowed, as w <= h * ratio
        }
        editor->setSize (juce::jmax (w, limits->getMinimumWidth()), juce::jmax (h, limits->getMinimumHeight()));
    }

    void resized() override
    {
        auto area = getLocalBounds();
        bar.setBounds (area.removeFromTop (barSpace()));
        // The window was resized (its frame dragged): the editor takes the area,
        // as far as its own limits let it.
        if (editor != nullptr && ! followingEditor)
            editor->setBoundsConstrained (area);
    }

private:
    void fitToEditor()
    {
        if (editor == nullptr)
            return;
        const juce::ScopedValueSetter<bool> following (followingEditor, true);
        editor->setTopLeftPosition (0, barSpace());
        setSize (editor->getWidth(), editor->getHeight() + barSpace());
    }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            fitToEditor();
    }

    void valueChanged (juce::Value&) override
    {
        const bool show = (bool) inputMuted.getValue();
        if (show == barShown)
            return;
        barShown = show;
        bar.setVisible (show);
        fitToEditor();
    }

    juce::StandalonePluginHolder& holder;
    MutedInputBar bar;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMuted;
    bool barShown = false;
    bool followingEditor = false;
};

// Offers the window only sizes whose inner area the editor accepts, so dragging
// the frame never gives the editor a size that it would then change again.
class PaneConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    std::function<EditorPane*()> pane;
    std::function<juce::BorderSize<int>()> frame;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right) override
    {
        auto* content = pane ? pane() : nullptr;
        auto* inner = content != nullptr ? content->editorConstrainer() : nullptr;
        if (inner == nullptr)
        {
            juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);
            return;
        }

        auto around = frame();
        around.setTop (around.getTop() + content->barSpace());
        auto area = around.subtractedFrom (bounds);
        inner->checkBounds (area, around.subtractedFrom (previous), around.subtractedFrom (limits),
                            top, left, bottom, right);
        bounds = around.addedTo (area);
    }
};

class StandaloneWindow : public juce::DocumentWindow
{
public:
    explicit StandaloneWindow (juce::PropertySet* settings)
        : juce::DocumentWindow (JucePlugin_Name,
                                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                                false) // not on the desktop until it has its final size
    {
        setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
        optionsButton.setTriggeredOnMouseDown (true);
        optionsButton.onClick = [this] { showOptionsMenu(); };
        juce::Component::addAndMakeVisible (optionsButton);

        holder = std::make_unique<juce::StandalonePluginHolder> (settings, false);

        constrainer.pane = [this] { return dynamic_cast<EditorPane*> (getContentComponent()); };
        constrainer.frame = [this] { return getContentComponentBorder(); };
        setConstrainer (&constrainer);

        showEditor();
        placeAtStart();

        addToDesktop();
    }

    ~StandaloneWindow() override
    {
        if (auto* props = holder->settings.get())
        {
            props->setValue ("windowX", getX());
            props->setValue ("windowY", getY());
        }
        holder->stopPlaying();
        clearContentComponent();
        holder.reset();
    }

    juce::StandalonePluginHolder& pluginHolder() { return *holder; }

    void closeButtonPressed() override
    {
        holder->savePluginState();
        juce::JUCEApplicationBase::quit();
    }

    void resized() override
    {
        juce::DocumentWindow::resized();
        optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
    }

private:
    void showEditor()
    {
        // The frame first, then the content: the window's size is then worked
        // out once, with the frame it keeps.
        auto* pane = new EditorPane (*holder);
        setResizable (pane->editorConstrainer() != nullptr, false);
        setContentOwned (pane, true);
    }

    // Where the window stood when the program last quit; otherwise the middle
    // of the main screen. The window lies wholly on the free area of that
    // screen (without the areas of panels and docks): an editor larger than
    // the area is made smaller first, as far as its minimum allows, and a
    // window that is still too large keeps its title bar on the screen.
    void placeAtStart()
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        std::optional<juce::Point<int>> stored;
        if (auto* props = holder->settings.get())
        {
            constexpr int unset = -100;
            const int x = props->getIntValue ("windowX", unset);
            const int y = props->getIntValue ("windowY", unset);
            if (x != unset && y != unset)
                stored = juce::Point<int> (x, y);
        }

        const auto* display = stored ? displays.getDisplayForRect (getBounds().withPosition (*stored))
                                     : displays.getPrimaryDisplay();
        if (display == nullptr)
            return;
        const auto area = display->userArea;

        if (auto* pane = dynamic_cast<EditorPane*> (getContentComponent()))
        {
            const auto around = getContentComponentBorder();
            pane->fitEditorWithin (area.getWidth() - around.getLeftAndRight(), area.getHeight() - around.getTopAndBottom());
        }

        const auto wanted = stored ? *stored : area.getCentre() - juce::Point<int> (getWidth() / 2, getHeight() / 2);
        setTopLeftPosition (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - getWidth()), wanted.x),
                            juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - getHeight()), wanted.y));
    }

    void resetToDefaultState()
    {
        holder->stopPlaying();
        clearContentComponent();
        holder->deletePlugin();
        if (auto* props = holder->settings.get())
            props->removeValue ("filterState");
        holder->createPlugin();
        showEditor();
        holder->startPlaying();
    }

    void showOptionsMenu()
    {
        juce::PopupMenu menu;
        menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (2, TRANS ("Save current state..."));
        menu.addItem (3, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (4, TRANS ("Reset to default state"));

        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                            [safe = juce::Component::SafePointer<StandaloneWindow> (this)] (int chosen)
                            {
                                if (safe == nullptr)
                                    return;
                                switch (chosen)
                                {
                                    case 1: safe->holder->showAudioSettingsDialog(); break;
                                    case 2: safe->holder->askUserToSaveState(); break;
                                    case 3: safe->holder->askUserToLoadState(); break;
                                    case 4: safe->resetToDefaultState(); break;
                                    default: break;
                                }
                            });
    }

    juce::TextButton optionsButton { "Options" };
    PaneConstrainer constrainer;
    std::unique_ptr<juce::StandalonePluginHolder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // The same settings file as before, so device choices and the saved
        // plug-in state carry over.
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<StandaloneWindow> (appProperties.getUserSettings());
        window->setVisible (true);
    }

    void shutdown() override
    {
        window.reset();
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder().savePluginState();

        // A dialog still open (device settings, a file chooser) closes first.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        quit();
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
