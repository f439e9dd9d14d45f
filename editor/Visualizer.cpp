// Stub: painted with the drawing layer.
#include "Visualizer.h"

void Visualizer::paint (juce::Graphics&) {}
void Visualizer::drawGround (juce::Graphics&, juce::Rectangle<float>) {}
void Visualizer::drawHyphae (juce::Graphics&, juce::Rectangle<float>, float, float) {}
void Visualizer::drawWaveform (juce::Graphics&, juce::Rectangle<float>) {}
juce::Colour Visualizer::capColour (int) { return {}; }
void Visualizer::drawParticle (juce::Graphics&, juce::Rectangle<float>, float, float, int, float, float) {}
