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
        p = wrapIntoClosed (p, loop);
        return p >= loop ? 0.0 : p;
    }
} // namespace

void Otis::prepare (double rate)
{
    prepareRecording (*this, 6.0, rate);
    position = 0.0;
}

void Otis::clear() noexcept
{
    clearRecording (*this);
    position = 0.0;
}

void Otis::setup (const SlotInput& in) noexcept
{
    takeCommonParams (params, in);
    params.loop = juce::jlimit (0.05f, 1.0f, in.values[0]);
    params.speed = juce::jlimit (-2.0f, 2.0f, in.values[1]);
    params.feedback = juce::jlimit (0.0f, 1.05f, in.values[2]);
    params.drive = juce::jlimit (0.0f, 1.0f, in.values[3]);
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

        levelSum = runSamples (ch0, ch1, numSamples, mix, [&] (float l, float r, StereoSample& out) {
            // The read wraps inside the loop, not the buffer.
            const double p = wrapIntoLoop (position, loopD);
            auto [y0, y1] = readStereo (b0, b1, loop, p);

            if (driven)
            {
                y0 = 0.9f * fastTanh (y0 * driveGain);
                y1 = 0.9f * fastTanh (y1 * driveGain);
            }

            out = applyWidth (y0, y1, width);

            if (! frozen)
            {
                // The write head lies inside the loop but after the loop shrank.
                const int w = writePos < loop ? writePos : writePos % loop;
                const float v0 = juce::jlimit (-1.5f, 1.5f, feedback * out.left + l);
                const float v1 = juce::jlimit (-1.5f, 1.5f, feedback * out.right + r);
                b0[w] = v0;
                b1[w] = v1;
                vis.record (w, (v0 + v1) * 0.5f);
                // A write head left beyond a shrunken loop restarts at its start.
                writePos = writePos + 1 >= loop ? 0 : writePos + 1;
            }

            position = p + speed;
            return true;
        });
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
