#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "AlgoCommon.h"

// Paints the display block of the algorithm shown in the edited slot inside an
// animated scene. It only paints from its fields, which the editor timer sets.
class Visualizer : public juce::Component
{
public:
    Visualizer() = default;
    ~Visualizer() override = default;

    void paint (juce::Graphics&) override;

    const bryndle::VisState* source = nullptr;
    bool frozen = false;
    juce::String notice;
    juce::String caption;
    float clock = 0.0f;

private:
    void drawStillLayers (juce::Graphics&);
    void drawGround (juce::Graphics&, juce::Rectangle<float> bounds);
    void drawHyphae (juce::Graphics&, juce::Rectangle<float> inner, float t, float lv);
    void drawWaveform (juce::Graphics&, juce::Rectangle<float> inner);
    static juce::Colour capColour (int i);
    static void drawParticle (juce::Graphics&, juce::Rectangle<float> inner, float t, float lv,
                              int i, float sizeFactor, float alphaFactor);

    // Background and tint at the last painted pixel size and freeze state: they
    // cover the whole panel, so one blit replaces two full-panel fills.
    juce::Image stillLayers;
    bool stillLayersFrozen = false;

    JUCE_DECLARE_NON_COPYABLE (Visualizer)
};
