#pragma once

#include "AlgoCommon.h"

namespace bryndle
{
// Tape player: records the input without pause into a 6 s stereo tape loop and
// plays it back with its own read head, whose speed is wobbled by a slow wow
// (0.7 Hz) and a fast flutter (7.5 Hz) oscillator, then saturates the played
// signal and sets its stereo width. Read and write heads start together, so at
// speed 1 the input comes straight back and any other speed drifts into older tape.
struct Reels
{
    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.5f;
        float speed = 1.0f;   // 0..2
        float wow = 0.3f;     // 0..1
        float flutter = 0.3f; // 0..1
        float sat = 0.3f;     // 0..1
        float width = 1.0f;
    };

    VisState vis;
    double sampleRate = 44100.0;
    StereoBuffer buffer;
    int length = 0;
    int writePos = 0;
    double readPos = 0.0; // 0 <= readPos <= length (length itself reads as 0)
    double wowPhase = 0.0;
    double flutterPhase = 0.0;
    Params params;

    void prepare (double newSampleRate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return numChannels > 0 && length > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;
};
} // namespace bryndle
