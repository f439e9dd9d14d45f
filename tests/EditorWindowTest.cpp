// The editor window: its scale from the stored "uiScale", resizing, reopening,
// keyboard focus, what opening it leaves untouched, and a real window on the
// desktop.
#include "EditorLiveSupport.h"
#include "live/XInput.h"

#include <limits>
#include <typeinfo>

using editortest::EditorRig;
using editortest::valueBox;

namespace
{
const juce::Identifier uiScale { "uiScale" };

// Every slider, button and combo box below a component, depth first.
void collectControls (juce::Component& parent, juce::Array<juce::Component*>& out)
{
    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr
            || dynamic_cast<juce::ComboBox*> (child) != nullptr)
            out.add (child);
        collectControls (*child, out);
    }
}

// The values of every parameter and the root properties but "uiScale".
struct StateSnapshot
{
    explicit StateSnapshot (BryndleFXProcessor& fx)
    {
        for (auto* p : fx.getParameters())
            values.add (p->getValue());
        const auto state = fx.apvts.state;
        for (int i = 0; i < state.getNumProperties(); ++i)
            if (state.getPropertyName (i) != uiScale)
                props.set (state.getPropertyName (i), state.getProperty (state.getPropertyName (i)));
    }

    juce::Array<float> values;
    juce::NamedValueSet props;
};
} // namespace

TEST (EditorWindow, OpensAtTheStoredScaleAndStoresItBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        juce::var stored;
        int width, height;
        double storedAfter;
    } cases[] = {
        { "absent", juce::var(), 900, 620, 1.0 },
        { "1.5", 1.5, 1350, 930, 1.5 },
        { "3.0 held to 2", 3.0, 1800, 1240, 2.0 },
        { "0.5 held to 0.8", 0.5, 720, 496, 0.800000011920929 },
        { "NaN as absent", nan, 900, 620, 1.0 },
        { "infinity as absent", inf, 900, 620, 1.0 },
        { "-infinity as absent", -inf, 900, 620, 1.0 },
        { "text nan as absent", "nan", 900, 620, 1.0 },
        { "text without a number reads 0", "big", 720, 496, 0.800000011920929 },
    };

    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.stored.isVoid())
            fx.apvts.state.removeProperty (uiScale, nullptr);
        else
            fx.setRootProperty (uiScale, c.stored);

        BryndleFXEditor editor (fx);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_EQ ((double) fx.getRootProperty (uiScale), c.storedAfter);
        EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (0, 0, 900, 620));
        EXPECT_EQ (editor.content.getBoundsInParent(), editor.getLocalBounds());
    }
}

TEST (EditorWindow, RestoredNonFiniteScaleOpensAtOne)
{
    presettest::TempHome home;
    testhost::Host host;
    host.restore (testhost::makeChunk (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMS stateVersion="2" uiScale="nan"/>)"));
    BryndleFXEditor editor (host.fx());
    EXPECT_EQ (editor.getWidth(), 900);
    EXPECT_EQ (editor.getHeight(), 620);
}

TEST (EditorWindow, ResizeStoresTheScaleAndReopeningKeepsTheSize)
{
    EditorRig rig;
    rig.editor->setSize (1080, 744);
    EXPECT_EQ ((double) rig.fx().getRootProperty (uiScale), 1.2000000476837158);
    EXPECT_EQ (rig.content().getTransform(), juce::AffineTransform::scale (1.2f));
    EXPECT_EQ (rig.content().getBounds(), juce::Rectangle<int> (0, 0, 900, 620));
    EXPECT_EQ (rig.content().getBoundsInParent(), juce::Rectangle<int> (0, 0, 1080, 744));

    rig.editor.reset();
    rig.editor = std::make_unique<BryndleFXEditor> (rig.fx());
    EXPECT_EQ (rig.editor->getWidth(), 1080);
    EXPECT_EQ (rig.editor->getHeight(), 744);

    // A host size off the aspect ratio: the content scales by the width and the
    // strip below it shows the background.
    rig.editor->setSize (900, 700);
    EXPECT_EQ (rig.content().getBoundsInParent(), juce::Rectangle<int> (0, 0, 900, 620));
    const auto shot = rig.editor->createComponentSnapshot (rig.editor->getLocalBounds());
    for (const int y : { 625, 660, 699 })
        EXPECT_EQ (shot.getPixelAt (300, y), kc::bg) << y;
}

TEST (EditorWindow, NoControlTakesFocusOnAClickButValueBoxesTakeText)
{
    EditorRig rig;
    EXPECT_FALSE (rig.editor->getWantsKeyboardFocus());

    juce::Array<juce::Component*> controls;
    collectControls (*rig.editor, controls);
    EXPECT_EQ (controls.size(), 54 + 14 + 4); // dials, buttons, boxes
    for (auto* c : controls)
    {
        SCOPED_TRACE (c->getName() + " " + typeid (*c).name());
        EXPECT_FALSE (c->getWantsKeyboardFocus());
        EXPECT_FALSE (c->getMouseClickGrabsKeyboardFocus());
    }

    // A dial's value box still opens a text editor that takes keys, and what is
    // typed reaches the parameter through the dial's format.
    auto& feedback = rig.content().dials[1];
    auto* box = valueBox (feedback.slider);
    ASSERT_NE (box, nullptr);
    box->showEditor();
    auto* typing = box->getCurrentTextEditor();
    ASSERT_NE (typing, nullptr);
    EXPECT_TRUE (typing->getWantsKeyboardFocus());
    EXPECT_TRUE (typing->getMouseClickGrabsKeyboardFocus());
    typing->setText ("37");
    box->hideEditor (false);
    EXPECT_NEAR (rig.fx().apvts.getRawParameterValue ("feedback")->load(), 0.37f, 1e-6f);
}

TEST (EditorWindow, OpeningChangesNothingButTheScaleAndShowsTheState)
{
    for (const juce::var& lock : { juce::var(), juce::var (false), juce::var (true) })
    {
        SCOPED_TRACE (lock.toString());
        presettest::TempHome home;
        testhost::Host host;
        auto& fx = host.fx();
        host.set ("algorithm", 3.0f);   // BARCODE, which has a sync box
        host.set ("algorithm_b", 2.0f); // GLUT
        host.set ("bc_sync", 4.0f);
        host.set ("scale", 2.0f);
        host.set ("mix", 0.3f);
        host.set ("feedback", 0.55f);
        host.set ("wet_only", 1.0f);
        fx.setRootProperty ("presetName", "Kept");
        if (! lock.isVoid())
            fx.setRootProperty ("wetOnlyLock", lock);

        const StateSnapshot before (fx);
        auto editor = std::make_unique<BryndleFXEditor> (fx);
        editortest::pumpMessages();
        const StateSnapshot after (fx);
        EXPECT_EQ (after.values, before.values);
        EXPECT_TRUE (after.props == before.props);

        auto& c = editor->content;
        EXPECT_EQ (c.lockButton.getToggleState(), (bool) lock);
        EXPECT_TRUE (c.wetOnlyButton.getToggleState());
        EXPECT_EQ (c.slotAButton.getButtonText(), "A: BARCODE");
        EXPECT_EQ (c.slotBButton.getButtonText(), "B: GLUT");
        EXPECT_TRUE (c.slotAButton.getToggleState());
        EXPECT_FALSE (c.slotBButton.getToggleState());
        EXPECT_TRUE (c.algoBoxA.isVisible());
        EXPECT_FALSE (c.algoBoxB.isVisible());
        EXPECT_EQ (c.algoBoxA.getSelectedId(), 4);
        EXPECT_EQ (c.algoBoxB.getSelectedId(), 3);
        EXPECT_EQ (c.scaleBox.getSelectedId(), 3);
        EXPECT_TRUE (c.syncBox.isVisible());
        EXPECT_EQ (c.syncBox.getSelectedId(), 5);
        EXPECT_EQ (c.presetButton.getButtonText(), "Kept");
        EXPECT_EQ (c.abButton.getButtonText(), "A");
        EXPECT_TRUE (c.sporeButton.isEnabled());
        for (int i = 0; i < BryndleFXEditor::Content::kNumDials; ++i)
        {
            const bool barcode = i >= 13 && i <= 16;
            const bool expected = barcode || i >= 45;
            EXPECT_EQ (c.dials[i].slider.isVisible(), expected && i != 46) << i;
        }
        editor.reset();
    }
}

TEST (EditorWindow, RealWindowOpensAtTheStoredScalePaintsAndCloses)
{
    if (! editortest::haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test.sh starts one)";

    // Counts the paints of the window it sits in.
    struct PaintProbe : juce::Component
    {
        int paints = 0;
        void paint (juce::Graphics&) override { ++paints; }
    };

    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();
    fx.setRootProperty (uiScale, 1.25);
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (fx.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<BryndleFXEditor*> (editor.get()), nullptr);
        auto& window = *static_cast<BryndleFXEditor*> (editor.get());
        PaintProbe probe;
        window.addAndMakeVisible (probe);
        probe.setBounds (0, 0, 4, 4);

        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        ASSERT_TRUE (editortest::pumpUntil ([&] { return window.content.isShowing() && probe.paints > 0; }));
        EXPECT_EQ (window.getWidth(), 1125);
        EXPECT_EQ (window.getHeight(), 775);
        EXPECT_EQ ((double) fx.getRootProperty (uiScale), 1.25);

        // Painted through the scale: the line under the header lands at 56 x 1.25.
        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        EXPECT_EQ (shot.getPixelAt (562, 70), kc::border);
        EXPECT_EQ (shot.getPixelAt (562, 68), kc::bg);

        // Tips and keyboard focus need the window in front. Other tests' windows
        // may appear on the same display meanwhile: ask again whenever it lost it.
        auto inFront = [&]
        {
            if (! juce::Process::isForegroundProcess())
                window.toFront (true);
            return juce::Process::isForegroundProcess();
        };

        // The tooltip window shows a control's tip once the mouse has rested on
        // it for 650 ms. The rest is timed by the framework's own events (the
        // pointer's arrival over the control, the tip being shown), not by when
        // this test looks: on a slow machine a look can come after both.
        struct TipTimes : juce::MouseListener, juce::ComponentListener
        {
            TipTimes (juce::Component& c, juce::TooltipWindow& t) : control (c), tip (t)
            {
                control.addMouseListener (this, false);
                tip.addComponentListener (this);
            }
            ~TipTimes() override
            {
                control.removeMouseListener (this);
                tip.removeComponentListener (this);
            }
            void mouseEnter (const juce::MouseEvent&) override
            {
                entered = juce::Time::getMillisecondCounter();
                tipUpAtEntry = tip.isVisible();
            }
            void componentVisibilityChanged (juce::Component&) override
            {
                (tip.isVisible() ? shown : hidden) = juce::Time::getMillisecondCounter();
            }

            juce::Component& control;
            juce::TooltipWindow& tip;
            juce::uint32 entered = 0, shown = 0, hidden = 0;
            bool tipUpAtEntry = false;
        };
        auto& on = window.content.onButton;
        TipTimes times (on, window.tooltipWindow);

        // The pointer moves through the X server, to where the server shows a
        // control (editortest::screenCentre).
        ASSERT_TRUE (xinput::connect()) << "no X display with the test extension";
        struct Disconnect
        {
            ~Disconnect() { xinput::disconnect(); }
        } disconnect;

        // The pointer follows the target until it is over it: the window may
        // still be moved into place, or covered for a moment.
        auto mouse = desktop.getMainMouseSource();
        auto pointAt = [&] (juce::Component& target) -> ::testing::AssertionResult
        {
            juce::uint32 moved = 0;
            if (editortest::pumpUntil ([&]
            {
                if (mouse.getComponentUnderMouse() == &target)
                    return true;
                if (juce::Time::getMillisecondCounter() - moved >= 100)
                {
                    inFront();
                    xinput::moveTo (editortest::screenCentre (target).x, editortest::screenCentre (target).y);
                    moved = juce::Time::getMillisecondCounter();
                }
                return false;
            }))
                return ::testing::AssertionSuccess();
            auto* under = mouse.getComponentUnderMouse();
            return ::testing::AssertionFailure() << "the pointer at " << mouse.getScreenPosition().toString() << " is over "
                                                 << (under != nullptr ? typeid (*under).name() + juce::String (" \"") + under->getName() + "\"" : juce::String ("nothing of this process"))
                                                 << ", the target is at " << editortest::screenCentre (target).toString();
        };

        // The rest begins with no tip up: a tip that is up (or was up a moment
        // ago) changes at once to the next control's, as the pointer moves on
        // from one control to the next. Where the pointer was when the window
        // appeared, it may have rested on a control long enough for a tip. So
        // it goes first to the corner of the screen farthest from the window,
        // away from every control, until no tip has been up for a while.
        ASSERT_TRUE (editortest::pumpUntil (inFront));
        const auto screen = desktop.getDisplays().getPrimaryDisplay()->totalArea.reduced (1).toFloat();
        const auto middle = window.getScreenBounds().getCentre().toFloat();
        auto away = screen.getTopLeft();
        for (const auto corner : { screen.getTopRight(), screen.getBottomLeft(), screen.getBottomRight() })
            if (corner.getDistanceFrom (middle) > away.getDistanceFrom (middle))
                away = corner;
        xinput::moveTo ((int) away.x, (int) away.y);
        ASSERT_TRUE (editortest::pumpUntil ([&]
        {
            return mouse.getComponentUnderMouse() == nullptr && ! window.tooltipWindow.isVisible()
                && juce::Time::getMillisecondCounter() - times.hidden >= 600;
        })) << "the pointer at " << mouse.getScreenPosition().toString() << " did not leave the window, or a tip stayed up";
        ASSERT_TRUE (pointAt (on)) << "the pointer did not get over the ON button";
        ASSERT_TRUE (editortest::pumpUntil ([&] { return inFront() && window.tooltipWindow.isVisible(); }));
        EXPECT_FALSE (times.tipUpAtEntry) << "a tip was up as the pointer arrived over ON";
        EXPECT_GE ((juce::int64) times.shown - (juce::int64) times.entered, 600) << "the tip showed before the pointer had rested";
        EXPECT_EQ (window.tooltipWindow.getParentComponent(), &window);
        EXPECT_EQ (window.tooltipWindow.getTipFor (on), juce::String (juce::CharPointer_UTF8 ("エフェクトのON/OFF")));

        // A click through the window gives no control keyboard focus; a dial's
        // value box, once opened, takes it.
        auto* peer = window.getPeer();
        auto click = [&] (juce::Component& target)
        {
            const auto at = window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
            const auto t = juce::Time::currentTimeMillis();
            for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, t);
            editortest::pumpMessages();
        };
        auto& dial = window.content.dials[1].slider;
        for (auto* target : std::initializer_list<juce::Component*> { &dial, &window.content.clearButton })
        {
            ASSERT_TRUE (editortest::pumpUntil (inFront));
            click (*target);
            EXPECT_FALSE (target->hasKeyboardFocus (true));
        }
        auto* box = valueBox (dial);
        ASSERT_NE (box, nullptr);
        box->showEditor();
        auto* typing = box->getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        EXPECT_TRUE (editortest::pumpUntil ([&] { return inFront() && typing->hasKeyboardFocus (false); }));
        // With the focus, the field shows the palette's text-editor outline round
        // its light fill.
        const auto typed = dial.createComponentSnapshot (dial.getLocalBounds());
        const auto field = box->getBounds();
        EXPECT_EQ (typed.getPixelAt (field.getX(), field.getCentreY()), kc::border2);
        EXPECT_EQ (typed.getPixelAt (field.getX() + 3, field.getCentreY()), kc::bg2);
        box->hideEditor (true);

        window.removeChildComponent (&probe);
    }
    editortest::pumpMessages();
    EXPECT_EQ (fx.getActiveEditor(), nullptr);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
}
