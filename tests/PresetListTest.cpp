#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

using presettest::param;
using presettest::presetText;

namespace
{
const char* const kFactoryOrder[] = {
    "Breathing Soil", "Cathedral of Moss", "Deep Bryndle", "Foggy Morning", "Frozen Pond", "Glacial Sunrise",
    "Hyphae Bloom", "Shimmer Veil", "Slow Spores", "Spore Drift", "Tape Ghosts", "Underground River",
    "Barcode Percussion", "Broken Beat Repeater", "Dub Skank Echo", "Ghost Hats", "Glitch March",
    "Halftime Tape", "Jungle Cutter", "Pumping Reels", "Rewind Junglist", "Stutter Engine",
    "Choir of Spores", "Granular Throat", "Octave Bloom", "Tape Voice Memo", "Underwater Verse",
    "Vocal Chopper", "Whisper Trails",
    "Cut Up Artist", "Freeze Performer", "Live Dub Station", "Loop Sculptor", "Momentary Chaos",
    "Riser Machine", "Stage Shimmer",
    "Bryndlish Network", "Cave Drips", "Insect Chatter", "Magnetic Fields", "Microscopic World",
    "Rust and Dust", "Static Bloom", "Tundra Wind",
    "Collapsed Tape", "Crushed Echo", "Data Rot", "Feedback Garden", "Total Decay", "Wrong Speed Bloom",
};

const char* categoryOfFactoryIndex (int i)
{
    if (i < 12) return "Ambient";
    if (i < 22) return "Drums";
    if (i < 29) return "Vocal";
    if (i < 36) return "Live";
    if (i < 44) return "Texture";
    return "Broken";
}

juce::StringArray names (const PresetManager& pm)
{
    juce::StringArray result;
    for (const auto& p : pm.presets)
        result.add (p.name);
    return result;
}
} // namespace

TEST (PresetList, WithoutUserFolderHoldsTheFactoryPresetsInCategoryOrder)
{
    presettest::TempHome home;
    testhost::Host host;
    auto& pm = host.fx().presetManager;
    ASSERT_FALSE (home.presetDir().exists());
    ASSERT_EQ (pm.presets.size(), 50);
    for (int i = 0; i < 50; ++i)
    {
        const auto& p = pm.presets[i];
        EXPECT_EQ (p.name, juce::String (kFactoryOrder[i])) << i;
        EXPECT_EQ (p.category, juce::String (categoryOfFactoryIndex (i))) << i;
        EXPECT_TRUE (p.isFactory);
        EXPECT_TRUE (p.xmlText.startsWith ("<BryndlePreset formatVersion=\"1\" name=\"" + p.name + "\""));
        EXPECT_EQ (p.file, juce::File());
    }
    EXPECT_EQ (host.fx().presetManager.currentName(), "Init");
}

TEST (PresetList, UserPresetsAreSortedByRankKindAndName)
{
    presettest::TempHome home;
    home.writePreset ("a.brdl", presetText ("Aardvark", "Ambient"));            // after the factory Ambient
    home.writePreset ("b.brdl", presetText ("Deep Bryndle", "Ambient"));        // twin of a factory preset
    home.writePreset ("c.brdl", presetText ("aaa lower", "ambient"));           // unknown category: rank 999
    home.writePreset ("d.brdl", presetText ("Zulu", ""));                       // empty category: rank 999
    home.writePreset ("e.brdl", "<BryndlePreset name=\"No Category\"/>");       // defaults to Texture
    home.writePreset ("Unnamed One.brdl", "<bryndlepreset category=\"Live\"/>"); // tag case; name from the file
    home.writePreset ("f.brdl", presetText ("Mid", "Odd"));                     // rank 999, between the others by name
    // Not listed: another extension, a sub-folder, another root, broken XML.
    home.writePreset ("notes.txt", presetText ("Text File", "Ambient"));
    home.presetDir().getChildFile ("folder.brdl").createDirectory();
    home.writePreset ("g.brdl", "<PARAMS><PARAM id=\"mix\" value=\"1\"/></PARAMS>");
    home.writePreset ("h.brdl", "<BryndlePreset name=\"Broken\" category=\"Ambient\"><PARAM id=\"mix\"></BryndlePreset>");
    home.writePreset ("i.brdl", "just text");
    home.writePreset (".hidden.brdl", presetText ("Hidden", "Broken"));         // hidden files are listed

    testhost::Host host;
    auto& pm = host.fx().presetManager;
    const auto list = names (pm);
    ASSERT_EQ (list.size(), 58);

    EXPECT_EQ (list.indexOf ("Aardvark"), 12);
    EXPECT_EQ (list.indexOf ("Deep Bryndle"), 2);
    EXPECT_EQ (presettest::indexOf (pm, "Deep Bryndle", false), 13);
    EXPECT_EQ (pm.presets[13].file, home.presetDir().getChildFile ("b.brdl"));
    EXPECT_FALSE (pm.presets[13].isFactory);
    EXPECT_TRUE (pm.presets[13].xmlText.isEmpty());

    const int unnamed = list.indexOf ("Unnamed One");
    ASSERT_GE (unnamed, 0);
    EXPECT_EQ (pm.presets[unnamed].category, "Live");
    EXPECT_EQ (list[unnamed - 1], "Stage Shimmer");

    const int noCategory = list.indexOf ("No Category");
    EXPECT_EQ (pm.presets[noCategory].category, "Texture");
    EXPECT_EQ (list[noCategory - 1], "Tundra Wind");

    EXPECT_EQ (list.indexOf ("Hidden"), list.indexOf ("Wrong Speed Bloom") + 1);

    // The rank-999 group comes last, ordered by name only.
    EXPECT_EQ (list.size() - 3, list.indexOf ("aaa lower"));
    EXPECT_EQ (list[list.size() - 2], "Mid");
    EXPECT_EQ (list[list.size() - 1], "Zulu");

    for (const char* absent : { "Text File", "Broken" })
        EXPECT_EQ (list.indexOf (absent), -1) << absent;
}

TEST (PresetList, EqualNamesKeepTheFolderOrderAndRescanFollowsTheFolder)
{
    presettest::TempHome home;
    home.writePreset ("one.brdl", presetText ("Twin", "Vocal"));
    home.writePreset ("two.brdl", presetText ("TWIN", "Vocal"));
    home.writePreset ("three.brdl", presetText ("twin", "Vocal"));

    testhost::Host host;
    auto& pm = host.fx().presetManager;

    juce::Array<juce::File> listed;
    for (const auto& p : pm.presets)
        if (! p.isFactory)
            listed.add (p.file);
    EXPECT_EQ (listed, home.presetDir().findChildFiles (juce::File::findFiles, false, "*.brdl"));
    // The three sit together after the factory Vocal presets.
    EXPECT_EQ (pm.presets[29].file, listed[0]);
    EXPECT_EQ (pm.presets[31].file, listed[2]);

    const auto deleted = pm.presets[30].file;
    const auto after = pm.presets[31].file;
    ASSERT_TRUE (deleted.deleteFile());
    pm.rescan();
    EXPECT_EQ (pm.presets.size(), 52);
    EXPECT_EQ (pm.presets[30].file, after);
}

// Files that would make a file-based parser fetch an external resource, or
// read from a device for ever, are skipped, and the scan returns at once.
TEST (PresetList, HostileFilesAreSkippedAndTheScanFinishesAtOnce)
{
    presettest::TempHome home;
    home.writePreset ("xxe.brdl",
                      "<?xml version=\"1.0\"?>\n<!DOCTYPE BryndlePreset [<!ENTITY x SYSTEM \"/etc/passwd\">]>\n"
                      "<BryndlePreset name=\"&x;\" category=\"Ambient\"/>\n");
    home.writePreset ("zero-dtd.brdl",
                      "<?xml version=\"1.0\"?>\n<!doctype BryndlePreset SYSTEM \"/dev/zero\">\n"
                      "<BryndlePreset name=\"Zero DTD\" category=\"Ambient\"/>\n");
    const auto dir = home.presetDir();
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (dir.getChildFile ("zero.brdl"), false));
    ASSERT_EQ (::mkfifo (dir.getChildFile ("fifo.brdl").getFullPathName().toRawUTF8(), 0600), 0);
    // Larger than any preset could be, though well-formed.
    juce::String big = presetText ("Too Big", "Ambient", param ("mix", "1"));
    big = big.replace ("<BryndlePreset ", "<BryndlePreset pad=\"" + juce::String::repeatedString ("x", 1100 * 1024) + "\" ");
    home.writePreset ("big.brdl", big);
    home.writePreset ("fine.brdl", presetText ("Fine", "Ambient"));

    const auto start = std::chrono::steady_clock::now();
    testhost::Host host;
    auto& pm = host.fx().presetManager;
    pm.rescan();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT (elapsed, std::chrono::seconds (5));

    EXPECT_EQ (pm.presets.size(), 51);
    EXPECT_EQ (presettest::indexOf (pm, "Fine", false), 12);

    // A listed file swapped for a link to a device afterwards applies nothing.
    const auto before = host.save();
    const auto fine = dir.getChildFile ("fine.brdl");
    ASSERT_TRUE (fine.deleteFile());
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (fine, false));
    pm.applyPreset (12);
    EXPECT_EQ (host.save(), before);
    EXPECT_EQ (pm.currentName(), "Init");
}
