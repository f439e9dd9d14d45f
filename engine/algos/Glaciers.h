#pragma once

#include "AlgoCommon.h"

namespace bryndle
{
// Time stretch: the input is recorded without pause into a twelve-second buffer
// and read back by four voices at fixed stereo positions. Each voice plays a
// sin²-shaped window while creeping through the buffer at stretch × pitch ratio,
// then jumps by a random distance scaled by the diffusion and starts again.
struct Glaciers
{
    static constexpr int kNumVoices = 4;

    struct Voice
    {
        double position = 0.0; // fractional read index into the buffer
        int age = 0;           // output samples since the current window started
    };

    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.5f;
        float stretch = 0.1f;
        float window = 500.0f; // milliseconds
        float diffusion = 0.5f;
        float pitch = 0.0f; // semitones
        float width = 1.0f;
    };

    VisState vis;
    double sampleRate = 44100.0;
    StereoBuffer buffer;
    int length = 0;
    int writePos = 0;
    Voice voices[kNumVoices];
    int windowLength = 22050;
    juce::Random random;
    Params params;

    void prepare (double rate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return numChannels > 0 && length > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;
};
} // namespace bryndle
