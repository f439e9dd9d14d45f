// Feeds host state chunks to setStateInformation. An input that begins with
// the wrapper's mark is handed over as it is; any other input is wrapped as
// the chunk's XML text, so most runs reach the reader.
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never destroyed: JUCE's own shutdown at exit would run after these
    // statics and free its singletons twice.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& fx = *new BryndleFXProcessor();
    juce::ignoreUnused (juce);

    juce::MemoryBlock chunk;
    if (size >= 4 && std::memcmp (data, "VC2!", 4) == 0)
    {
        chunk.append (data, size);
    }
    else
    {
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) size);
        chunk.append ("VC2!", 4);
        chunk.append (&length, 4);
        chunk.append (data, size);
        chunk.append ("", 1);
    }

    fx.setStateInformation (chunk.getData(), (int) chunk.getSize());

    // Whatever was installed saves again and holds no value that is not finite.
    juce::MemoryBlock saved;
    fx.getStateInformation (saved);
    for (auto* p : fx.getParameters())
        if (! std::isfinite (p->getValue()))
            __builtin_trap();

    // What was saved reads again: a second instance takes it. The mark holds a
    // control character, which no saved chunk can carry, so it survives only
    // when the reader refused the chunk.
    static auto& reopened = *new BryndleFXProcessor();
    const juce::String mark ("\x01not restored");
    reopened.setRootProperty ("presetName", mark);
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    if (reopened.getRootProperty ("presetName").toString() == mark)
        __builtin_trap();
    return 0;
}
