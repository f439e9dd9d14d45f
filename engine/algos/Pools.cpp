#include "Pools.h"

namespace bryndle
{
namespace
{
// The classic four comb and two allpass delay times, in milliseconds.
constexpr float kCombMs[Pools::kNumCombs] = { 29.7f, 37.1f, 41.1f, 43.7f };
constexpr float kAllpassMs[Pools::kNumAllpasses] = { 5.0f, 1.7f };

// The milliseconds are scaled in single precision before the sample rate comes in,
// so the wrap lengths are those of the float seconds (29.7 ms is 0.0297000017 s).
int lineLength (float ms, double rate) noexcept
{
    const float seconds = ms * 0.001f;
    return (int) ((double) seconds * rate);
}

// Two channels with headroom past the wrap length; short lines get at least 48.
void prepareLine (juce::AudioBuffer<float>& line, int wrapLength)
{
    const int size = (wrapLength < 49 ? 48 : wrapLength) + 16;
    if (line.getNumChannels() != 2 || line.getNumSamples() != size)
        line.setSize (2, size);
    line.clear();
}
} // namespace

void Pools::prepare (double rate)
{
    sampleRate = rate;

    for (int k = 0; k < kNumCombs; ++k)
    {
        combLength[k] = lineLength (kCombMs[k], rate);
        prepareLine (combs[k], combLength[k]);
        combIndex[k] = 0;
    }
    for (int k = 0; k < kNumAllpasses; ++k)
    {
        allpassLength[k] = lineLength (kAllpassMs[k], rate);
        prepareLine (allpasses[k], allpassLength[k]);
        allpassIndex[k] = 0;
    }

    shimmerLength = (int) (0.5 * rate);
    if (shimmerBuffer.getNumChannels() != 2 || shimmerBuffer.getNumSamples() != shimmerLength)
        shimmerBuffer.setSize (2, shimmerLength);
    shimmerBuffer.clear();
    shimmerWrite = 0;
    shimmerRead = 0.0;

    // A non-finite sample that once got into the network lives on in the damping
    // states (the ±3 hold lets it through); without this reset the reverb would
    // stay silent for the life of the instance.
    for (int k = 0; k < kNumCombs; ++k)
        combStateL[k] = combStateR[k] = 0.0f;

    vis.prepare (juce::jmax (1, shimmerLength));
}

void Pools::clear() noexcept
{
    for (auto& c : combs)
        c.clear();
    for (auto& a : allpasses)
        a.clear();
    shimmerBuffer.clear();
    shimmerWrite = 0;
    shimmerRead = 0.0;

    // The clear request is the user's way out of a network poisoned by a
    // non-finite sample, so the damping states go with the buffers.
    for (int k = 0; k < kNumCombs; ++k)
        combStateL[k] = combStateR[k] = 0.0f;

    vis.clearWave();
}

void Pools::setup (const SlotInput& in) noexcept
{
    takeCommonParams (params, in);
    params.decay = juce::jlimit (0.0f, 0.95f, in.values[0]);
    params.damping = juce::jlimit (0.0f, 0.95f, in.values[1]);
    params.shimmer = juce::jlimit (0.0f, 1.0f, in.values[2]);
    params.pitch = in.values[3];
}

float Pools::process (float* ch0, float* ch1, int numSamples) noexcept
{
    const int S = shimmerLength;
    const double dS = (double) S;
    float levelSum = 0.0f;

    // While off the whole reverb stands still and the block passes untouched.
    if (params.on)
    {
        const double ratio = pitchRatio ((double) params.pitch);
        const float decay = params.decay;
        const float damping = params.damping;
        const float undamped = 1.0f - damping;
        const float g = (1.0f - decay) * (params.shimmer * 0.9f);
        const float width = params.width;
        const float m = params.mix;
        const bool frozen = params.frozen;

        float* combL[kNumCombs];
        float* combR[kNumCombs];
        for (int k = 0; k < kNumCombs; ++k)
        {
            combL[k] = combs[k].getWritePointer (0);
            combR[k] = combs[k].getWritePointer (1);
        }
        float* apL[kNumAllpasses];
        float* apR[kNumAllpasses];
        for (int k = 0; k < kNumAllpasses; ++k)
        {
            apL[k] = allpasses[k].getWritePointer (0);
            apR[k] = allpasses[k].getWritePointer (1);
        }
        float* shL = shimmerBuffer.getWritePointer (0);
        float* shR = shimmerBuffer.getWritePointer (1);

        levelSum = runSamples (ch0, ch1, numSamples, m, [&] (float l, float r, StereoSample& out) {
            const auto [sh0, sh1] = readStereo (shL, shR, S, wrapIntoClosed (shimmerRead, dS));

            const float xL = l + g * sh0;
            const float xR = r + g * sh1;

            float sumL = 0.0f, sumR = 0.0f;
            for (int k = 0; k < kNumCombs; ++k)
            {
                const int j = combIndex[k];
                const float yL = combL[k][j];
                const float yR = combR[k][j];
                combStateL[k] = yL * undamped + combStateL[k] * damping;
                combStateR[k] = yR * undamped + combStateR[k] * damping;
                combL[k][j] = juce::jlimit (-3.0f, 3.0f, combStateL[k] * decay + xL);
                combR[k][j] = juce::jlimit (-3.0f, 3.0f, combStateR[k] * decay + xR);
                combIndex[k] = j + 1 >= combLength[k] ? 0 : j + 1;
                sumL += yL;
                sumR += yR;
            }

            float aL = sumL * 0.25f;
            float aR = sumR * 0.25f;
            for (int k = 0; k < kNumAllpasses; ++k)
            {
                const int j = allpassIndex[k];
                const float bL = apL[k][j];
                const float bR = apR[k][j];
                const float vL = aL + 0.5f * bL;
                const float vR = aR + 0.5f * bR;
                apL[k][j] = vL;
                apR[k][j] = vR;
                aL = bL - 0.5f * vL;
                aR = bR - 0.5f * vR;
                allpassIndex[k] = j + 1 >= allpassLength[k] ? 0 : j + 1;
            }
            const float oL = aL;
            const float oR = aR;

            if (! frozen)
            {
                shL[shimmerWrite] = juce::jlimit (-1.5f, 1.5f, oL);
                shR[shimmerWrite] = juce::jlimit (-1.5f, 1.5f, oR);
                vis.record (shimmerWrite, (oL + oR) * 0.5f);
                if (++shimmerWrite >= S)
                    shimmerWrite = 0;
            }

            // Read and write heads run at different speeds through the same half
            // second and cross without a crossfade.
            shimmerRead += ratio;
            if (shimmerRead >= dS)
                shimmerRead -= dS;
            if (shimmerRead < 0.0)
                shimmerRead += dS;

            out = applyWidth (oL, oR, width);
            return true;
        });
    }

    const int span = juce::jmax (1, S);
    vis.head0.store ((float) shimmerWrite / (float) span, std::memory_order_relaxed);
    vis.setHead (0, (float) (shimmerRead / (double) span));
    vis.clearHeadsFrom (1);
    return levelSum;
}
} // namespace bryndle
