// The editor's 33 ms poll of the engine, and the listener that turns an
// algorithm change on any thread into a view update on the message thread.
#include "PluginEditor.h"

#include <cmath>

namespace
{
constexpr int kTickMs = 33;
constexpr float kClockStep = 1.0f / 30.0f;
constexpr float kLevelDecay = 0.84f;
constexpr float kPeakHoldFall = 0.006f;
constexpr float kDriftThreshold = 0.003f;
constexpr float kAnimStep = 0.13f;
constexpr float kAnimLimit = 628.32f;
constexpr int kFirstFixedDial = 45; // "Width", then "Blend", "HPF" ... "Out"

const juce::Identifier kDriftDelta { "driftDelta" };
const juce::Identifier kWetOnlyLock { "wetOnlyLock" };

// A parameter's current value in its own units; the audio thread may write it
// at any moment, and nothing here depends on ordering with other values.
float rawValue (juce::AudioProcessorValueTreeState& apvts, const char* id)
{
    return apvts.getRawParameterValue (id)->load (std::memory_order_relaxed);
}

void repaintIfHeld (juce::Slider& slider)
{
    if (slider.isMouseButtonDown (false))
        slider.repaint();
}
} // namespace

void BryndleFXEditor::Content::visibilityChanged()
{
    if (isShowing())
        startTimer (kTickMs);
    else
        stopTimer();
}

void BryndleFXEditor::Content::parentHierarchyChanged()
{
    visibilityChanged();
}

void BryndleFXEditor::Content::timerCallback()
{
    auto& apvts = processor.apvts;
    const int a = processor.getSlotAlgo (editSlot);

    if (editSlot == 0)
    {
        const int v = (int) rawValue (apvts, "algorithm");
        visualizer.source = juce::isPositiveAndBelow (v, brx::kNumAlgos) ? processor.bankA.visState (v) : nullptr;
    }
    else
    {
        const int v = (int) rawValue (apvts, "algorithm_b");
        visualizer.source = (v >= 1 && v <= brx::kNumAlgos) ? processor.bankB.visState (v - 1) : nullptr;
    }

    visualizer.frozen = rawValue (apvts, "freeze") > 0.5f
                        || processor.heldFreezeNotes.load (std::memory_order_relaxed) > 0;
    visualizer.clock += kClockStep;
    visualizer.repaint();

    const float peaks[2] { processor.outputPeakLeft.load (std::memory_order_relaxed),
                           processor.outputPeakRight.load (std::memory_order_relaxed) };
    for (int c = 0; c < 2; ++c)
    {
        meter.level[c] = juce::jmax (kLevelDecay * meter.level[c], peaks[c]);
        meter.peakHold[c] = juce::jmax (meter.peakHold[c] - kPeakHoldFall, meter.level[c]);
    }
    meter.osc = processor.oscillationWarning.load (std::memory_order_relaxed);
    meter.lim = processor.limiterActive.load (std::memory_order_relaxed);
    meter.repaint();

    const auto name = processor.presetManager.currentName();
    if (name != presetNameCache)
    {
        presetNameCache = name;
        presetButton.setButtonText (name);
    }

    abButton.setButtonText (processor.presetManager.compareIsB ? "B" : "A");

    // The lock is mirrored without notification, so the LOCK handler does not
    // write back what it just read.
    const bool lock = (bool) processor.getRootProperty (kWetOnlyLock);
    if (lockButton.getToggleState() != lock)
        lockButton.setToggleState (lock, juce::dontSendNotification);

    // Catches an algorithm change whose posted update has not run (or never came).
    if (shownAlgoA != (int) rawValue (apvts, "algorithm")
        || shownAlgoB != (int) rawValue (apvts, "algorithm_b") - 1)
        updateAlgorithmView();

    const auto engineDials = engineDialsFor (a); // empty while slot B is off
    const int s = editSlot > 0 ? 1 : 0;
    for (size_t i = 0; i < engineDials.size(); ++i)
    {
        auto& slider = engineDials[i]->slider;
        const float d = processor.driftDelta[s][juce::jmin ((int) i, 4)].load (std::memory_order_relaxed);
        const float cur = (float) (double) slider.getProperties()[kDriftDelta];
        // Only a visible move is written, so an idle surface repaints no dial.
        if (std::abs (cur - d) > kDriftThreshold)
        {
            slider.getProperties().set (kDriftDelta, (double) d);
            slider.repaint();
        }
    }

    laf.animPhase += kAnimStep;
    if (laf.animPhase > kAnimLimit)
        laf.animPhase = 0.0f;

    // Only a dial held under the mouse animates its tendrils.
    for (auto* dial : engineDials)
        repaintIfHeld (dial->slider);
    for (int i = kFirstFixedDial; i < kNumDials; ++i)
        repaintIfHeld (dials[i].slider);
}

void BryndleFXEditor::Content::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID != "algorithm" && parameterID != "algorithm_b")
        return;

    // Runs on whichever thread changed the parameter: it only posts. The safe
    // pointer is copied from one made on the message thread at construction,
    // because making the first weak reference to a component is not thread-safe.
    juce::MessageManager::callAsync ([safe = selfForPosts]
    {
        if (auto* content = safe.getComponent())
            content->updateAlgorithmView();
    });
}
