#include "PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray fileNamesIn (const juce::File& dir)
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

bool isAscii (const juce::MemoryBlock& data)
{
    for (size_t i = 0; i < data.getSize(); ++i)
        if ((unsigned char) data[i] >= 0x80)
            return false;
    return true;
}
} // namespace

TEST (PresetSave, WritesTheExactDocument)
{
    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;
    host.set ("algorithm", 6.0f);
    host.set ("gl_pitch", -12.0f);
    host.set ("drift", 0.3f);

    pm.saveUserPreset ("Breathing Soil", "Ambient");
    const auto file = home.presetDir().getChildFile ("Ambient_Breathing Soil.brdl");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_TRUE (isAscii (bytes));
    const auto text = bytes.toString();

    // Every line ends with CR LF, the last one included.
    EXPECT_EQ (text.replace ("\r\n", {}).indexOfAnyOf ("\r\n"), -1);
    EXPECT_TRUE (text.endsWith ("\r\n</BryndlePreset>\r\n"));
    const auto lines = juce::StringArray::fromLines (text);
    ASSERT_EQ (lines.size(), 4 + 116 + 2);
    EXPECT_EQ (lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_EQ (lines[1], "");
    EXPECT_EQ (lines[2], "<BryndlePreset formatVersion=\"1\" name=\"Breathing Soil\" category=\"Ambient\" author=\"User\"");
    // The wrapped attribute: the indent of the tag name plus one, then its own leading space.
    EXPECT_EQ (lines[3], juce::String::repeatedString (" ", 14) + " pluginVersion=\"2.0.2\">");
    EXPECT_EQ (lines[120], "</BryndlePreset>");

    // One element per parameter, in the state's order, with the writer's number form.
    const std::map<juce::String, juce::String> valueText = {
        { "algorithm", "6.0" },   { "in_gain", "0.0" },     { "gl_pitch", "-12.0" },
        { "lpf", "20000.0" },     { "width", "0.75" },      { "drift", "0.300000011920929" },
        { "reso", "0.7070000171661377" }, { "mix", "0.3499999940395355" },
    };
    int checked = 0;
    for (int i = 0; i < 116; ++i)
    {
        const auto id = fx.defaultState.getChild (i).getProperty ("id").toString();
        const auto& line = lines[4 + i];
        EXPECT_TRUE (line.startsWith ("  <PARAM id=\"" + id + "\" value=\"") && line.endsWith ("\"/>")) << line;
        if (auto it = valueText.find (id); it != valueText.end())
        {
            EXPECT_EQ (line, "  <PARAM id=\"" + id + "\" value=\"" + it->second + "\"/>");
            ++checked;
        }
    }
    EXPECT_EQ (checked, (int) valueText.size());

    // The saved preset becomes current and is listed after the factory presets of its category.
    EXPECT_EQ (pm.currentName(), "Breathing Soil");
    EXPECT_EQ (presettest::rootProperty (fx, "presetName"), "Breathing Soil");
    EXPECT_EQ (pm.lastPresetName, "Breathing Soil");
    ASSERT_EQ (pm.presets.size(), 51);
    EXPECT_EQ (pm.presets[12].file, file);
    EXPECT_EQ (pm.presets[12].name, "Breathing Soil");
    EXPECT_FALSE (pm.compareState.isValid());
    EXPECT_FALSE (pm.compareIsB);
    pm.applyNeighbour (+1);
    EXPECT_EQ (pm.currentName(), "Cathedral of Moss");
}

// Whatever the name and category, the file lands directly in the preset
// folder under the legal name, and the document keeps the texts as given.
TEST (PresetSave, FileNameRuleKeepsEverySaveInsideTheFolder)
{
    const juce::String longName = juce::String::repeatedString ("n", 200);
    const juce::String dottedName = juce::String::repeatedString ("a", 190) + ".tail";
    const juce::String unicodeName = juce::CharPointer_UTF8 ("Ma\xc3\xb1" "ana & <Co>");
    const struct
    {
        juce::String category, name, fileName, nameAttribute;
    } cases[] = {
        { "Ambient", "  Breathing Soil \t", "Ambient_Breathing Soil.brdl", "Breathing Soil" },
        { " Drums ", "Kit", " Drums _Kit.brdl", "Kit" },
        { "", "Loose", "_Loose.brdl", "Loose" },
        { "Live", "a/b:c?d", "Live_abcd.brdl", "a/b:c?d" },
        { "Vocal", "\"#@,;:<>*^|?\\/ok", "Vocal_ok.brdl", "\"#@,;:<>*^|?\\/ok" },
        { "~", "Home", "~_Home.brdl", "Home" },
        { "~/..", "Up", "~.._Up.brdl", "Up" },
        { "../..", "Down", "...._Down.brdl", "Down" },
        { "Texture", longName, "Texture_" + longName.substring (0, 120) + ".brdl", longName },
        { "Texture", dottedName, "Texture_" + juce::String::repeatedString ("a", 115) + ".tail.brdl", dottedName },
        { "Ambient", unicodeName, "Ambient_" + juce::String (juce::CharPointer_UTF8 ("Ma\xc3\xb1" "ana & Co.brdl")), unicodeName },
    };

    presettest::TempHome home;
    testhost::Host host;
    auto& pm = host.fx().presetManager;
    const auto dir = home.presetDir();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::StringArray expectedFiles;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        pm.saveUserPreset (c.name, c.category);
        expectedFiles.add (c.fileName);
        expectedFiles.sort (false);
        EXPECT_EQ (fileNamesIn (dir), expectedFiles);
        EXPECT_FALSE (juce::File (cwd.getFullPathName() + "/" + c.fileName).exists());

        const auto file = juce::File (dir.getFullPathName() + "/" + c.fileName);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_TRUE (isAscii (bytes));
        const auto root = juce::parseXML (bytes.toString());
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getStringAttribute ("name"), c.nameAttribute);
        EXPECT_EQ (root->getStringAttribute ("category"), c.category);

        EXPECT_EQ (pm.currentName(), c.nameAttribute);
        const int listed = presettest::indexOf (pm, c.nameAttribute, false);
        ASSERT_GE (listed, 0);
        EXPECT_EQ (pm.presets[listed].file, file);
    }
    EXPECT_EQ (fileNamesIn (home.dir), juce::StringArray (".config"));

    // An empty category ranks after every known one.
    EXPECT_GT (presettest::indexOf (pm, "Loose", false), presettest::indexOf (pm, "Wrong Speed Bloom", true));
}

TEST (PresetSave, FailedSavesChangeNothing)
{
    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;
    pm.applyPreset (0);
    host.set ("mix", 0.2f);
    const auto before = host.save();
    const auto dir = home.presetDir();

    const auto expectUnchanged = [&] (const char* what) {
        SCOPED_TRACE (what);
        EXPECT_EQ (host.save(), before);
        EXPECT_EQ (pm.lastPresetName, "Breathing Soil");
        EXPECT_EQ (pm.presets.size(), 50);
    };

    pm.saveUserPreset (" \t ", "Ambient");
    EXPECT_FALSE (dir.exists());
    expectUnchanged ("blank name");

    // A file where the folder should be.
    ASSERT_TRUE (dir.getParentDirectory().createDirectory());
    ASSERT_TRUE (dir.replaceWithText ("not a folder"));
    pm.saveUserPreset ("Blocked", "Live");
    EXPECT_FALSE (dir.isDirectory());
    expectUnchanged ("folder blocked");

    // A folder (not empty) where the file should be: every move fails.
    ASSERT_TRUE (dir.deleteFile());
    const auto blocker = dir.getChildFile ("Live_Blocked.brdl");
    ASSERT_TRUE (blocker.createDirectory());
    ASSERT_TRUE (blocker.getChildFile ("keep").replaceWithText ("x"));
    pm.saveUserPreset ("Blocked", "Live");
    EXPECT_EQ (fileNamesIn (dir), juce::StringArray ("Live_Blocked.brdl"));
    EXPECT_TRUE (blocker.getChildFile ("keep").existsAsFile());
    expectUnchanged ("target blocked");
}

TEST (PresetSave, SavingTwiceOverwritesAndTheFileAppliesBack)
{
    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;

    host.set ("mix", 0.2f);
    pm.saveUserPreset ("Twice", "Live");
    host.set ("mix", 0.8f);
    host.set ("algorithm_b", 3.0f);
    host.set ("sl_rate_b", 12.0f);
    pm.saveUserPreset ("Twice", "Live");
    const auto saved = presettest::snapshot (fx);

    EXPECT_EQ (fileNamesIn (home.presetDir()), juce::StringArray ("Live_Twice.brdl"));
    EXPECT_TRUE (home.presetDir().getChildFile ("Live_Twice.brdl").loadFileAsString().contains (
        "<PARAM id=\"mix\" value=\"0.800000011920929\"/>"));
    ASSERT_EQ (pm.presets.size(), 51);

    for (auto* p : fx.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
    pm.applyPreset (presettest::indexOf (pm, "Twice", false));
    for (const auto& [id, value] : presettest::snapshot (fx))
        EXPECT_NEAR (value, saved.at (id), 1e-4f * std::max (1.0f, std::abs (value))) << id;
}
