#pragma once

#include "AlgoCommon.h"

namespace bryndle
{
// Feedback looper: a loop at the start of a six-second buffer, its length a
// fraction of the buffer. A write head at normal speed overdubs the input plus
// the fed-back wet signal; a play head at a variable (possibly negative) speed
// reads the same loop through a drive stage and a mid/side width.
struct Otis
{
    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.5f;
        float loop = 0.5f;  // fraction of the buffer
        float speed = 1.0f; // play-head increment per sample
        float feedback = 0.85f;
        float drive = 0.2f;
        float width = 1.0f;
    };

    VisState vis;
    double sampleRate = 44100.0;
    StereoBuffer buffer;
    int length = 0;
    double position = 0.0;
    int writePos = 0;
    Params params;

    void prepare (double rate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return numChannels > 0 && length > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;

    // The loop length in samples for the current loop fraction.
    int loopLength() const noexcept;
};
} // namespace bryndle
