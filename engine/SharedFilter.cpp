#include "SharedFilter.h"

namespace bryndle
{
SharedFilter::SharedFilter()
{
    hp[1].coefficients = hp[0].coefficients;
    lp[1].coefficients = lp[0].coefficients;
}

void SharedFilter::prepare (double rate)
{
    sampleRate = rate;
    lastHp = lastLp = lastQ = -1.0f;
    setParams (20.0f, 20000.0f, 0.707f);
    // Zeroing the states after the biquad designs are in place also sizes them
    // for the second order here, so the first filtered sample does not allocate.
    reset();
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

    // A section is designed again only when one of its clamped values changes.
    // The array designs are the ones the framework's makeHighPass/makeLowPass
    // wrap; assigning one normalises it into the existing set's storage, which
    // already holds eight values, so nothing is allocated or freed.
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
    if (h != lastHp || q != lastQ)
    {
        *hp[0].coefficients = Designs::makeHighPass (sampleRate, belowNyquist (h, sampleRate), q);
        lastHp = h;
    }
    if (l != lastLp || q != lastQ)
    {
        *lp[0].coefficients = Designs::makeLowPass (sampleRate, belowNyquist (l, sampleRate), q);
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
