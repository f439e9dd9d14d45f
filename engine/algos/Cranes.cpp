#include "Cranes.h"

namespace bryndle
{
void Cranes::prepare (double rate)
{
    sampleRate = rate;
    buffer.prepare (8.0, rate);
    length = buffer.length;
    writePos = 0;
    playHead = 0.0;
    smoothedSpeed = 1.0;
    smoothedStart = 0.0;
    smoothedLength = 0.5;
    vis.prepare (length);
}

void Cranes::clear() noexcept
{
    buffer.clear();
    writePos = 0;
    playHead = 0.0;
    vis.clearWave();
}

void Cranes::setup (const SlotInput& in) noexcept
{
    params.on = in.on;
    params.frozen = in.frozen;
    params.mix = juce::jlimit (0.0f, 1.0f, in.mix);
    params.loopStart = juce::jlimit (0.0f, 1.0f, in.values[0]);
    params.loopLength = juce::jlimit (0.05f, 1.0f, in.values[1]);
    params.speed = juce::jlimit (-2.0f, 2.0f, in.values[2]);
    params.smooth = juce::jlimit (0.0f, 1.0f, in.values[3]);
    params.width = juce::jlimit (0.0f, 1.0f, in.width);
}

float Cranes::process (float* ch0, float* ch1, int numSamples) noexcept
{
    // One-pole glide with a time constant of 5 ms at smooth 0 up to 1005 ms at 1.
    const double a = std::exp (-1.0 / (((double) params.smooth * 1000.0 + 5.0) * 0.001 * sampleRate));
    const double b = 1.0 - a;
    const double n = (double) length;
    const float m = params.mix;
    const float width = params.width;

    const float* buf0 = buffer.channel (0);
    const float* buf1 = buffer.channel (1);
    float levelSum = 0.0f;
    double lastPos = -1.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = ch0[i];
        const float r = ch1 != nullptr ? ch1[i] : l;

        if (! params.frozen)
            recordStereo (buffer, vis, writePos, length, l, r);

        if (! params.on)
            continue; // glide, play head and output stand still

        smoothedSpeed = smoothedSpeed * a + (double) params.speed * b;
        smoothedStart = smoothedStart * a + (double) params.loopStart * b;
        smoothedLength = smoothedLength * a + (double) params.loopLength * b;

        // Fold the free-running head into the region, so moving the region never
        // restarts the loop.
        const double start = smoothedStart * n;
        const double span = juce::jmax (64.0, smoothedLength * n);
        double rel = playHead - start;
        while (rel < 0.0)
            rel += span;
        while (rel >= span)
            rel -= span;

        double pos = start + rel;
        while (pos >= n)
            pos -= n;
        while (pos < 0.0)
            pos += n;
        lastPos = pos;

        const int i0 = (int) pos;
        const int i1 = i0 + 1 < length ? i0 + 1 : 0;
        const float frac = (float) (pos - std::floor (pos));
        const float yL = lerpSample (buf0, i0, i1, frac);
        const float yR = lerpSample (buf1, i0, i1, frac);

        playHead += smoothedSpeed;
        while (playHead >= n)
            playHead -= n;
        while (playHead < 0.0)
            playHead += n;

        const auto [wetL, wetR] = applyWidth (yL, yR, width);

        levelSum += wetL * wetL + wetR * wetR;
        writeMixed (ch0, ch1, i, l, r, wetL, wetR, m);
    }

    vis.head0.store ((float) writePos / (float) length, std::memory_order_relaxed);
    vis.regionStart.store ((float) smoothedStart, std::memory_order_relaxed);
    vis.regionLength.store ((float) smoothedLength, std::memory_order_relaxed);
    if (lastPos >= 0.0)
        vis.setHead (0, (float) (lastPos / n));
    vis.clearHeadsFrom (1);
    return levelSum;
}
} // namespace bryndle
