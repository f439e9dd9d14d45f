// What the plug-in accepts it must write back so that it reads again, and a
// save must either leave a listed preset in the preset folder or say why not.
#include "PresetTestSupport.h"
#include "UntrustedText.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace
{
using testhost::makeChunk;

juce::String foreignAttributes (int count)
{
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << " x" << i << "=\"" << i << "\"";
    return text;
}

juce::String paramsChunk (const juce::String& rootAttributes, const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS" + rootAttributes + ">" + body + "</PARAMS>";
}

// The session reopens in a new instance with every setting it had.
void expectReopens (testhost::Host& host)
{
    const auto values = presettest::snapshot (host.fx());
    testhost::Host reopened;
    reopened.set ("mix", 0.123f);
    reopened.restore (host.save());
    EXPECT_EQ (presettest::snapshot (reopened.fx()), values);
    EXPECT_EQ (reopened.fx().presetManager.currentName(), host.fx().presetManager.currentName());
}

int timesListed (const PresetManager& pm, const juce::String& name)
{
    int n = 0;
    for (const auto& p : pm.presets)
        n += ! p.isFactory && p.name == name ? 1 : 0;
    return n;
}

// The working directory is a folder that no longer exists while the object
// lives, so a file that a save writes there instead of in the preset folder
// makes the save fail.
struct GoneWorkingDirectory
{
    GoneWorkingDirectory()
    {
        auto path = (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "/bryndle-cwd-XXXXXX").toStdString();
        if (::mkdtemp (path.data()) != nullptr && ::chdir (path.c_str()) == 0)
            gone = ::rmdir (path.c_str()) == 0;
    }
    ~GoneWorkingDirectory() { old.setAsCurrentWorkingDirectory(); }
    juce::File old = juce::File::getCurrentWorkingDirectory();
    bool gone = false;
};
} // namespace

TEST (WrittenBack, AcceptedStatesReadAgainAndSavesLeaveAListedPresetInTheirFolder)
{
    struct Context
    {
        presettest::TempHome& home;
        testhost::Host& host;
        PresetManager& pm;
    };
    const struct
    {
        const char* what;
        std::function<void (Context&)> run;
    } cases[] = {
        { "a root with as many attributes as the reader takes, and no \"stateVersion\"",
          [] (Context& c) {
              c.host.restore (makeChunk (paramsChunk (foreignAttributes (bryndle::kMaxXmlAttributes), presettest::param ("mix", "0.31"))));
              EXPECT_FLOAT_EQ (c.host.get ("mix"), 0.31f);
              expectReopens (c.host);
          } },
        { "one attribute fewer with \"stateVersion\", then a preset saved",
          [] (Context& c) {
              c.host.restore (makeChunk (paramsChunk (foreignAttributes (bryndle::kMaxXmlAttributes - 1) + " stateVersion=\"2\"",
                                                      presettest::param ("mix", "0.32"))));
              EXPECT_FLOAT_EQ (c.host.get ("mix"), 0.32f);
              ASSERT_TRUE (c.pm.saveUserPreset ("Full", "Live").wasOk());
              c.host.fx().setRootProperty ("uiScale", 1.5);
              c.host.fx().setRootProperty ("wetOnlyLock", true);
              expectReopens (c.host);
          } },
        { "a parameter's child full of attributes but without a value",
          [] (Context& c) {
              c.host.set ("drift", 0.4f);
              c.host.restore (makeChunk (paramsChunk (" stateVersion=\"2\"", "<PARAM id=\"drift\"" + foreignAttributes (bryndle::kMaxXmlAttributes - 1) + "/>"
                                                                                + presettest::param ("mix", "0.33"))));
              EXPECT_FLOAT_EQ (c.host.get ("mix"), 0.33f);
              expectReopens (c.host);
          } },
        { "a category that begins with \"~\"",
          [] (Context& c) {
              GoneWorkingDirectory cwd;
              ASSERT_TRUE (cwd.gone);
              for (const auto* category : { "~", "~root", "~nobody" })
              {
                  SCOPED_TRACE (category);
                  const auto result = c.pm.saveUserPreset ("Home", category);
                  ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
                  const auto file = presettest::indexOf (c.pm, "Home", false) >= 0 ? c.pm.presets[presettest::indexOf (c.pm, "Home", false)].file : juce::File();
                  EXPECT_EQ (file.getParentDirectory(), c.home.presetDir());
              }
              EXPECT_EQ (presettest::fileNamesIn (c.home.presetDir()), juce::StringArray ({ "~_Home.brdl", "~nobody_Home.brdl", "~root_Home.brdl" }));
              EXPECT_EQ (presettest::fileNamesIn (c.home.dir), juce::StringArray (".config"));
          } },
        { "a name that would make the document larger than a preset file may be",
          [] (Context& c) {
              const auto before = c.host.save();
              const auto huge = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe4\xb8\x80"), 140000);
              const auto result = c.pm.saveUserPreset (huge, "Live");
              EXPECT_TRUE (result.failed());
              EXPECT_TRUE (result.getErrorMessage().contains ("more than the 1 MiB a preset file may hold")) << result.getErrorMessage();
              EXPECT_EQ (c.host.save(), before);
              EXPECT_EQ (presettest::fileNamesIn (c.home.presetDir()), juce::StringArray());
              EXPECT_EQ (c.pm.presets.size(), 50);

              // Just within the limit, it is saved and listed.
              const auto large = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe4\xb8\x80"), 120000);
              ASSERT_TRUE (c.pm.saveUserPreset (large, "Live").wasOk());
              EXPECT_EQ (timesListed (c.pm, large), 1);
          } },
        { "a name saved again after files of its stem were deleted by hand",
          [] (Context& c) {
              const char* names[] = { "Kick/2", "Kick2", "Kick:2", "Kick?2", "Kick*2" };
              for (const auto* name : names)
                  ASSERT_TRUE (c.pm.saveUserPreset (name, "Live").wasOk());
              for (const auto* gone : { "Live_Kick2 (2).brdl", "Live_Kick2 (3).brdl", "Live_Kick2 (4).brdl" })
                  ASSERT_TRUE (c.home.presetDir().getChildFile (gone).deleteFile());
              c.host.set ("mix", 0.44f);
              ASSERT_TRUE (c.pm.saveUserPreset ("Kick*2", "Live").wasOk());
              EXPECT_EQ (presettest::fileNamesIn (c.home.presetDir()), juce::StringArray ({ "Live_Kick2 (5).brdl", "Live_Kick2.brdl" }));
              EXPECT_EQ (timesListed (c.pm, "Kick*2"), 1);
              c.host.set ("mix", 0.9f);
              c.pm.applyPreset (presettest::indexOf (c.pm, "Kick*2", false));
              EXPECT_FLOAT_EQ (c.host.get ("mix"), 0.44f);

              // A new name of the stem takes the first free one.
              ASSERT_TRUE (c.pm.saveUserPreset ("Kick|2", "Live").wasOk());
              EXPECT_TRUE (c.home.presetDir().getChildFile ("Live_Kick2 (2).brdl").existsAsFile());
          } },
    };

    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.what);
        presettest::TempHome home;
        testhost::Host host;
        Context context { home, host, host.fx().presetManager };
        item.run (context);
    }
}

// A character reference to what XML cannot hold is dropped only where XML
// reads references; elsewhere it is text like any other, and a text that is no
// XML stays refused.
TEST (WrittenBack, ReferencesAreDroppedOnlyWhereXmlReadsThem)
{
    const auto mix = presettest::param ("mix", "0.61");
    const struct
    {
        const char* what;
        juce::String xml;
        float mixAfter; // 0: refused, the old value 0.5 stays
    } cases[] = {
        { "in an attribute", paramsChunk (" stateVersion=\"2\" presetName=\"a&#27;b\"", mix), 0.61f },
        { "in character data", paramsChunk (" stateVersion=\"2\"", "x&#27;y" + mix), 0.61f },
        { "in a comment", paramsChunk (" stateVersion=\"2\"", "<!-- -&#27;- -->" + mix), 0.61f },
        { "in a CDATA section", paramsChunk (" stateVersion=\"2\"", "<![CDATA[ ]&#27;]> ]]>" + mix), 0.61f },
        { "in a processing instruction", paramsChunk (" stateVersion=\"2\"", "<?note &#27;?>" + mix), 0.61f },
        { "in a comment before the root", "<!-- &#27; --><PARAMS stateVersion=\"2\">" + mix + "</PARAMS>", 0.61f },
        { "a comment that a dropped reference would end early",
          paramsChunk (" stateVersion=\"2\"", mix + "<!-- -&#27;-> " + presettest::param ("mix", "0.9") + " -->"), 0.61f },
        { "a bare ampersand that a dropped reference would complete",
          paramsChunk (" stateVersion=\"2\" presetName=\"&&#27;#38;\"", mix), 0.0f },
        { "a reference before the root", "&#27;<PARAMS stateVersion=\"2\">" + mix + "</PARAMS>", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testhost::Host host;
        host.set ("mix", 0.5f);
        host.restore (makeChunk (c.xml));
        EXPECT_FLOAT_EQ (host.get ("mix"), c.mixAfter > 0.0f ? c.mixAfter : 0.5f);
    }
}
