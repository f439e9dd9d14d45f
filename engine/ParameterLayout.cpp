// The 116 parameters: IDs, names, groups, ranges, defaults and version hints.
#include "ProcessorInternals.h"

namespace
{
// One row per algorithm parameter. min, max and def are in the parameter's own units. For an
// integer row they are cast to int, so they must be whole numbers.
struct EngineParam
{
    const char* id;
    const char* name;
    float min;
    float max;
    float def;
    // Of the rows in kEngineParams, only bc_slices sets this, which makes it an IntegerParameter.
    bool isInt;
};

// Ranges and defaults of the 45 algorithm parameters, in the order of the
// descriptors of brx::kAlgos.
constexpr EngineParam kEngineParams[] = {
    { "time", "Delay Time", 50.0f, 2000.0f, 380.0f, false },
    { "feedback", "Feedback", 0.0f, 0.8f, 0.4f, false },
    { "modrate", "Mod Rate", 0.01f, 2.0f, 0.3f, false },
    { "moddepth", "Mod Depth", 0.0f, 1.0f, 0.3f, false },
    { "glut_pos", "Grain Position", 0.0f, 1.0f, 0.5f, false },
    { "glut_size", "Grain Size", 10.0f, 500.0f, 100.0f, false },
    { "glut_density", "Grain Density", 1.0f, 50.0f, 10.0f, false },
    { "glut_pitch", "Grain Pitch", -12.0f, 12.0f, 0.0f, false },
    { "glut_jitter", "Grain Jitter", 0.0f, 1.0f, 0.0f, false },
    { "cr_start", "Loop Start", 0.0f, 1.0f, 0.0f, false },
    { "cr_length", "Loop Length", 0.05f, 1.0f, 0.5f, false },
    { "cr_speed", "Speed", -2.0f, 2.0f, 1.0f, false },
    { "cr_smooth", "Smooth", 0.0f, 1.0f, 0.3f, false },
    { "bc_slices", "Slices", 2.0f, 32.0f, 8.0f, true },
    { "bc_rate", "Rate", 0.5f, 20.0f, 4.0f, false },
    { "bc_prob", "Probability", 0.0f, 1.0f, 0.85f, false },
    { "bc_pitchvar", "Pitch Var", 0.0f, 12.0f, 0.0f, false },
    { "rl_speed", "Tape Speed", 0.0f, 2.0f, 1.0f, false },
    { "rl_wow", "Wow", 0.0f, 1.0f, 0.3f, false },
    { "rl_flutter", "Flutter", 0.0f, 1.0f, 0.3f, false },
    { "rl_sat", "Saturation", 0.0f, 1.0f, 0.3f, false },
    { "gl_stretch", "Stretch", 0.02f, 1.0f, 0.1f, false },
    { "gl_window", "Window (ms)", 50.0f, 2000.0f, 500.0f, false },
    { "gl_diffusion", "Diffusion", 0.0f, 1.0f, 0.5f, false },
    { "gl_pitch", "Pitch", -12.0f, 12.0f, 0.0f, false },
    { "ot_loop", "Loop Length", 0.05f, 1.0f, 0.5f, false },
    { "ot_speed", "Speed", -2.0f, 2.0f, 1.0f, false },
    { "ot_feedback", "Feedback", 0.0f, 1.05f, 0.85f, false },
    { "ot_drive", "Drive", 0.0f, 1.0f, 0.2f, false },
    { "po_decay", "Decay", 0.0f, 0.95f, 0.7f, false },
    { "po_damping", "Damping", 0.0f, 0.95f, 0.4f, false },
    { "po_shimmer", "Shimmer", 0.0f, 1.0f, 0.5f, false },
    { "po_pitch", "Pitch", -12.0f, 24.0f, 12.0f, false },
    { "am_rate", "Rate", 0.5f, 20.0f, 4.0f, false },
    { "am_reverse", "Reverse", 0.0f, 1.0f, 0.3f, false },
    { "am_retrig", "Retrig", 0.0f, 1.0f, 0.3f, false },
    { "am_pitchvar", "Pitch Var", 0.0f, 24.0f, 0.0f, false },
    { "gh_delay", "Delay (ms)", 20.0f, 2000.0f, 380.0f, false },
    { "gh_feedback", "Feedback", 0.0f, 0.85f, 0.5f, false },
    { "gh_diffusion", "Diffusion", 0.0f, 1.0f, 0.5f, false },
    { "gh_pitch", "Pitch", -12.0f, 12.0f, 0.0f, false },
    { "sl_rate", "Rate", 0.5f, 32.0f, 8.0f, false },
    { "sl_jump", "Jump Prob", 0.0f, 1.0f, 0.7f, false },
    { "sl_reverse", "Reverse Prob", 0.0f, 1.0f, 0.2f, false },
    { "sl_pitch", "Pitch", -12.0f, 12.0f, 0.0f, false },};

// These are the syncId values of the five kAlgos entries that have one. cacheParameters looks up
// each of those IDs, so every name here must match one exactly. This order also sets the order of
// the sync parameters within each slot group.
constexpr const char* kSyncIds[] = { "time_sync", "bc_sync", "am_sync", "gh_sync", "sl_sync" };

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Group = juce::AudioProcessorParameterGroup;

// A whole-number parameter that says so to the host: discrete, so the VST3
// wrapper reports one step per value and the LV2 description lists its values
// as scale points. Under the Audio Unit wrappers a discrete parameter's host
// range becomes its index (0 .. steps - 1) instead of 0 .. 1, which would
// misread automation that hosts saved, so there it stays as it was.
class IntegerParameter : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;

    // The VST3 and LV2 wrappers read this to report integer steps. It is decided per instance,
    // when the object is constructed.
    bool isDiscrete() const override { return discrete; }

private:
    // The value is false when the plug-in is loaded as AU or AUv3, so there the host keeps its
    // 0..1 range.
    const bool discrete = juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_AudioUnit
                          && juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_AudioUnitv3;
};

// An interval of 0 makes the range continuous, and a skew of 1 makes it linear.
juce::NormalisableRange<float> linearRange (float start, float end)
{
    return { start, end, 0.0f, 1.0f };
}

// Adds all 45 rows to one slot group. The ID becomes p.id plus idSuffix and the name becomes
// namePrefix plus p.name. For example, "time" with "_b" and "B: " gives the ID "time_b" and the
// name "B: Delay Time". Every parameter added in one call gets the same version hint.
void addEngineParams (Group& group, const juce::String& idSuffix, const juce::String& namePrefix, int versionHint)
{
    for (const auto& p : kEngineParams)
    {
        const juce::ParameterID id { juce::String (p.id) + idSuffix, versionHint };
        const auto name = namePrefix + p.name;
        // For example, bc_slices becomes an integer parameter from 2 to 32 with a default of 8,
        // while every other row becomes a linear float parameter.
        if (p.isInt)
            group.addChild (std::make_unique<IntegerParameter> (id, name, (int) p.min, (int) p.max, (int) p.def));
        else
            group.addChild (std::make_unique<juce::AudioParameterFloat> (id, name, linearRange (p.min, p.max), p.def));
    }
}

void addSyncParams (Group& group, const juce::String& idSuffix, const juce::String& namePrefix, int versionHint)
{
    for (const auto* syncId : kSyncIds)
    {
        // The display name is built from the ID: "bc_sync" drops "_sync" and is upper-cased to "BC
        // Sync", which in slot B becomes "B: BC Sync".
        const auto name = namePrefix + juce::String (syncId).replace ("_sync", "").toUpperCase() + " Sync";
        // The default choice 0 is "Free", so no slot starts tempo-synced.
        group.addChild (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { juce::String (syncId) + idSuffix, versionHint },
                                                                      name, brx::syncChoices(), 0));
    }
}

} // namespace

namespace bryndle
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    // The short names follow kAlgos order, so the "algorithm" choice index is also the index into
    // kAlgos.
    juce::StringArray shortNames;
    for (const auto& algo : brx::kAlgos)
        shortNames.add (algo.shortName);

    // The third argument is the separator that hosts use to join group and parameter names.
    auto global = std::make_unique<Group> ("global", "Global", "|");
    global->addChild (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on", 0 }, "On", true));
    global->addChild (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "freeze", 0 }, "Freeze", false));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 0 }, "Mix", linearRange (0.0f, 1.0f), 0.35f));
    // A skew of 0.3 gives more of the normalised travel to low frequencies. The highpass defaults
    // to its 20 Hz minimum and the lowpass to its 20 kHz maximum, so both filters start fully
    // open.
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "hpf", 0 }, "Highpass",
                                                                   juce::NormalisableRange<float> (20.0f, 5000.0f, 0.0f, 0.3f), 20.0f));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "lpf", 0 }, "Lowpass",
                                                                   juce::NormalisableRange<float> (200.0f, 20000.0f, 0.0f, 0.3f), 20000.0f));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "reso", 0 }, "Resonance", linearRange (0.5f, 1.5f), 0.707f));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "in_gain", 2 }, "Input Gain", linearRange (-24.0f, 24.0f), 0.0f));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "out_gain", 2 }, "Output Gain", linearRange (-24.0f, 24.0f), 0.0f));
    global->addChild (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "wet_only", 2 }, "Wet Only", false));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "drift", 2 }, "Drift", linearRange (0.0f, 1.0f), 0.0f));
    global->addChild (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "scale", 2 }, "Scale", brx::scaleChoices(), 0));

    auto slotA = std::make_unique<Group> ("slot_a", "Slot A", "|");
    slotA->addChild (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "algorithm", 0 }, "Algorithm", shortNames, 0));
    slotA->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "width", 0 }, "Stereo Width", linearRange (0.0f, 1.0f), 0.75f));
    // Slot A uses bare IDs and names such as "time" and "Delay Time", with version hint 0 for its
    // algorithm parameters and 2 for its sync choices.
    addEngineParams (*slotA, {}, {}, 0);
    addSyncParams (*slotA, {}, {}, 2);

    auto slotB = std::make_unique<Group> ("slot_b", "Slot B", "|");
    auto choicesB = shortNames;
    // Putting "OFF" at index 0 shifts every algorithm up by one. algorithm_b = k therefore means
    // kAlgos[k - 1], so choice 3 selects CRANES, and getSlotAlgo undoes this shift.
    choicesB.insert (0, "OFF");
    slotB->addChild (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "algorithm_b", 2 }, "B: Algorithm", choicesB, 0));
    slotB->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix_b", 2 }, "B: Blend", linearRange (0.0f, 1.0f), 0.35f));
    slotB->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "width_b", 2 }, "B: Stereo Width", linearRange (0.0f, 1.0f), 0.75f));
    // Slot B repeats all 45 algorithm parameters and all 5 sync parameters with "_b" IDs and "B: "
    // names.
    addEngineParams (*slotB, "_b", "B: ", 2);
    addSyncParams (*slotB, "_b", "B: ", 2);

    Layout layout;
    // The total is 11 global, 2 + 45 + 5 in slot A and 3 + 45 + 5 in slot B, which makes 116. The
    // layout takes ownership of the three groups.
    layout.add (std::move (global), std::move (slotA), std::move (slotB));
    return layout;
}
} // namespace bryndle
