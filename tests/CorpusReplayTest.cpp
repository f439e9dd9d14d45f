// Replays every input that ever hung, crashed or misled a reader (and every
// crash the fuzz targets find, once fixed): tests/corpus/chunk holds host
// chunks, tests/corpus/preset holds preset files. Under the sanitizer build
// this also shows that none of them reads or writes out of bounds.
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
juce::Array<juce::File> corpus (const char* kind)
{
    auto files = juce::File (BRYNDLE_CORPUS_DIR).getChildFile (kind).findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

void expectFiniteParameters (BryndleFXProcessor& fx, const juce::File& input)
{
    for (auto* p : fx.getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue())) << input.getFileName() << ": " << p->getName (40);
}
} // namespace

TEST (CorpusReplay, HostChunks)
{
    const auto files = corpus ("chunk");
    ASSERT_FALSE (files.isEmpty());
    testhost::Host host;
    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        // A block of exactly the chunk's size, so a read past its end is one
        // the address sanitizer sees.
        const std::vector<char> exact (static_cast<const char*> (data.getData()), static_cast<const char*> (data.getData()) + data.getSize());
        EXPECT_NO_THROW (host.restore (exact.data(), (int) exact.size())) << file.getFileName();
        expectFiniteParameters (host.fx(), file);
        // What was installed saves, restores and plays.
        host.restore (host.save());
        const auto block = host.renderConstant (0.25f);
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (c, i))) << file.getFileName();
    }
}

TEST (CorpusReplay, PresetFiles)
{
    const auto files = corpus ("preset");
    ASSERT_FALSE (files.isEmpty());
    presettest::TempHome home;
    for (const auto& file : files)
        ASSERT_TRUE (file.copyFileTo (home.presetDir (true).getChildFile (file.getFileName())));

    // The scan at creation reads them all; each listed one applies.
    testhost::Host host;
    auto& pm = host.fx().presetManager;
    for (int i = 0; i < pm.presets.size(); ++i)
    {
        if (pm.presets[i].isFactory)
            continue;
        pm.applyPreset (i);
        expectFiniteParameters (host.fx(), pm.presets[i].file);
    }
}
