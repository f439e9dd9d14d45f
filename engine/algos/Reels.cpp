#include "Reels.h"

namespace bryndle
{
void Reels::prepare (double newSampleRate)
{
    prepareRecording (*this, 6.0, newSampleRate);
    readPos = 0.0;
    wowPhase = 0.0;
    flutterPhase = 0.0;
}

void Reels::clear() noexcept
{
    clearRecording (*this);
    readPos = 0.0;
}

void Reels::setup (const SlotInput& in) noexcept
{
    takeCommonParams (params, in);
    params.speed = juce::jlimit (0.0f, 2.0f, in.values[0]);
    params.wow = juce::jlimit (0.0f, 1.0f, in.values[1]);
    params.flutter = juce::jlimit (0.0f, 1.0f, in.values[2]);
    params.sat = juce::jlimit (0.0f, 1.0f, in.values[3]);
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

    // The wow and flutter sines come from rotations seeded at the block start.
    SineRotor wow, flutter;
    wow.start (wowPhase, wowInc);
    flutter.start (flutterPhase, flutterInc);

    const float levelSum = recordAndPlay (*this, ch0, ch1, numSamples, [&] (float, float) {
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

        // A tiny negative position can round up to exactly the length; the
        // shared read folds that index back to the start.
        auto [yL, yR] = readStereo (buffer, wrapIntoClosed (readPos, n));

        if (saturate)
        {
            yL = fastTanh (yL * k) / tanhK;
            yR = fastTanh (yR * k) / tanhK;
        }

        readPos = wrapIntoClosed (readPos + (wowOffset + (double) params.speed + flutterOffset), n);
        return applyWidth (yL, yR, params.width);
    });

    vis.head0.store ((float) writePos / (float) length, std::memory_order_relaxed);
    vis.setHead (0, (float) (readPos / n));
    vis.clearHeadsFrom (1);
    return levelSum;
}
} // namespace bryndle
