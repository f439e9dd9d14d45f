#pragma once

#include <juce_dsp/juce_dsp.h>

namespace bryndle
{
// A filter design frequency held below Nyquist: above it a second-order design
// is unstable, and its output goes non-finite for good at low sample rates.
// Rates of 44.1 kHz and up never reach the hold with the frequencies used here.
inline double belowNyquist (double hz, double sampleRate) noexcept
{
    return juce::jmin (hz, 0.49 * sampleRate);
}

// The global high-pass and low-pass pair on the wet signal. Each section is
// skipped while its cut-off sits at the end of its range. Both channels of a
// section share one coefficient set, which setParams rewrites in place so that
// automating the filter never allocates on the audio thread.
class SharedFilter
{
public:
    SharedFilter();

    void prepare (double rate);
    void reset() noexcept;
    void setParams (float hp, float lp, float reso);
    void processChannel (int channel, float* samples, int numSamples) noexcept;

    double sampleRate = 44100.0;
    juce::dsp::IIR::Filter<float> hp[2];
    juce::dsp::IIR::Filter<float> lp[2];
    float lastHp = -1.0f;
    float lastLp = -1.0f;
    float lastQ = -1.0f;
    bool hpOn = false;
    bool lpOn = false;
};
} // namespace bryndle
