/*
 * Each channel eases from `from` to `to` as phase runs from 0 to 1, with weight 0.5 -
 * 0.5cos(pi·phase). When phase passes 1, the old target becomes the next start and a new target is
 * drawn.
 */
#include "DriftMod.h"

namespace bryndle
{
DriftMod::DriftMod()
{
    rng.setSeedRandomly();
}

void DriftMod::drawSegment (int k) noexcept
{
    to[k] = 2.0f * rng.nextFloat() - 1.0f;
    // inc is 1 / (seconds × rate), with seconds uniform in 3..9. For example, 6 s at 48 kHz gives
    // an inc of about 3.5e-6.
    inc[k] = 1.0 / (((double) rng.nextFloat() * 6.0 + 3.0) * sampleRate);
}

void DriftMod::prepare (double rate)
{
    sampleRate = rate;
    for (int k = 0; k < kChannels; ++k)
    {
        phase[k] = 0.0;
        out[k] = 0.0f;
        from[k] = 0.0f;
    }
    for (int k = 0; k < kChannels; ++k)
        drawSegment (k);
}

void DriftMod::advance (int numSamples) noexcept
{
    for (int k = 0; k < kChannels; ++k)
    {
        phase[k] += inc[k] * (double) numSamples;
        if (phase[k] >= 1.0)
        {
            phase[k] -= std::floor (phase[k]);
            from[k] = to[k];
            drawSegment (k);
        }
        const auto w = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * phase[k]));
        out[k] = from[k] + (to[k] - from[k]) * w;
    }
}
} // namespace bryndle
