#pragma once

#include <juce_core/juce_core.h>

#include "AlgoTable.h"

namespace bryndle
{
// Five slow random control signals in -1..1, one per algorithm parameter of a
// slot: each glides from its value to a random target along a raised cosine
// over a segment of 3 to 9 seconds.
class DriftMod
{
public:
    static constexpr int kChannels = brx::kMaxAlgoParams;

    DriftMod();

    void prepare (double rate);
    void advance (int numSamples) noexcept;

    double sampleRate = 44100.0;
    float out[kChannels] {};
    float from[kChannels] {};
    float to[kChannels] {};
    double phase[kChannels] {};
    double inc[kChannels] {};
    juce::Random rng { 1 };

private:
    void drawSegment (int k) noexcept;
};
} // namespace bryndle
