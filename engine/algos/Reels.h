#pragma once

#include "AlgoCommon.h"

namespace bryndle
{
// REELS tape player: display block and sample rate only, until its processing lands.
struct Reels
{
    VisState vis;
    double sampleRate = 44100.0;

    void prepare (double rate)
    {
        sampleRate = rate;
        vis.prepare (0);
    }
    void clear() noexcept { vis.clearWave(); }
    void setup (const SlotInput&) noexcept {}
    bool ready (int) const noexcept { return false; }
    float process (float*, float*, int) noexcept { return 0.0f; }
};
} // namespace bryndle
