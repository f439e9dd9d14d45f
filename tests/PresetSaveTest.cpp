#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>

namespace
{
using presettest::fileNamesIn;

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

TEST (PresetSave, FailedSavesChangeNothingAndSayWhy)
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

    // Nothing left once white space and what a document cannot hold are gone.
    for (const auto* blank : { " \t ", "\x1b\x01 \x1f" })
    {
        const auto result = pm.saveUserPreset (blank, "Ambient");
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "A preset needs a name.");
        EXPECT_FALSE (dir.exists());
        expectUnchanged ("blank name");
    }

    // A file where the folder should be.
    ASSERT_TRUE (dir.getParentDirectory().createDirectory());
    ASSERT_TRUE (dir.replaceWithText ("not a folder"));
    auto result = pm.saveUserPreset ("Blocked", "Live");
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "The folder " + dir.getFullPathName() + " could not be created: File exists");
    EXPECT_FALSE (dir.isDirectory());
    expectUnchanged ("folder blocked");

    // A folder that cannot be written: an earlier preset in it keeps its content.
    ASSERT_TRUE (dir.deleteFile());
    ASSERT_TRUE (pm.saveUserPreset ("Blocked", "Live").wasOk());
    const auto earlier = dir.getChildFile ("Live_Blocked.brdl").loadFileAsString();
    host.set ("mix", 0.7f);
    const auto state = host.save();
    {
        presettest::ReadOnlyFolder readOnly (home, dir);
        ASSERT_TRUE (readOnly.holds()) << "could not make the folder read-only";
        for (const auto* name : { "Blocked", "Other" })
        {
            result = pm.saveUserPreset (name, "Live");
            EXPECT_TRUE (result.failed());
            EXPECT_EQ (result.getErrorMessage(), "The preset could not be written to the folder " + dir.getFullPathName() + ": Permission denied");
        }
    }
    EXPECT_EQ (fileNamesIn (dir), juce::StringArray ("Live_Blocked.brdl"));
    EXPECT_EQ (dir.getChildFile ("Live_Blocked.brdl").loadFileAsString(), earlier);
    EXPECT_EQ (host.save(), state);
    EXPECT_EQ (pm.lastPresetName, "Blocked");
    EXPECT_EQ (pm.presets.size(), 51);
}

// Names that the file-name rule maps to one file each keep a file of their own;
// what stands in the way is left as it was.
TEST (PresetSave, NamesThatShareAFileNameKeepTheirOwnFiles)
{
    const auto repeat = [] (const char* utf8, int n) { return juce::String::repeatedString (juce::CharPointer_UTF8 (utf8), n); };
    const auto cut = juce::String::repeatedString ("c", 120); // "Texture_" and this fill the 128 characters
    const auto wide = repeat ("\xe6\x97\xa5", 80);              // cut by its bytes to 74 characters
    const struct
    {
        const char* what;
        juce::String category, name, fileName;
    } steps[] = {
        { "first of two", "Live", "Kick/2", "Live_Kick2.brdl" },
        { "a removed character", "Live", "Kick2", "Live_Kick2 (2).brdl" },
        { "the first again", "Live", "Kick/2", "Live_Kick2.brdl" },
        { "the second again", "Live", "Kick2", "Live_Kick2 (2).brdl" },
        { "a third", "Live", "Kick:2", "Live_Kick2 (3).brdl" },
        { "category and name joined alike", "Live_X", "Pad", "Live_X_Pad.brdl" },
        { "the other way round", "Live", "X_Pad", "Live_X_Pad (2).brdl" },
        { "long", "Texture", cut + "one", "Texture_" + cut + ".brdl" },
        { "long, cut alike", "Texture", cut + "two", "Texture_" + cut + " (2).brdl" },
        { "wide", "Ambient", wide + "a", "Ambient_" + repeat ("\xe6\x97\xa5", 74) + ".brdl" },
        { "wide, cut alike", "Ambient", wide + "b", "Ambient_" + repeat ("\xe6\x97\xa5", 72) + " (2).brdl" },
        { "a foreign file in the way", "Live", "Snare", "Live_Snare (2).brdl" },
        { "a folder in the way", "Live", "Hat", "Live_Hat (2).brdl" },
        { "a preset without a name in the way", "Live", "Ride", "Live_Ride (2).brdl" },
    };

    presettest::TempHome home;
    testhost::Host host;
    auto& pm = host.fx().presetManager;
    const auto dir = home.presetDir (true);
    const auto foreign = home.writePreset ("Live_Snare.brdl", "not a preset");
    const auto folder = dir.getChildFile ("Live_Hat.brdl");
    ASSERT_TRUE (folder.getChildFile ("keep").create().wasOk());
    // Listed under its file name, "Live_Ride", so it is no preset named "Ride".
    const auto unnamed = home.writePreset ("Live_Ride.brdl", "<BryndlePreset category=\"Live\"/>");

    std::map<std::pair<juce::String, juce::String>, float> mixOf;
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& step = steps[i];
        SCOPED_TRACE (step.what);
        const float mix = 0.01f * (float) (i + 1);
        host.set ("mix", mix);
        ASSERT_TRUE (pm.saveUserPreset (step.name, step.category).wasOk());
        mixOf[{ step.category, step.name }] = mix;

        const juce::File file (dir.getFullPathName() + "/" + step.fileName);
        ASSERT_TRUE (file.existsAsFile());
        // With "_temp", eight hex digits and ".brdl.tmp" for the temporary file written first.
        EXPECT_LE ((int) file.getFileNameWithoutExtension().getNumBytesAsUTF8() + 5 + 8 + 9, 255);
        const auto root = juce::parseXML (file);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getStringAttribute ("name"), step.name);
        EXPECT_EQ (root->getStringAttribute ("category"), step.category);
    }

    EXPECT_EQ (foreign.loadFileAsString(), "not a preset");
    EXPECT_TRUE (folder.getChildFile ("keep").existsAsFile());
    EXPECT_EQ (unnamed.loadFileAsString(), "<BryndlePreset category=\"Live\"/>");

    // Every preset is listed once, and applies its own values.
    pm.rescan();
    for (const auto& [key, mix] : mixOf)
    {
        SCOPED_TRACE (key.second);
        int listed = 0, index = -1;
        for (int i = 0; i < pm.presets.size(); ++i)
            if (! pm.presets[i].isFactory && pm.presets[i].category == key.first && pm.presets[i].name == key.second)
                ++listed, index = i;
        ASSERT_EQ (listed, 1);
        host.set ("mix", 0.9f);
        pm.applyPreset (index);
        EXPECT_FLOAT_EQ (host.get ("mix"), mix);
    }

    // A gap left by a deleted file: a save of a name stored past it still
    // finds its own file.
    ASSERT_TRUE (dir.getChildFile ("Live_Kick2.brdl").deleteFile());
    ASSERT_TRUE (pm.saveUserPreset ("Kick:2", "Live").wasOk());
    EXPECT_FALSE (dir.getChildFile ("Live_Kick2.brdl").exists());
    EXPECT_EQ (juce::parseXML (dir.getChildFile ("Live_Kick2 (3).brdl"))->getStringAttribute ("name"), "Kick:2");
}

// Names with characters that a preset document cannot hold, pasted or typed:
// the preset is stored without them, listed, and applies back, and the host's
// chunk that carries its name restores every setting.
TEST (PresetSave, HostileNamesAreSavedListedAppliedAndRestored)
{
    const auto ch = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    juce::String c0, c1;
    for (juce::juce_wchar c = 0x01; c <= 0x08; ++c)
        c0 += ch (c);
    for (juce::juce_wchar c = 0x0e; c <= 0x1f; ++c)
        c1 += ch (c);
    const auto longName = juce::String::repeatedString ("l", 300);
    const struct
    {
        const char* what;
        juce::String typed, saved;
    } cases[] = {
        { "an escape sequence", "Pasted\x1b[0m name", "Pasted[0m name" },
        { "U+0001 to U+0008", "a" + c0 + "b", "ab" },
        { "U+000B and U+000C", "Tab\x0b\x0cStop", "TabStop" },
        { "U+000E to U+001F", "c" + c1 + "d", "cd" },
        { "white space behind a removed character", " \x1b Lead \x7f", "Lead \x7f" },
        { "tab, line feed and carriage return stay", "Line\tone\r\ntwo", "Line\tone\r\ntwo" },
        { "U+FFFE and U+FFFF", "No" + ch (0xfffe) + "n" + ch (0xffff) + "char", "Nonchar" },
        { "a lone surrogate", "Half" + ch (0xd800) + "pair" + ch (0xdfff), "Halfpair" },
        { "an emoji", juce::CharPointer_UTF8 ("Moss \xf0\x9f\x8c\xb1"), juce::CharPointer_UTF8 ("Moss \xf0\x9f\x8c\xb1") },
        { "a right-to-left mark", juce::CharPointer_UTF8 ("\xe2\x80\x8f\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"),
          juce::CharPointer_UTF8 ("\xe2\x80\x8f\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d") },
        { "quotes, slashes and markup", "\"<a href='x'>\\/&amp;", "\"<a href='x'>\\/&amp;" },
        { "300 characters", longName, longName },
    };

    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        host.set ("mix", 0.05f * (float) (i + 1));
        host.set ("algorithm", (float) (i % 11));
        host.set ("hpf", 100.0f + 10.0f * (float) i);
        const auto values = presettest::snapshot (fx);

        ASSERT_TRUE (pm.saveUserPreset (c.typed, "Live\x1b").wasOk());
        EXPECT_EQ (pm.currentName(), c.saved);
        EXPECT_EQ (presettest::rootProperty (fx, "presetName"), c.saved);
        const int index = presettest::indexOf (pm, c.saved, false);
        ASSERT_GE (index, 0) << "not listed";
        EXPECT_EQ (pm.presets[index].category, "Live");

        // A new instance restores every setting and the name from the chunk.
        testhost::Host reopened;
        reopened.restore (host.save());
        EXPECT_EQ (presettest::snapshot (reopened.fx()), values);
        EXPECT_EQ (reopened.fx().presetManager.currentName(), c.saved);

        host.set ("mix", 1.0f);
        host.set ("hpf", 20.0f);
        pm.applyPreset (index);
        EXPECT_EQ (presettest::snapshot (fx), values);
        EXPECT_EQ (pm.currentName(), c.saved);
    }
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
