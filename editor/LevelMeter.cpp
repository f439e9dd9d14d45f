// Stub: painted with the drawing layer.
#include "LevelMeter.h"

void LevelMeter::paint (juce::Graphics&) {}
void LevelMeter::drawIndicator (juce::Graphics&, juce::Rectangle<float>, const juce::String&, bool, juce::Colour) {}
void LevelMeter::drawBar (juce::Graphics&, juce::Rectangle<float>, float, float) {}
