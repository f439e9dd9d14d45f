// Loads the built VST3 bundle through JUCE's own VST3 host, as a DAW would, and
// checks what a host sees: identity, buses, parameters, rendering and state.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
juce::String bundlePath;

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*found[0], rate, block, error);
}

struct HostCheck : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI init;
};
} // namespace

TEST_F (HostCheck, LoadsAsAStereoEffectWithItsParameters)
{
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr) << bundlePath;
    EXPECT_EQ (plugin->getName(), "Bryndle FX");
    // The version in the host's plug-in list is the one the editor's badge
    // ("v2.0") and the user presets it saves ("2.0.2") show.
    EXPECT_EQ (plugin->getPluginDescription().version, "2.0.2");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 5.0);

    // The host lists the plug-in's own parameters first, in creation order.
    const auto params = plugin->getParameters();
    ASSERT_GE (params.size(), 116);
    EXPECT_EQ (params[0]->getName (100), "On");
    EXPECT_EQ (params[115]->getName (100), "B: SL Sync");

    // "Slices" is a whole number from 2 to 32: thirty steps (the host's step
    // count plus one), its default 8 and its texts as before.
    int slices = 0;
    for (auto* param : params)
    {
        if (param->getName (100) != "Slices" && param->getName (100) != "B: Slices")
            continue;
        ++slices;
        EXPECT_TRUE (param->isDiscrete());
        EXPECT_EQ (param->getNumSteps(), 31);
        EXPECT_FLOAT_EQ (param->getDefaultValue(), 6.0f / 30.0f);
        EXPECT_EQ (param->getText (param->getDefaultValue(), 100), "8");
        EXPECT_EQ (param->getText (1.0f, 100), "32");
    }
    EXPECT_EQ (slices, 2);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (mono));
}

TEST_F (HostCheck, RendersAndRestoresItsState)
{
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr) << bundlePath;
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 100; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                block.setSample (c, i, 0.5f * std::sin ((float) (b * 512 + i) * 0.05f));
        plugin->processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_LE (std::abs (block.getSample (c, i)), 0.97f);
    }

    auto* mix = plugin->getParameters()[2];
    mix->setValueNotifyingHost (0.8f);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto second = loadPlugin (48000.0, 512);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (second->getParameters()[2]->getValue(), 0.8f, 1e-6f);
    plugin->releaseResources();
}

TEST_F (HostCheck, OpensAndClosesItsEditor)
{
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr) << bundlePath;
    ASSERT_TRUE (plugin->hasEditor());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // The plug-in's own window at its default scale, not a generic editor.
        EXPECT_EQ (editor->getWidth(), 900);
        EXPECT_EQ (editor->getHeight(), 620);
        if (const char* display = std::getenv ("DISPLAY"); display != nullptr && *display != 0)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            EXPECT_TRUE (editor->isShowing());
        }
    }
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (argc > 1)
        bundlePath = argv[1];
    return RUN_ALL_TESTS();
}
