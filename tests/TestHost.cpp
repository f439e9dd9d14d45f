/*
 * Implements the test host: it owns one processor made by the plugin factory, gives it a bus
 * layout and a play head, and passes parameter changes, audio blocks and state chunks through to
 * it. chunkXml and makeChunk read and write the chunk framing: four magic bytes, a little-endian
 * length, the UTF-8 text and a closing zero.
 */
#include "TestHost.h"

namespace testhost
{
Host::Host (int channels, double rate, int block, bool doPrepare)
    : juceInit (std::make_unique<juce::ScopedJuceInitialiser_GUI>())
{
    // A factory result that is not a BryndleFXProcessor becomes null here.
    processor.reset (dynamic_cast<BryndleFXProcessor*> (createPluginFilter()));
    setLayout (channels);
    processor->setPlayHead (&playHead);
    sampleRate = rate;
    blockSize = block;
    // An unprepared host still records rate and block size, so a later prepare (sampleRate,
    // blockSize) can reuse them.
    if (doPrepare)
        prepare (rate, block);
}

Host::~Host()
{
    // Released in the destructor body, before any member is destroyed, so the processor goes while
    // the JUCE initialiser still exists.
    processor.reset();
}

void Host::setLayout (int channels)
{
    numChannels = channels;
    // Any channel count other than 1 gives stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
}

void Host::prepare (double rate, int block)
{
    sampleRate = rate;
    blockSize = block;
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);
}

void Host::setTempo (std::optional<double> bpm)
{
    playHead.bpm = bpm;
}

void Host::set (const juce::String& id, float value)
{
    auto* param = processor->apvts.getParameter (id);
    jassert (param != nullptr);
    // value is in the parameter's own units and is converted to the 0..1 form that
    // setValueNotifyingHost takes.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float Host::get (const juce::String& id) const
{
    return processor->apvts.getRawParameterValue (id)->load();
}

void Host::render (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    processor->processBlock (block, midi);
}

void Host::render (juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    render (block, midi);
}

juce::AudioBuffer<float> Host::renderConstant (float value, int numSamples)
{
    // A negative numSamples means the host's block size.
    juce::AudioBuffer<float> block (numChannels, numSamples < 0 ? blockSize : numSamples);
    for (int c = 0; c < block.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), value, block.getNumSamples());
    render (block);
    return block;
}

juce::MemoryBlock Host::save()
{
    juce::MemoryBlock mb;
    processor->getStateInformation (mb);
    return mb;
}

void Host::restore (const juce::MemoryBlock& chunk)
{
    restore (chunk.getData(), (int) chunk.getSize());
}

void Host::restore (const void* data, int size)
{
    processor->setStateInformation (data, size);
}

juce::String chunkXml (const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() < 9)
        return {};
    // Skips the 8 header bytes and drops the trailing zero; a chunk under 9 bytes gives empty
    // text.
    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 9);
}

juce::MemoryBlock makeChunk (const juce::String& xmlText)
{
    juce::MemoryBlock mb;
    const auto utf8 = xmlText.toUTF8();
    // strlen counts UTF-8 bytes up to the first zero, so the length is in bytes, not characters.
    const auto len = (juce::uint32) std::strlen (utf8.getAddress());
    mb.append ("VC2!", 4);
    // The length is stored little-endian whatever the host byte order.
    const juce::uint32 le = juce::ByteOrder::swapIfBigEndian (len);
    mb.append (&le, 4);
    mb.append (utf8.getAddress(), len);
    const char zero = 0;
    mb.append (&zero, 1);
    return mb;
}
} // namespace testhost
