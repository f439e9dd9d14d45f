// The control surface: building every control, the 54 dials and their value
// texts, the fixed 900 x 620 layout, the painted header and footer, and the
// view of the edited slot.
#include "EditorFont.h"
#include "PluginEditor.h"

#include <cmath>
#include <cstring>

using Content = BryndleFXEditor::Content;
using DialControl = Content::DialControl;

namespace
{
// Program texts are UTF-8; juce::String reads a plain char* as ASCII.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Algorithms whose edited slot has a tempo-sync box: RPLS, BARCODE, AMEN,
// GREYHOLE and SLICER (bits over the algorithm index).
constexpr int kSyncMask = 0x709;

// Positions of the nine dials after the 45 engine dials.
constexpr int kWidthDial = 45;
constexpr int kBlendDial = 46;
constexpr int kHpfDial = 47;
constexpr int kLpfDial = 48;
constexpr int kResoDial = 49;
constexpr int kMixDial = 50;
constexpr int kDriftDial = 51;
constexpr int kInDial = 52;
constexpr int kOutDial = 53;

const char* const kBrandText = "VARNHOLT AUDIO";

// Three mushrooms standing on a hypha line, painted at the left of the header.
const char* const kLogoSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <g fill="none" stroke="#6FC2B4" stroke-width="1.5" stroke-linecap="round">
    <path d="M6 43 C18 39 24 47 34 43 C44 39 50 47 58 43"/>
    <path d="M14 43 C13 47 12 49 10 53"/>
    <path d="M28 44 C27 48 26 50 24 54"/>
    <path d="M52 44 C53 48 53 50 55 54"/>
  </g>
  <g stroke="#1E6A60" stroke-width="1.4" stroke-linecap="round">
    <line x1="20" y1="42" x2="20" y2="29"/>
    <line x1="34" y1="43" x2="34" y2="24"/>
    <line x1="47" y1="42" x2="47" y2="31"/>
  </g>
  <ellipse cx="20" cy="28" rx="5" ry="3.2" fill="#2B8A7E"/>
  <ellipse cx="34" cy="23" rx="6.2" ry="3.7" fill="#2B8A7E"/>
  <ellipse cx="47" cy="30" rx="4.4" ry="2.9" fill="#6FC2B4"/>
  <circle cx="33" cy="22" r="1.4" fill="#FBF6EC"/>
  <circle cx="19" cy="27" r="1.1" fill="#FBF6EC"/>
  <g fill="#2B8A7E">
    <circle cx="6" cy="43" r="1.4"/>
    <circle cx="58" cy="43" r="1.4"/>
  </g>
</svg>)svg";

// The maker's square badge in the footer: a framed sprouting stem ending in a dot.
const char* const kBadgeSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" fill="none">
  <rect x="5" y="5" width="54" height="54" rx="3" stroke="#ADB5BD" stroke-width="4"/>
  <g stroke="#ADB5BD" stroke-linecap="square">
    <path d="M18 16 L32 28 L46 16" stroke-width="3.5"/>
    <path d="M32 28 L32 42" stroke-width="4"/>
    <path d="M22 34 L32 42 L42 34" stroke-width="3.5"/>
  </g>
  <circle cx="32" cy="51" r="3.5" fill="#ADB5BD"/>
</svg>)svg";

std::unique_ptr<juce::Drawable> drawableFromSvg (const char* svgText)
{
    if (auto xml = juce::parseXML (juce::String (svgText)))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

// The Japanese tooltip of an engine dial, from the algorithm table.
juce::String tipFor (const char* id)
{
    for (const auto& algo : brx::kAlgos)
        for (int i = 0; i < algo.numParams; ++i)
            if (std::strcmp (algo.params[i].id, id) == 0)
                return utf8 (algo.params[i].tooltip);
    return {};
}

// Position of an algorithm's first dial among the engine dials.
int firstEngineDial (int algorithm)
{
    int index = 0;
    for (int a = 0; a < algorithm; ++a)
        index += brx::kAlgos[a].numParams;
    return index;
}

DialControl* findDial (DialControl (&dials)[Content::kNumDials], const char* id)
{
    for (auto& dial : dials)
        if (dial.paramId != nullptr && std::strcmp (dial.paramId, id) == 0)
            return &dial;
    return nullptr;
}

// Value texts carry no units: hundredths of the parameter's own value, whole
// numbers, or one decimal place (the gains in dB).
enum class Format { hundredths, wholeNumber, oneDecimal };

int roundHalfAway (double v)
{
    return (int) std::round (v);
}

void installFormat (juce::Slider& slider, Format format)
{
    switch (format)
    {
        case Format::hundredths:
            slider.textFromValueFunction = [] (double v) { return juce::String (roundHalfAway (v * 100.0)); };
            slider.valueFromTextFunction = [] (const juce::String& t) { return t.getDoubleValue() / 100.0; };
            break;
        case Format::wholeNumber:
            slider.textFromValueFunction = [] (double v) { return juce::String (roundHalfAway (v)); };
            slider.valueFromTextFunction = [] (const juce::String& t) { return t.getDoubleValue(); };
            slider.setNumDecimalPlacesToDisplay (0);
            break;
        case Format::oneDecimal:
            slider.textFromValueFunction = [] (double v) { return juce::String (v, 1); };
            slider.valueFromTextFunction = [] (const juce::String& t) { return t.getDoubleValue(); };
            break;
    }
    slider.updateText();
}

void styleLabel (juce::Label& label, const juce::String& text, float height, const juce::String& style,
                 juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (bryndle::editorFont (height, style));
    label.setColour (juce::Label::textColourId, colour);
}

// A switch that toggles on every click and drives a boolean parameter.
std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>
    attachedSwitch (Content& content, juce::TextButton& button, const char* tooltip, const char* paramId)
{
    button.setClickingTogglesState (true);
    button.setTooltip (utf8 (tooltip));
    content.addAndMakeVisible (button);
    auto& apvts = content.processor.apvts;
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, paramId, button);

    // A host's automation can leave the switch at NaN, which the engine reads
    // as its default and the attachment shows as off; the button shows the
    // default instead. The parameter itself is asked: the state's copy of its
    // value changes only after the attachment has heard of it. The click
    // handler runs after the attachment, so a user's click has set a number
    // by then and is left alone.
    const auto* param = apvts.getParameter (paramId);
    auto showDefaultWhileNaN = [&button, param]
    {
        if (std::isnan (param->getValue()))
            button.setToggleState (param->getDefaultValue() >= 0.5f, juce::dontSendNotification);
    };
    showDefaultWhileNaN();
    button.onClick = showDefaultWhileNaN;
    return attachment;
}

// A choice parameter's entries as items numbered from 1.
void addChoices (juce::ComboBox& box, const juce::StringArray& choices)
{
    for (int i = 0; i < choices.size(); ++i)
        box.addItem (choices[i], i + 1);
}

// While the user types a value, the value box's text editor takes its colours
// from the box, and the framework's defaults there are a black field (the dial's
// transparent value-box background at full alpha) with white text and a white
// selection (the base look-and-feel's dark scheme). The box gets the surface's
// text-editor colours, and marks the selection as the preset menu marks its
// highlighted row. Call it after anything that rebuilds the value box (a change
// of the slider's colours or look-and-feel).
void paletteWhileTyping (juce::Slider& slider, juce::LookAndFeel& laf)
{
    for (auto* child : slider.getChildren())
    {
        if (auto* box = dynamic_cast<juce::Label*> (child))
        {
            box->setColour (juce::Label::backgroundWhenEditingColourId, laf.findColour (juce::TextEditor::backgroundColourId));
            box->setColour (juce::Label::textWhenEditingColourId, laf.findColour (juce::TextEditor::textColourId));
            box->setColour (juce::Label::outlineWhenEditingColourId, laf.findColour (juce::TextEditor::outlineColourId));
            box->setColour (juce::TextEditor::highlightColourId, laf.findColour (juce::PopupMenu::highlightedBackgroundColourId));
            box->setColour (juce::TextEditor::highlightedTextColourId, laf.findColour (juce::PopupMenu::highlightedTextColourId));
        }
    }
}

void sectionHeader (Content& content, juce::Label& label, const juce::String& text)
{
    styleLabel (label, text, 10.0f, "Bold", kc::accent);
    label.setJustificationType (juce::Justification::centredLeft);
    content.addAndMakeVisible (label);
}

// Takes components off the left of a strip, each its width and then a gap.
struct StripPiece
{
    juce::Component* component;
    int width;
    int gapAfter;
};

void takeFromLeft (juce::Rectangle<int>& strip, std::initializer_list<StripPiece> pieces)
{
    for (const auto& piece : pieces)
    {
        piece.component->setBounds (strip.removeFromLeft (piece.width));
        strip.removeFromLeft (piece.gapAfter);
    }
}

// Places a dial's caption on the top 14 pixels of a cell and its slider on the
// 106 below.
void placeDial (DialControl& dial, juce::Rectangle<int> cell)
{
    dial.label.setBounds (cell.removeFromTop (14));
    dial.slider.setBounds (cell.removeFromTop (106));
}

// Lays dials out in equal columns separated by a gap; the remainder of the
// integer division stays empty at the right.
void placeDialRow (const std::vector<DialControl*>& row, juce::Rectangle<int> area, int gap)
{
    const int n = (int) row.size();
    if (n == 0)
        return;
    const int cellWidth = (area.getWidth() - gap * (n - 1)) / n;
    for (int i = 0; i < n; ++i)
    {
        placeDial (*row[(size_t) i], area.removeFromLeft (cellWidth));
        if (i < n - 1)
            area.removeFromLeft (gap);
    }
}
} // namespace

BryndleFXEditor::Content::Content (BryndleFXProcessor& p) : processor (p)
{
    auto& apvts = processor.apvts;

    setOpaque (true);
    setLookAndFeel (&laf);
    setSize (900, 620);

    styleLabel (titleLabel, "BRYNDLE FX", 15.0f, "Light", kc::text);
    addAndMakeVisible (titleLabel);

    styleLabel (versionLabel, "v2.0", 10.0f, "Bold", juce::Colours::white);
    versionLabel.setColour (juce::Label::backgroundColourId, kc::accent);
    versionLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (versionLabel);

    logo = drawableFromSvg (kLogoSvg);
    badge = drawableFromSvg (kBadgeSvg);

    onAttachment = attachedSwitch (*this, onButton, "エフェクトのON/OFF", "on");
    freezeAttachment = attachedSwitch (*this, freezeButton, "バッファへの録音を停止（音を凍結）。MIDIノート0-35でも操作可", "freeze");

    clearButton.setTooltip (utf8 ("内部バッファをゼロ化（残響・フィードバックの掃除）"));
    clearButton.onClick = [this] { clearClicked(); };
    addAndMakeVisible (clearButton);
    sporeButton.setTooltip (utf8 ("胞子を撒く: 音楽的に安全なレンジ内で現在のアルゴリズムをランダマイズ"));
    sporeButton.onClick = [this] { sporeClicked(); };
    addAndMakeVisible (sporeButton);

    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (+1); };
    presetButton.setTooltip (utf8 ("クリックでプリセット一覧（カテゴリ別）"));
    presetButton.onClick = [this] { showPresetMenu(); };
    saveButton.setTooltip (utf8 ("現在の設定をユーザープリセットとして保存"));
    saveButton.onClick = [this] { showSaveDialog(); };
    abButton.setTooltip (utf8 ("A/B比較: クリックでもう一方の設定に切替"));
    abButton.onClick = [this] { abClicked(); };
    copyButton.setTooltip (utf8 ("現在の設定をもう一方のスロットへコピー"));
    copyButton.onClick = [this] { copyClicked(); };
    for (auto* b : { &prevButton, &nextButton, &presetButton, &saveButton, &abButton, &copyButton })
        addAndMakeVisible (*b);

    slotAButton.setTooltip (utf8 ("Slot A: 1段目のアルゴリズム"));
    slotBButton.setTooltip (utf8 ("Slot B: 2段目（A→B直列）。OFFで単段動作"));
    slotAButton.onClick = [this] { selectSlot (0); };
    slotBButton.onClick = [this] { selectSlot (1); };
    addAndMakeVisible (slotAButton);
    addAndMakeVisible (slotBButton);

    for (int i = 0; i < brx::kNumAlgos; ++i)
        algoBoxA.addItem (utf8 (brx::kAlgos[i].fullName), i + 1);
    addAndMakeVisible (algoBoxA);
    algoAttachmentA = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (apvts, "algorithm", algoBoxA);

    algoBoxB.addItem ("OFF", 1);
    for (int i = 0; i < brx::kNumAlgos; ++i)
        algoBoxB.addItem (utf8 (brx::kAlgos[i].fullName), i + 2);
    addChildComponent (algoBoxB);
    algoAttachmentB = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (apvts, "algorithm_b", algoBoxB);

    styleLabel (syncLabel, "SYNC", 9.5f, "Bold", kc::muted);
    addChildComponent (syncLabel);

    addChoices (syncBox, brx::syncChoices());
    syncBox.setTooltip (utf8 ("Free=Hz/ms指定、音価=ホストのBPMに同期"));
    addChildComponent (syncBox);

    addAndMakeVisible (visualizer);
    addAndMakeVisible (meter);

    int next = 0;
    for (const auto& algo : brx::kAlgos)
        for (int i = 0; i < algo.numParams; ++i)
            setupDial (dials[next++], algo.params[i].id, utf8 (algo.params[i].label), tipFor (algo.params[i].id), true);

    struct FixedDial
    {
        const char* id;
        const char* caption;
        const char* tooltip;
        bool perSlot;
    };
    static const FixedDial otherDials[] = {
        { "width", "Width", "ステレオ幅。0=モノ、100=フルステレオ", true },
        { "mix_b", "Blend", "Slot Aの出力に対するSlot Bのかかり具合", false },
        { "hpf", "HPF", "ハイパスフィルター（wet経路）", false },
        { "lpf", "LPF", "ローパスフィルター（wet経路）", false },
        { "reso", "Reso", "フィルターのレゾナンス", false },
        { "mix", "Mix", "dry/wetミックス（チェーン全体）", false },
        { "drift", "Drift", "有機的な揺らぎ。全パラメータがブリンドルのようにゆっくり漂う", false },
        { "in_gain", "In", "入力ゲイン (dB)", false },
        { "out_gain", "Out", "出力ゲイン (dB)。後段に常時セーフティリミッタ", false },
    };
    for (const auto& d : otherDials)
        setupDial (dials[next++], d.id, d.caption, utf8 (d.tooltip), d.perSlot);
    jassert (next == kNumDials);

    styleLabel (scaleLabel, "SCALE", 9.5f, "Bold", kc::muted);
    scaleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (scaleLabel);

    addChoices (scaleBox, brx::scaleChoices());
    scaleBox.setTooltip (utf8 ("ピッチ系パラメータを音階にクオンタイズ"));
    addAndMakeVisible (scaleBox);
    scaleAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (apvts, "scale", scaleBox);

    wetOnlyAttachment = attachedSwitch (*this, wetOnlyButton, "wetのみ出力（センド/リターン用）", "wet_only");

    lockButton.setClickingTogglesState (true);
    lockButton.setTooltip (utf8 ("WET ONLY をロック: プリセットや A/B を切り替えても今の WET ONLY 状態を維持する"));
    lockButton.setToggleState ((bool) processor.getRootProperty ("wetOnlyLock"), juce::dontSendNotification);
    lockButton.onClick = [this] { lockClicked(); };
    addAndMakeVisible (lockButton);

    sectionHeader (*this, engineHeader, "ENGINE");
    sectionHeader (*this, filterHeader, "FILTER");
    sectionHeader (*this, outputHeader, "OUTPUT");

    apvts.addParameterListener ("algorithm", this);
    apvts.addParameterListener ("algorithm_b", this);

    attachSlotDials();
    updateAlgorithmView();
    refreshPresetLabel();
    startTimer (33);
}

BryndleFXEditor::Content::~Content()
{
    processor.apvts.removeParameterListener ("algorithm", this);
    processor.apvts.removeParameterListener ("algorithm_b", this);
    stopTimer();
    setLookAndFeel (nullptr);
}

void BryndleFXEditor::Content::DialSlider::valueChanged()
{
    // The value text was made before this call (through getTextFromValue); the
    // default goes in without a notification, so the attachment does not send
    // it to the parameter.
    if (std::isnan (getValue()))
        setValue (getDoubleClickReturnValue(), juce::dontSendNotification);
}

juce::String BryndleFXEditor::Content::DialSlider::getTextFromValue (double value)
{
    return juce::Slider::getTextFromValue (std::isnan (value) ? getDoubleClickReturnValue() : value);
}

void BryndleFXEditor::Content::setupDial (DialControl& dial, const char* id, const juce::String& caption,
                                          const juce::String& tooltip, bool perSlot)
{
    dial.paramId = id;
    dial.perSlot = perSlot;

    auto& slider = dial.slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 14);
    slider.setColour (juce::Slider::textBoxTextColourId, kc::text);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    // Plain drags are absolute; Shift switches to velocity-sensitive dragging.
    slider.setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    if (tooltip.isNotEmpty())
        slider.setTooltip (tooltip);
    if (auto* param = processor.apvts.getParameter (id))
        slider.setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
    addAndMakeVisible (slider);
    // The value box was built while the slider had no parent, from the default
    // look-and-feel; build it again from the surface's, whose value-box outline
    // is transparent, so only the value text shows.
    slider.sendLookAndFeelChange();
    paletteWhileTyping (slider, laf);

    styleLabel (dial.label, caption, 10.0f, "Bold", kc::muted);
    dial.label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (dial.label);

    if (! perSlot)
        dial.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, id, slider);
}

void BryndleFXEditor::Content::attachSlotDials()
{
    const juce::String suffix = editSlot != 0 ? "_b" : "";

    auto reattach = [this, &suffix] (DialControl& dial)
    {
        // Release the slider from its old parameter before binding the new one.
        dial.attachment.reset();
        dial.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.apvts, juce::String (dial.paramId) + suffix, dial.slider);
    };

    for (int a = 0; a < brx::kNumAlgos; ++a)
        for (auto* dial : engineDialsFor (a))
            reattach (*dial);
    reattach (dials[kWidthDial]);

    applyValueFormats();
}

void BryndleFXEditor::Content::applyValueFormats()
{
    // Every attachment installs the parameter's own value texts, so the formats
    // go on again after each re-attachment.
    static const char* const hundredths[] = {
        "mix", "drift", "width", "mix_b", "feedback", "moddepth", "glut_pos", "glut_jitter", "cr_start",
        "cr_length", "cr_smooth", "bc_prob", "rl_wow", "rl_flutter", "rl_sat", "gl_stretch", "gl_diffusion",
        "ot_feedback", "ot_drive", "po_decay", "po_damping", "po_shimmer", "am_reverse", "am_retrig",
        "gh_feedback", "gh_diffusion", "sl_jump", "sl_reverse"
    };
    static const char* const wholeNumbers[] = {
        "time", "hpf", "lpf", "glut_size", "glut_density", "glut_pitch", "bc_slices", "bc_rate", "bc_pitchvar",
        "gl_window", "gl_pitch", "po_pitch", "am_rate", "am_pitchvar", "gh_delay", "gh_pitch", "sl_rate", "sl_pitch"
    };
    static const char* const moreHundredths[] = { "modrate", "reso", "cr_speed", "rl_speed", "ot_loop", "ot_speed" };
    static const char* const oneDecimal[] = { "in_gain", "out_gain" };

    auto apply = [this] (const auto& ids, Format format)
    {
        for (const char* id : ids)
            if (auto* dial = findDial (dials, id))
                installFormat (dial->slider, format);
    };
    apply (hundredths, Format::hundredths);
    apply (wholeNumbers, Format::wholeNumber);
    apply (moreHundredths, Format::hundredths);
    apply (oneDecimal, Format::oneDecimal);
}

std::vector<DialControl*> BryndleFXEditor::Content::engineDialsFor (int algorithm)
{
    std::vector<DialControl*> result;
    if (algorithm < 0 || algorithm >= brx::kNumAlgos)
        return result;
    const int first = firstEngineDial (algorithm);
    for (int i = 0; i < brx::kAlgos[algorithm].numParams; ++i)
        result.push_back (&dials[first + i]);
    return result;
}

void BryndleFXEditor::Content::updateAlgorithmView()
{
    auto& apvts = processor.apvts;
    shownAlgoA = (int) apvts.getRawParameterValue ("algorithm")->load();
    shownAlgoB = (int) apvts.getRawParameterValue ("algorithm_b")->load() - 1;

    auto shortName = [] (int algorithm) { return utf8 (brx::kAlgos[algorithm].shortName); };
    const auto textA = "A: " + (shownAlgoA >= 0 ? shortName (shownAlgoA) : juce::String ("?"));
    const auto textB = "B: " + (shownAlgoB >= 0 ? shortName (shownAlgoB) : juce::String ("OFF"));
    if (slotAButton.getButtonText() != textA)
        slotAButton.setButtonText (textA);
    if (slotBButton.getButtonText() != textB)
        slotBButton.setButtonText (textB);

    slotAButton.setToggleState (editSlot == 0, juce::dontSendNotification);
    slotBButton.setToggleState (editSlot == 1, juce::dontSendNotification);
    algoBoxA.setVisible (editSlot == 0);
    algoBoxB.setVisible (editSlot == 1);

    const int shown = editSlot != 0 ? shownAlgoB : shownAlgoA;

    auto showDial = [] (DialControl& dial, bool visible)
    {
        dial.slider.setVisible (visible);
        dial.label.setVisible (visible);
    };
    for (int a = 0; a < brx::kNumAlgos; ++a)
        for (auto* dial : engineDialsFor (a))
            showDial (*dial, false);
    for (auto* dial : engineDialsFor (shown))
        showDial (*dial, true);
    showDial (dials[kWidthDial], shown >= 0);
    showDial (dials[kBlendDial], shown >= 0 && editSlot == 1);

    visualizer.caption = shown >= 0 ? utf8 (brx::kAlgos[shown].tooltip) : juce::String();
    visualizer.notice = shown >= 0 ? juce::String() : utf8 ("SLOT B: OFF — アルゴリズムを選ぶと A→B 直列チェーン");

    syncAttachment.reset();
    const bool sync = shown >= 0 && ((kSyncMask >> shown) & 1) != 0;
    syncLabel.setVisible (sync);
    syncBox.setVisible (sync);
    if (sync)
        syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
            apvts, juce::String (brx::kAlgos[shown].syncId) + (editSlot != 0 ? "_b" : ""), syncBox);

    sporeButton.setEnabled (shown >= 0);

    resized();
    repaint();
}

void BryndleFXEditor::Content::refreshPresetLabel()
{
    presetNameCache = processor.presetManager.currentName();
    presetButton.setButtonText (presetNameCache);
    abButton.setButtonText (processor.presetManager.compareIsB ? "B" : "A");
}

// The preset button follows the swapped-in setting's name at the next tick.
void BryndleFXEditor::Content::abClicked()
{
    processor.presetManager.swapCompare();
    abButton.setButtonText (processor.presetManager.compareIsB ? "B" : "A");
}

void BryndleFXEditor::Content::copyClicked()
{
    processor.presetManager.copyToCompare();
}

void BryndleFXEditor::Content::resized()
{
    auto area = getLocalBounds();

    // Header: logo space, title, version badge, preset bar, switches.
    auto header = area.removeFromTop (56).reduced (16, 11);
    area = area.reduced (16, 0);

    header.removeFromLeft (44);
    titleLabel.setBounds (header.removeFromLeft (122));
    const auto versionSlot = header.removeFromLeft (40);
    versionLabel.setBounds (versionSlot.getX() + (versionSlot.getWidth() - 34) / 2,
                            versionSlot.getY() + (versionSlot.getHeight() - 16) / 2, 34, 16);

    auto switches = header.removeFromRight (268);
    takeFromLeft (switches, { { &onButton, 52, 6 }, { &freezeButton, 72, 6 }, { &clearButton, 62, 6 } });
    sporeButton.setBounds (switches);

    const int barWidth = juce::jmin (header.getWidth(), 370);
    auto bar = juce::Rectangle<int> (header.getX() + (header.getWidth() - barWidth) / 2,
                                     header.getY() + (header.getHeight() - 28) / 2, barWidth, 28);
    takeFromLeft (bar, { { &prevButton, 26, 4 }, { &presetButton, 168, 4 }, { &nextButton, 26, 8 },
                         { &saveButton, 50, 4 }, { &abButton, 30, 4 }, { &copyButton, 40, 0 } });

    // Slot row: slot buttons, the algorithm box of the edited slot, sync.
    auto slotRow = area.removeFromTop (42).reduced (0, 7);
    takeFromLeft (slotRow, { { &slotAButton, 84, 4 }, { &slotBButton, 84, 12 } });
    const auto algoStrip = slotRow.removeFromLeft (300);
    algoBoxA.setBounds (algoStrip);
    algoBoxB.setBounds (algoStrip);
    auto syncArea = slotRow.removeFromRight (150);
    syncLabel.setBounds (syncArea.removeFromLeft (36));
    syncBox.setBounds (syncArea);

    area.removeFromTop (4);
    auto visRow = area.removeFromTop (186);
    meter.setBounds (visRow.removeFromRight (40));
    visRow.removeFromRight (8);
    visualizer.setBounds (visRow);

    // Engine row: the shown algorithm's dials, Blend while slot B is edited, Width.
    area.removeFromTop (10);
    auto engineRow = area.removeFromTop (140);
    engineHeader.setBounds (engineRow.removeFromTop (16));
    engineRow.removeFromTop (4);
    const int shown = editSlot == 0 ? shownAlgoA : shownAlgoB;
    if (shown >= 0)
    {
        auto cells = engineDialsFor (shown);
        if (editSlot == 1)
            cells.push_back (&dials[kBlendDial]);
        cells.push_back (&dials[kWidthDial]);
        placeDialRow (cells, engineRow, 8);
    }

    // Bottom row: filter dials, scale box, output dials, WET ONLY and LOCK.
    area.removeFromTop (8);
    auto bottom = area.removeFromTop (140);

    auto filter = bottom.removeFromLeft (250);
    filterHeader.setBounds (filter.removeFromTop (16));
    filter.removeFromTop (4);
    placeDialRow ({ &dials[kHpfDial], &dials[kLpfDial], &dials[kResoDial] }, filter, 8);

    bottom.removeFromLeft (12);
    auto scaleColumn = bottom.removeFromLeft (108);
    scaleColumn.removeFromTop (20);
    scaleLabel.setBounds (scaleColumn.removeFromTop (14));
    scaleColumn.removeFromTop (4);
    scaleBox.setBounds (scaleColumn.removeFromTop (26));

    bottom.removeFromLeft (14);
    const auto switchColumn = bottom.removeFromRight (84);
    const int wetX = switchColumn.getX() + (84 - 80) / 2;
    const int wetY = switchColumn.getY() + (140 - 58) / 2;
    wetOnlyButton.setBounds (wetX, wetY, 80, 26);
    lockButton.setBounds (wetX + 12, wetY + 34, 56, 22);

    auto output = bottom.withTrimmedRight (6);
    outputHeader.setBounds (output.removeFromTop (16));
    output.removeFromTop (4);
    placeDialRow ({ &dials[kMixDial], &dials[kDriftDial], &dials[kInDial], &dials[kOutDial] }, output, 8);
}

void BryndleFXEditor::Content::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (kc::bg);
    g.setColour (kc::border);
    g.fillRect (0, 56, w, 1);

    if (logo != nullptr)
        logo->drawWithin (g, { 20.0f, 11.0f, 34.0f, 34.0f }, juce::RectanglePlacement::centred, 1.0f);

    const auto font = bryndle::editorFont (11.0f, "Bold");
#if JUCE_MAJOR_VERSION >= 8
    const float textWidth = juce::GlyphArrangement::getStringWidth (font, kBrandText);
#else
    const float textWidth = font.getStringWidthFloat (kBrandText);
#endif
    const float x0 = (float) w - 41.0f - textWidth;

    if (badge != nullptr)
        badge->drawWithin (g, { x0, (float) h - 21.5f, 13.0f, 13.0f }, juce::RectanglePlacement::centred, 1.0f);

    g.setColour (kc::muted);
    g.setFont (font);
    g.drawText (kBrandText, juce::Rectangle<float> (x0 + 19.0f, (float) h - 22.0f, textWidth + 6.0f, 14.0f),
                juce::Justification::centredLeft, true);
}
