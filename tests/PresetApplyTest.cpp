/*
 * Tests how the preset manager applies preset files written into a temporary home folder, and how
 * it steps through its list. Each test creates a presettest::TempHome, writes any files it needs,
 * then builds a testhost::Host and reaches the processor's presetManager through fx(). After
 * applyPreset or applyNeighbour, the tests check parameter values, the root properties of
 * apvts.state, currentName and lastPresetName, and the chunk the host saves. Index 0 onward holds
 * the factory entries in resource order, and entries from written files come after them. The list
 * is not scanned again on apply: a file rewritten after the host exists is read again when its
 * entry is applied.
 */
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using presettest::param;
using presettest::presetText;

namespace
{
// Returns only the root's own property names, in stored order, so one comparison checks both which
// properties exist and their order; child PARAM trees are not included.
juce::StringArray rootPropertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    return names;
}

// Puts each parameter at normalised 0.9 if its default is below 0.5, otherwise at 0.1. A default
// of 0.2 goes to 0.9 and a default of 0.5 goes to 0.1. A later match with the default therefore
// shows that the apply reset the parameter, not that nothing changed it.
void moveEveryParameterOffDefault (BryndleFXProcessor& fx)
{
    for (auto* p : fx.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
}
} // namespace

TEST (PresetApply, ReplacesTheStateWithDefaultsAndThePresetsRootProperties)
{
    presettest::TempHome home;
    home.writePreset ("empty.brdl", "<BryndlePreset name=\"Empty\" category=\"Live\"/>");
    // The replace strips the name attribute entirely, so this document has no name at all rather
    // than an empty one.
    home.writePreset ("nameless.brdl", presetText ("", "Live").replace (" name=\"\"", {}) );
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;

    // Before any apply, currentName reports "Init".
    EXPECT_EQ (pm.currentName(), "Init");
    // A root property the preset does not carry, used to show that applying replaces the root's
    // properties rather than merging into them.
    fx.setRootProperty ("uiScale", 1.5);

    // Index 0 is the first factory entry, Breathing Soil. After the apply the root holds exactly
    // these three properties in this order, with the lock reset to false and stateVersion set to
    // 2.
    pm.applyPreset (0);
    EXPECT_EQ (rootPropertyNames (fx.apvts.state), juce::StringArray ({ "wetOnlyLock", "stateVersion", "presetName" }));
    EXPECT_FALSE ((bool) fx.getRootProperty ("wetOnlyLock"));
    EXPECT_EQ ((int) fx.getRootProperty ("stateVersion"), 2);
    EXPECT_EQ (pm.currentName(), "Breathing Soil");
    EXPECT_EQ (pm.lastPresetName, "Breathing Soil");
    // The dropped property is missing from the host chunk too, not just from the tree.
    EXPECT_FALSE (testhost::chunkXml (host.save()).contains ("uiScale"));

    // A document without PARAM children returns every parameter to its default.
    moveEveryParameterOffDefault (fx);
    // The false argument asks for the non-factory entry of that name, as the twin lookup in the
    // stepping test relies on.
    pm.applyPreset (presettest::indexOf (pm, "Empty", false));
    for (const auto& [id, value] : presettest::snapshot (fx))
        EXPECT_NEAR (value, presettest::defaultOf (fx, id), 1e-4f * std::max (1.0f, std::abs (value))) << id;
    EXPECT_EQ (pm.currentName(), "Empty");

    // A document without "name" is listed under its file name but applies an empty name.
    const int nameless = presettest::indexOf (pm, "nameless", false);
    ASSERT_GE (nameless, 0);
    pm.applyPreset (nameless);
    EXPECT_TRUE (fx.apvts.state.hasProperty ("presetName"));
    EXPECT_EQ (presettest::rootProperty (fx, "presetName"), "");
    EXPECT_EQ (pm.lastPresetName, "");
    // An empty presetName makes currentName fall back to "Init", while lastPresetName keeps the
    // empty string.
    EXPECT_EQ (pm.currentName(), "Init");
}

// With the lock on, wet_only keeps the value it had before the apply, whatever the preset says.
// With the lock off, it takes the preset's value, or returns to 0 when the preset does not name
// it. For example, the case {false, 1, absent} expects 0.
TEST (PresetApply, WetOnlyLockKeepsTheCurrentWetOnly)
{
    struct Case
    {
        bool lock;
        float wetOnlyBefore;
        const char* presetValue; // nullptr: the preset does not name "wet_only"
        float expected;
    };
    const Case cases[] = {
        { true, 1.0f, "0", 1.0f },
        { true, 0.0f, "1", 0.0f },
        { true, 1.0f, nullptr, 1.0f },
        { false, 1.0f, "0", 0.0f },
        { false, 1.0f, nullptr, 0.0f },
        { false, 0.0f, "1", 1.0f },
    };

    presettest::TempHome home;
    home.writePreset ("lock.brdl", presetText ("Lock", "Live"));
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;
    const int index = presettest::indexOf (pm, "Lock", false);
    ASSERT_GE (index, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lock ? "lock " : "no lock ") + juce::String (c.wetOnlyBefore) + " "
                      + (c.presetValue ? c.presetValue : "absent"));
        // Every variant sets mix to 0.9, so each case also shows that the rest of the preset still
        // applied while wet_only was held.
        auto params = param ("mix", "0.9");
        if (c.presetValue != nullptr)
            params += param ("wet_only", c.presetValue);
        // The same file is rewritten each round and the same index is applied, so each apply must
        // read the current text.
        home.writePreset ("lock.brdl", presetText ("Lock", "Live", params));

        // The lock is a root property, not a parameter. The check below shows that applying a
        // preset leaves it as it was.
        fx.setRootProperty ("wetOnlyLock", c.lock);
        host.set ("wet_only", c.wetOnlyBefore);
        pm.applyPreset (index);

        EXPECT_EQ (host.get ("wet_only"), c.expected);
        EXPECT_FLOAT_EQ (host.get ("mix"), 0.9f);
        EXPECT_EQ ((bool) fx.getRootProperty ("wetOnlyLock"), c.lock);
    }
}

// The root tag is upper case and lines end in CRLF, yet the preset still loads: the root tag is
// matched whatever its case, while the "ID" attribute name is not.
TEST (PresetApply, ReaderToleratesCaseUnknownIdsDuplicatesAndBadNumbers)
{
    presettest::TempHome home;
    home.writePreset ("tolerant.brdl",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                      "<BRYNDLEPRESET name=\"Tolerant\" category=\"Live\">\r\n"
                      "  <param id=\"mix\" value=\"0.9\"/>\r\n"
                      "  <PARAM ID=\"drift\" value=\"0.8\"/>\r\n"
                      "  <PARAM id=\"width\" value=\"0.5abc\"/>\r\n"
                      "  <PARAM id=\"in_gain\" value=\"  2.5\"/>\r\n"
                      "  <PARAM id=\"feedback\" value=\"abc\"/>\r\n"
                      "  <PARAM id=\"moddepth\"/>\r\n"
                      "  <PARAM id=\"time\" value=\"nan\"/>\r\n"
                      "  <PARAM id=\"glut_size\" value=\"inf\"/>\r\n"
                      "  <PARAM id=\"glut_pos\" value=\"-inf\"/>\r\n"
                      "  <PARAM id=\"gl_window\" value=\"1e39\"/>\r\n"
                      "  <PARAM id=\"out_gain\" value=\"3\"/>\r\n"
                      "  <PARAM id=\"out_gain\" value=\"-6\"/>\r\n"
                      "  <PARAM id=\"\" value=\"1\"/>\r\n"
                      "  <PARAM id=\"future_knob\" value=\"0.25\"/>\r\n"
                      "  <Other id=\"reso\" value=\"1.2\"/>\r\n"
                      "  <group><PARAM id=\"hpf\" value=\"500\"/></group>\r\n"
                      "</BRYNDLEPRESET>\r\n");
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;
    // Every expectation of def(...) below relies on this move, since an untouched parameter would
    // already sit at its default.
    moveEveryParameterOffDefault (fx);
    pm.applyPreset (presettest::indexOf (pm, "Tolerant", false));
    ASSERT_EQ (pm.currentName(), "Tolerant");

    const auto def = [&fx] (const char* id) { return presettest::defaultOf (fx, id); };
    const struct
    {
        const char* id;
        float expected;
    } cases[] = {
        { "mix", 0.9f },              // lower-case tag
        { "drift", def ("drift") },   // "ID" is not "id"
        { "width", 0.5f },            // number read from the start of the text
        { "in_gain", 2.5f },          // leading white space skipped
        { "feedback", 0.0f },         // no number at all reads as 0
        { "moddepth", 0.0f },         // missing value reads as 0
        { "time", def ("time") },     // not finite: as if absent
        { "glut_size", def ("glut_size") },
        { "glut_pos", def ("glut_pos") },
        { "gl_window", def ("gl_window") }, // beyond single precision
        { "out_gain", -6.0f },        // the later duplicate wins
        { "reso", def ("reso") },     // other element
        { "hpf", def ("hpf") },       // not a direct child
    };
    for (const auto& c : cases)
        EXPECT_NEAR (host.get (c.id), c.expected, 1e-5f) << c.id;

    // NaN, infinite and overflowing text must never reach the state tree; each PARAM child's value
    // must be finite.
    for (const auto& child : fx.apvts.state)
        EXPECT_TRUE (std::isfinite ((double) child.getProperty ("value"))) << child.getProperty ("id").toString();

    // The unknown ID rides along in the state, the host chunk and later saves.
    const auto extra = fx.apvts.state.getChildWithProperty ("id", "future_knob");
    ASSERT_TRUE (extra.isValid());
    EXPECT_EQ (extra.getType().toString(), "PARAM");
    EXPECT_EQ (fx.apvts.state.indexOf (extra), fx.apvts.state.getNumChildren() - 1);
    EXPECT_DOUBLE_EQ ((double) extra.getProperty ("value"), 0.25);
    EXPECT_TRUE (testhost::chunkXml (host.save()).contains ("<PARAM id=\"future_knob\" value=\"0.25\"/>"));
    // saveUserPreset writes "<category>_<name>.brdl". The check shows that the saved file uses
    // CRLF line ends and the mixed-case root tag, and that the unknown PARAM is its last child.
    pm.saveUserPreset ("Resaved", "Live");
    const auto saved = home.presetDir().getChildFile ("Live_Resaved.brdl").loadFileAsString();
    EXPECT_TRUE (saved.contains ("\r\n  <PARAM id=\"future_knob\" value=\"0.25\"/>\r\n</BryndlePreset>\r\n"));
}

TEST (PresetApply, InvalidIndicesAndUnreadableEntriesChangeNothing)
{
    presettest::TempHome home;
    const auto file = home.writePreset ("user.brdl", presetText ("User", "Drums", param ("mix", "0.2")));
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;
    const int user = presettest::indexOf (pm, "User", false);
    ASSERT_GE (user, 0);

    // Index 3 is the factory Foggy Morning. Setting mix afterwards makes the state differ from
    // that preset, so a failed apply that reloaded it would show up in the chunk.
    pm.applyPreset (3);
    host.set ("mix", 0.66f);
    const auto before = host.save();
    const auto size = pm.presets.size();

    // The cases are: two indices just outside the list, an unclosed PARAM tag, a root element of
    // the wrong type, and a file removed from disk. Each must leave the chunk, lastPresetName and
    // the list size unchanged. A missing file does not take its entry out of the list.
    const std::function<void()> failures[] = {
        [&] { pm.applyPreset (-1); },
        [&] { pm.applyPreset (size); },
        [&] { file.replaceWithText ("<BryndlePreset name=\"User\"><PARAM id=\"mix\" value=\"1\"></BryndlePreset>"); pm.applyPreset (user); },
        [&] { file.replaceWithText ("<PARAMS><PARAM id=\"mix\" value=\"1\"/></PARAMS>"); pm.applyPreset (user); },
        [&] { file.deleteFile(); pm.applyPreset (user); },
    };
    for (size_t i = 0; i < std::size (failures); ++i)
    {
        failures[i]();
        EXPECT_EQ (host.save(), before) << i;
        EXPECT_EQ (pm.lastPresetName, "Foggy Morning") << i;
        EXPECT_EQ (pm.presets.size(), size) << i;
    }

    // A file changed since the scan is applied as it is now.
    file.replaceWithText (presetText ("Changed", "Drums", param ("mix", "0.3")));
    pm.applyPreset (user);
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.3f);
    EXPECT_EQ (pm.currentName(), "Changed");
}

TEST (PresetApply, SteppingFindsTheCurrentNameAndWrapsAround)
{
    presettest::TempHome home;
    // The factory list has 12 Ambient entries (indexes 0 to 11), so this twin must sit at index 12
    // or later.
    home.writePreset ("twin.brdl", presetText ("Deep Bryndle", "Ambient")); // listed after the factory Ambient
    home.writePreset ("nameless.brdl", "<BryndlePreset category=\"Ambient\"/>");
    testhost::Host host;
    auto& fx = host.fx();
    auto& pm = fx.presetManager;
    const int n = pm.presets.size();
    // The list holds 50 factory entries plus the two files written here.
    ASSERT_EQ (n, 52);
    const int twin = presettest::indexOf (pm, "Deep Bryndle", false);
    const int nameless = presettest::indexOf (pm, "nameless", false);
    ASSERT_GE (twin, 12);

    const struct
    {
        int start; // -1: nothing applied yet ("Init")
        int delta;
        int expected;
    } cases[] = {
        { -1, +1, 0 },
        { -1, -1, n - 1 },
        { n - 1, +1, 0 },
        { 0, -1, n - 1 },
        { 5, +1, 6 },
        { 5, -1, 4 },
        { twin, +1, 3 },        // a twin steps from the factory entry of its name
        { nameless, +1, 0 },    // no name: "Init", which no entry has
        { nameless, -1, n - 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " " + juce::String (c.delta));
        // Each case uses a fresh host, so a case that starts at -1 truly starts from "Init".
        testhost::Host fresh (2, 48000.0, 512, false);
        auto& p = fresh.fx().presetManager;
        if (c.start >= 0)
            p.applyPreset (c.start);
        fresh.set ("mix", 0.01f); // a turned dial does not lose the place
        // Stepping starts from the first entry whose name equals the current name and wraps at
        // both ends. The twin has the name of the factory entry at index 2, so +1 lands on 3. Init
        // matches no entry, so +1 gives 0 and -1 gives n - 1.
        p.applyNeighbour (c.delta);
        EXPECT_EQ (p.currentName(), p.presets[c.expected].name);
        EXPECT_EQ (presettest::rootProperty (fresh.fx(), "presetName"), p.presets[c.expected].name);
    }
}

// The state a preset leaves behind survives a host save and a restore into a
// second instance unchanged.
TEST (PresetApply, ChunkAfterAPresetRestoresIntoASecondInstance)
{
    // The lock is on with wet_only at 1, so applying Total Decay keeps wet_only at 1. The restored
    // instance must then carry both the held value and the lock.
    presettest::TempHome home;
    testhost::Host first;
    auto& pm = first.fx().presetManager;
    first.fx().setRootProperty ("wetOnlyLock", true);
    first.set ("wet_only", 1.0f);
    pm.applyPreset (presettest::indexOf (pm, "Total Decay", true));
    const auto chunk = first.save();

    testhost::Host second;
    second.restore (chunk);
    EXPECT_EQ (second.fx().presetManager.currentName(), "Total Decay");
    EXPECT_EQ (presettest::snapshot (second.fx()), presettest::snapshot (first.fx()));
    // Total Decay sets algorithm_b to 10, so slot B must survive the round trip as well.
    EXPECT_EQ (second.get ("algorithm_b"), 10.0f);
    EXPECT_EQ (second.get ("wet_only"), 1.0f);
    EXPECT_TRUE ((bool) second.fx().getRootProperty ("wetOnlyLock"));
    // Saving the restored instance must give the same XML as the chunk it was restored from.
    EXPECT_EQ (testhost::chunkXml (second.save()), testhost::chunkXml (chunk));
}
