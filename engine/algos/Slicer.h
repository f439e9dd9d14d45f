#pragma once

#include "AlgoCommon.h"

namespace bryndle
{
// Live cutter: records without pause into a four-second buffer cut into eight
// equal slices and loops one slice at a fixed pitch; on each clock tick it may
// cut hard to another slice, possibly backwards, at a random pan. A MIDI slice
// note selects a slice at once, forwards and centred.
struct Slicer
{
    static constexpr int kSlices = 8;

    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.7f;
        float tickRate = 8.0f; // ticks per second
        float jump = 0.7f;     // probability
        float reverse = 0.2f;  // probability
        float pitch = 0.0f;    // semitones
        float width = 0.5f;
    };

    VisState vis;
    double sampleRate = 44100.0;
    StereoBuffer buffer;
    int length = 0;
    int writePos = 0;
    int currentSlice = 0;
    double position = 0.0; // read position, kept inside the current slice
    bool reversed = false;
    float pan = 0.5f;
    double clock = 0.0;    // samples until the next tick
    juce::Random random;
    int pendingTrigger = -1; // MIDI slice trigger not yet served
    Params params;

    void prepare (double newRate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return numChannels > 0 && length > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;
};
} // namespace bryndle
