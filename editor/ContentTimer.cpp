// Stub: the editor timer and the algorithm listener.
#include "PluginEditor.h"

void BryndleFXEditor::Content::visibilityChanged() {}
void BryndleFXEditor::Content::parentHierarchyChanged() {}
void BryndleFXEditor::Content::timerCallback() {}
void BryndleFXEditor::Content::parameterChanged (const juce::String&, float) {}
