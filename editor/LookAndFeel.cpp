/*
 * Paints the editor's controls in one flat style. BryndleLAF's constructor fills JUCE's colour
 * table from the kc palette, so stock painting in any component using this look-and-feel picks up
 * those colours. The overrides draw buttons, combo boxes and rotary dials and size their fonts
 * through bryndle::editorFont. A dial is drawn in layers: the track arc, the value arc, a drift
 * arc read from the slider's "driftDelta" property, the pointer, and, while the dial is held,
 * three swaying tendrils driven by animPhase. polar and strokeArc use the same angle convention,
 * so the arcs and the pointer meet.
 */
#include "EditorFont.h"
#include "PluginEditor.h"

#include <cmath>

namespace
{
// Corner radius shared by button and combo box fills and outlines, so the hover, pressed and
// outline layers line up exactly.
constexpr float kCorner = 5.0f;

// Point at angle theta (0 straight up, clockwise) and radius r about (cx, cy).
juce::Point<float> polar (float cx, float cy, float r, float theta) noexcept
{
    // Screen y grows downward, so x uses sin and y subtracts cos. For example, theta = pi/2 gives
    // (cx + r, cy), directly to the right. This is the same zero-up, clockwise convention that
    // addCentredArc uses, so pointers land on the arcs.
    return { cx + r * std::sin (theta), cy - r * std::cos (theta) };
}

void strokeArc (juce::Graphics& g, float cx, float cy, float r, float from, float to, juce::Colour colour)
{
    juce::Path arc;
    // The final true starts the arc as a new subpath, so no line joins it to anything earlier.
    arc.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
    g.setColour (colour);
    // Round caps give the value and drift arcs soft ends where they stop partway along the track.
    g.strokePath (arc, { 3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}
} // namespace

BryndleFXEditor::BryndleLAF::BryndleLAF()
{
    setColour (juce::ResizableWindow::backgroundColourId, kc::bg);
    setColour (juce::Label::textColourId, kc::label);
    setColour (juce::Slider::textBoxTextColourId, kc::text);
    setColour (juce::Slider::textBoxBackgroundColourId, kc::bg);
    // A fully transparent outline removes the text box border, leaving only the text over the
    // background.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, kc::bg);
    setColour (juce::ComboBox::outlineColourId, kc::border2);
    setColour (juce::ComboBox::textColourId, kc::text);
    setColour (juce::ComboBox::arrowColourId, kc::label);
    setColour (juce::PopupMenu::backgroundColourId, kc::bg);
    setColour (juce::PopupMenu::textColourId, kc::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, kc::accentBg);
    setColour (juce::PopupMenu::highlightedTextColourId, kc::accent);
    setColour (juce::TextButton::buttonColourId, kc::bg);
    setColour (juce::TextButton::buttonOnColourId, kc::accent);
    setColour (juce::TextButton::textColourOffId, kc::label);
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFFFFFFF));
    setColour (juce::TooltipWindow::backgroundColourId, kc::bg);
    setColour (juce::TooltipWindow::textColourId, kc::text);
    setColour (juce::TooltipWindow::outlineColourId, kc::border2);
    setColour (juce::AlertWindow::backgroundColourId, kc::bg);
    setColour (juce::AlertWindow::textColourId, kc::text);
    setColour (juce::TextEditor::backgroundColourId, kc::bg2);
    setColour (juce::TextEditor::textColourId, kc::text);
    setColour (juce::TextEditor::outlineColourId, kc::border2);
}

BryndleFXEditor::BryndleLAF::~BryndleLAF() = default;

// Ignores the background colour JUCE passes in. The toggle state wins over hover: an "on" button
// gets the accent for both fill and outline. Otherwise, hover picks bg2 with a muted outline, and
// rest picks bg with border2.
void BryndleFXEditor::BryndleLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();

    g.setColour (on ? kc::accent : (shouldDrawButtonAsHighlighted ? kc::bg2 : kc::bg));
    g.fillRoundedRectangle (bounds, kCorner);

    g.setColour (on ? kc::accent : (shouldDrawButtonAsHighlighted ? kc::muted : kc::border2));
    // Insetting by half a pixel centres the 1 px outline on pixel centres inside the bounds, so it
    // is not clipped at the edges.
    g.drawRoundedRectangle (bounds.reduced (0.5f), kCorner, 1.0f);

    // The pressed tint covers the whole button, outline included, and is skipped for "on" buttons,
    // which already show the accent.
    if (shouldDrawButtonAsDown && ! on)
    {
        g.setColour (kc::accentBg);
        g.fillRoundedRectangle (bounds, kCorner);
    }
}

juce::Font BryndleFXEditor::BryndleLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Font height is 45% of the button height, capped at 13. For example, a 24 px button gets
    // 10.8, while a 40 px button would get 18 and is capped to 13.
    return bryndle::editorFont (juce::jmin (0.45f * (float) buttonHeight, 13.0f), "Bold");
}

void BryndleFXEditor::BryndleLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                                juce::ComboBox& box)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (kc::bg);
    g.fillRoundedRectangle (bounds, kCorner);

    // Only keyboard focus changes the outline; the editor turns focus off for combo boxes, so in
    // practice the border2 outline shows.
    g.setColour (box.hasKeyboardFocus (false) ? kc::accent : kc::border2);
    g.drawRoundedRectangle (bounds.reduced (0.5f), kCorner, 1.0f);

    // The chevron sits in the rightmost 20 px, inset by 4. For example, at 120 x 24 the zone is x
    // 104..116, y 4..20 and the midpoint is (110, 12), so the chevron runs (104, 10) to (110, 15)
    // to (116, 10). jmax keeps the zone from starting left of 0 on boxes narrower than 20 px.
    const auto zone = bounds.withLeft (juce::jmax (0.0f, bounds.getRight() - 20.0f)).reduced (4.0f);
    const auto mid = zone.getCentre();

    juce::Path arrow;
    arrow.startNewSubPath (zone.getX(), mid.y - 2.0f);
    arrow.lineTo (mid.x, mid.y + 3.0f);
    arrow.lineTo (zone.getRight(), mid.y - 2.0f);

    g.setColour (kc::label);
    g.strokePath (arrow, { 1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
}

juce::Font BryndleFXEditor::BryndleLAF::getComboBoxFont (juce::ComboBox&)
{
    return bryndle::editorFont (13.0f);
}

juce::Font BryndleFXEditor::BryndleLAF::getLabelFont (juce::Label& label)
{
    // A dial's value box is a label inside its slider.
    for (auto* parent = label.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (dynamic_cast<juce::Slider*> (parent) != nullptr)
            return bryndle::editorFont (0.85f * (float) label.getHeight());

    // Labels outside any slider keep the font they were given; only value boxes are resized, to
    // 85% of their height (20 px gives 17).
    return label.getFont();
}

void BryndleFXEditor::BryndleLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                    float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                                    juce::Slider& slider)
{
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (4.0f);
    const float cx = area.getCentreX();
    const float cy = area.getCentreY();
    // The radius is 45% of the shorter side of the area inset by 4, so non-square dials stay
    // circular.
    const float radius = 0.45f * juce::jmin (area.getWidth(), area.getHeight());
    const float sweep = rotaryEndAngle - rotaryStartAngle;
    // sliderPos runs 0..1 and maps linearly onto the sweep. For example, with start -2.4 and end
    // 2.4, a position of 0.25 gives -1.2 radians.
    const float angle = rotaryStartAngle + sliderPos * sweep;

    strokeArc (g, cx, cy, radius, rotaryStartAngle, rotaryEndAngle, kc::border);

    // Skipping a near-zero value arc avoids drawing a lone round-capped dot at the start of the
    // track.
    if (sliderPos > 0.001f)
        strokeArc (g, cx, cy, radius, rotaryStartAngle, angle, kc::accent);

    // How far the engine's drift currently moves the parameter from the dial's setting.
    const auto drift = (float) (double) slider.getProperties().getWithDefault ("driftDelta", 0.0);
    // A missing property reads as 0 and draws nothing. The threshold ignores drifts too small to
    // show.
    if (std::abs (drift) > 0.002f)
    {
        // The drifted position is clamped to the track. For example, pos 0.9 with drift 0.3 gives
        // t = 1.0, so the arc stops at the end angle.
        const float t = juce::jlimit (0.0f, 1.0f, sliderPos + drift);
        const float driftAngle = rotaryStartAngle + t * sweep;
        // jmin and jmax order the endpoints so the arc always runs from the smaller angle to the
        // larger, whether the drift is positive or negative.
        strokeArc (g, cx, cy, radius, juce::jmin (angle, driftAngle), juce::jmax (angle, driftAngle),
                   kc::accentLight.withAlpha ((juce::uint8) 0x99));
    }

    juce::Path pointer;
    pointer.startNewSubPath (polar (cx, cy, radius - 9.0f, angle));
    pointer.lineTo (polar (cx, cy, radius + 1.0f, angle));
    g.setColour (kc::accent);
    g.strokePath (pointer, { 2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });

    // The tendrils are drawn only while the mouse is held on this slider, so an idle dial paints
    // with no animation.
    if (! slider.isMouseButtonDown (false))
        return;

    // Three tendrils sway around a held dial.
    g.setColour (kc::accentLight.withAlpha ((juce::uint8) 0x59));
    // The phase is copied once so all three tendrils use the same value within this paint.
    const float phase = animPhase;
    for (int k = 1; k <= 3; ++k)
    {
        // Tendril k starts 2.1 * k radians past the pointer and wobbles by up to 0.35 radians. The
        // (k - 1) phase offsets keep the three tendrils out of step.
        const float theta = angle + 2.1f * (float) k + 0.35f * std::sin (phase + 1.7f * (float) (k - 1));
        const float sway = std::sin (1.3f * phase + 2.3f * (float) (k - 1));

        juce::Path tendril;
        // Each tendril starts just outside the arc and ends between radius + 6 and radius + 12,
        // depending on sway.
        tendril.startNewSubPath (polar (cx, cy, radius + 2.0f, theta));
        tendril.quadraticTo (polar (cx, cy, radius + 7.0f, theta + 0.25f * sway),
                             polar (cx, cy, radius + 9.0f + 3.0f * sway, theta + 0.4f * sway));
        g.strokePath (tendril, { 1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    }
}
