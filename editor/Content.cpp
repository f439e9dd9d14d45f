// Stub: construction, dials, layout and painting of the control surface.
#include "PluginEditor.h"

BryndleFXEditor::Content::Content (BryndleFXProcessor& p) : processor (p) { setSize (900, 620); }
BryndleFXEditor::Content::~Content() { stopTimer(); }
void BryndleFXEditor::Content::paint (juce::Graphics& g) { g.fillAll (kc::bg); }
void BryndleFXEditor::Content::resized() {}
void BryndleFXEditor::Content::setupDial (DialControl&, const char*, const juce::String&, const juce::String&, bool) {}
void BryndleFXEditor::Content::attachSlotDials() {}
void BryndleFXEditor::Content::applyValueFormats() {}
void BryndleFXEditor::Content::updateAlgorithmView() {}
std::vector<BryndleFXEditor::Content::DialControl*> BryndleFXEditor::Content::engineDialsFor (int) { return {}; }
void BryndleFXEditor::Content::refreshPresetLabel() {}
void BryndleFXEditor::Content::abClicked() {}
void BryndleFXEditor::Content::copyClicked() {}
