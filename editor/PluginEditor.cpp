// The plug-in window: holds the fixed 900 x 620 control surface, scales it with
// the window's width and remembers that scale in the state's "uiScale".
#include "PluginEditor.h"
#include "EditorFont.h"

#include <cmath>

namespace
{
constexpr int kLogicalWidth = 900;
constexpr int kLogicalHeight = 620;
constexpr float kMinScale = 0.8f;
constexpr float kMaxScale = 2.0f;
const juce::Identifier uiScaleId { "uiScale" };

// The scale stored in the state. A stored value that is not a finite number (a
// restored chunk may carry "nan" or "inf") opens the window as if none were
// stored: clamping would let NaN through and size the window from garbage.
float storedScale (const juce::var& stored)
{
    if (stored.isVoid())
        return 1.0f;
    const double value = (double) stored;
    if (! std::isfinite (value))
        return 1.0f;
    return juce::jlimit (kMinScale, kMaxScale, (float) value);
}

// Single-precision product, rounded to the nearest integer with ties to even.
int scaledSide (int logical, float scale)
{
    const float product = (float) logical * scale;
    return (int) std::nearbyint (product);
}

// The default face must draw the Japanese tooltips, captions and notices and
// the bold and light weights, in the surface, its tooltips and its menus. A
// font keeps the typeface it first resolves, so the faces go in before any part
// of the surface is built.
BryndleFXProcessor& withEditorFaces (BryndleFXProcessor& p)
{
    bryndle::installEditorFaces();
    return p;
}
} // namespace

BryndleFXEditor::BryndleFXEditor (BryndleFXProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), content (withEditorFaces (p)), tooltipWindow (this, 650)
{
    // The tooltip window is the editor's child, not the surface's: give it the
    // surface's look-and-feel (which outlives it) so that tips wear the palette.
    // Its box has rounded corners, which the window would leave unpainted (black
    // on the screen) were it opaque: the surface shows there instead.
    tooltipWindow.setLookAndFeel (&content.laf);
    tooltipWindow.setOpaque (false);

    setOpaque (true);
    addAndMakeVisible (content);
    content.setBounds (0, 0, kLogicalWidth, kLogicalHeight);

    // Read before anything resizes the window: every resize rewrites "uiScale".
    const float scale = storedScale (processorRef.getRootProperty (uiScaleId));

    setResizable (true, true);
    setResizeLimits (720, 496, 1800, 1240);
    if (auto* aspect = getConstrainer())
        aspect->setFixedAspectRatio ((double) kLogicalWidth / (double) kLogicalHeight);

    setSize (scaledSide (kLogicalWidth, scale), scaledSide (kLogicalHeight, scale));

    setWantsKeyboardFocus (false);
    disableKeyboardFocusForInteractiveChildren (*this);
}

BryndleFXEditor::~BryndleFXEditor() = default;

void BryndleFXEditor::paint (juce::Graphics& g)
{
    g.fillAll (kc::bg);
}

void BryndleFXEditor::resized()
{
    const float scale = (float) getWidth() / (float) kLogicalWidth;
    content.setTransform (juce::AffineTransform::scale (scale));
    processorRef.setRootProperty (uiScaleId, (double) scale);
}

void BryndleFXEditor::disableKeyboardFocusForInteractiveChildren (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        // Text editors (a dial's value box while typed into, the save dialog's
        // field) must keep taking keys.
        if (dynamic_cast<juce::TextEditor*> (child) != nullptr)
            continue;

        if (dynamic_cast<juce::Slider*> (child) != nullptr
            || dynamic_cast<juce::ToggleButton*> (child) != nullptr
            || dynamic_cast<juce::TextButton*> (child) != nullptr
            || dynamic_cast<juce::ComboBox*> (child) != nullptr)
        {
            child->setWantsKeyboardFocus (false);
            child->setMouseClickGrabsKeyboardFocus (false);
        }

        disableKeyboardFocusForInteractiveChildren (*child);
    }
}

// The processor's editor factory calls this, so the engine needs no editor header.
juce::AudioProcessorEditor* makeBryndleEditor (BryndleFXProcessor&);
juce::AudioProcessorEditor* makeBryndleEditor (BryndleFXProcessor& processor)
{
    return new BryndleFXEditor (processor);
}
