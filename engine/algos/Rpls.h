#pragma once

#include "AlgoCommon.h"

#include <juce_dsp/juce_dsp.h>

namespace bryndle
{
// Varispeed echo: the mono sum of input and feedback runs through a 4.6 s line
// read by two taps swept in opposite phase, each band-limited, cross-fed by the
// stereo width. It keeps running while the slot is off so its echoes decay on.
struct Rpls
{
    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.35f;
        float delaySamples = 16800.0f;
        float feedback = 0.4f;
        float modRate = 0.3f;
        float depthSamples = 2200.0f;
        float width = 0.75f;
    };

    // A second-order section in transposed direct form II with its state in plain
    // floats: the same arithmetic, in the same order, as the framework's IIR filter
    // sample by sample, without its coefficient object behind a pointer.
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s0 = 0.0f, s1 = 0.0f;

        void setCoefficients (const juce::dsp::IIR::Coefficients<float>& c) noexcept;
        void reset() noexcept { s0 = s1 = 0.0f; }
        float process (float x) noexcept
        {
            const float y = b0 * x + s0;
            s0 = b1 * x - a1 * y + s1;
            s1 = b2 * x - a2 * y;
            return y;
        }
    };

    // A one-channel delay line read with third-order Lagrange interpolation: the
    // same operations, in the same order, as the framework's delay line, without
    // its per-channel position vectors and per-call bookkeeping. head is the
    // newest sample's index and moves down by one per sample.
    struct LagrangeLine
    {
        juce::AudioBuffer<float> data;
        int head = 0;

        // size samples, all zero; allocates only when the size changes.
        void prepare (int size);
        void clear() noexcept;
        int size() const noexcept { return data.getNumSamples(); }
        void write (float x) noexcept { data.getWritePointer (0)[head] = x; }
        // The value delay samples behind the newest one, for 1 <= delay <= size - 4.
        float read (float delay) const noexcept;
        // Makes room for the next sample.
        void advance() noexcept { head = head == 0 ? size() - 1 : head - 1; }
    };

    VisState vis;
    double sampleRate = 44100.0;
    int length = 1;
    // length + 2 samples, so a read at the longest delay never wraps onto the
    // newest samples.
    LagrangeLine line;
    Biquad highPass[2];
    Biquad lowPass[2];
    Params params;
    double lfoPhase[2] { 0.0, 0.5 };
    float feedbackSample = 0.0f;
    int writePos = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain;
    bool prepared = false;

    void prepare (double rate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return prepared && numChannels > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;
};
} // namespace bryndle
