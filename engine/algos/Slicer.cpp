/*
 * Records without pause into a four-second buffer through the shared recording helpers and loops a
 * read position inside one of eight slices. setup queues a MIDI slice trigger, which process takes
 * once at the start of its next block. A countdown clock then decides on each tick whether to jump
 * to a random slice. The position, clock, slice, direction and pan all carry over from block to
 * block.
 */
#include "Slicer.h"

#include <utility>

namespace bryndle
{
void Slicer::prepare (double newRate)
{
    prepareRecording (*this, 4.0, newRate);
    currentSlice = 0;
    position = 0.0;
    clock = 0.0;
}

void Slicer::clear() noexcept
{
    clearRecording (*this);
    position = 0.0;
}

void Slicer::setup (const SlotInput& in) noexcept
{
    // A negative value means no trigger; when several setups come before one block, the latest
    // trigger wins.
    if (in.sliceTrigger >= 0)
        pendingTrigger = in.sliceTrigger;

    takeCommonParams (params, in);
    params.tickRate = juce::jmax (0.5f, in.values[0]);
    params.jump = juce::jlimit (0.0f, 1.0f, in.values[1]);
    params.reverse = juce::jlimit (0.0f, 1.0f, in.values[2]);
    params.pitch = in.values[3];
}

float Slicer::process (float* ch0, float* ch1, int numSamples) noexcept
{
    // This is integer division: 4 s at 48 kHz is 192000 samples, which gives 24000 per slice.
    const int sliceLen = length / kSlices;
    const double ratio = pitchRatio ((double) params.pitch);

    // Taking the trigger clears it, so it is served at most once; one that arrives while the slot
    // is off is dropped.
    const int trigger = std::exchange (pendingTrigger, -1);
    if (params.on && trigger >= 0)
    {
        currentSlice = trigger % kSlices;
        position = (double) (currentSlice * sliceLen);
        reversed = false;
        pan = 0.5f;
    }

    // The pan only changes on a jump, so its gains are worked out then.
    auto gains = PanGains::fromPan (pan);

    const float levelSum = recordAndPlay (*this, ch0, ch1, numSamples, [&] (float, float) {
        clock -= 1.0;
        if (clock <= 0.0)
        {
            // At 48 kHz, a tick rate of 8 gives a tick every 6000 samples; the spacing never falls
            // below 64 samples.
            clock += juce::jmax (sampleRate / (double) params.tickRate, 64.0);
            if (params.jump > random.nextFloat())
            {
                currentSlice = random.nextInt (kSlices);
                position = (double) (currentSlice * sliceLen);
                reversed = params.reverse > random.nextFloat();
                // Playing backwards starts at the slice's last sample.
                if (reversed)
                    position = (double) ((currentSlice + 1) * sliceLen - 1);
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
        // The position wraps by one slice length in either direction. Example: for slice 2 with
        // slices of 24000, passing 72000 brings it back to 48000 and some.
        if (position >= end)
            position -= sliceLen;
        if (position < start)
            position += sliceLen;

        return StereoSample { wetL, wetR };
    });

    const auto len = (float) length;
    vis.head0.store ((float) writePos / len, std::memory_order_relaxed);
    vis.numSlices.store (kSlices, std::memory_order_relaxed);
    // -1 tells the display that no slice is active while the slot is off.
    vis.activeSlice.store (params.on ? currentSlice : -1, std::memory_order_relaxed);
    vis.setHead (0, (float) position / len);
    vis.clearHeadsFrom (1);
    return levelSum;
}
} // namespace bryndle
