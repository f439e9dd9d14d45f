#include "Rpls.h"

namespace bryndle
{
void Rpls::prepare (double rate)
{
    sampleRate = rate;
    length = (int) (4.6 * rate);

    // The line holds length + 2 samples so a Lagrange read at the longest delay
    // never wraps onto the newest samples. JUCE 7 adds one slot to the maximum
    // delay where JUCE 8 adds two.
   #if JUCE_MAJOR_VERSION < 8
    delayLine.setMaximumDelayInSamples (length + 1);
   #else
    delayLine.setMaximumDelayInSamples (length);
   #endif
    delayLine.prepare ({ rate, (juce::uint32) 512, 1 });

    for (int t = 0; t < 2; ++t)
    {
        highPass[t].coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 60.0, 0.707);
        lowPass[t].coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 11000.0, 0.707);
        highPass[t].reset();
        lowPass[t].reset();
    }

    lfoPhase[0] = 0.0;
    lfoPhase[1] = 0.5;
    feedbackSample = 0.0f;
    writePos = 0;

    inputGain.reset ((int) std::floor (0.03 * rate));
    inputGain.setCurrentAndTargetValue (1.0f);

    vis.prepare (length);
    prepared = true;
}

void Rpls::clear() noexcept
{
    delayLine.reset();
    feedbackSample = 0.0f;
    // A non-finite sample caught in the filter states would silence the echo for
    // good; a clear request is the user's way out of that.
    for (int t = 0; t < 2; ++t)
    {
        highPass[t].reset();
        lowPass[t].reset();
    }
    vis.clearWave();
}

void Rpls::setup (const SlotInput& in) noexcept
{
    params.on = in.on;
    params.frozen = in.frozen;
    params.mix = in.mix;
    params.delaySamples = (float) ((double) in.values[0] * sampleRate * 0.001);
    params.feedback = juce::jlimit (0.0f, 0.85f, in.values[1]);
    params.modRate = in.values[2];
    params.depthSamples = (float) ((double) in.values[3] * 0.2 * sampleRate);
    params.width = juce::jlimit (0.0f, 1.0f, in.width);

    inputGain.setTargetValue (params.frozen ? 0.0f : 1.0f);
}

float Rpls::process (float* ch0, float* ch1, int numSamples) noexcept
{
    const float m = params.on ? params.mix : 0.0f;
    const double inc = (double) params.modRate / sampleRate;
    const float a = (1.0f + params.width) * 0.5f;
    const float b = (1.0f - params.width) * 0.5f;
    const float maxDelay = (float) (length - 8);
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    float levelSum = 0.0f;
    float lastDL = params.delaySamples;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = ch0[i];
        const float r = ch1 != nullptr ? ch1[i] : l;

        const float g = inputGain.getNextValue();
        const float x = feedbackSample * params.feedback + (l + r) * 0.5f * g;
        delayLine.pushSample (0, x);

        vis.record (writePos, x);
        if (++writePos >= length)
            writePos = 0;

        for (auto& ph : lfoPhase)
        {
            ph += inc;
            if (ph >= 1.0)
                ph -= 1.0;
        }
        const float cL = (float) std::cos (twoPi * lfoPhase[0]);
        const float cR = (float) std::cos (twoPi * lfoPhase[1]);

        const float dL = juce::jmax (8.0f, juce::jmin (maxDelay, params.delaySamples + cL * params.depthSamples));
        const float dR = juce::jmax (8.0f, juce::jmin (maxDelay, params.delaySamples + cR * params.depthSamples));
        lastDL = dL;

        const float tapL = delayLine.popSample (0, dL, false);
        const float tapR = delayLine.popSample (0, dR, true);

        const float yL = lowPass[0].processSample (highPass[0].processSample (tapL));
        const float yR = lowPass[1].processSample (highPass[1].processSample (tapR));

        const float wetL = yL * a + yR * b;
        const float wetR = yR * a + yL * b;
        feedbackSample = juce::jlimit (-0.9f, 0.9f, (yL + yR) * 0.5f);

        levelSum += wetL * wetL + wetR * wetR;

        if (m == 0.0f)
            continue; // an idle slot passes its input untouched, even a non-finite one

        ch0[i] = l * (1.0f - m) + wetL * m;
        const float rightOut = r * (1.0f - m) + wetR * m;
        if (ch1 != nullptr)
            ch1[i] = rightOut;
        else
            ch0[i] = rightOut; // a mono block carries the right-hand result
    }

    const float len = (float) length;
    vis.head0.store ((float) writePos / len, std::memory_order_relaxed);
    float h = (float) writePos - lastDL;
    while (h < 0.0f)
        h += len;
    vis.setHead (0, h / len);
    vis.clearHeadsFrom (1);
    return levelSum;
}
} // namespace bryndle
