// Stub: the look-and-feel is filled in with the drawing layer.
#include "PluginEditor.h"

BryndleFXEditor::BryndleLAF::BryndleLAF() {}
BryndleFXEditor::BryndleLAF::~BryndleLAF() = default;

void BryndleFXEditor::BryndleLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& c, bool h, bool d)
{
    juce::LookAndFeel_V4::drawButtonBackground (g, b, c, h, d);
}
juce::Font BryndleFXEditor::BryndleLAF::getTextButtonFont (juce::TextButton& b, int h) { return juce::LookAndFeel_V4::getTextButtonFont (b, h); }
void BryndleFXEditor::BryndleLAF::drawComboBox (juce::Graphics& g, int w, int h, bool d, int bx, int by, int bw, int bh, juce::ComboBox& box)
{
    juce::LookAndFeel_V4::drawComboBox (g, w, h, d, bx, by, bw, bh, box);
}
juce::Font BryndleFXEditor::BryndleLAF::getComboBoxFont (juce::ComboBox& b) { return juce::LookAndFeel_V4::getComboBoxFont (b); }
juce::Font BryndleFXEditor::BryndleLAF::getLabelFont (juce::Label& l) { return juce::LookAndFeel_V4::getLabelFont (l); }
void BryndleFXEditor::BryndleLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int w, int h, float pos, float s, float e, juce::Slider& sl)
{
    juce::LookAndFeel_V4::drawRotarySlider (g, x, y, w, h, pos, s, e, sl);
}
