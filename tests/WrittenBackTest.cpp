// What the plug-in accepts it must write back so that it reads again, and a
// save must either leave a listed preset in the preset folder or say why not.
#include "PresetTestSupport.h"
#include "UntrustedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using testhost::makeChunk;

// Builds count attributes named x0, x1 and so on, each holding its own index and each led by a
// space, so it can be appended straight after a tag name: 2 gives ` x0="0" x1="1"`, and 0 gives an
// empty string. The tests use it to fill an element up to bryndle::kMaxXmlAttributes.
juce::String foreignAttributes (int count)
{
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << " x" << i << "=\"" << i << "\"";
    return text;
}

// rootAttributes is placed directly after the tag name, so it must be empty or begin with a space.
juce::String paramsChunk (const juce::String& rootAttributes, const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS" + rootAttributes + ">" + body + "</PARAMS>";
}

// The session reopens in a new instance with every setting it had.
void expectReopens (testhost::Host& host)
{
    // The reopened instance first moves "mix" to 0.123, so a restore that skipped "mix" would show
    // up as a difference from this snapshot unless the source also held 0.123.
    const auto values = presettest::snapshot (host.fx());
    testhost::Host reopened;
    reopened.set ("mix", 0.123f);
    reopened.restore (host.save());
    EXPECT_EQ (presettest::snapshot (reopened.fx()), values);
    EXPECT_EQ (reopened.fx().presetManager.currentName(), host.fx().presetManager.currentName());
}

// Counts only user presets with exactly this name, so 1 means the save is listed once and left no
// duplicate entry.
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
    // mkdtemp makes a unique folder, chdir enters it and rmdir removes it while it is still
    // current. gone is true only if all three steps succeed; otherwise it stays false, and the
    // test asserts on it.
    GoneWorkingDirectory()
    {
        auto path = (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "/bryndle-cwd-XXXXXX").toStdString();
        if (::mkdtemp (path.data()) != nullptr && ::chdir (path.c_str()) == 0)
            gone = ::rmdir (path.c_str()) == 0;
    }
    ~GoneWorkingDirectory() { old.setAsCurrentWorkingDirectory(); }
    // Member initialisers run before the constructor body, so this holds the working directory
    // from before the chdir.
    juce::File old = juce::File::getCurrentWorkingDirectory();
    bool gone = false;
};

// While the object lives, a file this process writes may grow to this many
// bytes; a write beyond that takes only what fits and then fails, as on a
// nearly full disk (the signal that would end the process is ignored).
struct FileSizeLimit
{
    // SIGXFSZ is ignored first, so a write past the limit returns an error instead of ending the
    // test process. If getrlimit fails, set stays false and only the handler changes; the
    // destructor restores the handler either way.
    explicit FileSizeLimit (rlim_t bytes)
    {
        oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        if (::getrlimit (RLIMIT_FSIZE, &old) != 0)
            return;
        auto limited = old;
        limited.rlim_cur = bytes;
        set = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // The old limit is put back only if this object actually lowered it.
        if (set)
            ::setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, oldHandler);
    }
    rlimit old {};
    void (*oldHandler) (int) = nullptr;
    bool set = false;
};
} // namespace

// Each case below runs with its own TempHome and Host, so preset files and parameter values never
// carry from one case into the next.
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
              // Exactly the reader's attribute limit on the root, all of them foreign; the restore
              // must still apply "mix".
              c.host.restore (makeChunk (paramsChunk (foreignAttributes (bryndle::kMaxXmlAttributes), presettest::param ("mix", "0.31"))));
              EXPECT_FLOAT_EQ (c.host.get ("mix"), 0.31f);
              expectReopens (c.host);
          } },
        { "one attribute fewer with \"stateVersion\", then a preset saved",
          [] (Context& c) {
              // With stateVersion the root is again at the limit. The save and the two root
              // properties then add to what gets written back, and expectReopens checks that the
              // larger state still reads.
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
              // "drift" is moved first, and its child has no value attribute; expectReopens then
              // requires that whatever "drift" ends up as survives a save and a restore.
              c.host.set ("drift", 0.4f);
              c.host.restore (makeChunk (paramsChunk (" stateVersion=\"2\"", "<PARAM id=\"drift\"" + foreignAttributes (bryndle::kMaxXmlAttributes - 1) + "/>"
                                                                                + presettest::param ("mix", "0.33"))));
              EXPECT_FLOAT_EQ (c.host.get ("mix"), 0.33f);
              expectReopens (c.host);
          } },
        { "a category that begins with \"~\"",
          [] (Context& c) {
              // With the working directory gone, a category resolved against it or treated as a
              // home reference would fail or land outside the preset folder; the expectations
              // require files named with the literal "~".
              GoneWorkingDirectory cwd;
              ASSERT_TRUE (cwd.gone);
              for (const auto* category : { "~", "~root", "~nobody" })
              {
                  SCOPED_TRACE (category);
                  const auto result = c.pm.saveUserPreset ("Home", category);
                  ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
                  // indexOf gives a negative number when the preset is not listed; the default
                  // File then has a parent other than presetDir, so the check fails instead of
                  // indexing out of range.
                  const auto file = presettest::indexOf (c.pm, "Home", false) >= 0 ? c.pm.presets[presettest::indexOf (c.pm, "Home", false)].file : juce::File();
                  EXPECT_EQ (file.getParentDirectory(), c.home.presetDir());
              }
              EXPECT_EQ (presettest::fileNamesIn (c.home.presetDir()), juce::StringArray ({ "~_Home.brdl", "~nobody_Home.brdl", "~root_Home.brdl" }));
              // The home folder must still hold only .config, so no save wrote outside the preset
              // folder.
              EXPECT_EQ (presettest::fileNamesIn (c.home.dir), juce::StringArray (".config"));
          } },
        { "a name that would make the document larger than a preset file may be",
          [] (Context& c) {
              // The chunk from before the failed save must match the one after it: a refused save
              // changes neither the state nor the preset name.
              const auto before = c.host.save();
              const auto huge = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe4\xb8\x80"), 140000);
              const auto result = c.pm.saveUserPreset (huge, "Live");
              EXPECT_TRUE (result.failed());
              EXPECT_TRUE (result.getErrorMessage().contains ("more than the 1 MiB a preset file may hold")) << result.getErrorMessage();
              EXPECT_EQ (c.host.save(), before);
              EXPECT_EQ (presettest::fileNamesIn (c.home.presetDir()), juce::StringArray());
              // The list keeps the 50 entries it started with, so the refused preset was never
              // listed.
              EXPECT_EQ (c.pm.presets.size(), 50);

              // Just within the limit, it is saved and listed.
              const auto large = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe4\xb8\x80"), 120000);
              ASSERT_TRUE (c.pm.saveUserPreset (large, "Live").wasOk());
              EXPECT_EQ (timesListed (c.pm, large), 1);
          } },
        { "a name saved again after files of its stem were deleted by hand",
          [] (Context& c) {
              // These names all reduce to the file stem Kick2, so the saves take Live_Kick2.brdl,
              // then (2), (3), (4) and (5) in order, and "Kick*2" owns (5). After (2) to (4) are
              // deleted, saving "Kick*2" again must rewrite (5), not take a freed number; applying
              // it then returns 0.44.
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

// A save that reports success wrote every byte; one that cannot leaves the
// preset that was there as it was, and a state holds only numbers.
TEST (WrittenBack, SavesWriteEveryByteOrKeepThePresetThereAndStatesHoldOnlyNumbers)
{
    struct Context
    {
        presettest::TempHome& home;
        testhost::Host& host;
        PresetManager& pm;
        juce::File kept; // "Keep" in "Live", saved with "mix" 0.2
        juce::String keptText;
    };
    // The preset that was there: listed once, its file as it was, applying its own value.
    const auto expectKept = [] (Context& c) {
        // The file's text must be unchanged byte for byte; the rescan then re-reads the folder so
        // the listing and the applied value come from disk, not from memory.
        EXPECT_EQ (c.kept.loadFileAsString(), c.keptText);
        c.pm.rescan();
        EXPECT_EQ (timesListed (c.pm, "Keep"), 1);
        c.pm.applyPreset (presettest::indexOf (c.pm, "Keep", false));
        EXPECT_FLOAT_EQ (c.host.get ("mix"), 0.2f);
    };
    const struct
    {
        const char* what;
        std::function<void (Context&)> run;
    } cases[] = {
        { "a save cut short by a file size limit",
          [&] (Context& c) {
              // 0.7 differs from the kept 0.2, so a partial overwrite of "Keep" would show in
              // expectKept.
              c.host.set ("mix", 0.7f);
              const auto state = c.host.save();
              for (const auto* name : { "Keep", "New" })
              {
                  SCOPED_TRACE (name);
                  juce::Result result = juce::Result::ok();
                  {
                      // The limit lives only in this inner block, so the assertions and later
                      // writes below run without it.
                      FileSizeLimit limit (1000);
                      ASSERT_TRUE (limit.set);
                      result = c.pm.saveUserPreset (name, "Live");
                  }
                  EXPECT_EQ (result.getErrorMessage(),
                             "The preset could not be written to the folder " + c.home.presetDir().getFullPathName() + ": File too large");
              }
              // Only the original file remains: neither "New" nor a temporary file from the
              // cut-off writes is left behind.
              EXPECT_EQ (presettest::fileNamesIn (c.home.presetDir()), juce::StringArray ("Live_Keep.brdl"));
              EXPECT_EQ (c.host.save(), state);
              expectKept (c);
          } },
        { "a save that ends between writing and moving into place",
          [&] (Context& c) {
              c.host.set ("mix", 0.7f);
              // The child sets a hook that ends the process after the new file is written but
              // before it is moved into place. _exit skips destructors, so the child does not
              // clean up the shared TempHome. Exit code 1 means the hook was never reached.
              const auto pid = ::fork();
              if (pid == 0)
              {
                  PresetManager::beforeMoveForTests = [] (const juce::File&) { ::_exit (0); };
                  c.pm.saveUserPreset ("Keep", "Live");
                  ::_exit (1);
              }
              int status = 0;
              ASSERT_EQ (::waitpid (pid, &status, 0), pid);
              ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the save never reached its move";
              const auto left = presettest::fileNamesIn (c.home.presetDir());
              // The cut-off save leaves one extra file beside Live_Keep.brdl, which is itself
              // still intact.
              ASSERT_EQ (left.size(), 2) << left.joinIntoString (", ");
              EXPECT_EQ (left[0], "Live_Keep.brdl");
              expectKept (c);

              // A later save of the preset takes what the cut-off one left.
              c.host.set ("mix", 0.7f);
              // A full save of the same preset must absorb the leftover, leaving a single file and
              // a single listing.
              ASSERT_TRUE (c.pm.saveUserPreset ("Keep", "Live").wasOk());
              EXPECT_EQ (presettest::fileNamesIn (c.home.presetDir()), juce::StringArray ("Live_Keep.brdl"));
              EXPECT_EQ (timesListed (c.pm, "Keep"), 1);
          } },
        { "a value that is no number, set on parameters of each kind",
          [&] (Context& c) {
              auto& fx = c.host.fx();
              // Covers continuous numbers, whole numbers, switches and choices, for both slots
              // where one exists.
              const juce::StringArray ids { "mix", "hpf", "bc_slices", "bc_slices_b", "on", "wet_only", "algorithm", "algorithm_b" };
              // The framework's whole-number and choice parameters round a NaN
              // to a step of their own; these hold it as it came.
              const juce::StringArray holdNaN { "mix", "hpf", "on", "wet_only" };
              for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity() })
              {
                  SCOPED_TRACE (bad);
                  for (const auto& id : ids)
                  {
                      // As a host's automation reaches a parameter.
                      auto* param = fx.apvts.getParameter (id);
                      // The bad value is set as a normalised value and then announced to
                      // listeners, which is the path host automation takes into the state.
                      param->setValue (bad);
                      param->sendValueChangedMessageToListeners (bad);
                  }
                  // Every parameter's value in the chunk and in a saved preset is
                  // a number within its range; one that was NaN is its default.
                  const auto expectNumbers = [&] (const juce::XmlElement& root) {
                      for (const auto* child : root.getChildIterator())
                      {
                          const auto id = child->getStringAttribute ("id");
                          auto* param = fx.apvts.getParameter (id);
                          ASSERT_NE (param, nullptr) << id;
                          // Each stored value must parse to a finite number inside the parameter's
                          // full range.
                          const auto value = bryndle::readNumber (child->getStringAttribute ("value"));
                          ASSERT_TRUE (std::isfinite (value)) << id;
                          EXPECT_GE (value, param->getNormalisableRange().start) << id;
                          EXPECT_LE (value, param->getNormalisableRange().end) << id;
                          // Only for NaN, and only for parameters that keep NaN as it came, must
                          // the written value be the default; infinities need only be in range.
                          if (std::isnan (bad) && holdNaN.contains (id))
                          {
                              EXPECT_FLOAT_EQ ((float) value, presettest::defaultOf (fx, id)) << id;
                          }
                      }
                  };
                  const auto chunk = c.host.save();
                  expectNumbers (*juce::parseXML (testhost::chunkXml (chunk)));
                  ASSERT_TRUE (c.pm.saveUserPreset ("Numbers", "Live").wasOk());
                  const auto preset = presettest::indexOf (c.pm, "Numbers", false);
                  expectNumbers (*juce::parseXML (c.pm.presets[preset].file));

                  // Both read again as numbers only.
                  testhost::Host reopened;
                  reopened.restore (chunk);
                  for (const auto& [id, value] : presettest::snapshot (reopened.fx()))
                      EXPECT_TRUE (std::isfinite (value)) << id;
                  auto& reopenedPresets = reopened.fx().presetManager;
                  reopenedPresets.applyPreset (presettest::indexOf (reopenedPresets, "Numbers", false));
                  for (const auto& [id, value] : presettest::snapshot (reopened.fx()))
                      EXPECT_TRUE (std::isfinite (value)) << id;
              }
          } },
    };

    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.what);
        presettest::TempHome home;
        testhost::Host host;
        auto& pm = host.fx().presetManager;
        host.set ("mix", 0.2f);
        ASSERT_TRUE (pm.saveUserPreset ("Keep", "Live").wasOk());
        const auto kept = home.presetDir().getChildFile ("Live_Keep.brdl");
        Context context { home, host, pm, kept, kept.loadFileAsString() };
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
        // In the check below, 0 is mapped to 0.5, since a refused text leaves the value set before
        // the restore.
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

    // Each case starts with a fresh host with "mix" at 0.5. In "a comment that a dropped reference
    // would end early", removing the reference would turn "-&#27;->" into "-->" and expose the 0.9
    // parameter, so 0.61 shows the reference stayed inside the comment. In "a bare ampersand",
    // removing it would turn "&&#27;#38;" into a valid "&#38;", so the refusal shows the reference
    // was not dropped there.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testhost::Host host;
        host.set ("mix", 0.5f);
        host.restore (makeChunk (c.xml));
        EXPECT_FLOAT_EQ (host.get ("mix"), c.mixAfter > 0.0f ? c.mixAfter : 0.5f);
    }
}
