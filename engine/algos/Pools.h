#pragma once

#include "AlgoCommon.h"

namespace bryndle
{
// Shimmer reverb: four parallel damped feedback combs into two series allpasses,
// with a half-second loop of the reverb output read back at a pitch ratio and fed
// into the reverb input, then a mid/side width stage. It stands completely still
// while the slot is off; a freeze stops only the write into the shimmer loop.
struct Pools
{
    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.4f;
        float decay = 0.7f;
        float damping = 0.4f;
        float shimmer = 0.5f;
        float pitch = 12.0f;
        float width = 1.0f;
    };

    static constexpr int kNumCombs = 4;
    static constexpr int kNumAllpasses = 2;

    VisState vis;
    double sampleRate = 44100.0;
    Params params;
    juce::AudioBuffer<float> combs[kNumCombs];
    int combLength[kNumCombs] {};
    int combIndex[kNumCombs] {};
    float combStateL[kNumCombs] {};
    float combStateR[kNumCombs] {};
    juce::AudioBuffer<float> allpasses[kNumAllpasses];
    int allpassLength[kNumAllpasses] {};
    int allpassIndex[kNumAllpasses] {};
    juce::AudioBuffer<float> shimmerBuffer;
    int shimmerLength = 0;
    int shimmerWrite = 0;
    double shimmerRead = 0.0;

    void prepare (double rate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return numChannels > 0 && shimmerLength > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;
};
} // namespace bryndle
