#include "Otis.h"

namespace bryndle
{
namespace
{
    // Brings a play-head position into [0, loop). Adding the loop length to a
    // tiny negative position can round up to the loop length itself, which is
    // the same point of the loop as 0 but would read one sample past it.
    inline double wrapIntoLoop (double p, double loop) noexcept
    {
        while (p >= loop)
            p -= loop;
        while (p < 0.0)
            p += loop;
        if (p >= loop)
            p = 0.0;
        return p;
    }
} // namespace

void Otis::prepare (double rate)
{
    sampleRate = rate;
    buffer.prepare (6.0, rate);
    length = buffer.length;
    position = 0.0;
    writePos = 0;
    vis.prepare (length);
}

void Otis::clear() noexcept
{
    buffer.clear();
    position = 0.0;
    writePos = 0;
    vis.clearWave();
}

void Otis::setup (const SlotInput& in) noexcept
{
    params.on = in.on;
    params.frozen = in.frozen;
    params.mix = juce::jlimit (0.0f, 1.0f, in.mix);
    params.loop = juce::jlimit (0.05f, 1.0f, in.values[0]);
    params.speed = juce::jlimit (-2.0f, 2.0f, in.values[1]);
    params.feedback = juce::jlimit (0.0f, 1.05f, in.values[2]);
    params.drive = juce::jlimit (0.0f, 1.0f, in.values[3]);
    params.width = juce::jlimit (0.0f, 1.0f, in.width);
}

int Otis::loopLength() const noexcept
{
    const int p = (int) ((double) length * (double) params.loop);
    return p < 65 ? 64 : p;
}

float Otis::process (float* ch0, float* ch1, int numSamples) noexcept
{
    const int loop = loopLength();
    const double loopD = (double) loop;
    float levelSum = 0.0f;

    // While off the looper stands completely still and the block passes as it came.
    if (params.on)
    {
        const bool frozen = params.frozen;
        const float mix = params.mix;
        const double speed = (double) params.speed;
        const float feedback = params.feedback;
        const float width = params.width;
        const bool driven = params.drive > 0.001f;
        const float driveGain = 1.0f + 4.0f * params.drive;

        float* b0 = buffer.channel (0);
        float* b1 = buffer.channel (1);

        for (int i = 0; i < numSamples; ++i)
        {
            const float l = ch0[i];
            const float r = ch1 != nullptr ? ch1[i] : l;

            // The read wraps inside the loop, not the buffer.
            const double p = wrapIntoLoop (position, loopD);
            const int i0 = (int) p;
            const int i1 = i0 + 1 < loop ? i0 + 1 : 0;
            const float frac = (float) (p - std::floor (p));
            float y0 = lerpSample (b0, i0, i1, frac);
            float y1 = lerpSample (b1, i0, i1, frac);

            if (driven)
            {
                y0 = 0.9f * fastTanh (y0 * driveGain);
                y1 = 0.9f * fastTanh (y1 * driveGain);
            }

            const auto [wetL, wetR] = applyWidth (y0, y1, width);

            if (! frozen)
            {
                const int w = writePos % loop;
                const float v0 = juce::jlimit (-1.5f, 1.5f, feedback * wetL + l);
                const float v1 = juce::jlimit (-1.5f, 1.5f, feedback * wetR + r);
                b0[w] = v0;
                b1[w] = v1;
                vis.record (w, (v0 + v1) * 0.5f);
                // A write head left beyond a shrunken loop restarts at its start.
                writePos = writePos + 1 >= loop ? 0 : writePos + 1;
            }

            position = p + speed;

            levelSum += wetL * wetL + wetR * wetR;
            writeMixed (ch0, ch1, i, l, r, wetL, wetR, mix);
        }
    }

    const float len = (float) length;
    vis.regionStart.store (0.0f, std::memory_order_relaxed);
    vis.regionLength.store ((float) loop / len, std::memory_order_relaxed);
    vis.head0.store ((float) (writePos % loop) / len, std::memory_order_relaxed);
    vis.setHead (0, (float) wrapIntoLoop (position, loopD) / len);
    vis.clearHeadsFrom (1);
    return levelSum;
}
} // namespace bryndle
