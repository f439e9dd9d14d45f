#pragma once

#include "PluginEditor.h"
#include "PresetTestSupport.h"
#include "TestHost.h"
#include "live/XInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

// JUCE's own dispatch of one message from the message queue (Linux). Modal
// loops are off in this build, so tests that need posted messages to run pump
// the queue through it.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
namespace editortest
{
inline bool dispatchOne() { return juce::detail::dispatchNextMessageOnSystemQueue (true); }
}
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
namespace editortest
{
inline bool dispatchOne() { return juce::dispatchNextMessageOnSystemQueue (true); }
}
#endif

namespace editortest
{
// Runs every message that is waiting now (and any they post in turn).
inline void pumpMessages()
{
    for (int i = 0; i < 10000 && dispatchOne(); ++i)
    {
    }
}

// Pumps until the condition holds or the time runs out; true when it held.
// Between two looks at the condition every waiting message runs, so a busy
// machine never leaves the queue behind what the condition waits for. The time
// is generous: a wait that succeeds ends as soon as it holds, and a loaded
// machine with the sanitizers can take seconds to show a window.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        bool dispatched = false;
        for (int i = 0; i < 10000 && dispatchOne(); ++i)
            dispatched = true;
        if (! dispatched)
            juce::Thread::sleep (1);
    }
    return true;
}

// Waits for the given time while the messages run.
inline void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

// The middle of a component where the X server shows it. The framework's own
// idea of a window's place can lag behind the window manager's moves on a busy
// machine (at times for as long as the window is up); the server's is the one
// the pointer goes by. Needs xinput::connect().
inline juce::Point<int> screenCentre (juce::Component& c)
{
    auto* peer = c.getPeer();
    const auto at = c.getTopLevelComponent()->getLocalPoint (&c, c.getLocalBounds().getCentre());
    int x = 0, y = 0;
    if (peer != nullptr && xinput::windowToScreen ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), at.x, at.y, x, y))
        return { x, y };
    return c.getScreenBounds().getCentre();
}

// The label a slider shows its value in.
inline juce::Label* valueBox (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

inline bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

// A plug-in instance with its user preset folder in a temporary home and an
// editor that is not on the screen, so its timer never runs: tests tick it.
struct EditorRig
{
    presettest::TempHome home; // before the processor, whose preset list reads it
    testhost::Host host;
    std::unique_ptr<BryndleFXEditor> editor { std::make_unique<BryndleFXEditor> (host.fx()) };

    BryndleFXProcessor& fx() { return host.fx(); }
    BryndleFXEditor::Content& content() { return editor->content; }
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            content().timerCallback();
    }
};
} // namespace editortest
