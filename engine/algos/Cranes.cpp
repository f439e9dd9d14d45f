/*
 * Records input into an eight-second stereo buffer and loops a region of it. prepare resets the
 * play head and the smoothers, and setup clamps the slot values into params. For each sample,
 * process glides speed, start and length toward their targets and folds the free-running play head
 * into the region. It then reads the buffer there and applies the width. Afterwards it publishes
 * the write head, the region and the last read position for display.
 */
#include "Cranes.h"

namespace bryndle
{
void Cranes::prepare (double rate)
{
    prepareRecording (*this, 8.0, rate);
    playHead = 0.0;
    smoothedSpeed = 1.0;
    smoothedStart = 0.0;
    smoothedLength = 0.5;
}

void Cranes::clear() noexcept
{
    clearRecording (*this);
    playHead = 0.0;
}

void Cranes::setup (const SlotInput& in) noexcept
{
    takeCommonParams (params, in);
    params.loopStart = juce::jlimit (0.0f, 1.0f, in.values[0]);
    params.loopLength = juce::jlimit (0.05f, 1.0f, in.values[1]);
    params.speed = juce::jlimit (-2.0f, 2.0f, in.values[2]);
    params.smooth = juce::jlimit (0.0f, 1.0f, in.values[3]);
}

float Cranes::process (float* ch0, float* ch1, int numSamples) noexcept
{
    // One-pole glide with a time constant of 5 ms at smooth 0 up to 1005 ms at 1.
    const double a = std::exp (-1.0 / (((double) params.smooth * 1000.0 + 5.0) * 0.001 * sampleRate));
    // Smoothed values move a fraction b of the remaining distance per sample, so they converge on
    // the targets.
    const double b = 1.0 - a;
    const double n = (double) length;
    const float width = params.width;

    const float* buf0 = buffer.channel (0);
    const float* buf1 = buffer.channel (1);
    // -1 marks that no sample was read this block, leaving head 0 unpublished.
    double lastPos = -1.0;

    const float levelSum = recordAndPlay (*this, ch0, ch1, numSamples, [&] (float, float) {
        smoothedSpeed = smoothedSpeed * a + (double) params.speed * b;
        smoothedStart = smoothedStart * a + (double) params.loopStart * b;
        smoothedLength = smoothedLength * a + (double) params.loopLength * b;

        // Fold the free-running head into the region, so moving the region never
        // restarts the loop.
        const double start = smoothedStart * n;
        // Keeps the region at least 64 samples long, however small the smoothed length gets.
        const double span = juce::jmax (64.0, smoothedLength * n);
        // With n = 1000, start 200, span 300 and playHead 950: the offset 750 wraps to 150, so pos
        // is 350.
        const double pos = wrapIntoClosed (start + wrapInto (playHead - start, span), n);
        lastPos = pos;

        const auto [yL, yR] = readStereo (buf0, buf1, length, pos);

        // The head advances over the whole buffer, not the region, so the fold above decides where
        // it reads.
        playHead = wrapIntoClosed (playHead + smoothedSpeed, n);
        return applyWidth (yL, yR, width);
    });

    vis.head0.store ((float) writePos / (float) length, std::memory_order_relaxed);
    vis.regionStart.store ((float) smoothedStart, std::memory_order_relaxed);
    vis.regionLength.store ((float) smoothedLength, std::memory_order_relaxed);
    if (lastPos >= 0.0)
        vis.setHead (0, (float) (lastPos / n));
    vis.clearHeadsFrom (1);
    return levelSum;
}
} // namespace bryndle
