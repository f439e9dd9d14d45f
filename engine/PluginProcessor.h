#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "AlgoBank.h"
#include "AlgoTable.h"
#include "DriftMod.h"
#include "PresetManager.h"
#include "SharedFilter.h"

#include <cmath>

class BryndleFXProcessor : public juce::AudioProcessor
{
public:
    BryndleFXProcessor();
    ~BryndleFXProcessor() override;

    const juce::String getName() const override { return "Bryndle FX"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 5.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Algorithm index a slot runs: 0..10, or -1 while slot B is "OFF".
    int getSlotAlgo (int slot) const;

    // The live tree's root properties ("uiScale", "presetName", "wetOnlyLock") are
    // written on the message thread while a host may save or restore on another
    // thread. Every access to them, and every wholesale replace of the state,
    // holds this lock.
    juce::CriticalSection& getStateLock() const noexcept { return stateLock; }
    juce::var getRootProperty (const juce::Identifier& name) const;
    void setRootProperty (const juce::Identifier& name, const juce::var& value);
    // Sets the "value" of the "PARAM" child with this ID in a tree that is not
    // live, appending the child when the tree has none; single precision widened.
    static void setParamInTree (juce::ValueTree& tree, const juce::String& id, float value);
    // A copy of the parameter state as it is written (host chunk, user preset):
    // every parameter's value finite and within its range.
    juce::ValueTree copyStateForWriting();
    // Makes a tree the live parameter state under the state lock; parameters the
    // tree does not name keep their current values.
    void replaceLiveState (juce::ValueTree tree);

    // What the editor, the presets and the host reach: the parameter state, the
    // preset manager, both algorithm banks (the editor reads their display blocks)
    // and the values the audio thread publishes, each a relaxed atomic.
    juce::AudioProcessorValueTreeState apvts;
    PresetManager presetManager;
    AlgoBank bankA;
    AlgoBank bankB;

    std::atomic<bool> clearRequested { false };
    std::atomic<int> heldFreezeNotes { 0 };
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };
    std::atomic<bool> oscillationWarning { false };
    std::atomic<bool> limiterActive { false };
    std::atomic<float> driftDelta[2][brx::kMaxAlgoParams] {};

    // The parameter defaults, copied at the end of construction.
    juce::ValueTree defaultState;

private:
    // Tests reach the audio thread's own state through this seam only.
    friend struct ProcessorTestAccess;

    // The audio thread's own state: nothing outside processBlock touches it.
    bryndle::SharedFilter sharedFilter;
    bryndle::DriftMod driftModA;
    bryndle::DriftMod driftModB;
    juce::AudioBuffer<float> dryBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGainSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoother;
    std::atomic<int> pendingSliceTrigger { -1 };
    double oscillationSeconds = 0.0;
    double sampleRate = 44100.0;

    // A parameter's live value as the audio path reads it, looked up once so the
    // audio path never searches by ID. A host's automation can leave a float or
    // switch parameter at NaN (the framework rounds choices and whole numbers
    // to a step and holds infinities to the range, but lets a NaN through); it
    // is read as the parameter's default, the value a saved state holds for it.
    // So no NaN reaches a clamp, an index, a filter or a feedback path, and the
    // sound is back the moment the host sends a number again.
    struct ParamValue
    {
        std::atomic<float>* value = nullptr;
        float fallback = 0.0f;

        float load() const noexcept
        {
            const float v = value->load();
            return std::isnan (v) ? fallback : v;
        }
    };

    struct SlotParams
    {
        ParamValue values[brx::kNumAlgos][brx::kMaxAlgoParams] {};
        const juce::NormalisableRange<float>* ranges[brx::kNumAlgos][brx::kMaxAlgoParams] {};
        ParamValue sync[brx::kNumAlgos] {};
        ParamValue width;
    };

    void cacheParameters();
    void processSlot (int slot, AlgoBank& bank, int algorithm, juce::AudioBuffer<float>& buffer,
                      bool on, bool frozen, float slotMix, double bpm, int scale, float drift,
                      int sliceTrigger);

    ParamValue pOn;
    ParamValue pFreeze;
    ParamValue pMix;
    ParamValue pWetOnly;
    ParamValue pScale;
    ParamValue pDrift;
    ParamValue pAlgorithm;
    ParamValue pAlgorithmB;
    ParamValue pMixB;
    ParamValue pInGain;
    ParamValue pOutGain;
    ParamValue pHpf;
    ParamValue pLpf;
    ParamValue pReso;
    SlotParams slotParams[2];

    mutable juce::CriticalSection stateLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BryndleFXProcessor)
};
