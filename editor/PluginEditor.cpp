// Stub: the window is built with the control surface.
#include "PluginEditor.h"

BryndleFXEditor::BryndleFXEditor (BryndleFXProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), content (p), tooltipWindow (this, 650)
{
    addAndMakeVisible (content);
    setSize (900, 620);
}

BryndleFXEditor::~BryndleFXEditor() = default;
void BryndleFXEditor::paint (juce::Graphics& g) { g.fillAll (kc::bg); }
void BryndleFXEditor::resized() {}
void BryndleFXEditor::disableKeyboardFocusForInteractiveChildren (juce::Component&) {}
