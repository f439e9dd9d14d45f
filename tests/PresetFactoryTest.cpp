/*
 * Checks the 50 factory preset files embedded through BinaryData against the kFactory table. The
 * table gives each file's name, preset name, category and parameter settings. The first test
 * compares each resource's name, order and exact bytes with text built from the table by
 * expectedText. The second tests lookups of unknown names. The last applies each preset over
 * parameters moved off their defaults and checks every parameter value. Resource names are the
 * file names with '.' replaced by '_'.
 */
#include "PresetTestSupport.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One factory file as it should be embedded. The table order must match the resource order,
// because the tests index both in parallel.
struct FactoryPreset
{
    const char* file;
    const char* name;
    const char* category;
    // Each pair is written as "id=value", and the two parts are split at the first '='.
    const char* settings; // "id=value" pairs in file order, values as written
};

// The 50 factory presets in resource order.
const FactoryPreset kFactory[] = {
    { "Ambient_BreathingSoil.brdl", "Breathing Soil", "Ambient",
      "algorithm=6 ot_loop=0.7 ot_speed=0.5 ot_feedback=0.92 ot_drive=0.2 mix=0.5 drift=0.3" },
    { "Ambient_CathedralofMoss.brdl", "Cathedral of Moss", "Ambient",
      "algorithm=7 po_decay=0.92 po_damping=0.25 po_shimmer=0.7 po_pitch=12 mix=0.5 width=1" },
    { "Ambient_DeepBryndle.brdl", "Deep Bryndle", "Ambient",
      "algorithm=9 gh_delay=850 gh_feedback=0.72 gh_diffusion=0.8 gh_pitch=-12 mix=0.45 width=1" },
    { "Ambient_FoggyMorning.brdl", "Foggy Morning", "Ambient",
      "algorithm=5 gl_stretch=0.06 gl_window=1500 gl_diffusion=0.7 gl_pitch=0 mix=0.8 width=1 drift=0.25" },
    { "Ambient_FrozenPond.brdl", "Frozen Pond", "Ambient",
      "algorithm=1 glut_pos=0.3 glut_size=420 glut_density=8 glut_pitch=0 glut_jitter=0.15 mix=0.7 width=0.85 lpf=9000" },
    { "Ambient_GlacialSunrise.brdl", "Glacial Sunrise", "Ambient",
      "algorithm=5 gl_stretch=0.05 gl_window=1200 gl_diffusion=0.6 gl_pitch=0 algorithm_b=8 po_decay_b=0.9 po_shimmer_b=0.75 po_pitch_b=12 mix_b=0.5 mix=0.75 drift=0.2" },
    { "Ambient_HyphaeBloom.brdl", "Hyphae Bloom", "Ambient",
      "algorithm=1 glut_pos=0.5 glut_size=220 glut_density=16 glut_pitch=7 glut_jitter=0.4 algorithm_b=8 po_decay_b=0.88 po_damping_b=0.3 po_shimmer_b=0.6 po_pitch_b=12 mix_b=0.55 mix=0.6 drift=0.3 scale=4" },
    { "Ambient_ShimmerVeil.brdl", "Shimmer Veil", "Ambient",
      "algorithm=7 po_decay=0.85 po_damping=0.2 po_shimmer=0.9 po_pitch=19 mix=0.4 width=1" },
    { "Ambient_SlowSpores.brdl", "Slow Spores", "Ambient",
      "algorithm=1 glut_pos=0.6 glut_size=420 glut_density=6 glut_pitch=-12 glut_jitter=0.6 mix=0.6 drift=0.5" },
    { "Ambient_SporeDrift.brdl", "Spore Drift", "Ambient",
      "algorithm=1 glut_pos=0.45 glut_size=280 glut_density=14 glut_pitch=0 glut_jitter=0.35 mix=0.55 width=0.9 drift=0.35" },
    { "Ambient_TapeGhosts.brdl", "Tape Ghosts", "Ambient",
      "algorithm=4 rl_speed=1 rl_wow=0.55 rl_flutter=0.2 rl_sat=0.45 algorithm_b=8 po_decay_b=0.85 po_damping_b=0.4 po_shimmer_b=0.5 po_pitch_b=12 mix_b=0.45 mix=0.65" },
    { "Ambient_UndergroundRiver.brdl", "Underground River", "Ambient",
      "algorithm=2 cr_start=0.1 cr_length=0.6 cr_speed=0.5 cr_smooth=0.7 mix=0.8 width=0.9 drift=0.4" },
    { "Broken_CollapsedTape.brdl", "Collapsed Tape", "Broken",
      "algorithm=4 rl_speed=0.25 rl_wow=1 rl_flutter=0.9 rl_sat=0.9 mix=1" },
    { "Broken_CrushedEcho.brdl", "Crushed Echo", "Broken",
      "algorithm=0 time=60 feedback=0.78 modrate=1.8 moddepth=0.9 mix=0.7" },
    { "Broken_DataRot.brdl", "Data Rot", "Broken",
      "algorithm=8 am_rate=16 am_reverse=0.6 am_retrig=0.8 am_pitchvar=18 mix=0.9" },
    { "Broken_FeedbackGarden.brdl", "Feedback Garden", "Broken",
      "algorithm=6 ot_loop=0.3 ot_speed=0.5 ot_feedback=1.02 ot_drive=0.5 mix=0.7" },
    { "Broken_TotalDecay.brdl", "Total Decay", "Broken",
      "algorithm=6 ot_loop=0.6 ot_speed=-1 ot_feedback=0.98 ot_drive=0.4 algorithm_b=10 gh_delay_b=700 gh_feedback_b=0.7 gh_diffusion_b=0.9 gh_pitch_b=-12 mix_b=0.55 mix=0.7 drift=0.6" },
    { "Broken_WrongSpeedBloom.brdl", "Wrong Speed Bloom", "Broken",
      "algorithm=4 rl_speed=0.5 rl_wow=0.6 rl_flutter=0.3 rl_sat=0.6 algorithm_b=11 sl_rate_b=6 sl_jump_b=0.7 sl_reverse_b=0.3 mix_b=0.5 mix=0.9" },
    { "Drums_BarcodePercussion.brdl", "Barcode Percussion", "Drums",
      "algorithm=3 bc_slices=16 bc_sync=8 bc_prob=0.8 bc_pitchvar=3 scale=3 mix=0.8" },
    { "Drums_BrokenBeatRepeater.brdl", "Broken Beat Repeater", "Drums",
      "algorithm=10 sl_sync=8 sl_jump=0.8 sl_reverse=0.25 sl_pitch=0 mix=0.9" },
    { "Drums_DubSkankEcho.brdl", "Dub Skank Echo", "Drums",
      "algorithm=0 time_sync=6 feedback=0.55 modrate=0.2 moddepth=0.25 mix=0.4 hpf=250 lpf=4000" },
    { "Drums_GhostHats.brdl", "Ghost Hats", "Drums",
      "algorithm=1 glut_pos=0.5 glut_size=40 glut_density=30 glut_pitch=0 glut_jitter=0.2 mix=0.5" },
    { "Drums_GlitchMarch.brdl", "Glitch March", "Drums",
      "algorithm=3 bc_slices=8 bc_sync=8 bc_prob=0.9 bc_pitchvar=0 algorithm_b=11 sl_sync_b=11 sl_jump_b=0.5 mix_b=0.45 mix=0.9" },
    { "Drums_HalftimeTape.brdl", "Halftime Tape", "Drums",
      "algorithm=4 rl_speed=0.5 rl_wow=0.2 rl_flutter=0.15 rl_sat=0.5 mix=1" },
    { "Drums_JungleCutter.brdl", "Jungle Cutter", "Drums",
      "algorithm=8 am_sync=8 am_reverse=0.4 am_retrig=0.55 am_pitchvar=5 mix=0.85" },
    { "Drums_PumpingReels.brdl", "Pumping Reels", "Drums",
      "algorithm=4 rl_speed=1 rl_wow=0.15 rl_flutter=0.5 rl_sat=0.7 mix=1" },
    { "Drums_RewindJunglist.brdl", "Rewind Junglist", "Drums",
      "algorithm=8 am_sync=5 am_reverse=0.7 am_retrig=0.3 am_pitchvar=2 mix=0.9" },
    { "Drums_StutterEngine.brdl", "Stutter Engine", "Drums",
      "algorithm=10 sl_sync=11 sl_jump=0.9 sl_reverse=0.1 mix=1" },
    { "Live_CutUpArtist.brdl", "Cut Up Artist", "Live",
      "algorithm=10 sl_sync=11 sl_jump=1 sl_reverse=0.4 mix=1" },
    { "Live_FreezePerformer.brdl", "Freeze Performer", "Live",
      "algorithm=2 cr_start=0 cr_length=0.35 cr_speed=1 cr_smooth=0.6 mix=1" },
    { "Live_LiveDubStation.brdl", "Live Dub Station", "Live",
      "algorithm=0 time_sync=5 feedback=0.62 modrate=0.3 moddepth=0.3 mix=0.5" },
    { "Live_LoopSculptor.brdl", "Loop Sculptor", "Live",
      "algorithm=6 ot_loop=0.5 ot_speed=1 ot_feedback=0.9 ot_drive=0.3 mix=0.9" },
    { "Live_MomentaryChaos.brdl", "Momentary Chaos", "Live",
      "algorithm=8 am_sync=8 am_reverse=0.5 am_retrig=0.6 am_pitchvar=7 mix=1" },
    { "Live_RiserMachine.brdl", "Riser Machine", "Live",
      "algorithm=5 gl_stretch=0.3 gl_window=600 gl_diffusion=0.5 gl_pitch=7 mix=0.7 drift=0.4" },
    { "Live_StageShimmer.brdl", "Stage Shimmer", "Live",
      "algorithm=7 po_decay=0.8 po_damping=0.35 po_shimmer=0.55 po_pitch=12 mix=0.35" },
    { "Texture_CaveDrips.brdl", "Cave Drips", "Texture",
      "algorithm=9 gh_delay=1500 gh_feedback=0.65 gh_diffusion=1 gh_pitch=-5 mix=0.5" },
    { "Texture_InsectChatter.brdl", "Insect Chatter", "Texture",
      "algorithm=3 bc_slices=32 bc_rate=14 bc_prob=0.7 bc_pitchvar=9 mix=0.7" },
    { "Texture_MagneticFields.brdl", "Magnetic Fields", "Texture",
      "algorithm=0 time=90 feedback=0.6 modrate=1.4 moddepth=0.8 mix=0.6" },
    { "Texture_MicroscopicWorld.brdl", "Microscopic World", "Texture",
      "algorithm=1 glut_pos=0.5 glut_size=25 glut_density=45 glut_pitch=7 glut_jitter=0.8 scale=3 mix=0.65" },
    { "Texture_BryndlishNetwork.brdl", "Bryndlish Network", "Texture",
      "algorithm=1 glut_pos=0.4 glut_size=150 glut_density=20 glut_pitch=0 glut_jitter=0.5 algorithm_b=10 gh_delay_b=520 gh_feedback_b=0.6 gh_diffusion_b=0.8 mix_b=0.5 mix=0.6 drift=0.45" },
    { "Texture_RustandDust.brdl", "Rust and Dust", "Texture",
      "algorithm=4 rl_speed=0.75 rl_wow=0.7 rl_flutter=0.6 rl_sat=0.8 mix=0.9" },
    { "Texture_StaticBloom.brdl", "Static Bloom", "Texture",
      "algorithm=3 bc_slices=24 bc_rate=10 bc_prob=0.75 bc_pitchvar=6 algorithm_b=8 po_decay_b=0.85 po_shimmer_b=0.6 po_pitch_b=12 mix_b=0.5 mix=0.6" },
    { "Texture_TundraWind.brdl", "Tundra Wind", "Texture",
      "algorithm=5 gl_stretch=0.04 gl_window=1800 gl_diffusion=0.9 gl_pitch=0 mix=0.85" },
    { "Vocal_ChoirofSpores.brdl", "Choir of Spores", "Vocal",
      "algorithm=7 po_decay=0.88 po_damping=0.3 po_shimmer=0.8 po_pitch=12 mix=0.45" },
    { "Vocal_GranularThroat.brdl", "Granular Throat", "Vocal",
      "algorithm=1 glut_pos=0.5 glut_size=120 glut_density=18 glut_pitch=0 glut_jitter=0.25 mix=0.5" },
    { "Vocal_OctaveBloom.brdl", "Octave Bloom", "Vocal",
      "algorithm=1 glut_pos=0.5 glut_size=180 glut_density=12 glut_pitch=12 glut_jitter=0.3 scale=4 mix=0.4" },
    { "Vocal_TapeVoiceMemo.brdl", "Tape Voice Memo", "Vocal",
      "algorithm=4 rl_speed=1 rl_wow=0.3 rl_flutter=0.35 rl_sat=0.6 mix=1 lpf=7500 hpf=150" },
    { "Vocal_UnderwaterVerse.brdl", "Underwater Verse", "Vocal",
      "algorithm=0 time=300 feedback=0.45 modrate=0.4 moddepth=0.4 algorithm_b=8 po_decay_b=0.82 po_damping_b=0.5 po_shimmer_b=0.4 po_pitch_b=12 mix_b=0.5 mix=0.45 lpf=5500" },
    { "Vocal_VocalChopper.brdl", "Vocal Chopper", "Vocal",
      "algorithm=10 sl_sync=8 sl_jump=0.6 sl_reverse=0.1 mix=0.8" },
    { "Vocal_WhisperTrails.brdl", "Whisper Trails", "Vocal",
      "algorithm=9 gh_delay=420 gh_feedback=0.6 gh_diffusion=0.7 gh_pitch=0 mix=0.4" },
};

// Splits on single spaces, which works because no id or value in the table contains a space. An
// empty settings string gives no entries.
juce::StringArray settingsOf (const FactoryPreset& p)
{
    return juce::StringArray::fromTokens (p.settings, " ", {});
}

// The exact text of a factory file: one-line root tag, two-space PARAM lines, LF ends.
std::string expectedText (const FactoryPreset& p)
{
    // For Breathing Soil, the text starts with the root tag holding formatVersion="1",
    // name="Breathing Soil", category="Ambient" and the fixed author and version attributes. Its
    // first PARAM line is two spaces, then <PARAM id="algorithm" value="6"/>. Every line ends with
    // a single LF.
    juce::String text;
    text << "<BryndlePreset formatVersion=\"1\" name=\"" << p.name << "\" category=\"" << p.category
         << "\" author=\"Studio Varnholt\" pluginVersion=\"2.0.0\">\n";
    for (const auto& s : settingsOf (p))
        text << "  <PARAM id=\"" << s.upToFirstOccurrenceOf ("=", false, false) << "\" value=\""
             << s.fromFirstOccurrenceOf ("=", false, false) << "\"/>\n";
    text << "</BryndlePreset>\n";
    return text.toStdString();
}
} // namespace

TEST (PresetFactory, ResourcesHoldTheFilesInTableOrder)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 50);
    for (int i = 0; i < 50; ++i)
    {
        const auto& p = kFactory[i];
        SCOPED_TRACE (p.file);
        // For example, "Ambient_BreathingSoil.brdl" becomes "Ambient_BreathingSoil_brdl".
        const auto resourceName = juce::String (p.file).replaceCharacter ('.', '_');
        EXPECT_EQ (juce::String (BinaryData::namedResourceList[i]), resourceName);
        EXPECT_STREQ (BinaryData::originalFilenames[i], p.file);

        // Starting at -1 shows that the lookup wrote the size.
        int size = -1;
        const char* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size);
        ASSERT_NE (data, nullptr);
        const auto expected = expectedText (p);
        ASSERT_EQ (size, (int) expected.size());
        EXPECT_EQ (std::string (data, (size_t) size), expected);
        // The byte just past the data must be a zero terminator, so the resource can also be read
        // as a C string.
        EXPECT_EQ (data[size], 0);
    }
}

TEST (PresetFactory, LookupsOfUnknownNamesFindNothing)
{
    // Null, empty, the original file name with its dot, and an unknown name all find nothing.
    // Starting size at 123 shows each failed lookup resets it to 0.
    for (const char* name : { (const char*) nullptr, "", "Ambient_BreathingSoil.brdl", "nope" })
    {
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
    // This lookup takes the resource name and returns the original file name. Giving it the name
    // without the "_brdl" part finds nothing.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("Ambient_BreathingSoil_brdl"), "Ambient_BreathingSoil.brdl");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Ambient_BreathingSoil"), nullptr);
}

// Every factory preset, applied after every parameter was moved off its
// default, sets exactly its own values and returns everything else (slot B
// included) to the default.
TEST (PresetFactory, EachPresetAppliesItsValuesOverTheDefaults)
{
    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;
    // The temporary home holds no files, so the list has only the factory entries.
    ASSERT_EQ (pm.presets.size(), 50);

    for (const auto& p : kFactory)
    {
        SCOPED_TRACE (p.name);
        // Moves each parameter away from its default by the same rule as in the apply tests: 0.9
        // if the default is below 0.5, otherwise 0.1.
        for (auto* param : fx.getParameters())
            param->setValueNotifyingHost (param->getDefaultValue() < 0.5f ? 0.9f : 0.1f);

        // The true argument asks for the factory entry of that name.
        const int index = presettest::indexOf (pm, p.name, true);
        ASSERT_GE (index, 0);
        EXPECT_EQ (pm.presets[index].category, juce::String (p.category));
        pm.applyPreset (index);
        EXPECT_EQ (pm.currentName(), juce::String (p.name));

        // Starts from every known id set to its default, then writes in the table's values.
        // Anything the preset does not name must therefore be back at its default, slot B
        // included.
        auto expected = presettest::snapshot (fx);
        for (auto& [id, value] : expected)
            value = presettest::defaultOf (fx, id);
        for (const auto& s : settingsOf (p))
        {
            const auto id = s.upToFirstOccurrenceOf ("=", false, false);
            // Every id in the table must already be a known parameter, so a misspelt id in a
            // factory file fails here.
            ASSERT_EQ (expected.count (id), 1u) << id;
            // For example, "po_decay=0.92" gives 0.92f, and "time_sync=6" gives 6.
            expected[id] = s.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        }
        for (const auto& [id, value] : presettest::snapshot (fx))
            EXPECT_NEAR (value, expected[id], 1e-4f * std::max (1.0f, std::abs (expected[id]))) << id;
    }
}
