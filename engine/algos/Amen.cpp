/*
 * Implements the Amen slot. prepare sizes an eight-second recording and resets playback, and setup
 * clamps the slot's values and keeps any MIDI slice trigger. process serves that trigger once,
 * then, sample by sample inside recordAndPlay, counts the clock down, starts slices through
 * triggerSliceAt and plays the current one. Only triggerSliceAt sets sliceStart, rate, pan and
 * sliceLength; process reads them and publishes the heads and active slice to vis after each
 * block.
 */
#include "Amen.h"

#include <utility>

namespace bryndle
{
void Amen::prepare (double newRate)
{
    prepareRecording (*this, 8.0, newRate);
    readPos = 0.0;
    age = 0;
    sliceLength = 0;
    // A clock of zero makes the very first processed sample tick.
    clock = 0.0;
}

void Amen::clear() noexcept
{
    clearRecording (*this);
    readPos = 0.0;
    sliceLength = 0;
}

void Amen::setup (const SlotInput& in) noexcept
{
    scale = in.scale;
    // Only a real trigger is stored, so a waiting one survives setups that carry none, and a newer
    // one replaces it.
    if (in.sliceTrigger >= 0)
        pendingTrigger = in.sliceTrigger;

    takeCommonParams (params, in);
    params.tickRate = juce::jmax (0.5f, in.values[0]);
    params.reverse = juce::jlimit (0.0f, 1.0f, in.values[1]);
    params.retrigger = juce::jlimit (0.0f, 1.0f, in.values[2]);
    params.pitchVariance = juce::jlimit (0.0f, 24.0f, in.values[3]);
}

void Amen::triggerSliceAt (double x) noexcept
{
    // A slice covers one clock period of audio, whatever its pitch.
    const int per = (int) ((1.0 / (double) params.tickRate) * sampleRate);
    const int half = length / 2;
    // Span in buffer samples, at least 64 and at most half the buffer; e.g. 4 ticks per second at
    // 44100 Hz gives 11025.
    const int span = per < 64 ? 64 : juce::jmin (per, half);

    sliceStart = x;
    readPos = x;

    rate = pitchRatio ((double) randomPitchOffset (random, params.pitchVariance, scale));

    if (params.reverse > random.nextFloat())
    {
        // Backwards from the far end of the span towards x.
        rate = -rate;
        readPos = x + span;
        if (readPos >= length)
            readPos -= length;
    }

    pan = randomPan (random, params.width);

    // A span of 11025 at rate 2 lasts 5512 output samples; at rate 0.5 it would last 22050,
    // exactly the half-second cap.
    const int duration = (int) ((double) span / std::abs (rate));
    sliceLength = duration < 64 ? 64 : juce::jmin (duration, (int) (0.5 * sampleRate));
    age = 0;
}

float Amen::process (float* ch0, float* ch1, int numSamples) noexcept
{
    // exchange consumes the trigger so it fires once; it is dropped when the slot is off.
    const int trigger = std::exchange (pendingTrigger, -1);
    // e.g. trigger 35 maps to place 3, a slice starting at 3/32 of the buffer.
    if (params.on && trigger >= 0)
        triggerSliceAt ((double) length * (double) (trigger % 32) / 32.0);

    // The pan only changes when a slice starts, so its gains are worked out then.
    auto gains = PanGains::fromPan (pan);

    const float levelSum = recordAndPlay (*this, ch0, ch1, numSamples, [&] (float, float) {
        clock -= 1.0;
        if (clock <= 0.0)
        {
            // Adding the interval rather than setting it keeps the fractional rest, so ticks
            // average sampleRate / tickRate apart.
            clock += juce::jmax (sampleRate / (double) params.tickRate, 64.0);
            const int start = random.nextInt (length);
            triggerSliceAt ((double) start);
            gains = PanGains::fromPan (pan);
        }

        float wetL = 0.0f, wetR = 0.0f;
        if (sliceLength > 0)
        {
            // Retrigger chance, drawn on every sample past the middle, even after the
            // slice has ended (age then rests at its length).
            if (age >= sliceLength / 2)
            {
                const float draw = random.nextFloat();
                // At retrigger 0.3 each sample has a 1.5% chance, so a restart comes after about
                // 67 samples on average.
                if (params.retrigger * 0.05f > draw)
                {
                    readPos = sliceStart;
                    age = 0;
                }
            }

            if (age < sliceLength)
            {
                const auto s = readStereo (buffer, readPos);
                const float env = sin2Envelope (age, sliceLength);
                wetL = gains.left * env * s.left * 1.4f;
                wetR = gains.right * env * s.right * 1.4f;

                advanceWrapped (readPos, rate, (double) length);
                ++age;
            }
        }
        return StereoSample { wetL, wetR };
    });

    const auto len = (float) length;
    vis.head0.store ((float) writePos / len, std::memory_order_relaxed);
    vis.numSlices.store (32, std::memory_order_relaxed);
    if (sliceLength > 0 && age < sliceLength)
    {
        // Places the start on the 32-place grid the MIDI notes use; e.g. 33075 in a 352800-sample
        // buffer shows as slice 3.
        vis.activeSlice.store ((int) (sliceStart * 32.0 / (double) length), std::memory_order_relaxed);
        vis.setHead (0, (float) readPos / len);
        vis.clearHeadsFrom (1);
    }
    else
    {
        vis.activeSlice.store (-1, std::memory_order_relaxed);
        vis.clearHeadsFrom (0);
    }
    return levelSum;
}
} // namespace bryndle
