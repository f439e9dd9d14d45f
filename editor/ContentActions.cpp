// Stub: the click handlers of the control surface.
#include "PluginEditor.h"

void BryndleFXEditor::Content::clearClicked() {}
void BryndleFXEditor::Content::sporeClicked() {}
void BryndleFXEditor::Content::stepPreset (int) {}
void BryndleFXEditor::Content::selectSlot (int) {}
void BryndleFXEditor::Content::lockClicked() {}
void BryndleFXEditor::Content::showPresetMenu() {}
void BryndleFXEditor::Content::showSaveDialog() {}
