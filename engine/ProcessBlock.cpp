// The audio path: MIDI, tempo, clear request, gains, both slots, the wet filter,
// the mix, the limiter and the values published for the editor.
#include "PluginProcessor.h"

#include "ScaleQuant.h"

#include <cmath>
#include <cstring>

namespace
{
// The soft limiter: linear up to -3 dBFS, then a tanh knee towards -0.3 dBFS.
constexpr float kLimitThreshold = 0.70794576f;
constexpr float kLimitSpan = 0.29205424f;
constexpr float kLimitKnee = 0.2581051f;

// The pitch parameters that the scale quantiser snaps.
bool isQuantisedPitch (int algorithm, int param) noexcept
{
    const char* id = brx::kAlgos[algorithm].params[param].id;
    for (const char* pitchId : { "glut_pitch", "gl_pitch", "po_pitch", "gh_pitch", "sl_pitch" })
        if (std::strcmp (id, pitchId) == 0)
            return true;
    return false;
}

// Adds the squares of n samples to a running sum, in sample order. Kept apart so
// the sum stays in a register instead of going through memory on every sample.
float addSquares (float sum, const float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        sum += x[i] * x[i];
    return sum;
}
} // namespace

void BryndleFXProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0 || n == 0)
        return;
    const int c2 = juce::jmin (numChannels, 2);

    // MIDI: low notes hold the freeze, the next 32 notes trigger slices.
    int held = heldFreezeNotes.load (std::memory_order_relaxed);
    for (const auto metadata : midi)
    {
        const auto msg = metadata.getMessage();
        if (msg.isNoteOn())
        {
            const int note = msg.getNoteNumber();
            if (note <= 35)
                ++held;
            else if (note <= 67)
                pendingSliceTrigger.store (note - 36, std::memory_order_relaxed);
        }
        else if (msg.isNoteOff())
        {
            if (msg.getNoteNumber() <= 35 && held > 0)
                --held;
        }
        else if (msg.isAllNotesOff() || msg.isAllSoundOff())
        {
            held = 0;
        }
    }
    heldFreezeNotes.store (held, std::memory_order_relaxed);
    midi.clear();

    // A tempo that is no number counts as no tempo: it would pass every later
    // guard and turn a synced time into a delay of INT_MIN samples.
    double bpm = 120.0;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto hostBpm = position->getBpm(); hostBpm && ! std::isnan (*hostBpm))
                bpm = *hostBpm;

    if (clearRequested.exchange (false))
    {
        bankA.clearAll();
        bankB.clearAll();
        sharedFilter.reset();
    }

    const bool on = pOn.load() > 0.5f;
    const bool freezeParam = pFreeze.load() > 0.5f;
    const float mixParam = pMix.load();
    const bool wetOnly = pWetOnly.load() > 0.5f;
    const int scale = (int) pScale.load();
    const float drift = pDrift.load();
    const int algorithm = (int) pAlgorithm.load();
    const int algorithmB = (int) pAlgorithmB.load();
    const bool frozen = freezeParam || held > 0;

    if (dryBuffer.getNumSamples() < n)
        dryBuffer.setSize (2, n, false, false, true);

    inputGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (pInGain.load()));
    outputGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (pOutGain.load()));

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    // A NaN or infinite sample from upstream (or one the gain made infinite)
    // becomes silence here, before the dry copy and the slots: once inside, it
    // would circulate in feedback and filter states, which clamps let through,
    // and the limiter would mute everything it touches until the next clear.
    // Such a block lights the limiter flag, as a non-finite sum reaching the
    // output stage does.
    bool nonFiniteInput = false;
    auto finiteOrSilence = [&nonFiniteInput] (float x) noexcept {
        if (std::isfinite (x))
            return x;
        nonFiniteInput = true;
        return 0.0f;
    };
    for (int i = 0; i < n; ++i)
    {
        const float g = inputGainSmoother.getNextValue();
        left[i] = finiteOrSilence (left[i] * g);
        if (right != nullptr)
            right[i] = finiteOrSilence (right[i] * g);
    }

    float inputEnergy = 0.0f;
    for (int c = 0; c < c2; ++c)
    {
        dryBuffer.copyFrom (c, 0, buffer, c, 0, n);
        inputEnergy = addSquares (inputEnergy, buffer.getReadPointer (c), n);
    }

    driftModA.advance (n);
    driftModB.advance (n);

    const int trig = pendingSliceTrigger.exchange (-1, std::memory_order_relaxed);

    processSlot (0, bankA, algorithm, buffer, on, frozen, 1.0f, bpm, scale, drift, trig);

    if (algorithmB > 0)
    {
        const float mixB = pMixB.load();
        processSlot (1, bankB, algorithmB - 1, buffer, on, frozen, mixB, bpm, scale, drift, trig);
    }
    else
    {
        for (auto& d : driftDelta[1])
            d.store (0.0f, std::memory_order_relaxed);
    }

    sharedFilter.setParams (pHpf.load(), pLpf.load(), pReso.load());
    if (on && (sharedFilter.hpOn || sharedFilter.lpOn))
        for (int c = 0; c < c2; ++c)
            sharedFilter.processChannel (c, buffer.getWritePointer (c), n);

    const float m = on ? (wetOnly ? 1.0f : mixParam) : 0.0f;
    if (m < 0.9999f)
    {
        for (int c = 0; c < c2; ++c)
        {
            auto* wet = buffer.getWritePointer (c);
            const auto* dry = dryBuffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                wet[i] = wet[i] * m + dry[i] * (1.0f - m);
        }
    }

    float peaks[2] = { 0.0f, 0.0f };
    float outputEnergy = 0.0f;
    bool limited = nonFiniteInput;
    float* channels[2] = { left, right };
    for (int i = 0; i < n; ++i)
    {
        const float g = outputGainSmoother.getNextValue();
        for (int c = 0; c < c2; ++c)
        {
            const float x = channels[c][i] * g;
            float y;
            if (! std::isfinite (x))
            {
                y = 0.0f;
                limited = true;
            }
            else if (std::abs (x) <= kLimitThreshold)
            {
                y = x;
            }
            else
            {
                const float mag = kLimitThreshold + kLimitKnee * std::tanh ((std::abs (x) - kLimitThreshold) / kLimitSpan);
                y = x < 0.0f ? -mag : mag;
                limited = true;
            }
            channels[c][i] = y;
            peaks[c] = juce::jmax (peaks[c], std::abs (y));
            outputEnergy += y * y;
        }
    }

    outputPeakLeft.store (peaks[0], std::memory_order_relaxed);
    outputPeakRight.store (c2 >= 2 ? peaks[1] : peaks[0], std::memory_order_relaxed);
    limiterActive.store (limited, std::memory_order_relaxed);

    const auto count = (float) (c2 * n);
    const float rmsIn = std::sqrt (inputEnergy / count);
    const float rmsOut = std::sqrt (outputEnergy / count);
    const double dt = (double) n / sampleRate;
    if (rmsIn < 0.005f && rmsOut > 0.35f)
        oscillationSeconds += dt;
    else
        oscillationSeconds = juce::jmax (0.0, oscillationSeconds - 4.0 * dt);
    oscillationWarning.store (oscillationSeconds > 1.0, std::memory_order_relaxed);
}

void BryndleFXProcessor::processSlot (int slot, AlgoBank& bank, int algorithm, juce::AudioBuffer<float>& buffer,
                                      bool on, bool frozen, float slotMix, double bpm, int scale, float drift,
                                      int sliceTrigger)
{
    if (algorithm < 0 || algorithm >= brx::kNumAlgos)
        return;

    const auto& info = brx::kAlgos[algorithm];
    const auto& sp = slotParams[slot];
    const auto& mod = slot == 0 ? driftModA : driftModB;

    bool haveSync = false;
    float syncValue = 0.0f;
    if (info.syncId != nullptr)
    {
        const int s = (int) sp.sync[algorithm].load();
        if (s > 0)
        {
            const double seconds = brx::syncBeats (s) * 60.0 / juce::jmax (bpm, 20.0);
            syncValue = (float) (info.syncMode == 1 ? seconds * 1000.0 : 1.0 / juce::jmax (seconds, 0.001));
            haveSync = true;
        }
    }

    bryndle::SlotInput in;
    in.on = on;
    in.frozen = frozen;
    in.mix = slotMix;
    in.scale = scale;
    in.sliceTrigger = sliceTrigger;

    for (int p = 0; p < brx::kMaxAlgoParams; ++p)
    {
        float d = 0.0f;
        if (p < info.numParams)
        {
            const auto& range = *sp.ranges[algorithm][p];
            float v;
            if (p == info.syncTarget && haveSync)
            {
                v = syncValue < range.start ? range.start : juce::jmin (syncValue, range.end);
            }
            else
            {
                v = sp.values[algorithm][p].load();
                const float depth = info.params[p].driftDepth;
                if (drift > 0.0001f && depth > 0.0f)
                {
                    const float x = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (v));
                    const float y = juce::jlimit (0.0f, 1.0f, x + depth * mod.out[p] * drift);
                    v = range.convertFrom0to1 (y);
                    d = y - x;
                }
                if (scale >= 1 && scale <= 4 && isQuantisedPitch (algorithm, p))
                    v = bryndle::ScaleQuant::quantize (v, scale);
            }
            in.values[p] = v;
        }
        driftDelta[slot][p].store (d, std::memory_order_relaxed);
    }

    in.width = sp.width.load();

    const int numChannels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    bank.visit (algorithm, [&] (auto& algo) {
        algo.setup (in);
        if (! algo.ready (numChannels))
            return;
        auto* ch0 = buffer.getWritePointer (0);
        auto* ch1 = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
        const float levelSum = algo.process (ch0, ch1, n);
        algo.vis.updateLevel (levelSum, n);
    });
}
