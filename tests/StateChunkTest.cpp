/*
 * Tests the saved state chunk: four magic bytes, a little-endian length, one line of UTF-8 XML
 * with a PARAMS root holding 116 PARAM children sorted by id, and a closing zero byte. Chunks are
 * built with makeChunk, read back with chunkXml and restored into hosts that are never prepared
 * for audio. The tests cover round trips, rejected and oversized chunks, the migration of chunks
 * that carry no stateVersion, unknown children, non-finite values, root-property writes from
 * another thread, and preset names holding a control character.
 */
#include "PresetTestSupport.h"
#include "TestHost.h"

#include <gtest/gtest.h>

using testhost::chunkXml;
using testhost::Host;
using testhost::makeChunk;

namespace
{
// Builds chunk text with the same prolog as a saved chunk; rootAttributes is either empty or
// begins with a space, as every caller passes it.
juce::String paramsXml (const juce::String& rootAttributes, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS" + rootAttributes + ">" + children + "</PARAMS>";
}

// One child in the form a saved chunk uses, id before value; id and value are inserted unescaped.
juce::String param (const char* id, const char* value)
{
    return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}
} // namespace

TEST (StateChunk, SavedBytesFollowTheWrapperFormat)
{
    // The last argument false skips prepareToPlay: saving and restoring need no audio setup.
    Host host (2, 48000.0, 512, false);
    const auto chunk = host.save();
    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());
    const auto size = chunk.getSize();

    // Nine bytes of framing: four of magic, four of length and the trailing zero.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length is assembled byte by byte as little-endian, so the check holds on any host byte
    // order; it counts only the XML text, so the whole chunk is n + 9 bytes.
    const juce::uint32 n = (juce::uint32) bytes[4] | ((juce::uint32) bytes[5] << 8) | ((juce::uint32) bytes[6] << 16) | ((juce::uint32) bytes[7] << 24);
    EXPECT_EQ (n, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = chunkXml (chunk);
    // A fresh save writes stateVersion 2 on the root and puts the whole document on one line.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS stateVersion=\"2\">"));
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 1);
    // One child per parameter, 116 in all.
    ASSERT_EQ (xml->getNumChildElements(), 116);
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        // id is the first attribute of each child, as the param helper writes it.
        EXPECT_EQ (child->getAttributeName (0), "id");
        ids.add (child->getStringAttribute ("id"));
    }
    EXPECT_EQ (ids[0], "algorithm");
    EXPECT_EQ (ids[1], "algorithm_b");
    EXPECT_EQ (ids[2], "am_pitchvar");
    EXPECT_EQ (ids[113], "wet_only");
    EXPECT_EQ (ids[115], "width_b");
    auto sorted = ids;
    // sort (false) is case-sensitive, so the saved order is plain ordinal order by id: algorithm,
    // then algorithm_b, then am_pitchvar.
    sorted.sort (false);
    EXPECT_EQ (ids, sorted);

    // Two saves give identical bytes, and stateVersion appears in the chunk without staying behind
    // as a property of the live state.
    EXPECT_EQ (host.save(), chunk);
    EXPECT_FALSE (host.fx().apvts.state.hasProperty ("stateVersion"));
}

TEST (StateChunk, StateVersionKeepsItsPlaceAndRootPropertiesTravel)
{
    Host host (2, 48000.0, 512, false);
    // The restored stateVersion is kept as given, here 7, on the live state.
    host.restore (makeChunk (paramsXml (" uiScale=\"1.5\" stateVersion=\"7\" presetName=\"Fog\"", param ("mix", "0.8"))));
    EXPECT_EQ (host.fx().apvts.state.getProperty ("stateVersion").toString(), "7");
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.8f);

    const auto text = chunkXml (host.save());
    // On saving, the root attributes keep their restored order, and only stateVersion is
    // rewritten, to 2, in its own place between the others.
    EXPECT_TRUE (text.contains ("<PARAMS uiScale=\"1.5\" stateVersion=\"2\" presetName=\"Fog\">")) << text;

    // A restore without root properties takes the old ones away.
    host.restore (makeChunk (paramsXml (" stateVersion=\"2\"", {})));
    // Root properties are replaced by the restored root as a whole, not merged with the old ones.
    EXPECT_FALSE (host.fx().apvts.state.hasProperty ("uiScale"));
    EXPECT_FALSE (host.fx().apvts.state.hasProperty ("presetName"));
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.8f); // a missing parameter keeps its value
}

TEST (StateChunk, RoundTripIntoASecondInstance)
{
    Host a (2, 48000.0, 512, false);
    a.set ("algorithm", 7.0f);
    a.set ("hpf", 800.0f);
    a.set ("bc_slices_b", 17.0f);
    a.set ("wet_only", 1.0f);
    // wetOnlyLock is a root property, not a parameter, and must travel with the chunk too.
    a.fx().setRootProperty ("wetOnlyLock", true);

    Host b (2, 48000.0, 512, false);
    b.restore (a.save());
    for (const char* id : { "algorithm", "hpf", "bc_slices_b", "wet_only" })
        EXPECT_EQ (b.get (id), a.get (id)) << id;
    EXPECT_TRUE ((bool) b.fx().getRootProperty ("wetOnlyLock"));
    // Identical bytes show that nothing was lost or reordered on the way.
    EXPECT_EQ (b.save(), a.save());
}

TEST (StateChunk, RejectedChunksChangeNothing)
{
    Host host (2, 48000.0, 512, false);
    host.set ("mix", 0.6f);
    host.fx().setRootProperty ("presetName", "Keep");
    // The reference every rejected restore is compared against; it covers parameter values and
    // root properties alike.
    const auto before = host.save();

    auto good = makeChunk (paramsXml (" stateVersion=\"2\"", param ("mix", "0.1")));
    // Copies n in host byte order over the length field of an otherwise valid chunk.
    auto withLength = [&] (juce::uint32 n) {
        auto c = good;
        std::memcpy (static_cast<char*> (c.getData()) + 4, &n, 4);
        return c;
    };
    auto badMagic = good;
    static_cast<char*> (badMagic.getData())[0] = 'X';

    // 8 bytes is shorter than the framing; length 0 means no text; 0x80000001 has the top bit set
    // and is refused, unlike the oversized length in the next test; the last two reach the XML
    // stage and fail there, one on parsing and one on its root tag.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> rejects = {
        { "8 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "bad magic", badMagic },
        { "length 0", withLength (0) },
        { "length top bit", withLength (0x80000001u) },
        { "not xml", makeChunk ("hello") },
        { "other root", makeChunk (paramsXml ("", param ("mix", "0.1")).replace ("PARAMS", "STATE")) },
    };
    for (const auto& [name, chunk] : rejects)
    {
        host.restore (chunk);
        EXPECT_EQ (host.save(), before) << name;
    }
    // A null pointer with size zero is refused in the same way.
    host.restore (nullptr, 0);
    EXPECT_EQ (host.save(), before);
}

TEST (StateChunk, LengthLargerThanTheDataIsCutAndRootTagIgnoresCase)
{
    Host host (2, 48000.0, 512, false);
    auto chunk = makeChunk (paramsXml (" stateVersion=\"2\"", param ("mix", "0.25")).replace ("PARAMS", "params"));
    // 0x7fffffff lies far beyond the data but has the top bit clear, so it is cut to the bytes
    // present rather than refused.
    const juce::uint32 huge = 0x7fffffff;
    std::memcpy (static_cast<char*> (chunk.getData()) + 4, &huge, 4);
    host.restore (chunk);
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.25f);
    // The root tag is matched without regard to case, and the live state keeps the chunk's own
    // spelling.
    EXPECT_EQ (host.fx().apvts.state.getType().toString(), "params");
}

TEST (StateChunk, FirstReleaseMigration)
{
    struct Case
    {
        const char* name;
        juce::String children;
        float hpf, lpf, reso;
    };
    // A chunk without stateVersion is migrated: with algorithm 3 the hpf, lpf and reso values are
    // reset to 20, 20000 and 0.707, while algorithm 0, a value such as 0.9 that truncates to 0, or
    // no algorithm child leaves them as saved.
    const Case cases[] = {
        { "algorithm 3 resets the filters", param ("algorithm", "3") + param ("hpf", "800") + param ("lpf", "900") + param ("reso", "1.2"), 20.0f, 20000.0f, 0.707f },
        { "algorithm 0 keeps them", param ("algorithm", "0") + param ("hpf", "800") + param ("lpf", "900") + param ("reso", "1.2"), 800.0f, 900.0f, 1.2f },
        { "0.9 truncates to 0", param ("algorithm", "0.9") + param ("hpf", "800") + param ("lpf", "900") + param ("reso", "1.2"), 800.0f, 900.0f, 1.2f },
        { "no algorithm child", param ("hpf", "800") + param ("lpf", "900") + param ("reso", "1.2"), 800.0f, 900.0f, 1.2f },
    };
    for (const auto& c : cases)
    {
        Host host (2, 48000.0, 512, false);
        host.restore (makeChunk (paramsXml (" uiScale=\"1\"", c.children)));
        EXPECT_FLOAT_EQ (host.get ("hpf"), c.hpf) << c.name;
        EXPECT_FLOAT_EQ (host.get ("lpf"), c.lpf) << c.name;
        EXPECT_FLOAT_EQ (host.get ("reso"), c.reso) << c.name;
        const auto& state = host.fx().apvts.state;
        // Migration adds stateVersion 2 after the chunk's own uiScale, so there are exactly two
        // root properties, with stateVersion second.
        ASSERT_EQ (state.getNumProperties(), 2) << c.name;
        EXPECT_EQ (state.getPropertyName (1).toString(), "stateVersion") << c.name;
        EXPECT_EQ ((int) state.getProperty ("stateVersion"), 2) << c.name;
    }

    Host host (2, 48000.0, 512, false);
    // Setting 300 first shows that the reset overwrites the live value too, not only a value from
    // the chunk.
    host.set ("hpf", 300.0f);
    // This chunk has no hpf or reso child; after the reset for algorithm 2, both are present in
    // the state with their reset values.
    host.restore (makeChunk (paramsXml ("", param ("algorithm", "2"))));
    EXPECT_FLOAT_EQ (host.get ("hpf"), 20.0f);
    const auto& state = host.fx().apvts.state;
    const auto hpfChild = state.getChildWithProperty ("id", "hpf");
    EXPECT_EQ (state.indexOf (hpfChild), 1); // appended right after the chunk's own child
    EXPECT_EQ ((double) hpfChild.getProperty ("value"), 20.0);
    // Compared as (double) 0.707f: the stored value is the float widened, not the decimal 0.707.
    EXPECT_EQ ((double) state.getChildWithProperty ("id", "reso").getProperty ("value"), (double) 0.707f);

    // A chunk that carries any "stateVersion" is not migrated.
    Host v1 (2, 48000.0, 512, false);
    v1.restore (makeChunk (paramsXml (" stateVersion=\"1\"", param ("algorithm", "3") + param ("hpf", "800"))));
    EXPECT_FLOAT_EQ (v1.get ("hpf"), 800.0f);
}

TEST (StateChunk, ChildrenKeepTheirOrderAndUnknownIdsRideAlong)
{
    Host host (2, 48000.0, 512, false);
    host.set ("drift", 0.4f);
    // future_param is no parameter of this processor; it keeps its place among the children and is
    // written back on save.
    host.restore (makeChunk (paramsXml (" stateVersion=\"2\"", param ("mix", "0.5") + param ("future_param", "3") + param ("on", "0"))));
    const auto& state = host.fx().apvts.state;
    EXPECT_EQ (state.getChild (0).getProperty ("id").toString(), "mix");
    EXPECT_EQ (state.getChild (1).getProperty ("id").toString(), "future_param");
    EXPECT_EQ (state.getChild (2).getProperty ("id").toString(), "on");
    // 117 is the 116 parameters plus the unknown id; the chunk's three children come first in
    // their own order.
    EXPECT_EQ (state.getNumChildren(), 117);
    // drift is absent from the chunk, so it keeps the 0.4 set before the restore.
    EXPECT_FLOAT_EQ (host.get ("drift"), 0.4f);
    EXPECT_TRUE (chunkXml (host.save()).contains ("<PARAM id=\"future_param\" value=\"3\"/>"));
}

TEST (StateChunk, NonFiniteValuesNeverReachAParameter)
{
    Host host (2, 48000.0, 512, false);
    host.set ("mix", 0.6f);
    host.set ("time", 500.0f);
    host.set ("drift", 0.3f);
    host.restore (makeChunk (paramsXml (" stateVersion=\"2\"",
                                        param ("mix", "nan") + param ("time", "inf") + param ("drift", "-inf") + param ("feedback", "0.5"))));
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.6f);
    EXPECT_FLOAT_EQ (host.get ("time"), 500.0f);
    EXPECT_FLOAT_EQ (host.get ("drift"), 0.3f);
    EXPECT_FLOAT_EQ (host.get ("feedback"), 0.5f);
    // After the restore, no parameter anywhere holds a non-finite normalised value.
    for (auto* p : host.fx().getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue()));
}

TEST (StateChunk, ConcurrentSavesAndRootPropertyWritesStayConsistent)
{
    Host host (2, 48000.0, 512, false);
    std::atomic<bool> stop { false };
    // The writer changes two root properties without pause while the main thread saves and
    // restores 200 times; every saved chunk must still parse and hold all 116 parameters.
    std::thread writer ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            host.fx().setRootProperty ("uiScale", 1.0 + (i % 10) * 0.1);
            host.fx().setRootProperty ("presetName", "P" + juce::String (i));
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        auto chunk = host.save();
        auto xml = juce::parseXML (chunkXml (chunk));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getNumChildElements(), 116);
        host.restore (chunk);
    }
    // The writer captures host by reference, so it is stopped and joined before host goes out of
    // scope.
    stop = true;
    writer.join();
}

// A preset name with a control character once went into the chunk as a
// reference that the reader refuses: reopening the session restored none of
// its settings. Chunks written so by an earlier build, and a live name that
// somehow still holds such a character, both restore every setting now; so
// does a preset file of that kind.
TEST (StateChunk, NamesWithControlCharactersNeverCostASessionItsSettings)
{
    presettest::TempHome home;
    Host before;
    before.set ("mix", 0.3f);
    before.set ("hpf", 500.0f);
    before.set ("algorithm", 4.0f);
    // Parameter values taken before any of the name handling, for comparison with each restore
    // below.
    const auto values = presettest::snapshot (before.fx());

    // A chunk as an earlier build wrote it, with the name holding the character reference &#27;
    // for the control character 0x1b.
    const auto earlier = chunkXml (before.save()).replace ("<PARAMS ", "<PARAMS presetName=\"Pasted&#27;[0m name\" ");
    ASSERT_TRUE (earlier.contains ("&#27;"));
    Host reopened;
    reopened.restore (makeChunk (earlier));
    EXPECT_EQ (presettest::snapshot (reopened.fx()), values);
    // On restore the control character is dropped from the name and only the visible characters
    // remain.
    EXPECT_EQ (reopened.fx().presetManager.currentName(), "Pasted[0m name");

    // A live name that holds 0x1b is saved without the reference and comes back as Live.
    before.fx().setRootProperty ("presetName", "Live" + juce::String::charToString (0x1b));
    const auto saved = before.save();
    EXPECT_FALSE (chunkXml (saved).contains ("&#27;"));
    Host again;
    again.restore (saved);
    EXPECT_EQ (presettest::snapshot (again.fx()), values);
    EXPECT_EQ (again.fx().presetManager.currentName(), "Live");

    // A preset file whose name carries the same reference is listed under the cleaned name and
    // still applies its mix of 0.125.
    home.writePreset ("Live_Pasted[0m name.brdl", "<BryndlePreset name=\"Pasted&#27;[0m name\" category=\"Live\">"
                                                   "<PARAM id=\"mix\" value=\"0.125\"/></BryndlePreset>");
    auto& pm = again.fx().presetManager;
    pm.rescan();
    const int index = presettest::indexOf (pm, "Pasted[0m name", false);
    ASSERT_GE (index, 0);
    pm.applyPreset (index);
    EXPECT_FLOAT_EQ (again.get ("mix"), 0.125f);
}
