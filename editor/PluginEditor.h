#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "LevelMeter.h"
#include "Palette.h"
#include "PluginProcessor.h"
#include "Visualizer.h"

#include <memory>
#include <vector>

// The plug-in window: a fixed 900 x 620 control surface drawn scaled as a whole,
// with a tooltip window. Members are public so tests can reach every control.
class BryndleFXEditor : public juce::AudioProcessorEditor
{
public:
    // The light, flat look of every control.
    class BryndleLAF : public juce::LookAndFeel_V4
    {
    public:
        BryndleLAF();
        ~BryndleLAF() override;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        juce::Font getLabelFont (juce::Label&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

        // Phase in radians of the tendrils of a held dial; advanced by the editor timer.
        float animPhase = 0.0f;
    };

    // Every control of the editor, laid out at 900 x 620.
    class Content : public juce::Component,
                    private juce::Timer,
                    private juce::AudioProcessorValueTreeState::Listener
    {
    public:
        // A dial's rotary slider. A host's automation can leave a float
        // parameter at NaN, which the attachment hands on as it is; the dial
        // then holds the parameter's default, as the engine reads it, so its
        // text, its pointer and a drag or wheel turn from it start from a
        // number. The parameter itself keeps what the host sent.
        class DialSlider : public juce::Slider
        {
        public:
            void valueChanged() override;
            juce::String getTextFromValue (double value) override;
        };

        // One dial: a rotary slider, its caption and its binding to a parameter.
        struct DialControl
        {
            DialControl() = default;

            DialSlider slider;
            juce::Label label;
            std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
            const char* paramId = nullptr;
            bool perSlot = false;

            JUCE_DECLARE_NON_COPYABLE (DialControl)
        };

        static constexpr int kNumDials = 54;

        explicit Content (BryndleFXProcessor&);
        ~Content() override;

        void visibilityChanged() override;
        void parentHierarchyChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void timerCallback() override;
        void parameterChanged (const juce::String& parameterID, float newValue) override;

        void setupDial (DialControl& dial, const char* id, const juce::String& caption,
                        const juce::String& tooltip, bool perSlot);
        void attachSlotDials();
        void applyValueFormats();
        void updateAlgorithmView();
        std::vector<DialControl*> engineDialsFor (int algorithm);
        void refreshPresetLabel();
        void showPresetMenu();
        // The preset menu as showPresetMenu shows it (after a rescan); tests walk it.
        juce::PopupMenu buildPresetMenu();
        void showSaveDialog();

        // Bodies of the click handlers that the constructor installs.
        void clearClicked();
        void sporeClicked();
        void stepPreset (int delta);
        void selectSlot (int slot);
        void lockClicked();
        void abClicked();
        void copyClicked();

        BryndleLAF laf;
        BryndleFXProcessor& processor;
        std::unique_ptr<juce::Drawable> logo;
        std::unique_ptr<juce::Drawable> badge;
        juce::Label titleLabel;
        juce::Label versionLabel;
        juce::TextButton onButton { "ON" };
        juce::TextButton freezeButton { "FREEZE" };
        juce::TextButton clearButton { "CLEAR" };
        juce::TextButton sporeButton { "SPORE" };
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> freezeAttachment;
        juce::TextButton prevButton { "<" };
        juce::TextButton nextButton { ">" };
        juce::TextButton presetButton { "Init" };
        juce::TextButton saveButton { "SAVE" };
        juce::TextButton abButton { "A" };
        juce::TextButton copyButton { "CPY" };
        juce::TextButton slotAButton { "A" };
        juce::TextButton slotBButton { "B" };
        juce::ComboBox algoBoxA;
        juce::ComboBox algoBoxB;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> algoAttachmentA;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> algoAttachmentB;
        juce::Label syncLabel;
        juce::ComboBox syncBox;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> syncAttachment;
        Visualizer visualizer;
        LevelMeter meter;
        DialControl dials[kNumDials];
        juce::Label scaleLabel;
        juce::ComboBox scaleBox;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> scaleAttachment;
        juce::TextButton wetOnlyButton { "WET ONLY" };
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> wetOnlyAttachment;
        juce::TextButton lockButton { "LOCK" };
        juce::Label engineHeader;
        juce::Label filterHeader;
        juce::Label outputHeader;
        int editSlot = 0;
        int shownAlgoA = 0;
        int shownAlgoB = -1;
        juce::String presetNameCache;

    private:
        // Made on the message thread while the content is built: posts from other
        // threads copy it, as creating a component's first weak reference is not
        // thread-safe.
        juce::Component::SafePointer<Content> selfForPosts { this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    explicit BryndleFXEditor (BryndleFXProcessor&);
    ~BryndleFXEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static void disableKeyboardFocusForInteractiveChildren (juce::Component& parent);

    BryndleFXProcessor& processorRef;
    Content content;
    juce::TooltipWindow tooltipWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BryndleFXEditor)
};
