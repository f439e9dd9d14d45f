/*
 * Paints the visualizer panel from back to front. The layers are a cached gradient background,
 * animated soil and mushrooms, three strands, a first set of particles, the waveform, a second set
 * of larger and more opaque particles, and then the heads and level bar. When no source is set, a
 * notice is shown instead. Everything that moves is computed from clock and the clamped level, so
 * painting keeps no state except the still-layers image, rebuilt when size, pixel scale or frozen
 * changes. Source fields are atomics read with relaxed loads, as the audio side may write them
 * during a paint.
 */
#include "Visualizer.h"

#include "EditorFont.h"
#include "Palette.h"

#include <array>
#include <cmath>

namespace
{
// The plot area is inset by kLeft on both sides (width w - 24) and by kTop at the top and bottom
// (height h - 32).
constexpr float kLeft = 12.0f;
constexpr float kTop = 16.0f;
constexpr float kCorner = 7.0f;

// Returns the fractional part in [0, 1), including for negatives; for example, frac(-0.25) = 0.75.
// Particles use it to wrap around.
float frac (float x) noexcept { return x - std::floor (x); }

// Relaxed loads only guarantee that each value is read whole. Fields from different writes can mix
// within one frame.
float loadRelaxed (const std::atomic<float>& f) noexcept { return f.load (std::memory_order_relaxed); }
int loadRelaxed (const std::atomic<int>& i) noexcept { return i.load (std::memory_order_relaxed); }

juce::Colour withAlphaByte (juce::uint32 argb, juce::uint8 alpha) noexcept
{
    return juce::Colour (argb).withAlpha (alpha);
}

// The soil line along the bottom of the panel.
float soilY (float groundY, float x) noexcept
{
    // A 3.5 px ripple around groundY with a period of about 314 px. Both the soil path and the
    // mushroom feet use it, so stems stand on the curve.
    return groundY + 3.5f * std::sin (0.02f * x + 1.3f);
}

// Background and frozen tint: the layers of the panel that depend only on its
// size and the freeze state.
void paintStillLayers (juce::Graphics& g, float w, float h, bool frozen)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, w, h);

    // Vertical gradient from top to bottom, with an extra stop at 72% of the height.
    juce::ColourGradient background (juce::Colour (0xFFFFFFFF), 0.0f, 0.0f, juce::Colour (0xFFF8F2E6), 0.0f, h, false);
    background.addColour (0.72, juce::Colour (0xFFFCFAF5));
    g.setGradientFill (background);
    g.fillRoundedRectangle (bounds, kCorner);

    // The frozen tint is part of the still layers, which is why the cache also records the frozen
    // flag it was built with.
    if (frozen)
    {
        g.setColour (kc::accent.withAlpha ((juce::uint8) 0x0D));
        g.fillRoundedRectangle (bounds, kCorner);
    }
}

// A horizontal three-stop gradient across the inner area, with c1 at the middle.
juce::ColourGradient acrossInner (juce::Rectangle<float> inner, juce::uint32 c0, juce::uint32 c1, juce::uint32 c2)
{
    juce::ColourGradient gradient (juce::Colour (c0), inner.getX(), inner.getCentreY(),
                                   juce::Colour (c2), inner.getRight(), inner.getCentreY(), false);
    gradient.addColour (0.5, juce::Colour (c1));
    return gradient;
}
} // namespace

void Visualizer::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const juce::Rectangle<float> bounds (0.0f, 0.0f, w, h);
    // Clamped to zero so a component smaller than the insets does not produce negative sizes.
    const juce::Rectangle<float> inner (kLeft, kTop, juce::jmax (0.0f, w - 24.0f), juce::jmax (0.0f, h - 32.0f));
    const float W = inner.getWidth();
    const float H = inner.getHeight();
    const float t = clock;
    // The level is clamped to 0..1 and treated as 0 without a source, so all level-driven sizes
    // stay bounded.
    const float lv = source != nullptr ? juce::jlimit (0.0f, 1.0f, loadRelaxed (source->level)) : 0.0f;

    drawStillLayers (g);
    drawGround (g, bounds);

    if (source != nullptr)
    {
        const float rs = loadRelaxed (source->regionStart);
        const float rl = loadRelaxed (source->regionLength);
        // A negative start or a non-positive length draws no region.
        if (rs >= 0.0f && rl > 0.0f)
        {
            g.setColour (kc::accent.withAlpha ((juce::uint8) 0x0D));
            const float e = rs + rl;
            // A region past the right edge wraps to the left. For example, rs 0.8 and rl 0.4 give
            // e = 1.2, which fills 0.8..1.0 and then 0..0.2 of the width.
            if (e > 1.0f)
            {
                g.fillRect (juce::Rectangle<float> (kLeft + rs * W, kTop, (1.0f - rs) * W, H));
                g.fillRect (juce::Rectangle<float> (kLeft, kTop, (e - 1.0f) * W, H));
            }
            else
            {
                g.fillRect (juce::Rectangle<float> (kLeft + rs * W, kTop, rl * W, H));
            }
        }

        const int n = loadRelaxed (source->numSlices);
        // Slices are drawn only when there are at least two. An active slice index that is
        // negative is not shaded.
        if (n >= 2)
        {
            const float cell = W / (float) n;
            const int active = loadRelaxed (source->activeSlice);
            if (active >= 0)
            {
                g.setColour (kc::accent.withAlpha ((juce::uint8) 0x21));
                g.fillRect (juce::Rectangle<float> (kLeft + (float) active * cell, kTop, cell, H));
            }

            g.setColour (kc::border2.withAlpha ((juce::uint8) 0xCC));
            // n cells need n - 1 dividers. For example, with n = 4 and W = 800, cells are 200 wide
            // and dividers fall at x 212, 412 and 612, truncated to whole pixels.
            for (int k = 1; k < n; ++k)
                g.drawVerticalLine ((int) (kLeft + (float) k * cell), kTop, kTop + H);
        }
    }

    drawHyphae (g, inner, t, lv);

    for (int i = 0; i <= 14; ++i)
        drawParticle (g, inner, t, lv, i, 0.9f, 0.7f);

    if (source != nullptr)
        drawWaveform (g, inner);

    for (int i = 15; i <= 33; ++i)
        drawParticle (g, inner, t, lv, i, 1.25f, 1.0f);

    if (source != nullptr)
    {
        const float writeHead = loadRelaxed (source->head0);
        // The write head is hidden while frozen or when it is negative.
        if (writeHead >= 0.0f && ! frozen)
        {
            g.setColour (juce::Colour (0xB3ADB5BD));
            g.fillRect (juce::Rectangle<float> (kLeft + writeHead * W - 0.5f, kTop, 1.0f, H));
        }

        // Heads with a negative position are skipped. Positions are clamped only above, so any
        // head past 1 sits at the right edge.
        for (int k = 0; k < bryndle::kNumHeads; ++k)
        {
            const float q = loadRelaxed (source->heads[k]);
            if (q < 0.0f)
                continue;

            const float hx = kLeft + juce::jmin (q, 1.0f) * W;
            const bool first = k == 0;

            g.setColour (juce::Colour (first ? 0xC2786450 : 0x7A786450));
            // The stem runs from y 23 to 23 + H - 7 = kTop + H, the bottom of the inner area,
            // under the cap drawn next.
            g.fillRect (juce::Rectangle<float> (hx - 1.0f, 23.0f, 2.0f, H - 7.0f));

            // The first head gets a larger cap in capColour(0), fully opaque. The others are
            // smaller, coloured by index, and translucent.
            if (first)
            {
                g.setColour (capColour (0));
                g.fillEllipse (hx - 5.0f, 15.6f, 10.0f, 6.8f);
            }
            else
            {
                g.setColour (capColour (k).withAlpha ((juce::uint8) 0xAB));
                g.fillEllipse (hx - 4.0f, 16.2f, 8.0f, 5.6f);
            }

            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xB2));
            g.fillEllipse (hx - 2.3f, 17.1f, 1.8f, 1.8f);
        }

        if (lv > 0.01f)
        {
            // Bar alpha is 0.55 times the level. For example, lv 0.5 gives 0.275, which becomes
            // byte 70. The bar is lv * W long.
            const float alpha = 0.55f * lv;
            // The branches clamp to the byte range before rounding.
            const auto alphaByte = (juce::uint8) (alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : juce::roundToInt (alpha * 255.0f));
            g.setColour (juce::Colour (0xFFE9C46A).withAlpha (alphaByte));
            g.fillRoundedRectangle (kLeft, h - 5.0f, lv * W, 3.0f, 1.5f);
        }
    }
    else if (notice.isNotEmpty())
    {
        g.setColour (kc::muted);
        g.setFont (bryndle::editorFont (13.0f));
        g.drawText (notice, bounds, juce::Justification::centred, true);
    }

    // The caption and the FROZEN tag share one text area inset 12 at the sides and 6 at the top
    // and bottom, at opposite top corners.
    const juce::Rectangle<float> textArea (12.0f, 6.0f, juce::jmax (0.0f, w - 24.0f), juce::jmax (0.0f, h - 12.0f));
    if (caption.isNotEmpty())
    {
        g.setColour (juce::Colour (0xF2868E96));
        g.setFont (bryndle::editorFont (11.0f));
        g.drawText (caption, textArea, juce::Justification::topLeft, true);
    }

    if (frozen)
    {
        g.setColour (kc::accent.withAlpha ((juce::uint8) 0xD9));
        g.setFont (bryndle::editorFont (10.0f, "Bold"));
        g.drawText ("FROZEN", textArea, juce::Justification::topRight, true);
    }

    // The outline is drawn last so it lies over every other layer.
    g.setColour (frozen ? kc::accentLight : juce::Colour (0xFFE5DFD2));
    g.drawRoundedRectangle (bounds.reduced (0.5f), kCorner, 1.0f);
}

// Draws the background either from the cache or directly. The cache is used only when the physical
// pixel scale is a whole number of at least 1 and the panel is larger than two corners in each
// direction. For example, at scale 1.5 the layers are repainted directly on every frame.
void Visualizer::drawStillLayers (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int corner = (int) kCorner;
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int scale = juce::roundToInt (pixelScale);

    // The cache is only blitted one to one: a fractional scale would resample it.
    if (scale < 1 || pixelScale != (float) scale || w <= 2 * corner || h <= 2 * corner)
    {
        paintStillLayers (g, (float) w, (float) h, frozen);
        return;
    }

    // The cache is rebuilt when its physical-pixel size no longer matches or the frozen flag
    // flips. The true argument clears it, so pixels outside the rounded rectangle stay
    // transparent.
    if (stillLayers.getWidth() != w * scale || stillLayers.getHeight() != h * scale || stillLayersFrozen != frozen)
    {
        stillLayers = juce::Image (juce::Image::ARGB, w * scale, h * scale, true);
        stillLayersFrozen = frozen;
        juce::Graphics cacheGraphics (stillLayers);
        // The cache is painted at physical resolution. The blit below scales by 1 / scale, so each
        // cache pixel lands on exactly one device pixel.
        cacheGraphics.addTransform (juce::AffineTransform::scale ((float) scale));
        paintStillLayers (cacheGraphics, (float) w, (float) h, frozen);
    }

    // Outside the rounded corners every pixel of the layers is opaque, so the
    // blit copies it exactly; the partly covered corners blend with what lies
    // below and are painted directly.
    juce::RectangleList<int> corners;
    // Four kCorner-sized squares cover every partly covered pixel of the rounded corners.
    corners.add ({ 0, 0, corner, corner });
    corners.add ({ w - corner, 0, corner, corner });
    corners.add ({ 0, h - corner, corner, corner });
    corners.add ({ w - corner, h - corner, corner, corner });
    {
        // The save state restores the clip, so the corners are painted directly and the rest of
        // the panel stays drawable.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (corners);
        paintStillLayers (g, (float) w, (float) h, frozen);
    }

    juce::Graphics::ScopedSaveState state (g);
    for (const auto& r : corners)
        g.excludeClipRegion (r);
    // The image is composited with the context's current opacity, so that opacity is set to full
    // before the blit.
    g.setOpacity (1.0f);
    g.drawImageTransformed (stillLayers, juce::AffineTransform::scale (1.0f / (float) scale));
}

// The soil is filled from groundY, 24 px above the bottom, sampled every 20 px, and closed through
// the bottom corners. The last sample may fall short of w, and the final lineTo to (w, h) bridges
// the gap.
void Visualizer::drawGround (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    static constexpr juce::uint32 weave[] { 0xFFA98A6F, 0xFF2B8A7E, 0xFF9686D6, 0xFF63C7B8 };
    static constexpr float clusters[3][2] { { 0.12f, 3.0f }, { 0.55f, 2.0f }, { 0.86f, 3.0f } };

    const float w = bounds.getWidth();
    const float h = bounds.getHeight();
    const float t = clock;
    const float groundY = h - 24.0f;

    juce::Path soil;
    soil.startNewSubPath (0.0f, h);
    for (int i = 0;; ++i)
    {
        const float x = 20.0f * (float) i;
        if (x > w)
            break;
        soil.lineTo (x, soilY (groundY, x));
    }
    soil.lineTo (w, h);
    soil.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x1A8A6E53), 0.0f, groundY - 6.0f,
                                             juce::Colour (0x336B4F3A), 0.0f, h, false));
    g.fillPath (soil);

    for (int i = 0; i < 4; ++i)
    {
        const float fi = (float) i;
        const float base = groundY + 7.0f + 4.0f * fi;
        const float phase = (0.3f + 0.1f * fi) * t + 2.0f * fi;
        auto y = [&] (float x) { return base + 3.0f * std::sin (0.025f * x + phase); };

        juce::Path line;
        line.startNewSubPath (0.0f, y (0.0f));
        for (int j = 1;; ++j)
        {
            const float x = 12.0f * (float) j;
            if (x > w)
                break;
            line.lineTo (x, y (x));
        }
        g.setColour (withAlphaByte (weave[i], 0x47));
        g.strokePath (line, juce::PathStrokeType (1.1f));
    }

    // Each cluster entry gives a centre fraction and a stem count. Stems are spaced 13 px apart
    // around f * w. For example, cluster 0 at w 600 puts stems at 59, 72 and 85.
    for (int c = 0; c < 3; ++c)
    {
        const float f = clusters[c][0];
        const int n = (int) clusters[c][1];

        for (int j = 0; j < n; ++j)
        {
            const float mx = f * w + ((float) j - (float) (n - 1) / 2.0f) * 13.0f;
            // Stem heights cycle through 9..16 px. For example, j 1 and c 2 give (7 % 8) + 9 = 16.
            const float s = (float) ((5 * j + c) % 8 + 9);
            const float gy = soilY (groundY, mx);
            // Using mx as the phase puts neighbouring stems out of step.
            const float sway = 0.8f * std::sin (0.8f * t + mx);

            juce::Path stem;
            stem.startNewSubPath (mx, gy);
            stem.quadraticTo (mx + sway, gy - s / 2.0f, mx + sway, gy - s);
            g.setColour (juce::Colour (0x8C786450));
            g.strokePath (stem, juce::PathStrokeType (1.6f));

            const float cx = mx + sway;
            const float cy = gy - s;
            const float r = (j % 2 == 0) ? 5.5f : 7.0f;
            g.setColour (capColour (j + c));
            g.fillEllipse (cx - r, cy - 3.6f, 2.0f * r, 7.2f);

            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8C));
            g.fillEllipse (cx - 2.4f, cy - 1.9f, 1.8f, 1.8f);
        }
    }
}

// Draws three strands, centred 0.3 * halfH above, at, and below the middle. Their amplitude grows
// from 0.1 * halfH at silence to 0.55 * halfH at full level. The sine weights 0.7 and 0.3 sum to
// 1, so each strand stays within its amplitude. Strands are sampled every 10 px.
void Visualizer::drawHyphae (juce::Graphics& g, juce::Rectangle<float> inner, float t, float lv)
{
    static constexpr juce::uint32 pastels[] { 0xFF63C7B8, 0xFFA99BE0, 0xFFF2B59B };

    const float W = inner.getWidth();
    const float halfH = inner.getHeight() / 2.0f;
    const float midY = inner.getY() + halfH;
    const float amplitude = (0.1f + 0.45f * lv) * halfH;

    for (int s = 0; s < 3; ++s)
    {
        const float fs = (float) s;
        const float centre = midY + (fs - 1.0f) * 0.3f * halfH;
        const float A = 0.35f + 0.17f * fs;
        const float B = 0.011f + 0.004f * fs;
        const float C = 0.027f + 0.006f * fs;
        auto y = [&] (float u)
        {
            return centre + amplitude * (0.7f * std::sin (B * u + A * t + 2.1f * fs)
                                         + 0.3f * std::sin (C * u - 0.6f * A * t + 4.7f * fs));
        };

        juce::Path strand;
        strand.startNewSubPath (inner.getX(), y (0.0f));
        for (int j = 1;; ++j)
        {
            const float u = 10.0f * (float) j;
            if (u > W)
                break;
            strand.lineTo (inner.getX() + u, y (u));
        }

        const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
        const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;
        // A wide, faint stroke under a thin, stronger stroke of the same path.
        g.setColour (withAlphaByte (pastels[s], 0x17));
        g.strokePath (strand, { 4.0f, joint, cap });
        g.setColour (withAlphaByte (pastels[s], 0x4C));
        g.strokePath (strand, { 1.4f, joint, cap });
    }
}

void Visualizer::drawWaveform (juce::Graphics& g, juce::Rectangle<float> inner)
{
    // Draws the waveform band. Each bin is clamped to 0..1 and raised to the power 0.55, which
    // lifts quiet bins (0.25 becomes about 0.47); negative bins become 0.
    constexpr int bins = bryndle::kWaveBins;

    // Each bin is read once; the audio thread may be writing meanwhile.
    std::array<float, bins> shaped;
    float largest = 0.0f;
    for (int b = 0; b < bins; ++b)
    {
        const float v = loadRelaxed (source->wave[b]);
        shaped[(size_t) b] = v < 0.0f ? 0.0f : std::pow (juce::jmin (v, 1.0f), 0.55f);
        largest = juce::jmax (largest, shaped[(size_t) b]);
    }
    // A nearly empty buffer draws no band at all.
    if (largest < 0.004f)
        return;

    const float halfH = inner.getHeight() / 2.0f;
    const float midY = inner.getY() + halfH;
    const float step = inner.getWidth() / (float) bins;

    std::array<float, bins> xs, ks;
    for (int b = 0; b < bins; ++b)
    {
        xs[(size_t) b] = inner.getX() + ((float) b + 0.5f) * step;
        // Half-thickness is at least 0.8 px, so quiet bins still leave a visible line.
        ks[(size_t) b] = juce::jmax (shaped[(size_t) b] * halfH, 0.8f);
    }

    // Builds the band's outline. The top edge is smoothed with quadratics that use each bin as the
    // control point and end at the midpoint to the next bin. The bottom edge returns in straight
    // lines, and the path is closed.
    auto band = [&] (float offset)
    {
        const float centre = midY + offset;
        juce::Path p;
        p.startNewSubPath (xs[0], centre - ks[0]);
        for (size_t b = 0; b + 1 < (size_t) bins; ++b)
            p.quadraticTo (xs[b], centre - ks[b],
                           (xs[b] + xs[b + 1]) / 2.0f, centre - (ks[b] + ks[b + 1]) / 2.0f);
        p.lineTo (xs[bins - 1], centre - ks[bins - 1]);
        for (int b = bins - 1; b >= 0; --b)
            p.lineTo (xs[(size_t) b], centre + ks[(size_t) b]);
        p.closeSubPath();
        return p;
    };

    // The band offset by 3 px is drawn first, as a faint shadow under the body.
    g.setGradientFill (acrossInner (inner, 0x244EBDAC, 0x249686D6, 0x24EEA080));
    g.fillPath (band (3.0f));

    const auto body = band (0.0f);
    g.setGradientFill (acrossInner (inner, 0x664EBDAC, 0x669686D6, 0x66EEA080));
    g.fillPath (body);

    g.setGradientFill (acrossInner (inner, 0x8C2B8A7E, 0x8C7A68C4, 0x8CE07856));
    // The body is stroked with the same path it was filled with, so the outline matches the fill.
    g.strokePath (body, juce::PathStrokeType (1.1f));
}

juce::Colour Visualizer::capColour (int i)
{
    static constexpr juce::uint32 cols[] { 0xFF2B8A7E, 0xFF7E6BC2, 0xFFE8956C };
    // Adding 3 before the second modulo keeps negative indices within 0..2; for example, -1 maps
    // to 2.
    return juce::Colour (cols[((i % 3) + 3) % 3]);
}

// Draws one particle, fully determined by its index and t. Its horizontal position drifts
// rightward at a per-index speed and wraps at the edge through frac. Vertically it follows a sine
// with amplitude 0.25..0.7 of halfH.
void Visualizer::drawParticle (juce::Graphics& g, juce::Rectangle<float> inner, float t, float lv, int i,
                               float sizeFactor, float alphaFactor)
{
    const float fi = (float) i;
    const float halfH = inner.getHeight() / 2.0f;
    const float midY = inner.getY() + halfH;
    // For example, i 0 gives k 1 and a 0.618034, so the particle starts at 61.8% of the width and
    // moves about 0.0176 of the width per unit of t.
    const float k = 1.0f + 0.7f * fi;

    const float a = 0.618034f * k;
    const float px = frac (a + (0.008f + 0.013f * frac (a)) * 1.1f * t);
    const float cx = inner.getX() + px * inner.getWidth();
    const float cy = midY + (0.25f + 0.45f * frac (0.382f * k)) * halfH
                                * std::sin (1.1f * t * (0.4f + 0.05f * k) + 2.4f * k);

    // Hue starts at 168 degrees, varies per index by up to 215, and wraps at 360 before being
    // scaled to 0..1.
    const float hue = std::fmod (168.0f + 215.0f * frac (0.618034f * fi), 360.0f) / 360.0f;
    const float r = (2.2f + 2.8f * frac (0.49f * fi)) * (1.2f + 1.3f * frac (0.236f * k)) * sizeFactor;
    // Opacity is a base of 0.14 that rises with level. alphaFactor makes the rear set fainter.
    const float A = (0.14f + 0.5f * lv * (0.4f + 0.6f * frac (0.318f * fi))) * alphaFactor;

    // A radial glow: opaque centre capped at 0.8, a mid stop capped at 0.34, and a transparent
    // edge at radius r.
    juce::ColourGradient glow (juce::Colour::fromHSL (hue, 0.65f, 0.48f, juce::jmin (A, 0.8f)), cx, cy,
                               juce::Colour::fromHSL (hue, 0.65f, 0.58f, 0.0f), cx + r, cy, true);
    glow.addColour (0.5, juce::Colour::fromHSL (hue, 0.65f, 0.58f, juce::jmin (0.4f * A, 0.34f)));
    g.setGradientFill (glow);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
}
