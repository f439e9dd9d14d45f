#include "SharedFilter.h"

namespace bryndle
{
void SharedFilter::prepare (double rate)
{
    sampleRate = rate;
    reset();
    lastHp = lastLp = lastQ = -1.0f;
    setParams (20.0f, 20000.0f, 0.707f);
}

void SharedFilter::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        hp[c].reset();
        lp[c].reset();
    }
}

void SharedFilter::setParams (float hpIn, float lpIn, float reso)
{
    const float h = hpIn < 20.0f ? 20.0f : juce::jmin (hpIn, 5000.0f);
    const float l = lpIn < 200.0f ? 200.0f : juce::jmin (lpIn, 20000.0f);
    const float q = reso < 0.5f ? 0.5f : juce::jmin (reso, 1.5f);

    hpOn = h > 21.0f;
    lpOn = l < 19500.0f;

    // New coefficient sets are made only when a clamped value changes.
    if (h != lastHp || q != lastQ)
    {
        auto c = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, h, q);
        hp[0].coefficients = c;
        hp[1].coefficients = c;
        lastHp = h;
    }
    if (l != lastLp || q != lastQ)
    {
        auto c = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, l, q);
        lp[0].coefficients = c;
        lp[1].coefficients = c;
        lastLp = l;
    }
    lastQ = q;
}

void SharedFilter::processChannel (int channel, float* samples, int numSamples) noexcept
{
    if (hpOn)
        for (int i = 0; i < numSamples; ++i)
            samples[i] = hp[channel].processSample (samples[i]);
    if (lpOn)
        for (int i = 0; i < numSamples; ++i)
            samples[i] = lp[channel].processSample (samples[i]);
}
} // namespace bryndle
