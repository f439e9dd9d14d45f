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
    const auto len = (juce::int64) bufLen.load (std::memory_order_relaxed);
    const int bin = juce::jlimit (0, kWaveBins - 1, (int) (((juce::int64) w * kWaveBins) / juce::jmax ((juce::int64) 1, len)));
    const int current = curBin.load (std::memory_order_relaxed);
    float peak = binPeak.load (std::memory_order_relaxed);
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
    length = (int) (seconds * sampleRate);
    if (data.getNumChannels() != 2 || data.getNumSamples() != length)
        data.setSize (2, length);
    data.clear();
}
} // namespace bryndle
