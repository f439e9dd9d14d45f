#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

class BryndleFXProcessor;

// Keeps the list of factory and user presets, applies and saves them, and
// holds the other setting of the A/B comparison. Message thread only, apart
// from the first scan, which the processor's constructor runs.
class PresetManager
{
public:
    struct Preset
    {
        juce::String name;
        juce::String category;
        bool isFactory = false;
        juce::String xmlText; // the whole document of a compiled-in preset
        juce::File file;      // the file of a user preset
    };

    explicit PresetManager (BryndleFXProcessor& owner);

    // Rebuilds the sorted list from the compiled-in presets and the user folder.
    void rescan();
    static juce::File userPresetDir();

    // "presetName" of the live state, else the last applied or saved name, else "Init".
    juce::String currentName() const;
    void applyPreset (int index);
    void applyNeighbour (int delta);

    // Saves the live state as a user preset. A failure changes nothing and says
    // why: no name, or the folder or the file that could not be made, with the
    // system's reason.
    juce::Result saveUserPreset (const juce::String& name, const juce::String& category);
    // The name a save stores: without the characters a preset document cannot
    // hold, trimmed of white space. Empty means there is nothing to save under.
    static juce::String savedName (const juce::String& typed);

    // Tests only: when set, a save calls it with its temporary file once that
    // holds the whole document, just before moving it over the target.
    static void (*beforeMoveForTests) (const juce::File& temporary);

    void swapCompare();
    void copyToCompare();

    BryndleFXProcessor& processor;
    juce::Array<Preset> presets;
    juce::ValueTree compareState;
    juce::String lastPresetName;
    bool compareIsB = false;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
