#include "Reels.h"

namespace bryndle
{
void Reels::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    buffer.prepare (6.0, newSampleRate);
    length = buffer.length;

    writePos = 0;
    readPos = 0.0;
    wowPhase = 0.0;
    flutterPhase = 0.0;
    vis.prepare (length);
}

void Reels::clear() noexcept
{
    buffer.clear();
    writePos = 0;
    readPos = 0.0;
    vis.clearWave();
}

void Reels::setup (const SlotInput& in) noexcept
{
    params.on = in.on;
    params.frozen = in.frozen;
    params.mix = juce::jlimit (0.0f, 1.0f, in.mix);
    params.speed = juce::jlimit (0.0f, 2.0f, in.values[0]);
    params.wow = juce::jlimit (0.0f, 1.0f, in.values[1]);
    params.flutter = juce::jlimit (0.0f, 1.0f, in.values[2]);
    params.sat = juce::jlimit (0.0f, 1.0f, in.values[3]);
    params.width = juce::jlimit (0.0f, 1.0f, in.width);
}

float Reels::process (float* ch0, float* ch1, int numSamples) noexcept
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const double wowInc = twoPi * 0.7 / sampleRate;
    const double flutterInc = twoPi * 7.5 / sampleRate;
    const double n = (double) length;

    const bool saturate = params.sat > 0.001f;
    const float k = 1.0f + 4.0f * params.sat;
    const float tanhK = std::tanh (k); // the normalisation is the same for the whole block

    const float m = params.mix;
    float levelSum = 0.0f;

    // The wow and flutter sines come from rotations seeded at the block start.
    SineRotor wow, flutter;
    wow.start (wowPhase, wowInc);
    flutter.start (flutterPhase, flutterInc);

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = ch0[i];
        const float r = ch1 != nullptr ? ch1[i] : l;

        if (! params.frozen)
            recordStereo (buffer, vis, writePos, length, l, r);

        if (! params.on)
            continue; // head and oscillators stand still; the input passes untouched

        wowPhase += wowInc;
        if (wowPhase > twoPi)
            wowPhase -= twoPi;
        flutterPhase += flutterInc;
        if (flutterPhase > twoPi)
            flutterPhase -= twoPi;
        wow.advance();
        flutter.advance();

        const double wowOffset = wow.s * (double) params.wow * 0.04;
        const double flutterOffset = flutter.s * (double) params.flutter * 0.015;

        double p = readPos;
        while (p >= n)
            p -= n;
        while (p < 0.0)
            p += n;

        // A tiny negative position can round up to exactly the length; the
        // shared read folds that index back to the start.
        auto [yL, yR] = readStereo (buffer, p);

        if (saturate)
        {
            yL = fastTanh (yL * k) / tanhK;
            yR = fastTanh (yR * k) / tanhK;
        }

        readPos += wowOffset + (double) params.speed + flutterOffset;
        while (readPos >= n)
            readPos -= n;
        while (readPos < 0.0)
            readPos += n;

        const auto [wetL, wetR] = applyWidth (yL, yR, params.width);

        levelSum += wetL * wetL + wetR * wetR;
        writeMixed (ch0, ch1, i, l, r, wetL, wetR, m);
    }

    vis.head0.store ((float) writePos / (float) length, std::memory_order_relaxed);
    vis.setHead (0, (float) (readPos / n));
    vis.clearHeadsFrom (1);
    return levelSum;
}
} // namespace bryndle
