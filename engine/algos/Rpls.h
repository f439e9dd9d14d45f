#pragma once

#include "AlgoCommon.h"

#include <juce_dsp/juce_dsp.h>

namespace bryndle
{
// Varispeed echo: the mono sum of input and feedback runs through a 4.6 s line
// read by two taps swept in opposite phase, each band-limited, cross-fed by the
// stereo width. It keeps running while the slot is off so its echoes decay on.
struct Rpls
{
    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.35f;
        float delaySamples = 16800.0f;
        float feedback = 0.4f;
        float modRate = 0.3f;
        float depthSamples = 2200.0f;
        float width = 0.75f;
    };

    VisState vis;
    double sampleRate = 44100.0;
    int length = 1;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> delayLine;
    juce::dsp::IIR::Filter<float> highPass[2];
    juce::dsp::IIR::Filter<float> lowPass[2];
    Params params;
    double lfoPhase[2] { 0.0, 0.5 };
    float feedbackSample = 0.0f;
    int writePos = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain;
    bool prepared = false;

    void prepare (double rate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return prepared && numChannels > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;
};
} // namespace bryndle
