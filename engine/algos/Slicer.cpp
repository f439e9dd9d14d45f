#include "Slicer.h"

#include <utility>

namespace bryndle
{
void Slicer::prepare (double newRate)
{
    sampleRate = newRate;
    buffer.prepare (4.0, newRate);
    length = buffer.length;
    writePos = 0;
    currentSlice = 0;
    position = 0.0;
    clock = 0.0;
    vis.prepare (length);
}

void Slicer::clear() noexcept
{
    buffer.clear();
    writePos = 0;
    position = 0.0;
    vis.clearWave();
}

void Slicer::setup (const SlotInput& in) noexcept
{
    if (in.sliceTrigger >= 0)
        pendingTrigger = in.sliceTrigger;

    params.on = in.on;
    params.frozen = in.frozen;
    params.mix = juce::jlimit (0.0f, 1.0f, in.mix);
    params.tickRate = juce::jmax (0.5f, in.values[0]);
    params.jump = juce::jlimit (0.0f, 1.0f, in.values[1]);
    params.reverse = juce::jlimit (0.0f, 1.0f, in.values[2]);
    params.pitch = in.values[3];
    params.width = juce::jlimit (0.0f, 1.0f, in.width);
}

float Slicer::process (float* ch0, float* ch1, int numSamples) noexcept
{
    const int sliceLen = length / kSlices;
    const double ratio = pitchRatio ((double) params.pitch);

    const int trigger = std::exchange (pendingTrigger, -1);
    if (params.on && trigger >= 0)
    {
        currentSlice = trigger % kSlices;
        position = (double) (currentSlice * sliceLen);
        reversed = false;
        pan = 0.5f;
    }

    const float m = params.mix;
    // The pan only changes on a jump, so its gains are worked out then.
    auto gains = PanGains::fromPan (pan);
    float levelSum = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = ch0[i];
        const float r = ch1 != nullptr ? ch1[i] : l;

        if (! params.frozen)
            recordStereo (buffer, vis, writePos, length, l, r);

        if (! params.on)
            continue;

        clock -= 1.0;
        if (clock <= 0.0)
        {
            clock += juce::jmax (sampleRate / (double) params.tickRate, 64.0);
            if (params.jump > random.nextFloat())
            {
                currentSlice = random.nextInt (kSlices);
                position = (double) (currentSlice * sliceLen);
                if (params.reverse > random.nextFloat())
                {
                    position = (double) ((currentSlice + 1) * sliceLen - 1);
                    reversed = true;
                }
                else
                {
                    reversed = false;
                }
                pan = randomPan (random, params.width);
                gains = PanGains::fromPan (pan);
            }
        }

        const auto s = readStereo (buffer, position);
        const float wetL = gains.left * s.left * 1.4f;
        const float wetR = gains.right * s.right * 1.4f;

        position += reversed ? -ratio : ratio;
        const auto start = (double) (currentSlice * sliceLen);
        const double end = start + sliceLen;
        if (position >= end)
            position -= sliceLen;
        if (position < start)
            position += sliceLen;

        levelSum += wetL * wetL + wetR * wetR;
        writeMixed (ch0, ch1, i, l, r, wetL, wetR, m);
    }

    const auto len = (float) length;
    vis.head0.store ((float) writePos / len, std::memory_order_relaxed);
    vis.numSlices.store (kSlices, std::memory_order_relaxed);
    vis.activeSlice.store (params.on ? currentSlice : -1, std::memory_order_relaxed);
    vis.setHead (0, (float) position / len);
    vis.clearHeadsFrom (1);
    return levelSum;
}
} // namespace bryndle
