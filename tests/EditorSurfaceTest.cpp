// The control surface: its fixed layout, the engine row per algorithm and slot,
// the dials' value texts, re-attaching on a slot switch, and its own painting.
#include "EditorLiveSupport.h"

#include <cmath>

using editortest::EditorRig;
using editortest::valueBox;
using Rect = juce::Rectangle<int>;

namespace
{
// Shows a slot for editing as the slot buttons do.
void editSlot (BryndleFXEditor::Content& c, int slot)
{
    // Mirrors the slot buttons without a click or a tick: the slot index is written straight into
    // the content, then the dials are re-attached and the engine row is rebuilt, in that order.
    c.editSlot = slot;
    c.attachSlotDials();
    c.updateAlgorithmView();
}

juce::String shownText (juce::Slider& slider)
{
    // When the slider has no value box this gives an empty string, so a comparison against the
    // expected text fails instead of dereferencing null.
    auto* box = valueBox (slider);
    return box != nullptr ? box->getText() : juce::String();
}

// The value format of each of the 54 dials, in dial order: h hundredths,
// w whole number, d one decimal.
constexpr const char* kFormats = "whhh" "hwwwh" "hhhh" "wwhw" "hhhh" "hwhw" "hhhh" "hhhw" "whhw" "whhw" "whhw"
                                 "h" "h" "wwh" "hh" "dd";

// Builds the text a dial should show for a value. With 'h', 0.125 becomes round(12.5) = 13 and
// -0.125 becomes -13, because std::round rounds halves away from zero. With 'w', 2.5 becomes 3.
// Any other letter gives one decimal, so -6.0 becomes "-6.0".
juce::String formatted (char format, double v)
{
    switch (format)
    {
        case 'h': return juce::String ((int) std::round (v * 100.0));
        case 'w': return juce::String ((int) std::round (v));
        default: return juce::String (v, 1);
    }
}

// True when a pixel of the area differs from the background.
bool hasInk (const juce::Image& image, Rect area)
{
    // Compares each pixel for exact equality with kc::bg, so even a faint anti-aliased edge counts
    // as ink. An area with no width or height has no pixels and gives false.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != kc::bg)
                return true;
    return false;
}

::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // Only red, green and blue are compared; alpha is ignored. Each channel may differ by at most
    // the tolerance. For example, a red of 100 against 104 fails at the default of 3 but passes at
    // 24.
    const int d[] { actual.getRed() - expected.getRed(), actual.getGreen() - expected.getGreen(),
                    actual.getBlue() - expected.getBlue() };
    for (int v : d)
        if (std::abs (v) > tolerance)
            return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << ", expected "
                                                 << expected.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

// The darkest pixel of an area: the core of its text strokes.
juce::Colour darkest (const juce::Image& image, Rect area)
{
    // Starting from white means an empty area, or one with nothing darker than white, returns
    // white. The strict less-than keeps the first pixel found when several share the lowest
    // brightness.
    auto result = juce::Colours::white;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() < result.getPerceivedBrightness())
                result = image.getPixelAt (x, y);
    return result;
}

// Only Content::paint runs, not the children's painting, so the image holds just what the surface
// draws itself. The image starts fully transparent, at the 900 x 620 size that the rest of these
// tests use for the editor.
juce::Image paintSurface (BryndleFXEditor::Content& c)
{
    juce::Image image (juce::Image::ARGB, 900, 620, true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}
} // namespace

// For each row the two algorithm parameters are set and a slot is edited. Then every fixed
// component must keep its exact bounds, and the engine dials 0 to 46 must be visible only when
// listed in the row, at the listed x. Cells sit width + 8 apart and end near the right edge: 716 +
// 167 = 883, 746 + 138 = 884 and 766 + 117 = 883. algoBoxA and algoBoxB share one rectangle.
TEST (EditorSurface, LayoutAndEngineCells)
{
    EditorRig rig;
    auto& c = rig.content();
    auto& d = c.dials;
    const std::pair<juce::Component*, Rect> fixed[] = {
        { &c.titleLabel, { 60, 11, 122, 34 } },   { &c.versionLabel, { 185, 20, 34, 16 } },
        { &c.onButton, { 616, 11, 52, 34 } },     { &c.freezeButton, { 674, 11, 72, 34 } },
        { &c.clearButton, { 752, 11, 62, 34 } },  { &c.sporeButton, { 820, 11, 64, 34 } },
        { &c.prevButton, { 234, 14, 26, 28 } },   { &c.presetButton, { 264, 14, 168, 28 } },
        { &c.nextButton, { 436, 14, 26, 28 } },   { &c.saveButton, { 470, 14, 50, 28 } },
        { &c.abButton, { 524, 14, 30, 28 } },     { &c.copyButton, { 558, 14, 40, 28 } },
        { &c.slotAButton, { 16, 63, 84, 28 } },   { &c.slotBButton, { 104, 63, 84, 28 } },
        { &c.algoBoxA, { 200, 63, 300, 28 } },    { &c.algoBoxB, { 200, 63, 300, 28 } },
        { &c.syncLabel, { 734, 63, 36, 28 } },    { &c.syncBox, { 770, 63, 114, 28 } },
        { &c.visualizer, { 16, 102, 820, 186 } }, { &c.meter, { 844, 102, 40, 186 } },
        { &c.engineHeader, { 16, 298, 868, 16 } }, { &c.filterHeader, { 16, 446, 250, 16 } },
        { &d[47].label, { 16, 466, 78, 14 } },    { &d[48].label, { 102, 466, 78, 14 } },
        { &d[49].label, { 188, 466, 78, 14 } },   { &d[47].slider, { 16, 480, 78, 106 } },
        { &d[48].slider, { 102, 480, 78, 106 } }, { &d[49].slider, { 188, 480, 78, 106 } },
        { &c.scaleLabel, { 278, 466, 108, 14 } }, { &c.scaleBox, { 278, 484, 108, 26 } },
        { &c.outputHeader, { 400, 446, 394, 16 } }, { &d[50].label, { 400, 466, 92, 14 } },
        { &d[51].label, { 500, 466, 92, 14 } },   { &d[52].label, { 600, 466, 92, 14 } },
        { &d[53].label, { 700, 466, 92, 14 } },   { &d[50].slider, { 400, 480, 92, 106 } },
        { &d[51].slider, { 500, 480, 92, 106 } }, { &d[52].slider, { 600, 480, 92, 106 } },
        { &d[53].slider, { 700, 480, 92, 106 } }, { &c.wetOnlyButton, { 802, 487, 80, 26 } },
        { &c.lockButton, { 814, 521, 56, 22 } },
    };

    // Engine cells: the shown algorithm's dials, Blend while slot B is edited, Width.
    const struct
    {
        // Each row holds a trace name, the slot to edit, and the values written to "algorithm" and
        // "algorithm_b". It also holds the expected dial indices from left to right, with their
        // shared width and their x positions in the same order. In slot B, 0 means off and 1 and 2
        // pick the dials that 0 and 1 pick in slot A, so "GLUT in B" uses algorithmB 2. The "B
        // off" row expects no cells at all.
        const char* name;
        int slot, algorithm, algorithmB;
        std::vector<int> cells;
        int width;
        std::vector<int> xs;
    } rows[] = {
        { "RPLS in A", 0, 0, 0, { 0, 1, 2, 3, 45 }, 167, { 16, 191, 366, 541, 716 } },
        { "GLUT in A", 0, 1, 0, { 4, 5, 6, 7, 8, 45 }, 138, { 16, 162, 308, 454, 600, 746 } },
        { "RPLS in B", 1, 1, 1, { 0, 1, 2, 3, 46, 45 }, 138, { 16, 162, 308, 454, 600, 746 } },
        { "GLUT in B", 1, 0, 2, { 4, 5, 6, 7, 8, 46, 45 }, 117, { 16, 141, 266, 391, 516, 641, 766 } },
        { "SLICER in A", 0, 10, 2, { 41, 42, 43, 44, 45 }, 167, { 16, 191, 366, 541, 716 } },
        { "B off", 1, 10, 0, {}, 0, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        rig.host.set ("algorithm", (float) row.algorithm);
        rig.host.set ("algorithm_b", (float) row.algorithmB);
        editSlot (c, row.slot);

        // Checked again for every row, so a switch of slot or algorithm must never move the
        // header, filter or output controls.
        for (const auto& [component, rect] : fixed)
            EXPECT_EQ (component->getBounds(), rect) << component->getName();

        // Only dials 0 to 46 take part in the engine row. Dials 47 to 53 are the filter and output
        // dials, which are checked in the fixed list.
        for (int i = 0; i < 47; ++i)
        {
            const auto it = std::find (row.cells.begin(), row.cells.end(), i);
            const bool inRow = it != row.cells.end();
            EXPECT_EQ (d[i].slider.isVisible(), inRow) << i;
            EXPECT_EQ (d[i].label.isVisible(), inRow) << i;
            if (! inRow)
                continue;
            // The dial's position in the row's cell list selects its x from xs.
            const int x = row.xs[(size_t) (it - row.cells.begin())];
            // The label sits at y 318 and is 14 high. The slider starts right under it at 318 + 14
            // = 332.
            EXPECT_EQ (d[i].label.getBounds(), Rect (x, 318, row.width, 14)) << i;
            EXPECT_EQ (d[i].slider.getBounds(), Rect (x, 332, row.width, 106)) << i;
        }
    }
}

// One dial of each format is checked, both from value to text and from text back to value.
TEST (EditorSurface, DialValueFormats)
{
    EditorRig rig;
    auto& d = rig.content().dials;
    auto& feedback = d[1].slider; // hundredths
    auto& time = d[0].slider;     // whole number
    auto& inGain = d[52].slider;  // one decimal

    const struct
    {
        juce::Slider* slider;
        double value;
        const char* text;
    } toText[] = {
        { &feedback, 0.125, "13" }, { &feedback, -0.125, "-13" }, { &feedback, 0.5, "50" },
        { &time, 2.5, "3" },        { &time, -2.5, "-3" },         { &time, 440.0, "440" },
        { &inGain, -6.0, "-6.0" },  { &inGain, 3.25, nullptr },
    };
    // For 3.25 only the number of digits after the point is checked, not which way the half is
    // rounded.
    for (const auto& t : toText)
    {
        const auto text = t.slider->getTextFromValue (t.value);
        if (t.text != nullptr)
            EXPECT_EQ (text, t.text) << t.value;
        else
            EXPECT_EQ (text.fromFirstOccurrenceOf (".", false, false).length(), 1) << text;
    }

    const struct
    {
        juce::Slider* slider;
        const char* text;
        double value;
    } fromText[] = {
        { &feedback, "37", 0.37 }, { &feedback, "no number", 0.0 }, { &time, "440", 440.0 },
        { &time, "ms", 0.0 },      { &inGain, "-3.5", -3.5 },
    };
    // Parsing is the inverse of the format: "37" on a hundredths dial gives 0.37. Text with no
    // number gives 0.0 on both dial kinds.
    for (const auto& t : fromText)
        EXPECT_DOUBLE_EQ (t.slider->getValueFromText (t.text), t.value) << t.text;
}

// One set of dial objects serves both slots. Dial 0 drives "time" in slot A and "time_b" in slot
// B, and dial 45 drives "width" and "width_b". Dial 46 drives "mix_b" whichever slot is edited.
// After re-attaching, a dial must show the other slot's value, write only that slot's parameter,
// and take that parameter's default as its double-click value.
TEST (EditorSurface, SlotSwitchReattachesTheSlotDialsAndKeepsTheFormats)
{
    EditorRig rig;
    auto& c = rig.content();
    auto& apvts = rig.fx().apvts;
    // Reads the parameter's live value in its real range, without the normalised 0 to 1
    // conversion.
    auto raw = [&] (const char* id) { return apvts.getRawParameterValue (id)->load(); };
    auto defaultOf = [&] (const char* id)
    {
        auto* p = apvts.getParameter (id);
        // Parameter defaults are stored normalised, so they are converted into the real range
        // before being compared with a slider's double-click value.
        return (double) p->convertFrom0to1 (p->getDefaultValue());
    };
    auto& time = c.dials[0].slider;
    auto& width = c.dials[45].slider;
    auto& blend = c.dials[46].slider;

    auto turn = [&] (double t, double w, double b)
    {
        // A synchronous notification makes the attachment write the parameter before setValue
        // returns, so the raw values can be read right after.
        time.setValue (t, juce::sendNotificationSync);
        width.setValue (w, juce::sendNotificationSync);
        blend.setValue (b, juce::sendNotificationSync);
    };

    // time_b is given a distinct value before the switch, so reading 900 later proves the dial
    // re-read slot B.
    rig.host.set ("time_b", 900.0f);
    turn (500.0, 0.2, 0.6);
    EXPECT_EQ (raw ("time"), 500.0f);
    EXPECT_FLOAT_EQ (raw ("width"), 0.2f);
    EXPECT_FLOAT_EQ (raw ("mix_b"), 0.6f);
    EXPECT_EQ (time.getDoubleClickReturnValue(), defaultOf ("time"));

    editSlot (c, 1);
    EXPECT_EQ (time.getValue(), 900.0);
    turn (700.0, 0.9, 0.1);
    EXPECT_EQ (raw ("time"), 500.0f);
    EXPECT_EQ (raw ("time_b"), 700.0f);
    EXPECT_FLOAT_EQ (raw ("width"), 0.2f);
    EXPECT_FLOAT_EQ (raw ("width_b"), 0.9f);
    EXPECT_FLOAT_EQ (raw ("mix_b"), 0.1f);
    EXPECT_EQ (time.getDoubleClickReturnValue(), defaultOf ("time_b"));

    // Every dial still shows its own format after the re-attachment, not the
    // parameter's text.
    for (int i = 0; i < BryndleFXEditor::Content::kNumDials; ++i)
    {
        auto& slider = c.dials[i].slider;
        // kFormats is indexed by dial number, so it needs one letter for each of the kNumDials
        // dials.
        EXPECT_EQ (shownText (slider), formatted (kFormats[i], slider.getValue())) << c.dials[i].paramId;
    }

    // Switching back must restore slot A's 500 together with its whole-number text.
    editSlot (c, 0);
    EXPECT_EQ (time.getValue(), 500.0);
    EXPECT_EQ (shownText (time), "500");
}

TEST (EditorSurface, PaintsHeaderLineLogoAndFooter)
{
    EditorRig rig;
    auto& c = rig.content();
    const Rect footer (600, 596, 300, 18);
    const Rect logoBox (20, 11, 34, 34);

    auto image = paintSurface (c);
    // The header line is exactly one pixel high at y 56: the rows above and below it must still
    // show the background.
    EXPECT_EQ (image.getPixelAt (450, 56), kc::border);
    EXPECT_EQ (image.getPixelAt (450, 55), kc::bg);
    EXPECT_EQ (image.getPixelAt (450, 57), kc::bg);
    EXPECT_TRUE (hasInk (image, logoBox));
    // Nothing may be drawn left of the logo box across the whole header height.
    EXPECT_FALSE (hasInk (image, { 0, 0, 19, 56 }));

    // Footer: badge, a gap, then the brand text ending 20 pixels from the right
    // edge of its box (the text itself a few pixels earlier).
    int first = -1, last = -1;
    juce::Array<int> inkColumns;
    // Collects every footer column holding any ink. The first and last of them mark where the
    // badge starts and where the text ends.
    for (int x = footer.getX(); x < footer.getRight(); ++x)
        if (hasInk (image, { x, footer.getY(), 1, footer.getHeight() }))
            inkColumns.add (x);
    ASSERT_FALSE (inkColumns.isEmpty());
    first = inkColumns.getFirst();
    last = inkColumns.getLast();
    // The last ink column must lie between 870 and 880, that is 20 to 30 pixels from the right
    // edge.
    EXPECT_LE (last, 900 - 20);
    EXPECT_GE (last, 900 - 30);
    // Columns first+14 to first+17 form the blank gap between the badge, which fills the 13
    // columns from first, and the text.
    EXPECT_FALSE (hasInk (image, { first + 14, footer.getY(), 4, footer.getHeight() }));
    EXPECT_TRUE (hasInk (image, { first, footer.getY(), 13, footer.getHeight() }));
    EXPECT_FALSE (hasInk (image, { 0, 596, first, 18 }));
    // The bottom rows 614 to 619 stay empty.
    EXPECT_FALSE (hasInk (image, { 0, 614, 900, 6 }));

    // Without the drawables their places stay blank; the text is drawn all the same.
    c.logo.reset();
    // With the drawables gone, paint must skip them without failing and still draw the footer
    // text.
    c.badge.reset();
    image = paintSurface (c);
    EXPECT_FALSE (hasInk (image, logoBox));
    EXPECT_FALSE (hasInk (image, { first, footer.getY(), 14, footer.getHeight() }));
    // A width of last - first - 17 covers the columns from first + 18 up to and including last,
    // which is the text alone.
    EXPECT_TRUE (hasInk (image, { first + 18, footer.getY(), last - first - 17, footer.getHeight() }));
}

TEST (EditorSurface, DialValueBoxShowsOnlyItsText)
{
    EditorRig rig;
    auto& slider = rig.content().dials[47].slider; // "HPF", 78 x 106
    // The snapshot of a single slider starts transparent, so any pixel with alpha shows something
    // was drawn.
    auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    // The value box is 60 x 14 at the bottom centre: no outline, no fill.
    const Rect box ((slider.getWidth() - 60) / 2, slider.getHeight() - 14, 60, 14);
    // The probes are the top-left, the bottom-left row, the rightmost column, the middle of the
    // top edge and a point just inside the left edge. Each must be fully transparent, which rules
    // out both an outline and a fill.
    for (auto p : { box.getTopLeft(), box.getBottomLeft().translated (0, -1), box.getTopRight().translated (-1, 0),
                    box.getTopLeft().translated (30, 0), box.getTopLeft().translated (2, 7) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
    int textInk = 0; // the value text itself is drawn
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            textInk += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (textInk, 0);
}

// While the user types a value, the box is a light field with dark text; the
// selection it opens with is marked as the preset menu marks its row.
TEST (EditorSurface, DialValueBoxWhileTypingWearsThePalette)
{
    EditorRig rig;
    auto& slider = rig.content().dials[47].slider; // "HPF"
    auto* box = valueBox (slider);
    ASSERT_NE (box, nullptr);
    // Opening the editor by code gives the same text editor that a user would start typing into.
    box->showEditor();
    auto* typing = box->getCurrentTextEditor();
    ASSERT_NE (typing, nullptr);
    const auto field = box->getBounds();
    // A 30-pixel strip around the box's centre, where the short value text is drawn.
    const Rect text (field.getCentreX() - 15, field.getY(), 30, field.getHeight());

    // As it opens, its whole text selected.
    auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    EXPECT_TRUE (colourNear (image.getPixelAt (field.getX() + 2, field.getCentreY()), kc::bg2));
    // The whole text is selected as the editor opens, so its darkest pixels take the accent
    // colour. The tolerance of 24 allows for anti-aliasing.
    EXPECT_TRUE (colourNear (darkest (image, text), kc::accent, 24));

    // Setting text without a notification and moving the caret to the end clears the selection, so
    // the text must now appear in kc::text.
    typing->setText ("440", false);
    typing->moveCaretToEnd();
    image = slider.createComponentSnapshot (slider.getLocalBounds());
    for (auto p : { field.getTopLeft().translated (2, 2), field.getBottomRight().translated (-3, -3),
                    juce::Point<int> (field.getX() + 2, field.getCentreY()) })
        EXPECT_TRUE (colourNear (image.getPixelAt (p.x, p.y), kc::bg2)) << p.toString();
    EXPECT_TRUE (colourNear (darkest (image, text), kc::text, 24));
    // Passing true discards the typed "440", so the parameter is never changed.
    box->hideEditor (true);
}

// A tip as the editor shows it: the palette's background, outline and text, the
// surface behind its rounded corners, with the editor at scale 1 and 2 and drawn
// at that scale.
TEST (EditorSurface, TooltipsWearThePalette)
{
    for (const int scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        EditorRig rig;
        // At scale 2 the editor is twice the size, and the snapshot below is taken at the same
        // factor, so the 3 * scale insets stay 3 logical pixels.
        rig.editor->setSize (900 * scale, 620 * scale);
        auto& tips = rig.editor->tooltipWindow;
        auto& button = rig.content().freezeButton;
        // The editor is not on the desktop: its own coordinates are the screen's.
        tips.displayTip (button.localPointToGlobal (button.getLocalBounds().getCentre()), button.getTooltip());
        ASSERT_TRUE (tips.isVisible());

        const auto image = rig.editor->createComponentSnapshot (tips.getBounds(), true, (float) scale);
        const int w = image.getWidth(), h = image.getHeight();
        // The middle of the top and bottom rows must be the outline colour. Points 3 logical
        // pixels in from each side at mid-height must be the tip's background.
        EXPECT_TRUE (colourNear (image.getPixelAt (w / 2, 0), kc::border2));
        EXPECT_TRUE (colourNear (image.getPixelAt (w / 2, h - 1), kc::border2));
        EXPECT_TRUE (colourNear (image.getPixelAt (3 * scale, h / 2), kc::bg));
        EXPECT_TRUE (colourNear (image.getPixelAt (w - 3 * scale, h / 2), kc::bg));
        EXPECT_TRUE (colourNear (darkest (image, { 0, 0, w, h }), kc::text, 24));
        // Because the corners are rounded, the four corner pixels show the surface behind the tip,
        // which is also kc::bg.
        for (auto corner : { juce::Point<int> (0, 0), { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } })
            EXPECT_TRUE (colourNear (image.getPixelAt (corner.x, corner.y), kc::bg)) << corner.toString();
        tips.hideTip();
    }
}

TEST (EditorSurface, CompareAndCopyButtons)
{
    EditorRig rig;
    auto& c = rig.content();
    auto& fx = rig.fx();
    auto mix = [&] { return fx.apvts.getRawParameterValue ("mix")->load(); };
    // Calls the handler directly rather than simulating a click, so no toggle state or click
    // notification is involved.
    auto press = [] (juce::Button& b) { b.onClick(); };

    rig.host.set ("mix", 0.2f);
    fx.setRootProperty ("presetName", "First");
    press (c.abButton); // the first switch stores the setting and changes nothing
    EXPECT_FLOAT_EQ (mix(), 0.2f);
    EXPECT_EQ (c.abButton.getButtonText(), "B");

    rig.host.set ("mix", 0.7f);
    fx.setRootProperty ("presetName", "Second");
    c.refreshPresetLabel();
    // The second press brings back the stored 0.2 and flips the letter to "A". The preset name is
    // only refreshed by the tick at 484.
    press (c.abButton);
    EXPECT_FLOAT_EQ (mix(), 0.2f);
    EXPECT_EQ (c.abButton.getButtonText(), "A");
    EXPECT_EQ (c.presetButton.getButtonText(), "Second"); // the name follows at the next tick
    c.timerCallback();
    EXPECT_EQ (c.presetButton.getButtonText(), "First");

    // Without the copy, the next switch would bring back the other side's 0.7. Seeing 0.2 there,
    // with the letter moving to "B", shows both sides now hold the live setting.
    press (c.copyButton); // the stored side becomes the live setting; the side stays
    EXPECT_EQ (c.abButton.getButtonText(), "A");
    press (c.abButton);
    EXPECT_FLOAT_EQ (mix(), 0.2f);
    EXPECT_EQ (c.abButton.getButtonText(), "B");
}
