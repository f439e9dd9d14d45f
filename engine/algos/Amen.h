#pragma once

#include "AlgoCommon.h"

namespace bryndle
{
// Sample mangler: records without pause into an eight-second buffer and, on a
// clock, fires slices from random places at random pitch, direction and pan under
// a sin² envelope. Past its middle a slice may jump back to its start point; a
// MIDI slice note fires a slice from one of 32 fixed places.
struct Amen
{
    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.5f;
        float tickRate = 4.0f;      // ticks per second
        float reverse = 0.3f;       // probability
        float retrigger = 0.3f;
        float pitchVariance = 0.0f; // semitones
        float width = 0.6f;
    };

    VisState vis;
    double sampleRate = 44100.0;
    StereoBuffer buffer;
    int length = 0;
    int writePos = 0;
    double readPos = 0.0;
    double sliceStart = 0.0;
    double rate = 1.0;       // read increment per output sample; negative plays backwards
    int age = 0;             // samples played since the slice started or restarted
    int sliceLength = 0;     // output samples; 0 = no slice
    float pan = 0.5f;
    double clock = 0.0;      // samples until the next tick
    juce::Random random;
    int pendingTrigger = -1; // MIDI slice trigger not yet served
    int scale = 0;
    Params params;

    void prepare (double newRate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return numChannels > 0 && length > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;

    // Starts a slice at buffer position x (0 <= x < length) with fresh random
    // pitch, direction and pan.
    void triggerSliceAt (double x) noexcept;
};
} // namespace bryndle
