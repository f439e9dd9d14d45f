#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>


namespace testhost
{
// A play head that reports a fixed tempo, or no tempo at all.
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

// Plays the host's role for one plug-in instance: creates it through the
// factory, sets the bus layout, prepares it, renders blocks and saves and
// restores its state.
class Host
{
public:
    explicit Host (int numChannels = 2, double sampleRate = 48000.0, int blockSize = 512, bool prepare = true);
    ~Host();

    BryndleFXProcessor& fx() { return *processor; }

    void setLayout (int numChannels);
    void prepare (double sampleRate, int blockSize);
    void setTempo (std::optional<double> bpm);

    // Sets a parameter in its own units, as a host would through automation.
    void set (const juce::String& id, float value);
    float get (const juce::String& id) const;

    // Renders one block in place; the MIDI buffer is handed to the plug-in.
    void render (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi);
    void render (juce::AudioBuffer<float>& block);
    // Renders a block of silence or of a constant value.
    juce::AudioBuffer<float> renderConstant (float value, int numSamples = -1);

    juce::MemoryBlock save();
    void restore (const juce::MemoryBlock& chunk);
    void restore (const void* data, int size);

    int numChannels = 2;
    double sampleRate = 48000.0;
    int blockSize = 512;
    FixedPlayHead playHead;

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    std::unique_ptr<BryndleFXProcessor> processor;
};

// The chunk text of a state as XML (without the binary wrapper).
juce::String chunkXml (const juce::MemoryBlock& chunk);
juce::MemoryBlock makeChunk (const juce::String& xmlText);
} // namespace testhost

// The test-only seam into the processor's audio-thread state.
struct ProcessorTestAccess
{
    static bryndle::DriftMod& driftMod (BryndleFXProcessor& fx, int slot) { return slot == 0 ? fx.driftModA : fx.driftModB; }
    static bryndle::SharedFilter& sharedFilter (BryndleFXProcessor& fx) { return fx.sharedFilter; }
    static juce::AudioBuffer<float>& dryBuffer (BryndleFXProcessor& fx) { return fx.dryBuffer; }
    static auto& inputGainSmoother (BryndleFXProcessor& fx) { return fx.inputGainSmoother; }
    static auto& outputGainSmoother (BryndleFXProcessor& fx) { return fx.outputGainSmoother; }
    static double oscillationSeconds (const BryndleFXProcessor& fx) { return fx.oscillationSeconds; }
    static double sampleRate (const BryndleFXProcessor& fx) { return fx.sampleRate; }
    static int pendingSliceTrigger (const BryndleFXProcessor& fx) { return fx.pendingSliceTrigger.load(); }
};
