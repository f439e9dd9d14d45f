/*
 * Draws the output meter: an OSC lamp and a LIM lamp on top, then a well holding the left and
 * right bars on a -48..0 dB scale, each with a peak-hold line. The editor's 33 ms timer writes
 * level, peakHold, osc and lim, then calls repaint; paint only reads them.
 */
#include "LevelMeter.h"

#include "EditorFont.h"
#include "Palette.h"

#include <cmath>

namespace
{
// Height proportion of a linear value on the -48..0 dB scale.
float meterProportion (float v) noexcept
{
    // The 0.0001 floor (-80 dB) keeps log10 off zero and clamps to 0. For example, v = 0.01 is -40
    // dB, giving (−40 + 48) / 48 ≈ 0.167.
    return juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (juce::jmax (v, 0.0001f)) + 48.0f) / 48.0f);
}
} // namespace

void LevelMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    // Lamps take 17 px each, 34 px in all, or less on a shorter meter.
    const float lampsTop = juce::jmin (h, 34.0f);
    const float oscHeight = juce::jmin (h, 17.0f);
    drawIndicator (g, { 0.0f, 0.0f, w, oscHeight }, "OSC", osc, kc::warning);
    drawIndicator (g, { 0.0f, oscHeight, w, lampsTop - oscHeight }, "LIM", lim, kc::warm);

    // jmax keeps the well's size from going negative when the meter is shorter than the lamps plus
    // margins.
    const juce::Rectangle<float> well (2.0f, lampsTop + 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - lampsTop - 4.0f));
    g.setColour (kc::bg3);
    g.fillRoundedRectangle (well, 3.0f);

    const auto inner = well.reduced (2.5f);
    g.setColour (kc::border2.withAlpha ((juce::uint8) 0xE6));
    // A line at fraction f from the top marks -48·f dB: 0, -6, -12, -24 and -36 dB.
    for (float f : { 0.0f, 0.125f, 0.25f, 0.5f, 0.75f })
        g.fillRect (juce::Rectangle<float> (inner.getX(), inner.getY() + f * inner.getHeight(), inner.getWidth(), 1.0f));

    // The two bars share the width, with a 3 px gap between them.
    const float barWidth = (inner.getWidth() - 3.0f) / 2.0f;
    drawBar (g, inner.withWidth (barWidth), level[0], peakHold[0]);
    drawBar (g, inner.withX (inner.getX() + barWidth + 3.0f).withWidth (barWidth), level[1], peakHold[1]);
}

void LevelMeter::drawIndicator (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption, bool lit,
                                juce::Colour colour)
{
    const float midX = area.getX() + area.getWidth() / 2.0f;

    g.setColour (lit ? colour : kc::border2);
    g.fillEllipse (midX - 3.5f, area.getY() + 1.0f, 7.0f, 7.0f);

    if (lit)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x40));
        g.fillEllipse (midX - 6.0f, area.getY() - 1.5f, 12.0f, 12.0f);
    }

    g.setColour (lit ? colour : kc::muted);
    g.setFont (bryndle::editorFont (6.5f, "Bold"));
    g.drawText (caption, juce::Rectangle<float> (area.getX(), area.getY() + 8.0f, area.getWidth(), juce::jmax (0.0f, area.getHeight() - 8.0f)),
                juce::Justification::centredTop, true);
}

void LevelMeter::drawBar (juce::Graphics& g, juce::Rectangle<float> area, float v, float p)
{
    const float bottom = area.getBottom();
    const float h = area.getHeight();

    const float n = meterProportion (v);
    if (n > 0.003f)
    {
        // The gradient spans the whole bar area, so a colour belongs to a height.
        juce::ColourGradient gradient (kc::accent, area.getX(), bottom, kc::accentLight, area.getX(), area.getY(), false);
        gradient.addColour (0.85, kc::warm);
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (area.getX(), bottom - n * h, area.getWidth(), n * h, 1.5f);
    }

    const float pn = meterProportion (p);
    if (pn > 0.01f)
    {
        // A hold above 0.95 linear (about -0.45 dB) turns warm.
        g.setColour (p > 0.95f ? kc::warm : kc::accentDark);
        g.fillRect (juce::Rectangle<float> (area.getX(), bottom - pn * h - 1.0f, area.getWidth(), 2.0f));
    }
}
