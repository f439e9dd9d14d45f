#pragma once

#include "AlgoCommon.h"

#include <vector>

namespace bryndle
{
// Granular echo: a five-second feedback buffer read by a plain delay tap and by
// four grain voices that start, one window at a time, at random points scattered
// around the tap and read at a pitch ratio. It stands completely still while the
// slot is off.
struct Greyhole
{
    struct Voice
    {
        double position = 0.0;
        int age = 0;
    };

    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.4f;
        float delay = 380.0f;
        float feedback = 0.5f;
        float diffusion = 0.5f;
        float pitch = 0.0f;
        float width = 0.7f;
    };

    static constexpr int kNumVoices = 4;

    VisState vis;
    double sampleRate = 44100.0;
    StereoBuffer buffer;
    int length = 0;
    int writePos = 0;
    Voice voices[kNumVoices];
    int windowLength = 6615;
    juce::Random random;
    Params params;
    // While frozen the tap loops through the last delay's worth of held audio;
    // this is how far into that loop it is (0 while not frozen).
    int frozenTap = 0;
    // sin² of the grain window, one entry per age, filled at preparation; the
    // sample loop falls back to the sine itself if the window length differs.
    std::vector<float> envelope;

    void prepare (double rate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return numChannels > 0 && length > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;
};
} // namespace bryndle
