#pragma once

#include "AlgoCommon.h"

namespace bryndle
{
// Random slicer: records the input without pause into an 8 s stereo buffer and,
// on a clock, plays one of N equal slices of it, chosen at random, at a random
// pitch and stereo position under a sin² envelope. A tick may fall silent at
// random, and a MIDI slice note starts a chosen slice at once.
struct Barcode
{
    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.5f;
        int slices = 8;
        float tickRate = 4.0f;      // ticks per second
        float probability = 0.85f;  // chance that a tick starts a slice
        float pitchVariance = 0.0f; // ± semitones
        float width = 0.5f;
    };

    VisState vis;
    double sampleRate = 44100.0;
    StereoBuffer buffer;
    int length = 0;
    int writePos = 0;
    double readPos = 0.0;
    double rate = 1.0;
    int age = 0;
    int sliceLength = 0; // 0 = no slice playing
    float pan = 0.5f;
    double clock = 0.0; // samples until the next tick
    juce::Random random;
    int pendingTrigger = -1;
    int scale = 0;
    int currentSlice = 0;
    Params params;

    // Pan gains of the playing slice, fixed when it starts.
    PanGains gains = PanGains::fromPan (0.5f);

    void prepare (double newSampleRate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return numChannels > 0 && length > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;

    // Starts slice 0 <= slice < params.slices from its beginning, with a fresh
    // random pitch and pan.
    void triggerSliceAt (int slice) noexcept;

    bool playing() const noexcept { return sliceLength > 0 && age < sliceLength; }
};
} // namespace bryndle
