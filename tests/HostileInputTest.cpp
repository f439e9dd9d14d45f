// Host chunks and preset files written by someone else: nothing in them may
// hang, crash or throw, and a refused chunk changes nothing.
#include "PresetTestSupport.h"
#include "UntrustedText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using testhost::Host;

namespace
{
// A chunk in the host wrapper around exactly these bytes (which need not be
// valid UTF-8), with the trailing zero byte.
juce::MemoryBlock rawChunk (const std::string& text)
{
    juce::MemoryBlock mb;
    mb.append ("VC2!", 4);
    const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    mb.append (&le, 4);
    mb.append (text.data(), text.size());
    mb.append ("", 1);
    return mb;
}

std::string nested (const std::string& root, int depth, const std::string& attributes = " stateVersion=\"2\"")
{
    std::string s = "<" + root + attributes + ">";
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s + "</" + root + ">";
}

std::string params (const std::string& attributes, const std::string& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS" + attributes + ">" + children + "</PARAMS>";
}

std::string param (const std::string& id, const std::string& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// A chunk whose root element carries exactly count attributes, "stateVersion"
// among them, and sets "mix" to 0.1.
std::string withAttributes (int count)
{
    std::string attributes = " stateVersion=\"2\"";
    for (int i = 1; i < count; ++i)
        attributes += " a" + std::to_string (i) + "=\"\"";
    return params (attributes, param ("mix", "0.1"));
}
} // namespace

// Each of these once hung, overflowed the stack, read past the text or threw
// out of setStateInformation. All are refused now, and leave the state as it
// was, bytes included.
TEST (HostileChunk, RefusedChunksChangeNothing)
{
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "30 000 nested elements", nested ("PARAMS", 30000) },
        { "nesting one level too deep", nested ("PARAMS", bryndle::kMaxXmlDepth) },
        // "&xa;" names "a" again through the way JUCE resolved entities inside entities.
        { "self-referring entity", "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY a \"&xa;\">]><PARAMS stateVersion=\"2\" presetName=\"&a;\"/>" },
        { "any document type", "<!DOCTYPE PARAMS><PARAMS stateVersion=\"2\">" + param ("mix", "0.1") + "</PARAMS>" },
        { "truncated UTF-8", "<a b='\xc3" },
        { "invalid UTF-8 in an attribute", params (" stateVersion=\"2\" presetName=\"\xc3(\"", param ("mix", "0.1")) },
        { "overlong UTF-8", params (" stateVersion=\"2\" presetName=\"\xc0\xaf\"", param ("mix", "0.1")) },
        { "undefined entity", params (" stateVersion=\"2\" presetName=\"&x;\"", param ("mix", "0.1")) },
        { "one attribute more than allowed", withAttributes (bryndle::kMaxXmlAttributes + 1) },
    };

    Host host (2, 48000.0, 512, false);
    host.set ("mix", 0.6f);
    host.fx().setRootProperty ("presetName", "Keep");
    const auto before = host.save();
    for (const auto& c : cases)
    {
        EXPECT_NO_THROW (host.restore (rawChunk (c.text))) << c.name;
        EXPECT_EQ (host.save(), before) << c.name;
    }

    // The deepest nesting allowed is still read.
    host.restore (rawChunk (nested ("PARAMS", bryndle::kMaxXmlDepth - 1)));
    EXPECT_EQ (host.fx().apvts.state.getChild (0).getType().toString(), "a") << "the deepest nesting allowed was refused";

    // So is an element with as many attributes as allowed.
    host.restore (rawChunk (withAttributes (bryndle::kMaxXmlAttributes)));
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.1f) << "a root with as many attributes as allowed was refused";
    EXPECT_EQ (host.fx().apvts.state.getNumProperties(), bryndle::kMaxXmlAttributes);
}

// Well-formed chunks that JUCE's parser once hung or threw on are read as the
// documents they are.
TEST (HostileChunk, OddButWellFormedChunksAreRead)
{
    Host host (2, 48000.0, 512, false);

    // Text after a processing instruction inside an element used to loop for ever.
    host.restore (rawChunk ("<PARAMS><?x?>a</PARAMS>"));
    EXPECT_EQ ((int) host.fx().getRootProperty ("stateVersion"), 2);
    host.restore (rawChunk (params (" stateVersion=\"2\"", "<?x y?>text" + param ("mix", "0.3") + "<!-- c --><![CDATA[<x>]]>")));
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.3f);

    // A "base64:" attribute used to be decoded and ask for a huge allocation;
    // it is plain text like every other attribute.
    EXPECT_NO_THROW (host.restore (rawChunk (params (" stateVersion=\"2\" base64:presetName=\"-1.A\"", param ("mix", "0.4")))));
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.4f);
    EXPECT_EQ (host.fx().getRootProperty ("base64:presetName").toString(), "-1.A");
    EXPECT_FALSE (host.fx().apvts.state.hasProperty ("presetName"));

    // Character references, a declared foreign encoding (the chunk is UTF-8
    // whatever it says) and junk after the root element, as JUCE read them.
    host.restore (rawChunk ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<PARAMS stateVersion=\"2\" presetName=\"a&amp;&#233;\xc3\xa9\">"
                            + param ("mix", "0.5") + "</PARAMS>junk<"));
    EXPECT_EQ (host.fx().getRootProperty ("presetName").toString(), juce::String (juce::CharPointer_UTF8 ("a&\xc3\xa9\xc3\xa9")));
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.5f);
}

// Whether thread `tid` of this process sleeps in the kernel waiting for the
// mutex inside `lock`: its current system call is a futex wait on an address
// within that object (Linux reports a blocked thread's call and arguments).
static bool isWaitingOnLock (pid_t tid, const juce::CriticalSection& lock)
{
    std::ifstream in ("/proc/self/task/" + std::to_string (tid) + "/syscall");
    long number = -1;
    std::string address;
    if (! (in >> number >> address) || number != SYS_futex)
        return false;
    const auto a = (std::uintptr_t) std::stoull (address, nullptr, 16);
    const auto base = (std::uintptr_t) &lock;
    return a >= base && a < base + sizeof (lock);
}

// A restore must not look at the live tree while another thread holds the
// state lock to replace it (a preset, an A/B switch, another restore). The
// live tree is put back only once the restoring thread is seen asleep on the
// lock, so a restore that reads it unlocked always meets the foreign tree,
// however the threads are scheduled.
TEST (HostileChunk, RestoreWaitsForTheStateLockBeforeReadingTheLiveTree)
{
    Host host (2, 48000.0, 512, false);
    const auto chunk = rawChunk (params (" stateVersion=\"2\"", param ("mix", "0.2")));
    const auto original = host.fx().apvts.state;
    const auto& lock = host.fx().getStateLock();

    std::atomic<pid_t> restorerId { 0 };
    std::atomic<bool> restored { false };
    std::thread restorer;
    {
        const juce::ScopedLock sl (lock);
        // Mid-replace: the live tree is one of another type for a moment.
        host.fx().apvts.replaceState (juce::ValueTree ("ELSEWHERE"));
        restorer = std::thread ([&] {
            restorerId = (pid_t) syscall (SYS_gettid);
            host.restore (chunk);
            restored = true;
        });

        bool waiting = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (! waiting && ! restored && std::chrono::steady_clock::now() < deadline)
        {
            if (restorerId != 0)
                waiting = isWaitingOnLock (restorerId, lock);
            if (! waiting)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        EXPECT_TRUE (waiting) << (restored ? "the restore finished while another thread held the state lock"
                                           : "the restore never waited on the state lock");
        host.fx().apvts.replaceState (original);
    }
    restorer.join();
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.2f);
}

TEST (HostileChunk, FirstReleaseAlgorithmBeyondTheIntRangeIsClampedBeforeTheCast)
{
    const struct
    {
        const char* value;
        float hpf;
    } cases[] = {
        { "1e30", 20.0f },   // migrated
        { "-1e30", 20.0f },  // migrated
        { "3e9", 20.0f },    // beyond int, within float
        { "1e39", 800.0f },  // beyond float: not a number of the chunk's kind, as NaN is
        { "nan", 800.0f },
        { "-0.99", 800.0f }, // truncates to 0
    };
    for (const auto& c : cases)
    {
        Host host (2, 48000.0, 512, false);
        host.restore (rawChunk (params ("", param ("algorithm", c.value) + param ("hpf", "800"))));
        EXPECT_FLOAT_EQ (host.get ("hpf"), c.hpf) << c.value;
    }
}

// JUCE's reader overflowed a signed int on long exponents and could return a
// wrong finite number (an exponent of 2^32 wrapped to 0).
TEST (HostileChunk, LongExponentsReadAsTheirTrueValue)
{
    Host host (2, 48000.0, 512, false);
    host.set ("mix", 0.6f);
    host.set ("drift", 0.3f);
    host.restore (rawChunk (params (" stateVersion=\"2\"", param ("mix", "0.25e4294967296") + param ("drift", "5e-4294967295")
                                                               + param ("width", "1e-99999999999999999999"))));
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.6f); // infinite: keeps its value
    EXPECT_FLOAT_EQ (host.get ("drift"), 0.0f);
    EXPECT_FLOAT_EQ (host.get ("width"), 0.0f);

    // Root properties read as numbers later: the scale and the lock.
    host.restore (rawChunk (params (" uiScale=\"1.5\" stateVersion=\"2\" wetOnlyLock=\"-2147483648\"", {})));
    EXPECT_EQ ((double) host.fx().getRootProperty ("uiScale"), 1.5);
    EXPECT_TRUE ((bool) host.fx().getRootProperty ("wetOnlyLock"));
    EXPECT_TRUE (testhost::chunkXml (host.save()).contains ("<PARAMS uiScale=\"1.5\" stateVersion=\"2\" wetOnlyLock=\"1\">"));
    host.restore (rawChunk (params (" uiScale=\"1e4294967296\" stateVersion=\"2\" wetOnlyLock=\"0\"", {})));
    EXPECT_FALSE (host.fx().apvts.state.hasProperty ("uiScale")); // not finite: as if absent
    EXPECT_FALSE ((bool) host.fx().getRootProperty ("wetOnlyLock"));
}

TEST (UntrustedText, NumbersReadAsJuceReadsOrdinaryText)
{
    const char* ordinary[] = {
        "0", "1", "-1", "+2.5", "  0.5", "\t-3.25e2", "0.5abc", "7.", ".5", "-.5", "1e-3", "1E+3", "1e", "1e+", "12abc3",
        "abc", "", "-", ".", "e5", "0e5", "0.000123", "123456789012345678901234", "0.1234567890123456789012",
        "0.7070000171661377", "0.300000011920929", "20000.0", "1.7976931348623157e308", "4.9e-324", "1e308", "1e309",
        "-1e309", "1e-400", "nan", "NaN", "-nan", "inf", "-Inf", "+INF", "infinity", "in", "na", "n", "i", "0x10", "1,5", "--1",
    };
    for (const char* text : ordinary)
    {
        const auto expected = juce::String (text).getDoubleValue();
        const auto actual = bryndle::readNumber (juce::String (text));
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (actual)) << text;
        else
            EXPECT_EQ (actual, expected) << text;
    }

    // Exponents JUCE cannot hold in an int.
    const struct
    {
        const char* text;
        double expected;
    } longExponents[] = {
        { "0.25e4294967296", std::numeric_limits<double>::infinity() },
        { "-1e4294967297", -std::numeric_limits<double>::infinity() },
        { "5e-4294967295", 0.0 },
        { "1e99999999999999999999999999", std::numeric_limits<double>::infinity() },
        { "1e-99999999999999999999999999", 0.0 },
        { "1e00000000000000000000000002", 100.0 },
    };
    for (const auto& c : longExponents)
        EXPECT_EQ (bryndle::readNumber (juce::String (c.text)), c.expected) << c.text;

    EXPECT_EQ (bryndle::readNumber (juce::var (0.75)), 0.75);
    EXPECT_EQ (bryndle::readNumber (juce::var()), 0.0);
    EXPECT_EQ (bryndle::narrowToFloat (1e39), std::numeric_limits<float>::infinity());
    EXPECT_EQ (bryndle::narrowToFloat (-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ (bryndle::narrowToFloat (0.1), 0.1f);
}

// The same documents as preset files in the user folder: the scan at creation
// neither hangs nor crashes, and applying reads numbers without overflow.
TEST (HostilePreset, FilesThatOnceHungOrCrashedTheScan)
{
    presettest::TempHome home;
    home.writePreset ("pi.brdl", "<BryndlePreset name=\"PI\" category=\"Live\"><?x?>a</BryndlePreset>");
    home.writePreset ("deep.brdl", nested ("BryndlePreset", 30000, " name=\"Deep\""));
    home.writePreset ("entity.brdl", "<!DOCTYPE BryndlePreset [<!ENTITY a \"&xa;\">]><BryndlePreset name=\"&a;\"/>");
    const std::string truncated = "<BryndlePreset name='\xc3";
    home.presetDir (true).getChildFile ("utf8.brdl").replaceWithData (truncated.data(), truncated.size());
    home.writePreset ("numbers.brdl", presettest::presetText ("Numbers", "Live",
                                                                presettest::param ("mix", "5e-4294967295")
                                                                    + presettest::param ("drift", "0.25e4294967296")
                                                                    + presettest::param ("width", "0.5")));

    Host host;
    auto& pm = host.fx().presetManager;
    EXPECT_EQ (pm.presets.size(), 52);
    EXPECT_GE (presettest::indexOf (pm, "PI", false), 0);

    host.set ("mix", 0.6f);
    host.set ("drift", 0.4f);
    pm.applyPreset (presettest::indexOf (pm, "Numbers", false));
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.0f);
    EXPECT_FLOAT_EQ (host.get ("drift"), presettest::defaultOf (host.fx(), "drift")); // infinite: as if absent
    EXPECT_FLOAT_EQ (host.get ("width"), 0.5f);
}

// A file written as UTF-16 with its byte-order mark reads as it always did.
TEST (HostilePreset, Utf16FilesWithAByteOrderMarkAreRead)
{
    presettest::TempHome home;
    const juce::String name = juce::CharPointer_UTF8 ("Gr\xc3\xbcn");
    const auto text = presettest::presetText (name, "Live", presettest::param ("mix", "0.25"));
    juce::MemoryOutputStream out;
    out.writeShort ((short) 0xfeff);
    for (auto* p = text.toUTF16().getAddress(); *p != 0; ++p)
        out.writeShort ((short) *p);
    home.presetDir (true).getChildFile ("wide.brdl").replaceWithData (out.getData(), out.getDataSize());

    Host host;
    auto& pm = host.fx().presetManager;
    const int index = presettest::indexOf (pm, name, false);
    ASSERT_GE (index, 0);
    pm.applyPreset (index);
    EXPECT_FLOAT_EQ (host.get ("mix"), 0.25f);
}

// A name in a script of two, three or four bytes a character is cut by bytes,
// so the file and the temporary file written first both fit in 255 bytes;
// ASCII names keep the 128-character rule.
TEST (HostilePreset, SaveCapsTheFileNameByItsUtf8Bytes)
{
    const auto repeat = [] (const char* utf8, int n) { return juce::String::repeatedString (juce::CharPointer_UTF8 (utf8), n); };
    const struct
    {
        juce::String name, fileName;
    } cases[] = {
        { repeat ("\xe6\x97\xa5", 78), "Ambient_" + repeat ("\xe6\x97\xa5", 74) + ".brdl" },       // 3 bytes
        { repeat ("\xd0\xb6", 125), "Ambient_" + repeat ("\xd0\xb6", 111) + ".brdl" },              // 2 bytes
        { repeat ("\xf0\x9f\x8c\xb1", 60), "Ambient_" + repeat ("\xf0\x9f\x8c\xb1", 55) + ".brdl" }, // 4 bytes
        { repeat ("\xe6\x97\xa5", 90) + ".tail", "Ambient_" + repeat ("\xe6\x97\xa5", 72) + ".tail.brdl" },
        { repeat ("\xe6\x97\xa5", 74), "Ambient_" + repeat ("\xe6\x97\xa5", 74) + ".brdl" },       // fits as it is
        { juce::String::repeatedString ("n", 200), "Ambient_" + juce::String::repeatedString ("n", 120) + ".brdl" },
    };

    presettest::TempHome home;
    Host host;
    auto& pm = host.fx().presetManager;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        pm.saveUserPreset (c.name, "Ambient");
        const juce::File file (home.presetDir().getFullPathName() + "/" + c.fileName);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_LE ((int) c.fileName.getNumBytesAsUTF8() + 5 + 8 + 4, 255); // with "_temp", eight hex digits and ".tmp"
        EXPECT_EQ (pm.currentName(), c.name);
        EXPECT_EQ (juce::parseXML (file)->getStringAttribute ("name"), c.name);
        ASSERT_TRUE (file.deleteFile());
    }
}

// JUCE's writer turns a character that XML 1.0 cannot hold into a numeric
// reference, which the standard refuses; earlier builds wrote such references
// into chunks and preset files. The reader drops exactly those references and
// keeps every other, and what stays malformed is refused as before.
TEST (UntrustedText, ReferencesToCharactersXmlCannotHoldAreDropped)
{
    const struct
    {
        const char* reference;
        const char* expected; // the attribute between "a" and "b"; nullptr: refused
    } cases[] = {
        { "&#27;", "" },          { "&#x1b;", "" },         { "&#x1B;", "" },     { "&#1;", "" },
        { "&#0;", "" },           { "&#0000031;", "" },     { "&#xD800;", "" },   { "&#57343;", "" },
        { "&#xfffe;", "" },       { "&#65535;", "" },       { "&#x110000;", "" }, { "&#99999999999999999999;", "" },
        { "&#27;&#27;", "" },
        { "&#9;", "\t" },         { "&#10;", "\n" },        { "&#13;", "\r" },    { "&#32;", " " },
        { "&#38;", "&" },         { "&#38;#27;", "&#27;" }, { "&#xfffd;", "\xef\xbf\xbd" },
        { "&#x1F331;", "\xf0\x9f\x8c\xb1" },
        { "&#X1b;", nullptr },    { "&#27", nullptr },      { "&#;", nullptr },   { "&#x;", nullptr },
        { "&#-27;", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reference);
        const auto text = std::string ("<r v=\"a") + c.reference + "b\"/>";
        const auto root = bryndle::parseUntrustedXml (text.data(), text.size(), bryndle::TextEncoding::utf8);
        if (c.expected == nullptr)
        {
            EXPECT_EQ (root, nullptr);
            continue;
        }
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getStringAttribute ("v"), "a" + juce::String (juce::CharPointer_UTF8 (c.expected)) + "b");
    }

    // The same in a preset file, and only there where it is UTF-8.
    const std::string file = "\n<BryndlePreset name=\"Pasted&#27;[0m name\"/>";
    auto root = bryndle::parseUntrustedXml (file.data(), file.size(), bryndle::TextEncoding::utf8OrUtf16Bom);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("name"), "Pasted[0m name");

    // Characters XML cannot hold are taken out of text before it is written.
    const auto ch = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    EXPECT_EQ (bryndle::xmlSafeText ("a" + ch (0x1b) + ch (0x01) + "\tb\r\n" + ch (0xd800) + ch (0xfffe) + ch (0xffff) + ch (0x7f)),
               "a\tb\r\n" + ch (0x7f));
    EXPECT_EQ (bryndle::xmlSafeText (juce::CharPointer_UTF8 ("\xe6\x97\xa5 \xf0\x9f\x8c\xb1")), juce::CharPointer_UTF8 ("\xe6\x97\xa5 \xf0\x9f\x8c\xb1"));
}
