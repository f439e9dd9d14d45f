// Pixels of the editor's drawing layer: look-and-feel, dial, visualizer, meter.
#include "AlgoTable.h"
#include "EditorFont.h"
#include "PluginEditor.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using LAF = BryndleFXEditor::BryndleLAF;

struct EditorDrawing : ::testing::Test
{
    // Each test sets up the framework's GUI state, which font and image drawing rely on.
    juce::ScopedJuceInitialiser_GUI gui;
};

juce::Image whiteCanvas (int w, int h)
{
    // Filled with kc::bg, so any pixel a drawing leaves alone reads back as the editor's
    // background.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (kc::bg);
    return image;
}

// Painted over the surface's white, as in the editor.
juce::Image snapshot (juce::Component& c)
{
    auto image = whiteCanvas (c.getWidth(), c.getHeight());
    juce::Graphics g (image);
    // Paints the component and its children on top of that background.
    c.paintEntireComponent (g, false);
    return image;
}

::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // Alpha, red, green and blue may each differ by at most the tolerance, which absorbs
    // antialiasing and gradient rounding. On failure, both colours are printed.
    const int d[] { actual.getAlpha() - expected.getAlpha(), actual.getRed() - expected.getRed(),
                    actual.getGreen() - expected.getGreen(), actual.getBlue() - expected.getBlue() };
    for (int v : d)
        if (std::abs (v) > tolerance)
            return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << ", expected "
                                                 << expected.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Sizes must match before the exact pixel-by-pixel comparison.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Exact equality of one pixel; (x, y) must lie inside both images.
bool samePixel (const juce::Image& a, const juce::Image& b, int x, int y) { return a.getPixelAt (x, y) == b.getPixelAt (x, y); }
} // namespace

// ---------------------------------------------------------------- look-and-feel

TEST_F (EditorDrawing, PaletteAndColourSettings)
{
    // Each named colour must keep exactly the ARGB value beside it.
    const std::pair<juce::Colour, juce::uint32> palette[] {
        { kc::bg, 0xFFFFFFFF },     { kc::bg2, 0xFFF8F9FA },    { kc::bg3, 0xFFF1F3F5 },         { kc::border, 0xFFE9ECEF },
        { kc::border2, 0xFFDEE2E6 }, { kc::text, 0xFF212529 },   { kc::label, 0xFF868E96 },       { kc::muted, 0xFFADB5BD },
        { kc::accent, 0xFF2B8A7E },  { kc::accentLight, 0xFF63C7B8 }, { kc::accentDark, 0xFF1E6A60 }, { kc::accentBg, 0x142B8A7E },
        { kc::warm, 0xFFE8A87C },    { kc::warning, 0xFFE07856 },
    };
    for (const auto& [colour, argb] : palette)
        EXPECT_EQ (colour.getARGB(), argb) << colour.toDisplayString (true);

    LAF laf;
    const std::pair<int, juce::Colour> settings[] {
        { juce::ResizableWindow::backgroundColourId, kc::bg },
        { juce::Label::textColourId, kc::label },
        { juce::Slider::textBoxTextColourId, kc::text },
        { juce::Slider::textBoxBackgroundColourId, kc::bg },
        { juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000) },
        { juce::ComboBox::backgroundColourId, kc::bg },
        { juce::ComboBox::outlineColourId, kc::border2 },
        { juce::ComboBox::textColourId, kc::text },
        { juce::ComboBox::arrowColourId, kc::label },
        { juce::PopupMenu::backgroundColourId, kc::bg },
        { juce::PopupMenu::textColourId, kc::text },
        { juce::PopupMenu::highlightedBackgroundColourId, kc::accentBg },
        { juce::PopupMenu::highlightedTextColourId, kc::accent },
        { juce::TextButton::buttonColourId, kc::bg },
        { juce::TextButton::buttonOnColourId, kc::accent },
        { juce::TextButton::textColourOffId, kc::label },
        { juce::TextButton::textColourOnId, juce::Colour (0xFFFFFFFF) },
        { juce::TooltipWindow::backgroundColourId, kc::bg },
        { juce::TooltipWindow::textColourId, kc::text },
        { juce::TooltipWindow::outlineColourId, kc::border2 },
        { juce::AlertWindow::backgroundColourId, kc::bg },
        { juce::AlertWindow::textColourId, kc::text },
        { juce::TextEditor::backgroundColourId, kc::bg2 },
        { juce::TextEditor::textColourId, kc::text },
        { juce::TextEditor::outlineColourId, kc::border2 },
    };
    std::set<int> ids;
    for (const auto& [id, colour] : settings)
    {
        ids.insert (id);
        EXPECT_EQ (laf.findColour (id).getARGB(), colour.getARGB()) << "colour id 0x" << juce::String::toHexString (id);
    }
    // Twenty-five distinct IDs, so no row above repeats an ID and hides a missing setting.
    EXPECT_EQ (ids.size(), 25u);

    // Everything else keeps the dark scheme underneath.
    juce::LookAndFeel_V4 dark;
    // Colours the look-and-feel leaves unset must equal those of a fresh LookAndFeel_V4.
    for (int id : { (int) juce::Slider::thumbColourId, (int) juce::Slider::rotarySliderFillColourId, (int) juce::Label::backgroundColourId })
        EXPECT_EQ (laf.findColour (id), dark.findColour (id));
}

TEST_F (EditorDrawing, ButtonBackgroundOnHoveredPressedAndAtRest)
{
    struct Case
    {
        const char* name;
        bool on, hovered, down;
        juce::Colour fill, outline;
    };
    // A pressed button lays the translucent kc::accentBg over the colour it would otherwise have.
    const auto pressed = [] (juce::Colour c) { return c.overlaidWith (kc::accentBg); };
    // Hover lightens the fill to kc::bg2 and the outline to kc::muted, and a press tints either. A
    // toggled-on button is kc::accent in both fill and outline, whatever the hover and press
    // state.
    const Case cases[] {
        { "rest", false, false, false, kc::bg, kc::border2 },
        { "hovered", false, true, false, kc::bg2, kc::muted },
        { "pressed", false, false, true, pressed (kc::bg), pressed (kc::border2) },
        { "hovered and pressed", false, true, true, pressed (kc::bg2), pressed (kc::muted) },
        { "on", true, false, false, kc::accent, kc::accent },
        { "on, hovered and pressed", true, true, true, kc::accent, kc::accent },
    };

    LAF laf;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("X");
        button.setSize (60, 24);
        button.setToggleState (c.on, juce::dontSendNotification);

        auto image = whiteCanvas (60, 24);
        juce::Graphics g (image);
        // The red passed in must not show, because the look-and-feel picks its own colours.
        laf.drawButtonBackground (g, button, juce::Colours::red, c.hovered, c.down);

        EXPECT_TRUE (colourNear (image.getPixelAt (30, 12), c.fill, 1));
        // The outline lies on the button's outermost pixels: row 0 at the top and column 0 at the
        // left.
        EXPECT_TRUE (colourNear (image.getPixelAt (30, 0), c.outline, 1));
        EXPECT_TRUE (colourNear (image.getPixelAt (0, 12), c.outline, 1));
    }
}

TEST_F (EditorDrawing, ComboBoxOutlineAndArrowZone)
{
    LAF laf;
    for (int width : { 120, 16 })
    {
        SCOPED_TRACE (width);
        juce::ComboBox box;
        box.setSize (width, 24);
        auto image = whiteCanvas (width, 24);
        juce::Graphics g (image);
        laf.drawComboBox (g, width, 24, false, 0, 0, 0, 0, box);

        // The outline runs along the top edge in kc::border2.
        EXPECT_TRUE (colourNear (image.getPixelAt (width / 2, 0), kc::border2, 1));
        // The chevron's tip sits below the centre of the rightmost 20 pixels (or all of a narrower box).
        const int tipX = width >= 20 ? width - 10 : width / 2;
        // Row 14, where the chevron is drawn, must be darker than 0.85 brightness, while row 8
        // above it stays background. The chevron is at x 110 in the 120-pixel box and at x 8 in
        // the 16-pixel box.
        EXPECT_LT (image.getPixelAt (tipX, 14).getBrightness(), 0.85f);
        EXPECT_TRUE (colourNear (image.getPixelAt (tipX, 8), kc::bg, 1));
        if (width >= 20)
        {
            // Left of the arrow zone the box is plain background, so the zone has no fill or
            // divider of its own.
            EXPECT_TRUE (colourNear (image.getPixelAt (width - 40, 14), kc::bg, 1));
        }
    }
}

TEST_F (EditorDrawing, FontsOfButtonsCombosAndValueBoxes)
{
    LAF laf;
    juce::TextButton button;
    juce::ComboBox box;

    // The heights fit the smaller of 13 and 0.45 of the button height: 20 gives 9, 28 gives 12.6,
    // and 29 gives 13.05, capped at 13. The font is always bold.
    for (auto [height, expected] : { std::pair { 20, 9.0f }, { 28, 12.6f }, { 29, 13.0f }, { 60, 13.0f } })
    {
        const auto f = laf.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (f.getHeight(), expected) << height;
        EXPECT_TRUE (f.isBold());
    }

    const auto comboFont = laf.getComboBoxFont (box);
    // Combo text uses a plain 13-pixel face.
    EXPECT_FLOAT_EQ (comboFont.getHeight(), 13.0f);
    EXPECT_FALSE (comboFont.isBold());

    // A label nested anywhere inside a slider gets 0.85 of its height; others keep their font.
    juce::Slider slider;
    juce::Component holder;
    juce::Label inside, outside;
    slider.addAndMakeVisible (holder);
    holder.addAndMakeVisible (inside);
    inside.setBounds (0, 0, 50, 14);
    inside.setFont (bryndle::editorFont (20.0f, "Bold"));
    outside.setBounds (0, 0, 50, 14);
    outside.setFont (bryndle::editorFont (21.0f, "Bold"));

    const auto valueFont = laf.getLabelFont (inside);
    // The size is 0.85 of the label's 14-pixel height, giving 11.9, not 0.85 of its 20-pixel font,
    // and the bold style is dropped.
    EXPECT_FLOAT_EQ (valueFont.getHeight(), 11.9f);
    EXPECT_FALSE (valueFont.isBold());
    // A label outside any slider keeps the font it was given.
    EXPECT_EQ (laf.getLabelFont (outside), outside.getFont());
}

TEST_F (EditorDrawing, EditorFontHeightIsInPixels)
{
    for (float height : { 6.5f, 11.0f, 13.0f })
    {
        const auto plain = bryndle::editorFont (height);
        const auto bold = bryndle::editorFont (height, "Bold");
        // The requested height comes back unchanged as the font height, for both plain and bold.
        EXPECT_FLOAT_EQ (plain.getHeight(), height);
        EXPECT_FLOAT_EQ (bold.getHeight(), height);
        EXPECT_FALSE (plain.isBold());
        EXPECT_TRUE (bold.isBold());
        // The family is the platform's default sans serif; only the style differs.
        EXPECT_EQ (plain.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    }
    // A style name other than "Bold" is passed through as the typeface style.
    EXPECT_EQ (bryndle::editorFont (12.0f, "Light").getTypefaceStyle(), "Light");
}

// Every Japanese character the editor shows must draw as a real glyph, not the
// missing-glyph box, in the face that the editor's fonts resolve to.
TEST_F (EditorDrawing, JapaneseTextsHaveRealGlyphs)
{
    // The editor brings its faces along: nothing else here installs them.
    testhost::Host host;
    // The editor is built only so that its faces are installed before any glyph is looked up.
    BryndleFXEditor editor (host.fx());

    const char* const quoted[] {
        "エフェクトのON/OFF",
        "バッファへの録音を停止（音を凍結）。MIDIノート0-35でも操作可",
        "内部バッファをゼロ化（残響・フィードバックの掃除）",
        "胞子を撒く: 音楽的に安全なレンジ内で現在のアルゴリズムをランダマイズ",
        "クリックでプリセット一覧（カテゴリ別）",
        "現在の設定をユーザープリセットとして保存",
        "A/B比較: クリックでもう一方の設定に切替",
        "現在の設定をもう一方のスロットへコピー",
        "Slot A: 1段目のアルゴリズム",
        "Slot B: 2段目（A→B直列）。OFFで単段動作",
        "Free=Hz/ms指定、音価=ホストのBPMに同期",
        "ピッチ系パラメータを音階にクオンタイズ",
        "wetのみ出力（センド/リターン用）",
        "WET ONLY をロック: プリセットや A/B を切り替えても今の WET ONLY 状態を維持する",
        "ステレオ幅。0=モノ、100=フルステレオ",
        "Slot Aの出力に対するSlot Bのかかり具合",
        "ハイパスフィルター（wet経路）",
        "ローパスフィルター（wet経路）",
        "フィルターのレゾナンス",
        "dry/wetミックス（チェーン全体）",
        "有機的な揺らぎ。全パラメータがブリンドルのようにゆっくり漂う",
        "入力ゲイン (dB)",
        "出力ゲイン (dB)。後段に常時セーフティリミッタ",
        "SLOT B: OFF — アルゴリズムを選ぶと A→B 直列チェーン",
        "プリセット名とカテゴリを指定",
        "プリセット名を入力してください",
    };
    juce::StringArray texts;
    for (auto* text : quoted)
        texts.add (juce::String::fromUTF8 (text));
    // Each algorithm's tooltip and each of its parameters' tooltips join the list.
    for (const auto& algo : brx::kAlgos)
    {
        texts.add (juce::String::fromUTF8 (algo.tooltip));
        for (int p = 0; p < algo.numParams; ++p)
            texts.add (juce::String::fromUTF8 (algo.params[p].tooltip));
    }

    // A user's preset name, on the preset button and in the menu, may hold
    // rarer kanji (JIS level 2) than the editor's own texts.
    texts.add (juce::String::fromUTF8 ("鷗寫嶷彁"));

    // Only characters above 0x7F are collected, so ASCII letters do not dilute the check.
    std::set<juce::juce_wchar> chars;
    for (const auto& text : texts)
        for (auto c : text)
            if (c > 0x7F)
                chars.insert (c);
    // More than 200 distinct characters are required, so an emptied list or a failed UTF-8 decode
    // cannot pass quietly.
    ASSERT_GT (chars.size(), 200u);

    // Lays out one character and turns its first glyph's outline into a string. An empty string
    // means no glyph was produced.
    const auto outline = [] (const juce::Font& font, juce::juce_wchar c)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
        juce::Path path;
        if (glyphs.getNumGlyphs() > 0)
            glyphs.getGlyph (0).createPath (path);
        return path.toString();
    };

    // The editor's own fonts; the tooltip window's, which is the bold one (the
    // framework's tip font, resolved through the default look-and-feel like
    // every font); and the menus'.
    for (const auto& font : { bryndle::editorFont (13.0f), bryndle::editorFont (13.0f, "Bold"),
                              editor.content.laf.getPopupMenuFont() })
    {
        // The outline a face gives for an unassigned character is its missing-glyph shape, and
        // every real character must differ from it.
        const auto missing = outline (font, 0x0378); // an unassigned code point
        for (auto c : chars)
        {
            const auto shape = outline (font, c);
            EXPECT_FALSE (shape.isEmpty()) << "U+" << juce::String::toHexString ((int) c);
            EXPECT_NE (shape, missing) << "U+" << juce::String::toHexString ((int) c);
        }
    }
}

namespace
{
// How much a text darkens a white field, drawn in black (a pixel's darkness
// summed over the field).
double ink (const juce::Font& font, const juce::String& text)
{
    // Draws black text on a 400 x 40 white image with the baseline at y 28. Each pixel adds 1
    // minus its brightness, so a blank field sums to 0 and darker or bolder text sums to more.
    juce::Image image (juce::Image::RGB, 400, 40, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawSingleLineText (text, 4, 28);
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += 1.0 - image.getPixelAt (x, y).getBrightness();
    return sum;
}

float widthOf (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    // From JUCE 8 the width is measured by GlyphArrangement; earlier versions ask the font.
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
} // namespace

// Bold labels draw bold, the light title light, and Latin letters keep their
// own widths.
TEST_F (EditorDrawing, TextKeepsItsWeightsAndProportions)
{
    // Installs the editor's faces without building an editor.
    bryndle::installEditorFaces(); // as the editor does

    const juce::String caption ("FREEZE CLEAR SPORE");
    // The bold caption must lay down at least 1.3 times the ink of the plain one.
    EXPECT_GT (ink (bryndle::editorFont (13.0f, "Bold"), caption), 1.3 * ink (bryndle::editorFont (13.0f), caption));

    const auto font = bryndle::editorFont (13.0f);
    // Eight i's must take less than half the width of eight M's, which a face with equal advances
    // cannot do.
    EXPECT_LT (widthOf (font, "iiiiiiii"), 0.5f * widthOf (font, "MMMMMMMM"));

#if JUCE_LINUX && JUCE_MAJOR_VERSION < 8
    // Where the editor supplies the face; elsewhere the platform's default face
    // may come without a light weight.
    const juce::String title ("BRYNDLE FX");
    // The light title must use at most 0.8 times the ink of the regular one.
    EXPECT_LT (ink (bryndle::editorFont (15.0f, "Light"), title), 0.8 * ink (bryndle::editorFont (15.0f), title));
#endif
}

// ---------------------------------------------------------------- dial

namespace
{
struct Dial
{
    LAF laf;
    // A rotary slider with no text box; the drawing reads its rotary angles and properties.
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    // Start and end are the slider's own rotary angles, so positions map onto the same sweep the
    // look-and-feel draws.
    float start = slider.getRotaryParameters().startAngleRadians;
    float end = slider.getRotaryParameters().endAngleRadians;
    static constexpr float radius = 0.45f * 92.0f; // 100 x 100, reduced by 4

    juce::Image paint (float position)
    {
        auto image = whiteCanvas (100, 100);
        juce::Graphics g (image);
        // Paints the dial into a 100 x 100 field at the given proportion of its range.
        laf.drawRotarySlider (g, 0, 0, 100, 100, position, start, end, slider);
        return image;
    }

    // Converts a fraction of the sweep to an angle, linearly from start to end.
    float angleAt (float fraction) const { return start + fraction * (end - start); }

    static juce::Colour pixel (const juce::Image& image, float angle, float r)
    {
        // Angles run clockwise from 12 o'clock around the centre (50, 50). Angle 0 at radius r is
        // the pixel (50, 50 - r), since screen y grows downward.
        return image.getPixelAt ((int) std::floor (50.0f + r * std::sin (angle)), (int) std::floor (50.0f - r * std::cos (angle)));
    }
};
} // namespace

TEST_F (EditorDrawing, DialTrackValueArcAndPointer)
{
    Dial dial;
    const float R = Dial::radius;
    struct Case
    {
        float position, angleFraction, r;
        juce::Colour expected;
    };
    // All points are at radius R = 41.4. The value arc is kc::accent up to the position and the
    // track is kc::border beyond it. The pointer lies along the value's angle at R - 5, with plain
    // background at R - 12 inside its inner end. Position 0 draws no arc but still draws the
    // pointer at the start angle.
    const Case cases[] {
        { 0.5f, 0.25f, R, kc::accent },          // value arc
        { 0.5f, 0.75f, R, kc::border },          // track past the value
        { 0.5f, 0.5f, R - 5.0f, kc::accent },    // pointer
        { 0.0f, 0.1f, R, kc::border },           // no value arc at 0 ...
        { 0.0f, 0.0f, R - 5.0f, kc::accent },    // ... but the pointer at the start
        { 0.001f, 0.1f, R, kc::border },
        { 0.5f, 0.5f, R - 12.0f, kc::bg },       // inside the pointer's inner end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.position << " at " << c.angleFraction << ", r " << c.r);
        // Tolerance 3 covers the antialiased edges of arcs and pointer.
        EXPECT_TRUE (colourNear (Dial::pixel (dial.paint (c.position), dial.angleAt (c.angleFraction), c.r), c.expected, 3));
    }
}

TEST_F (EditorDrawing, DialDriftArcThresholdAndClamp)
{
    Dial dial;
    const auto plain = dial.paint (0.5f);

    // A drift of up to 0.002 either way must leave the image identical, while 0.0021 must change
    // it.
    for (double d : { 0.0, 0.002, -0.002 })
    {
        dial.slider.getProperties().set ("driftDelta", d);
        EXPECT_TRUE (sameImage (dial.paint (0.5f), plain)) << d;
    }
    for (double d : { 0.0021, -0.0021 })
    {
        dial.slider.getProperties().set ("driftDelta", d);
        EXPECT_FALSE (sameImage (dial.paint (0.5f), plain)) << d;
    }

    // The drift arc's colour, overlaid on whatever lies beneath it.
    const juce::Colour driftColour (0x9963C7B8);
    const float R = Dial::radius;
    // 0.35 radians outside the sweep lies in the dial's gap, where nothing is drawn.
    const float pastTheEnd = dial.end + 0.35f;    // inside the gap at the bottom
    const float beforeStart = dial.start - 0.35f;

    // From 0.9, a drift of +0.3 would reach 1.2, but the arc stops at the end of the sweep. It
    // tints the track beyond the value and leaves the value arc below 0.9 as it was.
    dial.slider.getProperties().set ("driftDelta", 0.3);
    auto image = dial.paint (0.9f);
    EXPECT_TRUE (colourNear (Dial::pixel (image, dial.angleAt (0.95f), R), kc::border.overlaidWith (driftColour), 3));
    EXPECT_TRUE (colourNear (Dial::pixel (image, dial.angleAt (0.85f), R), kc::accent, 3));
    EXPECT_TRUE (colourNear (Dial::pixel (image, pastTheEnd, R), kc::bg, 1));

    // From 0.1, a drift of -0.3 would reach -0.2, but the arc stops at the start. It tints the
    // value arc between 0 and 0.1 and leaves the track above 0.1 plain.
    dial.slider.getProperties().set ("driftDelta", -0.3);
    image = dial.paint (0.1f);
    EXPECT_TRUE (colourNear (Dial::pixel (image, dial.angleAt (0.05f), R), kc::accent.overlaidWith (driftColour), 3));
    EXPECT_TRUE (colourNear (Dial::pixel (image, dial.angleAt (0.15f), R), kc::border, 3));
    EXPECT_TRUE (colourNear (Dial::pixel (image, beforeStart, R), kc::bg, 1));
}

// ---------------------------------------------------------------- level meter

namespace
{
struct Meter
{
    LevelMeter meter;
    // The size is fixed at 40 x 186 so that the bar geometry below holds.
    Meter() { meter.setSize (40, 186); }

    juce::Image paint (float level, float peak = 0.0f)
    {
        // Both channels get the same level and peak, written straight into the meter's fields
        // before each paint.
        meter.level[0] = meter.level[1] = level;
        meter.peakHold[0] = meter.peakHold[1] = peak;
        return snapshot (meter);
    }
};

// Inner area of a 40 x 186 meter: x 4.5, y 38.5, width 31, height 143; bars 14 wide.
constexpr int kLeftBarX = 11, kRightBarX = 28;
// The bar spans 143 pixels between these edges, with 0 dB at the top and -48 dB at the bottom, as
// the mark formula below uses.
constexpr float kBarTop = 38.5f, kBarBottom = 181.5f;

juce::Colour barColourAt (float y)
{
    // kc::accent at the bottom, kc::accentLight at the top and kc::warm at 0.85 of the height.
    juce::ColourGradient gradient (kc::accent, 0.0f, kBarBottom, kc::accentLight, 0.0f, kBarTop, false);
    gradient.addColour (0.85, kc::warm);
    // Maps a y to its place on the gradient; for example, y 150.5 gives (181.5 - 150.5) / 143 =
    // 0.217.
    return gradient.getColourAtPosition ((kBarBottom - y) / (kBarBottom - kBarTop));
}
} // namespace

TEST_F (EditorDrawing, MeterBarHeight)
{
    Meter m;
    // 0.5 reaches n = 0.8746, top at y 56.43: just below the -6 dB line at 56.375.
    auto image = m.paint (0.5f);
    for (int x : { kLeftBarX, kRightBarX })
    {
        // Pixel rows are compared with the gradient at their centres, y + 0.5.
        EXPECT_TRUE (colourNear (image.getPixelAt (x, 57), barColourAt (57.5f), 3));
        EXPECT_TRUE (colourNear (image.getPixelAt (x, 150), barColourAt (150.5f), 3));
        // Row 55 lies above the bar's top at 56.43 and shows the empty well in kc::bg3.
        EXPECT_TRUE (colourNear (image.getPixelAt (x, 55), kc::bg3, 1));
    }

    image = m.paint (1.0f);
    // Level 1, which is 0 dB, fills up to row 39, the first inner row.
    EXPECT_TRUE (colourNear (image.getPixelAt (kLeftBarX, 39), barColourAt (39.5f), 3));
    // A level of 4 draws the same as 1, because the bar is held at full height.
    EXPECT_TRUE (sameImage (m.paint (4.0f), image));
}

TEST_F (EditorDrawing, MeterSilenceThresholds)
{
    Meter m;
    const auto silence = m.paint (0.0f);
    const auto gain = [] (float db) { return juce::Decibels::decibelsToGain (db, -200.0f); };

    // -47.9 dB draws no bar and -47.8 dB does. Their heights would be 0.1 / 48 x 143 = 0.3 pixels
    // and 0.6 pixels.
    EXPECT_TRUE (sameImage (m.paint (gain (-47.9f)), silence));
    EXPECT_FALSE (sameImage (m.paint (gain (-47.8f)), silence));
    // The peak mark appears somewhere between -47.55 and -47.45 dB.
    EXPECT_TRUE (sameImage (m.paint (0.0f, gain (-47.55f)), silence));
    EXPECT_FALSE (sameImage (m.paint (0.0f, gain (-47.45f)), silence));

    // Silence: the well and the grid only.
    EXPECT_TRUE (colourNear (silence.getPixelAt (kLeftBarX, 100), kc::bg3, 1));
    // Row 110 carries a grid line in kc::border2 at alpha 0xE6 over the well, while row 100 is
    // bare well.
    EXPECT_TRUE (colourNear (silence.getPixelAt (kLeftBarX, 110), kc::bg3.overlaidWith (kc::border2.withAlpha ((juce::uint8) 0xE6)), 1));
}

TEST_F (EditorDrawing, MeterPeakMarkColour)
{
    Meter m;
    // The mark turns kc::warm for a peak above a threshold between 0.95 and 0.96; below it, the
    // mark is kc::accentDark.
    for (auto [peak, colour] : { std::pair { 0.95f, kc::accentDark }, { 0.96f, kc::warm }, { 0.5f, kc::accentDark } })
    {
        const auto image = m.paint (0.0f, peak);
        // The mark's top is one pixel above the peak's place on the bar scale. For example, peak
        // 0.5 is -6.02 dB, so 181.5 - 0.8746 x 143 - 1 = 55.44, sampled at row 56.
        const float markTop = kBarBottom - (20.0f * std::log10 (peak) + 48.0f) / 48.0f * 143.0f - 1.0f;
        EXPECT_TRUE (colourNear (image.getPixelAt (kLeftBarX, (int) std::ceil (markTop)), colour, 1)) << peak;
        EXPECT_TRUE (colourNear (image.getPixelAt (kRightBarX, (int) std::ceil (markTop)), colour, 1)) << peak;
    }
}

TEST_F (EditorDrawing, MeterLamps)
{
    Meter m;
    for (auto [osc, lim] : { std::pair { true, false }, { false, true } })
    {
        m.meter.osc = osc;
        m.meter.lim = lim;
        const auto image = m.paint (0.0f);
        // The lamps are centred at (19, 4) and (19, 21). Lit, they take kc::warning and kc::warm;
        // unlit, kc::border2.
        EXPECT_TRUE (colourNear (image.getPixelAt (19, 4), osc ? kc::warning : kc::border2, 1));
        EXPECT_TRUE (colourNear (image.getPixelAt (19, 21), lim ? kc::warm : kc::border2, 1));
        // The halo reaches 2.5 pixels beyond the dot only while lit.
        EXPECT_TRUE (colourNear (image.getPixelAt (15, 4), osc ? kc::bg.overlaidWith (kc::warning.withAlpha ((juce::uint8) 0x40)) : kc::bg, 1));
    }
}

// ---------------------------------------------------------------- visualizer

namespace
{
// 820 x 186: inner area x 12..808, y 16..170, midY 93.
struct Vis
{
    // The state the visualizer reads through its source pointer; it must outlive vis.
    bryndle::VisState state;
    Visualizer vis;
    Vis()
    {
        vis.setSize (820, 186);
        vis.source = &state;
        // A fixed clock, so every paint in a test sees the same moment.
        vis.clock = 3.7f;
    }
    juce::Image paint() { return snapshot (vis); }
};
} // namespace

TEST_F (EditorDrawing, VisualizerRegion)
{
    Vis v;
    const auto plain = v.paint();

    v.state.regionStart = 0.8f; // wraps: 648.8..808 and 12..171.2
    v.state.regionLength = 0.4f;
    const auto wrapped = v.paint();
    // Row 20 changes at x 700, 800, 20 and 165, inside the wrapped region, and not at 180, 400 and
    // 640, outside it.
    for (int x : { 700, 800, 20, 165 })
        EXPECT_FALSE (samePixel (wrapped, plain, x, 20)) << x;
    for (int x : { 180, 400, 640 })
        EXPECT_TRUE (samePixel (wrapped, plain, x, 20)) << x;

    // An empty region, or one with a negative start, draws nothing at all.
    for (auto [start, length] : { std::pair { 0.3f, 0.0f }, { -0.1f, 0.5f } })
    {
        v.state.regionStart = start;
        v.state.regionLength = length;
        EXPECT_TRUE (sameImage (v.paint(), plain)) << start << ", " << length;
    }
}

TEST_F (EditorDrawing, VisualizerSliceGrid)
{
    Vis v;
    const auto plain = v.paint();

    // A single slice draws no divider and no highlight, even with slice 0 active.
    v.state.numSlices = 1;
    v.state.activeSlice = 0;
    EXPECT_TRUE (sameImage (v.paint(), plain));

    v.state.numSlices = 4; // dividers at 211, 410, 609
    // No slice is active, so only the dividers draw.
    v.state.activeSlice = -1;
    auto image = v.paint();
    // Each divider is one pixel wide and starts at the top of the inner area, so column x + 1 and
    // row 12 stay unchanged; for example, 12 + 796 / 4 = 211.
    for (int x : { 211, 410, 609 })
    {
        EXPECT_FALSE (samePixel (image, plain, x, 30)) << x;
        EXPECT_TRUE (samePixel (image, plain, x + 1, 30)) << x;
        EXPECT_TRUE (samePixel (image, plain, x, 12)) << x; // the line starts at y 16
    }

    // Slice 1 spans 211 to 410, so it is shaded at x 300 while slices 0 and 2 are not.
    v.state.activeSlice = 1;
    image = v.paint();
    EXPECT_FALSE (samePixel (image, plain, 300, 30));
    EXPECT_TRUE (samePixel (image, plain, 100, 30));
    EXPECT_TRUE (samePixel (image, plain, 500, 30));
}

TEST_F (EditorDrawing, VisualizerPlayHeadsClampToTheRightEdge)
{
    Vis v;
    const auto plain = v.paint();

    v.state.heads[0] = 1.5f;
    const auto beyond = v.paint();
    // Stem (807, 23, 2, 147), drawn over everything below it.
    EXPECT_TRUE (colourNear (beyond.getPixelAt (807, 100), plain.getPixelAt (807, 100).overlaidWith (juce::Colour (0xC2786450)), 1));

    // A head past 1 is drawn at the right edge, identical to a head at 1.
    v.state.heads[0] = 1.0f;
    EXPECT_TRUE (sameImage (v.paint(), beyond));

    // -1 removes head 0; head 5 at 0.25 is centred at 12 + 0.25 x 796 = 211.
    v.state.heads[0] = -1.0f;
    v.state.heads[5] = 0.25f; // stem at 210..212 in the fainter colour
    const auto further = v.paint();
    EXPECT_TRUE (colourNear (further.getPixelAt (210, 100), plain.getPixelAt (210, 100).overlaidWith (juce::Colour (0x7A786450)), 1));
}

TEST_F (EditorDrawing, VisualizerFrozenTintBadgeBorderAndWriteHead)
{
    Vis v;
    const auto live = v.paint();
    v.vis.frozen = true;
    const auto frozen = v.paint();

    // Freezing lays kc::accent at alpha 0x0D over the field.
    EXPECT_TRUE (colourNear (frozen.getPixelAt (400, 10), live.getPixelAt (400, 10).overlaidWith (kc::accent.withAlpha ((juce::uint8) 0x0D)), 1));
    EXPECT_TRUE (colourNear (live.getPixelAt (400, 0), juce::Colour (0xFFE5DFD2), 1));
    // Row 0 is the border: a fixed colour while live and kc::accentLight while frozen.
    EXPECT_TRUE (colourNear (frozen.getPixelAt (400, 0), kc::accentLight, 1));

    // "FROZEN" sits at the top right, in the accent.
    const auto hasDarkTealInk = [] (const juce::Image& image)
    {
        for (int y = 6; y < 18; ++y)
            for (int x = 740; x < 808; ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() < 140 && c.getGreen() > c.getRed())
                    return true;
        return false;
    };
    EXPECT_TRUE (hasDarkTealInk (frozen));
    EXPECT_FALSE (hasDarkTealInk (live));

    // The write head hides while frozen; the play heads stay.
    v.state.head0 = 0.5f;
    // A write head set while frozen changes nothing.
    EXPECT_TRUE (sameImage (v.paint(), frozen));
    v.state.heads[0] = 0.3f;
    // A play head still draws while frozen.
    EXPECT_FALSE (sameImage (v.paint(), frozen));

    v.state.heads[0] = -1.0f;
    v.vis.frozen = false;
    const auto withHead = v.paint(); // 409.5..410.5
    // The write head at 0.5 centres on 12 + 398 = 410 and touches columns 409 and 410 but not 412.
    EXPECT_FALSE (samePixel (withHead, live, 409, 100));
    EXPECT_FALSE (samePixel (withHead, live, 410, 100));
    EXPECT_TRUE (samePixel (withHead, live, 412, 100));
}

TEST_F (EditorDrawing, VisualizerActivityBar)
{
    Vis v;
    const auto silent = v.paint();

    v.state.level = 0.01f;
    // A level of 0.01 draws no bar at row 182.
    EXPECT_TRUE (samePixel (v.paint(), silent, 400, 182));

    v.state.level = 1.0f;
    const auto full = v.paint();
    // The bar colour at alpha 140, overlaid on whatever lies beneath it.
    const auto bar = juce::Colour (0xFFE9C46A).withAlpha ((juce::uint8) 140);
    // At full level the bar crosses the whole width at row 182 and stays below row 178.
    for (int x : { 20, 400, 800 })
        EXPECT_TRUE (colourNear (full.getPixelAt (x, 182), silent.getPixelAt (x, 182).overlaidWith (bar), 1)) << x;
    EXPECT_TRUE (samePixel (full, silent, 400, 178));

    v.state.level = 3.0f; // held to 1
    EXPECT_TRUE (sameImage (v.paint(), full));
}

TEST_F (EditorDrawing, VisualizerWaveformAppearsAtTheShapedThreshold)
{
    Vis v;
    const auto plain = v.paint();

    // 4e-5 shapes to 0.0038: below the threshold, nothing is drawn.
    for (auto& bin : v.state.wave)
        bin = 4.0e-5f;
    v.state.wave[0] = -1.0f;
    EXPECT_TRUE (sameImage (v.paint(), plain));

    // One bin shaping to 0.0048 draws the whole band, at least 0.8 pixels thick everywhere.
    v.state.wave[150] = 6.0e-5f;
    const auto band = v.paint();
    // The band lies on midY 93 across the width, from x 14 to 805, and leaves row 80 untouched.
    for (int x : { 14, 300, 805 })
        EXPECT_FALSE (samePixel (band, plain, x, 93)) << x;
    EXPECT_TRUE (samePixel (band, plain, 300, 80));
}

TEST_F (EditorDrawing, VisualizerWithoutSourceShowsTheNotice)
{
    Vis v;
    const auto emptyBlock = v.paint();
    v.vis.source = nullptr;
    const auto noSource = v.paint();
    EXPECT_TRUE (sameImage (noSource, emptyBlock)); // a silent block adds nothing

    v.vis.notice = "SLOT B: OFF";
    // The notice is drawn at the centre, with ink somewhere in x 370 to 450 on row 93 and none at
    // x 200.
    const auto notice = v.paint();
    bool centreInk = false;
    for (int x = 370; x < 450; ++x)
        centreInk = centreInk || ! samePixel (notice, noSource, x, 93);
    EXPECT_TRUE (centreInk);
    EXPECT_TRUE (samePixel (notice, noSource, 200, 93));
}

TEST_F (EditorDrawing, VisualizerLongCaptionEndsInAnEllipsis)
{
    Vis v;
    v.vis.source = nullptr;
    const auto plain = v.paint();
    // A thousand-character caption, far wider than the field.
    v.vis.caption = juce::String::repeatedString ("WIDE ", 200);
    const auto image = v.paint();

    // Tells whether column x differs from the plain image anywhere in rows yFrom to yTo - 1.
    const auto ink = [&] (int x, int yFrom, int yTo)
    {
        for (int y = yFrom; y < yTo; ++y)
            if (! samePixel (image, plain, x, y))
                return true;
        return false;
    };

    // Finds the rightmost changed column in caption rows 4 to 21.
    int rightmost = -1;
    for (int x = 0; x < 820; ++x)
        if (ink (x, 4, 22))
            rightmost = x;

    // The text reaches past x 700 but stops before the inner right edge at 808.
    ASSERT_GT (rightmost, 700);
    EXPECT_LT (rightmost, 808);
    // Capital letters reach the upper rows; the trailing dots do not.
    bool upperInk = false;
    for (int x = 12; x < 24; ++x)
        upperInk = upperInk || ink (x, 6, 12);
    EXPECT_TRUE (upperInk);
    // The last six inked columns have no ink in rows 6 to 11, so the caption ends in low marks,
    // not in the top of a capital.
    for (int x = rightmost - 5; x <= rightmost; ++x)
        EXPECT_FALSE (ink (x, 6, 12)) << x;
}
