#pragma once

#include "PresetManager.h"
#include "TestHost.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace presettest
{
// Points the user's home (and so the user preset folder) at a fresh temporary
// folder for the lifetime of the object. Construct it before any processor.
class TempHome
{
public:
    TempHome()
    {
        if (const char* home = std::getenv ("HOME"))
            oldHome = home;
        if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"))
            oldXdg = xdg;
        // mkdtemp creates the folder under a name no other process can hold,
        // so test processes that ctest starts side by side never share a home.
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("bryndle-home-XXXXXX")
                        .getFullPathName()
                        .toStdString();
        if (::mkdtemp (path.data()) == nullptr)
            throw std::runtime_error ("no temporary home: " + path);
        dir = juce::File (path);
        ::setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~TempHome()
    {
        if (oldHome)
            ::setenv ("HOME", oldHome->c_str(), 1);
        else
            ::unsetenv ("HOME");
        if (oldXdg)
            ::setenv ("XDG_CONFIG_HOME", oldXdg->c_str(), 1);
        dir.deleteRecursively();
    }

    // The user preset folder under this home, created on request.
    juce::File presetDir (bool create = false) const
    {
        auto d = PresetManager::userPresetDir();
        if (create)
            d.createDirectory();
        return d;
    }

    // Writes a user preset file with exactly this text into the preset folder.
    juce::File writePreset (const juce::String& fileName, const juce::String& text) const
    {
        auto f = presetDir (true).getChildFile (fileName);
        f.replaceWithText (text, false, false, "\n");
        return f;
    }

    juce::File dir;

private:
    std::optional<std::string> oldHome;
    std::optional<std::string> oldXdg;
};

// Makes a folder under a temporary home read-only while the object lives. Root
// writes anywhere whatever the mode says, through its privilege to override
// file permissions; a root process sets that privilege aside on this thread
// for that time. It stays the owner of every folder it made, so it reaches the
// folder wherever the temporary home lies, whatever the folders above allow
// others (a private temporary folder, mode 0700, included).
class ReadOnlyFolder
{
public:
    ReadOnlyFolder (const TempHome& home, const juce::File& readOnly) : folder (readOnly)
    {
        if (! folder.isAChildOf (home.dir))
            return;
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
        if (::geteuid() == 0 && readCapabilities (kept))
        {
            auto without = kept;
            without.data[CAP_TO_INDEX (CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK (CAP_DAC_OVERRIDE);
            overrideSetAside = writeCapabilities (without);
        }
    }

    ~ReadOnlyFolder()
    {
        if (overrideSetAside)
            writeCapabilities (kept);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }

    // Whether a file really cannot be made in the folder now.
    bool holds() const
    {
        const auto probe = folder.getChildFile ("probe");
        if (! probe.create().wasOk())
            return true;
        probe.deleteFile();
        return false;
    }

private:
    // The calling thread's capability sets, as the kernel's own calls take them
    // (libcap's headers are not needed for this one bit).
    struct Capabilities
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    };

    static bool readCapabilities (Capabilities& c) { return ::syscall (SYS_capget, &c.header, c.data) == 0; }
    static bool writeCapabilities (Capabilities c) { return ::syscall (SYS_capset, &c.header, c.data) == 0; }

    juce::File folder;
    Capabilities kept;
    bool overrideSetAside = false;
};

// A minimal preset document with the given root attributes and PARAM lines.
inline juce::String presetText (const juce::String& name, const juce::String& category, const juce::String& params = {})
{
    return "<BryndlePreset name=\"" + name + "\" category=\"" + category + "\">\n" + params + "</BryndlePreset>\n";
}

inline juce::String param (const juce::String& id, const juce::String& value)
{
    return "  <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\n";
}

// The names of everything directly in a folder, sorted.
inline juce::StringArray fileNamesIn (const juce::File& dir)
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

inline int indexOf (const PresetManager& pm, const juce::String& name, bool factory)
{
    for (int i = 0; i < pm.presets.size(); ++i)
        if (pm.presets[i].name == name && pm.presets[i].isFactory == factory)
            return i;
    return -1;
}

inline juce::String rootProperty (BryndleFXProcessor& fx, const char* name)
{
    return fx.getRootProperty (name).toString();
}

// Every parameter's current value in its own units, by ID.
inline std::map<juce::String, float> snapshot (BryndleFXProcessor& fx)
{
    std::map<juce::String, float> values;
    for (auto* p : fx.getParameters())
        if (auto* wp = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[wp->getParameterID()] = fx.apvts.getRawParameterValue (wp->getParameterID())->load();
    return values;
}

inline float defaultOf (BryndleFXProcessor& fx, const juce::String& id)
{
    return (float) (double) fx.defaultState.getChildWithProperty ("id", id).getProperty ("value");
}
} // namespace presettest
