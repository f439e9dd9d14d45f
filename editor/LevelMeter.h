#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The output meter column: "OSC" and "LIM" lamps over two bars (left, right) on a
// -48..0 dB scale with peak-hold marks. It only paints from its fields, which the
// editor timer sets.
class LevelMeter : public juce::Component
{
public:
    LevelMeter() = default;
    ~LevelMeter() override = default;

    void paint (juce::Graphics&) override;

    float level[2] { 0.0f, 0.0f };
    float peakHold[2] { 0.0f, 0.0f };
    bool osc = false;
    bool lim = false;

    void drawIndicator (juce::Graphics&, juce::Rectangle<float> area, const juce::String& caption, bool lit, juce::Colour colour);
    void drawBar (juce::Graphics&, juce::Rectangle<float> area, float level, float peakHold);

private:
    JUCE_DECLARE_NON_COPYABLE (LevelMeter)
};
