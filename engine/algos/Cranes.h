#pragma once

#include "AlgoCommon.h"

namespace bryndle
{
// Stereo looper: records the input into an eight-second stereo buffer and plays a
// loop region of it at a variable speed, forwards or backwards, with a mid/side
// width. Start, length and speed glide through a one-pole smoother, so moving the
// loop sweeps through the recording instead of jumping.
struct Cranes
{
    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.5f;
        float loopStart = 0.0f;  // fraction of the buffer
        float loopLength = 0.5f; // fraction of the buffer
        float speed = 1.0f;      // negative plays backwards
        float smooth = 0.5f;     // glide time, 0 (5 ms) .. 1 (1005 ms)
        float width = 1.0f;
    };

    VisState vis;
    double sampleRate = 44100.0;
    StereoBuffer buffer;
    int length = 0;
    int writePos = 0;
    double playHead = 0.0; // free-running over the whole buffer, 0 <= playHead < length
    double smoothedSpeed = 1.0;
    double smoothedStart = 0.0;
    double smoothedLength = 0.5;
    Params params;

    void prepare (double rate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return numChannels > 0 && length > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;
};
} // namespace bryndle
