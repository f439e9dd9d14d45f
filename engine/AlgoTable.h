#pragma once

#include <juce_core/juce_core.h>

// Constant data shared by the engine and the editor: the eleven algorithms,
// the tempo-sync note values, the quantiser scales and the preset categories.
namespace brx
{
// Every algorithm has four or five parameters.
constexpr int kMaxAlgoParams = 5;

struct AlgoParamInfo
{
    const char* id = nullptr;      // slot-A parameter ID; slot B appends "_b"
    const char* label = nullptr;   // dial caption
    const char* tooltip = nullptr; // Japanese dial tooltip (UTF-8)
    float randMin = 0.0f;          // randomiser range, in the parameter's own units
    float randMax = 0.0f;
    float driftDepth = 0.0f;       // normalised drift depth at full "drift"; 0 = never drifts
};

struct AlgoInfo
{
    const char* shortName;
    const char* fullName;
    const char* tooltip;
    int numParams;
    AlgoParamInfo params[kMaxAlgoParams];
    const char* syncId;  // tempo-sync choice parameter, or nullptr
    int syncTarget;      // index into params replaced by an active sync, -1 for none
    int syncMode;        // 0 none, 1 milliseconds, 2 hertz
};

constexpr int kNumAlgos = 11;
extern const AlgoInfo kAlgos[kNumAlgos];

const juce::StringArray& syncChoices();
double syncBeats (int choice);
const juce::StringArray& scaleChoices();
const juce::StringArray& presetCategories();
} // namespace brx
