// Loads the built LV2 bundle through JUCE's own LV2 host and holds it against
// the VST3 bundle: the same parameters with the same steps and value texts, the
// same audio for a deterministic setting, and a state that crosses between them.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
const juce::String pluginUri = "https://studiovarnholt.com/plugins/bryndle-fx";
constexpr int numParams = 116;
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The plug-in's own state chunk: "VC2!", the XML's length, the XML, a zero byte.
juce::MemoryBlock makeChunk (const juce::String& xml)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), chunk);
    return chunk;
}

// The plug-in's chunk at the start of a block that may carry more after it
// (the VST3 wrapper appends its own data).
juce::MemoryBlock leadingChunk (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9 || std::memcmp (block.getData(), "VC2!", 4) != 0)
        return {};
    const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
    return { block.getData(), juce::jmin ((size_t) length + 9, block.getSize()) };
}

// JUCE's VST3 host keeps the plug-in's component state as base64 in its XML.
juce::MemoryBlock chunkFromVst3State (const juce::MemoryBlock& state)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return leadingChunk (component);
}

juce::MemoryBlock vst3StateFromChunk (const juce::MemoryBlock& chunk)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

// JUCE's LV2 host keeps a Turtle state in which the wrapper stored the chunk,
// base64 as JUCE writes it, as one string property.
const juce::String stateKey = "<" + pluginUri + ":StateString>";

juce::Range<int> chunkTextIn (const juce::String& state)
{
    const auto key = state.indexOf (stateKey);
    if (key < 0)
        return {};
    const auto open = state.indexOfChar (key, '"');
    const auto close = state.indexOfChar (open + 1, '"');
    return { open + 1, close };
}

juce::MemoryBlock chunkFromLv2State (const juce::MemoryBlock& state)
{
    const auto text = state.toString();
    const auto range = chunkTextIn (text);
    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (text.substring (range.getStart(), range.getEnd()));
    return chunk;
}

// A state of the LV2 instance with its chunk replaced.
juce::MemoryBlock lv2StateFromChunk (const juce::MemoryBlock& ownState, const juce::MemoryBlock& chunk)
{
    const auto text = ownState.toString();
    const auto range = chunkTextIn (text);
    const auto replaced = text.replaceSection (range.getStart(), range.getLength(), chunk.toBase64Encoding());
    return { replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() };
}

// The plug-in's parameter IDs as each host names them. JUCE's LV2 host lists
// the parameters by group and then by IRI (LV2 declares no order) and names
// each by its IRI; the VST3 host names each by the number the VST3 wrapper
// derives from the ID (its text hash with the top bit cleared).
juce::String plugInId (juce::AudioProcessorParameter* param)
{
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param);
    if (hosted == nullptr)
        return {};
    const auto id = hosted->getParameterID();
    return id.startsWith ("des:" + pluginUri + ":") ? id.fromLastOccurrenceOf (":", false, false) : juce::String();
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto vst3Id = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    for (auto* param : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            if (plugInId (param) == id || hosted->getParameterID() == vst3Id)
                return param;
    return nullptr;
}

// The IDs of the plug-in's own parameters, as the LV2 host lists them.
juce::StringArray plugInIds (juce::AudioPluginInstance& viaLv2)
{
    juce::StringArray ids;
    for (auto* param : viaLv2.getParameters())
        if (plugInId (param).isNotEmpty())
            ids.add (plugInId (param));
    return ids;
}

struct Lv2HostCheck : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI init;
    juce::TemporaryFile home;
    juce::String oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    std::unique_ptr<juce::LV2PluginFormat> lv2;
    juce::VST3PluginFormat vst3;
    std::unique_ptr<juce::AudioPluginInstance> viaLv2, viaVst3;

    void SetUp() override
    {
        // JUCE's LV2 host also reads ~/.lv2 when it starts: a copy of the
        // plug-in installed there must not stand in for the one just built.
        // The plug-in's user presets live under the same home.
        ASSERT_TRUE (home.getFile().createDirectory());
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        lv2 = std::make_unique<juce::LV2PluginFormat>();
        // JUCE's LV2 host ignores LV2_PATH: it is given the build's folder.
        lv2->searchPathsForPlugins (juce::FileSearchPath (juce::File (BRYNDLE_LV2_BUNDLE).getParentDirectory().getFullPathName()), true, false);

        viaLv2 = loadLv2();
        viaVst3 = loadVst3();
        ASSERT_NE (viaLv2, nullptr) << BRYNDLE_LV2_BUNDLE;
        ASSERT_NE (viaVst3, nullptr) << BRYNDLE_VST3_BUNDLE;
    }

    void TearDown() override
    {
        viaLv2.reset();
        viaVst3.reset();
        lv2.reset();
        home.getFile().deleteRecursively();
        setenv ("HOME", oldHome.toRawUTF8(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& id)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, id);
        if (found.isEmpty())
            return nullptr;
        juce::String error;
        auto plugin = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
        if (plugin != nullptr)
            plugin->prepareToPlay (rate, blockSize);
        return plugin;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadLv2() { return load (*lv2, pluginUri); }
    std::unique_ptr<juce::AudioPluginInstance> loadVst3() { return load (vst3, BRYNDLE_VST3_BUNDLE); }

    static bool isLv2 (juce::AudioPluginInstance& plugin) { return plugin.getPluginDescription().pluginFormatName == "LV2"; }

    // The plug-in's own chunk, saved or restored through the host's state.
    static juce::MemoryBlock savedChunk (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return isLv2 (plugin) ? chunkFromLv2State (state) : chunkFromVst3State (state);
    }

    static void restoreChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
    {
        juce::MemoryBlock state;
        if (isLv2 (plugin))
        {
            plugin.getStateInformation (state);
            state = lv2StateFromChunk (state, chunk);
        }
        else
        {
            state = vst3StateFromChunk (chunk);
        }
        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    // Renders blocks of a fixed test signal; returns every output sample.
    static std::vector<float> render (juce::AudioPluginInstance& plugin, int numBlocks)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, 0.4f * std::sin ((float) (b * blockSize + i) * (0.031f + 0.007f * (float) c)));
            plugin.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.insert (out.end(), block.getReadPointer (c), block.getReadPointer (c) + blockSize);
        }
        return out;
    }

    // Under LV2 the host learns the plug-in's parameter values from what the
    // plug-in sends during a block; one short silent block lets it hear them.
    static void letHostHear (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> block (2, 16);
        block.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (block, midi);
    }

    // What each host shows for a normalised value. The hosts normalise
    // differently (JUCE's LV2 host linearly over the declared range, the VST3
    // host with the parameter's own skew), so values are compared as shown:
    // switches, choices and whole numbers by their step, other numbers by the
    // number they show.
    static void expectSameShown (juce::AudioProcessorParameter& l, float lValue,
                                 juce::AudioProcessorParameter& v, float vValue)
    {
        if (v.isDiscrete())
        {
            ASSERT_EQ (l.getNumSteps(), v.getNumSteps());
            const auto last = (float) (v.getNumSteps() - 1);
            EXPECT_EQ (juce::roundToInt (lValue * last), juce::roundToInt (vValue * last));
            return;
        }
        const auto lText = l.getText (lValue, 100);
        const auto vText = v.getText (vValue, 100);
        const auto shown = vText.getDoubleValue();
        EXPECT_NEAR (lText.getDoubleValue(), shown, 1e-5 * std::max (1.0, std::abs (shown))) << lText << " / " << vText;
    }

    static void expectSameValues (juce::AudioPluginInstance& viaLv2, juce::AudioPluginInstance& viaVst3)
    {
        for (const auto& id : plugInIds (viaLv2))
        {
            SCOPED_TRACE (id.toStdString());
            auto* l = findParameter (viaLv2, id);
            auto* v = findParameter (viaVst3, id);
            expectSameShown (*l, l->getValue(), *v, v->getValue());
        }
    }
};

// A setting that every run renders alike: delay, filters and widths, no drift.
const juce::String deterministicSetting =
    R"(<PARAMS stateVersion="2">
         <PARAM id="mix" value="0.6"/><PARAM id="hpf" value="120"/><PARAM id="lpf" value="6000"/>
         <PARAM id="reso" value="1.1"/><PARAM id="in_gain" value="3"/><PARAM id="out_gain" value="-2"/>
         <PARAM id="time" value="45"/><PARAM id="feedback" value="0.55"/><PARAM id="width" value="0.4"/>
         <PARAM id="algorithm_b" value="8"/><PARAM id="mix_b" value="0.5"/>
       </PARAMS>)";
} // namespace

TEST_F (Lv2HostCheck, ListsTheSameParametersWithTheSameTexts)
{
    // The LV2 host adds only its bypass to the plug-in's own parameters.
    const auto ids = plugInIds (*viaLv2);
    ASSERT_EQ (ids.size(), numParams);
    EXPECT_EQ (viaLv2->getParameters().size(), numParams + 1);
    EXPECT_EQ (viaLv2->getName(), "Bryndle FX");

    int choices = 0, switches = 0;
    for (const auto& id : ids)
    {
        SCOPED_TRACE (id.toStdString());
        auto* l = findParameter (*viaLv2, id);
        auto* v = findParameter (*viaVst3, id);
        ASSERT_NE (v, nullptr);
        EXPECT_EQ (l->getName (100), v->getName (100));
        EXPECT_EQ (l->isDiscrete(), v->isDiscrete());
        expectSameShown (*l, l->getDefaultValue(), *v, v->getDefaultValue());
        expectSameShown (*l, l->getValue(), *v, v->getValue());
        if (! v->isDiscrete())
            continue;

        // Every switch, choice and whole number shows the same text in both
        // hosts ("POOLS" at index 7).
        ASSERT_EQ (l->getNumSteps(), v->getNumSteps());
        const auto last = (float) (v->getNumSteps() - 1);
        for (int step = 0; step < v->getNumSteps(); ++step)
            EXPECT_EQ (l->getText ((float) step / last, 100), v->getText ((float) step / last, 100)) << step;
        choices += (l->isBoolean() || id.startsWith ("bc_slices")) ? 0 : 1;
        switches += l->isBoolean() ? 1 : 0;
    }
    EXPECT_EQ (choices, 13);
    EXPECT_EQ (switches, 3);
    EXPECT_EQ (findParameter (*viaLv2, "algorithm")->getText (7.0f / 10.0f, 100), "POOLS");
}

TEST_F (Lv2HostCheck, RendersTheSameAudioAsTheVst3)
{
    const auto chunk = makeChunk (deterministicSetting);
    restoreChunk (*viaLv2, chunk);
    restoreChunk (*viaVst3, chunk);

    const auto a = render (*viaLv2, 200);
    const auto b = render (*viaVst3, 200);
    ASSERT_EQ (a.size(), b.size());
    size_t differing = 0;
    float peak = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        differing += a[i] != b[i] ? 1 : 0;
        peak = std::max (peak, std::abs (a[i]));
    }
    EXPECT_EQ (differing, 0u);
    EXPECT_GT (peak, 0.05f); // the setting is heard, not silence
}

TEST_F (Lv2HostCheck, StateCrossesBetweenTheFormats)
{
    {
        SCOPED_TRACE ("VST3 to LV2");
        restoreChunk (*viaVst3, makeChunk (deterministicSetting));
        auto target = loadLv2();
        restoreChunk (*target, savedChunk (*viaVst3));
        letHostHear (*target);
        expectSameValues (*target, *viaVst3);
        EXPECT_NEAR (findParameter (*target, "mix")->getValue(), 0.6f, 1e-6f);
    }
    {
        SCOPED_TRACE ("LV2 to VST3");
        // Moved by the host this time, so the chunk carries a value the host set.
        findParameter (*viaLv2, "algorithm")->setValueNotifyingHost (7.0f / 10.0f); // POOLS
        letHostHear (*viaLv2);
        auto target = loadVst3();
        restoreChunk (*target, savedChunk (*viaLv2));
        expectSameValues (*viaLv2, *target);
        EXPECT_EQ (findParameter (*target, "algorithm")->getCurrentValueAsText(), "POOLS");
    }
}
