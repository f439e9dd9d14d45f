/*
 * Implements the Barcode slot. setup clamps the slot's values and keeps any MIDI slice trigger;
 * process serves that trigger once, then, per sample inside recordAndPlay, counts the clock down
 * and either starts a random slice or cuts the running one. Only triggerSliceAt sets readPos,
 * rate, pan, gains and sliceLength, and playing() decides both what is heard and what vis shows.
 */
#include "Barcode.h"

namespace bryndle
{
void Barcode::prepare (double newSampleRate)
{
    prepareRecording (*this, 8.0, newSampleRate);
    // A clock of zero makes the first processed sample tick.
    clock = 0.0;
    readPos = 0.0;
    rate = 1.0;
    age = 0;
    sliceLength = 0;
}

void Barcode::clear() noexcept
{
    clearRecording (*this);
    readPos = 0.0;
    sliceLength = 0;
}

void Barcode::setup (const SlotInput& in) noexcept
{
    scale = in.scale;
    if (in.sliceTrigger >= 0)
        pendingTrigger = in.sliceTrigger;

    takeCommonParams (params, in);
    // Held before rounding so that no out-of-range float reaches the int conversion.
    params.slices = (int) std::round (juce::jlimit (2.0f, 32.0f, in.values[0]));
    params.tickRate = in.values[1] < 0.5f ? 0.5f : in.values[1];
    params.probability = juce::jlimit (0.0f, 1.0f, in.values[2]);
    params.pitchVariance = juce::jlimit (0.0f, 12.0f, in.values[3]);
}

void Barcode::triggerSliceAt (int slice) noexcept
{
    // Equal parts of the buffer: 352800 samples in 8 slices gives 44100 each, and slice 3 starts
    // at 132300.
    const int per = length / juce::jmax (1, params.slices);
    readPos = (double) per * slice;
    currentSlice = slice;

    rate = pitchRatio ((double) randomPitchOffset (random, params.pitchVariance, scale));
    pan = randomPan (random, params.width);
    gains = PanGains::fromPan (pan);

    // Scaled by 1 / rate so the slice covers its whole span at any pitch.
    const int len = (int) ((double) per / std::abs (rate));
    // Capped at one second of output: with 2 slices a span of 176400 at rate 1 plays only its
    // first 44100 samples.
    sliceLength = len < 64 ? 64 : juce::jmin (len, (int) sampleRate);
    age = 0;
}

float Barcode::process (float* ch0, float* ch1, int numSamples) noexcept
{
    // Taken and reset before use so each trigger fires once; it is dropped if the slot is off.
    const int trigger = pendingTrigger;
    pendingTrigger = -1;
    // The modulo folds any trigger onto the current slice count, e.g. 10 with 8 slices plays slice
    // 2.
    if (params.on && trigger >= 0)
        triggerSliceAt (trigger % params.slices);

    // At least 64 samples; e.g. 11025 at 4 ticks per second and 44100 Hz.
    const double tickInterval = juce::jmax (sampleRate / (double) params.tickRate, 64.0);
    const float levelSum = recordAndPlay (*this, ch0, ch1, numSamples, [&] (float, float) {
        float wetL = 0.0f, wetR = 0.0f;

        clock -= 1.0;
        if (clock <= 0.0)
        {
            // Adding keeps the fractional rest, so the average spacing stays sampleRate /
            // tickRate.
            clock += tickInterval;
            // At probability 0.85 about 15% of ticks fall silent.
            if (params.probability >= random.nextFloat())
                triggerSliceAt (random.nextInt (params.slices));
            else
                sliceLength = 0; // a silent tick cuts the running slice
        }

        if (playing())
        {
            const auto s = readStereo (buffer, readPos);
            const float env = sin2Envelope (age, sliceLength);

            wetL = gains.left * env * s.left * 1.4f;
            wetR = gains.right * env * s.right * 1.4f;

            advanceWrapped (readPos, rate, (double) length);
            ++age;
        }
        return StereoSample { wetL, wetR };
    });

    const auto len = (float) length;
    vis.head0.store ((float) writePos / len, std::memory_order_relaxed);
    // Follows params.slices, so the display grid matches the slice count in use.
    vis.numSlices.store (params.slices, std::memory_order_relaxed);
    if (playing())
    {
        vis.activeSlice.store (currentSlice, std::memory_order_relaxed);
        vis.setHead (0, (float) (readPos / length));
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
