/*
 * Implements the display block's rules and the stereo buffer's preparation. record() maps each
 * write index to one of 192 bins. It keeps the running peak of the bin being filled in binPeak and
 * stores that peak to wave only when writing moves on to another bin.
 */
#include "AlgoCommon.h"

namespace bryndle
{
VisState::VisState()
{
    for (auto& w : wave)
        w.store (0.0f, std::memory_order_relaxed);
    for (auto& h : heads)
        h.store (-1.0f, std::memory_order_relaxed);
}

void VisState::prepare (int bufferLength) noexcept
{
    // At least 1, so no bin calculation can divide by zero.
    bufLen.store (juce::jmax (1, bufferLength), std::memory_order_relaxed);
    curBin.store (0, std::memory_order_relaxed);
    clearWave();
    clearHeadsFrom (0);
    level.store (0.0f, std::memory_order_relaxed);
}

void VisState::clearWave() noexcept
{
    for (auto& w : wave)
        w.store (0.0f, std::memory_order_relaxed);
    binPeak.store (0.0f, std::memory_order_relaxed);
}

void VisState::record (int w, float v) noexcept
{
    const int len = bufLen.load (std::memory_order_relaxed);
    const int current = curBin.load (std::memory_order_relaxed);
    int bin;
    if (w >= binLo && w < binHi && current == cachedBin && len == cachedLen)
    {
        bin = current;
    }
    else
    {
        const auto len64 = juce::jmax ((juce::int64) 1, (juce::int64) len);
        bin = juce::jlimit (0, kWaveBins - 1, (int) (((juce::int64) w * kWaveBins) / len64));
        // Inside the buffer, bin b holds exactly the indices ceil (b * len / 192)
        // up to ceil ((b + 1) * len / 192) - 1; outside it the held bin is not cached.
        const bool inside = w >= 0 && (juce::int64) w < len64;
        cachedLen = len;
        cachedBin = bin;
        // Example: len 48000 and w 1000 give bin 4, binLo 1000 and binHi 1250, so indices 1001 to
        // 1249 skip the division.
        binLo = inside ? (int) (((juce::int64) bin * len64 + kWaveBins - 1) / kWaveBins) : 0;
        binHi = inside ? (int) (((juce::int64) (bin + 1) * len64 + kWaveBins - 1) / kWaveBins) : 0;
    }
    float peak = binPeak.load (std::memory_order_relaxed);
    // Leaving a bin: its finished peak goes to its wave slot and the new bin starts from zero.
    if (bin != current)
    {
        wave[current].store (peak, std::memory_order_relaxed);
        peak = 0.0f;
        curBin.store (bin, std::memory_order_relaxed);
    }
    const float a = std::abs (v);
    if (a > peak)
        peak = a;
    binPeak.store (peak, std::memory_order_relaxed);
}

void VisState::updateLevel (float levelSum, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    // Square root of the mean level sum, scaled by 1.5, held to 0..1 and then smoothed. Example:
    // sum 0.04 over 4 samples gives r 0.1 and x 0.15, so a level of 0 becomes 0.045.
    const float r = std::sqrt (levelSum / (float) numSamples);
    const float x = juce::jlimit (0.0f, 1.0f, 1.5f * r);
    level.store (0.7f * level.load (std::memory_order_relaxed) + 0.3f * x, std::memory_order_relaxed);
}

void VisState::clearHeadsFrom (int first) noexcept
{
    for (int i = juce::jmax (0, first); i < kNumHeads; ++i)
        heads[i].store (-1.0f, std::memory_order_relaxed);
}

void StereoBuffer::prepare (double seconds, double sampleRate)
{
    // Truncates: 2.5 s at 44100 Hz gives 110250 samples.
    length = (int) (seconds * sampleRate);
    if (data.getNumChannels() != 2 || data.getNumSamples() != length)
        data.setSize (2, length);
    data.clear();
}
} // namespace bryndle
