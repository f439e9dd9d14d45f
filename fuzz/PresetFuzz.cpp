// Feeds preset files to the preset reader: each input becomes the one user
// preset file in a private preset folder and is applied, which reads the file
// as the scan does.
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
juce::File presetFile;

int userEntry (const PresetManager& pm)
{
    for (int i = 0; i < pm.presets.size(); ++i)
        if (! pm.presets[i].isFactory)
            return i;
    return -1;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    char home[] = "/tmp/bryndle-fuzz-XXXXXX";
    if (mkdtemp (home) == nullptr)
        std::abort();
    setenv ("HOME", home, 1);
    unsetenv ("XDG_CONFIG_HOME");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never destroyed: JUCE's own shutdown at exit would run after these
    // statics and free its singletons twice.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& fx = *new BryndleFXProcessor();
    juce::ignoreUnused (juce);
    static const int index = [] {
        auto dir = PresetManager::userPresetDir();
        dir.createDirectory();
        presetFile = dir.getChildFile ("fuzz.brdl");
        presetFile.replaceWithText ("<BryndlePreset name=\"fuzz\"/>");
        fx.presetManager.rescan();
        return userEntry (fx.presetManager);
    }();
    if (index < 0)
        std::abort();

    presetFile.replaceWithData (data, size);
    fx.presetManager.applyPreset (index);

    for (auto* p : fx.getParameters())
        if (! std::isfinite (p->getValue()))
            __builtin_trap();
    return 0;
}
