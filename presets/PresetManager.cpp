#include "PresetManager.h"

#include "AlgoTable.h"
#include "BinaryData.h"
#include "PluginProcessor.h"
#include "ProcessorInternals.h"
#include "UntrustedText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace
{
const juce::Identifier kPresetName { "presetName" };
const juce::Identifier kWetOnlyLock { "wetOnlyLock" };

constexpr const char* kRootTag = "BryndlePreset";
constexpr const char* kDefaultCategory = "Texture";

// A preset is a few kilobytes; anything far larger is not one of ours.
constexpr juce::int64 kMaxPresetFileBytes = 1024 * 1024;

// The longest user file name before ".brdl", in UTF-8 bytes, a " (n)" that
// keeps two presets apart included. The save writes a temporary file first,
// named this, "_temp", up to eight hex digits and ".brdl.tmp"; both names
// must fit the 255 bytes that file systems allow for one name.
constexpr int kMaxFileStemBytes = 230;

// Cuts a file name stem by whole characters until it and the suffix fit the
// byte limit, keeping a short tail after a full stop whole as the legal-name
// rule does.
juce::String fitStem (const juce::String& stem, const juce::String& suffix)
{
    const auto budget = kMaxFileStemBytes - (int) suffix.getNumBytesAsUTF8();
    if ((int) stem.getNumBytesAsUTF8() <= budget)
        return stem + suffix;
    const auto dot = stem.lastIndexOfChar ('.');
    const auto tail = dot >= 0 && dot >= stem.length() - 12 ? stem.substring (dot) : juce::String();
    auto head = stem.dropLastCharacters (tail.length());
    while (head.isNotEmpty() && (int) (head.getNumBytesAsUTF8() + tail.getNumBytesAsUTF8()) > budget)
        head = head.dropLastCharacters (1);
    return head + tail + suffix;
}

// The file name without its extension: the legal-name rule (128 characters),
// then, for names outside ASCII, whole characters cut until the bytes fit.
juce::String presetFileStem (const juce::String& category, const juce::String& name)
{
    return fitStem (juce::File::createLegalFileName (category + "_" + name), {});
}

// The file of this name directly in the folder. Joined by hand rather than
// with getChildFile, which reads a name beginning with "~" as a path from a
// home folder (or the working directory) instead of a name in this one.
juce::File fileIn (const juce::File& dir, const juce::String& fileName)
{
    return juce::File (dir.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

int categoryRank (const juce::String& category)
{
    const auto index = brx::presetCategories().indexOf (category, false);
    return index >= 0 ? index : 999;
}

// Sets the "value" of the child with this ID, appending a "PARAM" child when
// the tree has none.
void mergeParamIntoTree (juce::ValueTree& tree, const juce::String& id, float value)
{
    BryndleFXProcessor::setParamInTree (tree, id, value);
}

// Parses a preset document held in memory, through the reader for untrusted
// text: nothing is fetched from outside, a document type declaration is
// refused outright, and no document can hang or crash the scan.
std::unique_ptr<juce::XmlElement> parsePresetData (const void* data, size_t size)
{
    auto root = bryndle::parseUntrustedXml (data, size, bryndle::TextEncoding::utf8OrUtf16Bom);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (kRootTag))
        return {};
    return root;
}

std::unique_ptr<juce::XmlElement> parsePresetText (const juce::String& text)
{
    return parsePresetData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Reads a user preset file's bytes, but only from a regular file (after links)
// of a sensible size, so a link to a device or a pipe in the folder cannot
// stall the scan or fill memory.
bool readUserPresetData (const juce::File& file, juce::MemoryBlock& data)
{
    std::error_code ec;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    if (! std::filesystem::is_regular_file (path, ec) || ec)
        return false;
    const auto size = std::filesystem::file_size (path, ec);
    if (ec || size > (std::uintmax_t) kMaxPresetFileBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    // Bounded even if the file grew or was swapped since the checks above.
    in.readIntoMemoryBlock (data, kMaxPresetFileBytes + 1);
    return (juce::int64) data.getSize() <= kMaxPresetFileBytes;
}

std::unique_ptr<juce::XmlElement> parseUserPresetFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! readUserPresetData (file, data))
        return {};
    return parsePresetData (data.getData(), data.getSize());
}

// A value that reads as infinity or not-a-number (or overflows a float) is
// treated as absent, so it can never reach a parameter.
bool readParamValue (const juce::XmlElement& param, float& value)
{
    const auto number = bryndle::narrowToFloat (bryndle::readNumber (param.getStringAttribute ("value")));
    if (! std::isfinite (number))
        return false;
    value = number;
    return true;
}

// Whether anything at all stands at this path: a file, a folder, or a link,
// even one that leads nowhere.
bool somethingAt (const juce::File& file)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status (file.getFullPathName().toStdString(), ec);
    return ! ec && std::filesystem::exists (status);
}

// Whether the file is a readable preset of exactly this name and category, as
// the list shows it.
bool holdsPreset (const juce::File& file, const juce::String& name, const juce::String& category)
{
    const auto root = parseUserPresetFile (file);
    return root != nullptr && root->getStringAttribute ("name", file.getFileNameWithoutExtension()) == name
        && root->getStringAttribute ("category", kDefaultCategory) == category;
}

// The name of every entry directly in the folder, links not followed.
juce::StringArray entryNamesIn (const juce::File& dir)
{
    juce::StringArray names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it (dir.getFullPathName().toStdString(), ec), end; ! ec && it != end; it.increment (ec))
        names.add (juce::String::fromUTF8 (it->path().filename().c_str()));
    return names;
}

// Which of the names a save gives this stem the file name is: 1 for
// "stem.brdl", n for "stem (n).brdl" (the stem cut to fit as the save cuts
// it), 0 for any other name. Compared without regard to case, as some file
// systems compare names; what a file holds is checked after.
int saveNumberOf (const juce::String& fileName, const juce::String& stem)
{
    if (! fileName.endsWithIgnoreCase (".brdl"))
        return 0;
    const auto base = fileName.dropLastCharacters (5);
    if (base.equalsIgnoreCase (stem))
        return 1;
    const auto open = base.lastIndexOf (" (");
    if (open < 0 || ! base.endsWithChar (')'))
        return 0;
    const auto digits = base.substring (open + 2, base.length() - 1);
    if (digits.isEmpty() || digits.length() > 9 || digits[0] == '0' || ! digits.containsOnly ("0123456789"))
        return 0;
    const auto n = digits.getIntValue();
    return n >= 2 && base.equalsIgnoreCase (fitStem (stem, " (" + juce::String (n) + ")")) ? n : 0;
}

// The file a save writes. The name that the file-name rule gives, unless
// something else stands there: another preset whose name shares that file
// name, a foreign file, a folder. Then the preset goes beside it, under the
// first free name of "stem (2)", "stem (3)" and on, and a later save of the
// same name and category finds that file again among every file of the stem,
// whatever gaps deleted ones left, and replaces it and no other.
juce::File fileForSave (const juce::File& dir, const juce::String& name, const juce::String& category)
{
    const auto stem = presetFileStem (category, name);
    const auto fileNamed = [&] (int n)
    { return fileIn (dir, (n == 1 ? stem : fitStem (stem, " (" + juce::String (n) + ")")) + ".brdl"); };

    const auto entries = entryNamesIn (dir);
    std::set<int> numbers { 1 };
    for (const auto& entry : entries)
        if (const auto n = saveNumberOf (entry, stem); n > 0)
            numbers.insert (n);

    for (const auto n : numbers)
        if (const auto file = fileNamed (n); somethingAt (file) && holdsPreset (file, name, category))
            return file;

    // Every name taken is an entry of the folder, so one of these is free.
    for (int n = 1; n <= entries.size() + 1; ++n)
        if (const auto file = fileNamed (n); ! somethingAt (file))
            return file;
    return {};
}

// The temporary file's name ends in this, never in ".brdl": a save cut off
// between writing it and moving it into place (a crash, a power cut) leaves a
// file that the list does not read, so no second entry of the preset appears.
const juce::String kTemporarySuffix { ".brdl.tmp" };

juce::Result reasonOf (int error, const juce::String& what = {})
{
    return juce::Result::fail (what + juce::String::fromUTF8 (std::strerror (error)));
}

// Writes every byte into a new file, or removes it again and gives the
// system's error number. A write may take fewer bytes than it was given (a
// full disk, a quota, a file size limit); the framework's stream drops such a
// short count, so the loop here goes on until all is written or the system
// names the reason. The file is created new (never through a link that stands
// at its name) and synced, so what is moved into place is on the disk and not
// only in its cache. EEXIST: something took the name first; it is untouched.
int writeNewFile (const juce::File& file, const juce::MemoryBlock& data)
{
    const auto path = file.getFullPathName();
    const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;

    const auto* bytes = static_cast<const char*> (data.getData());
    size_t written = 0;
    int error = 0;
    while (written < data.getSize() && error == 0)
    {
        const auto n = ::write (fd, bytes + written, data.getSize() - written);
        if (n > 0)
            written += (size_t) n;
        else if (n == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync (fd) != 0)
        error = errno;
    if (::close (fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0)
        ::unlink (path.toRawUTF8());
    return error;
}

// Whether the file name is one that a save of this target gives its
// temporary file: the target's stem, "_temp", up to eight hex digits and the
// temporary suffix.
bool isTemporaryOf (const juce::String& fileName, const juce::String& stem)
{
    const auto prefix = stem + "_temp";
    if (! fileName.startsWith (prefix) || ! fileName.endsWith (kTemporarySuffix))
        return false;
    const auto digits = fileName.substring (prefix.length(), fileName.length() - kTemporarySuffix.length());
    return digits.length() >= 1 && digits.length() <= 8 && digits.containsOnly ("0123456789abcdef");
}

// Syncs the folder itself, so a completed move survives a power cut.
void syncFolder (const juce::File& dir)
{
    const auto fd = ::open (dir.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

// Writes the document's text into a temporary file beside the target and
// moves it over the target in one step, which replaces the old file only once
// the new one holds every byte: until then the preset that was there stays
// as it was, whatever stops the save. A failure removes the temporary file
// and gives the system's reason.
juce::Result writePresetFile (const juce::MemoryBlock& text, const juce::File& target)
{
    const auto dir = target.getParentDirectory();
    const auto stem = target.getFileNameWithoutExtension();
    juce::File temp;
    for (int attempt = 0;; ++attempt)
    {
        if (attempt == 100)
            return juce::Result::fail ("no temporary file name is free");
        temp = fileIn (dir, stem + "_temp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + kTemporarySuffix);
        if (const auto error = writeNewFile (temp, text); error == 0)
            break;
        else if (error != EEXIST)
            return reasonOf (error);
    }

    if (PresetManager::beforeMoveForTests != nullptr)
        PresetManager::beforeMoveForTests (temp);

    // The move replaces the target atomically; unlike the framework's own
    // move, nothing deletes the old file first.
    int error = 0;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        {
            error = 0;
            break;
        }
        error = errno;
        juce::Thread::sleep (100);
    }
    if (error != 0)
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return reasonOf (error, "it could not replace " + target.getFileName() + ": ");
    }
    syncFolder (dir);

    // What earlier saves of this file left when they were cut off.
    for (const auto& entry : entryNamesIn (dir))
        if (isTemporaryOf (entry, stem))
            ::unlink (fileIn (dir, entry).getFullPathName().toRawUTF8());
    return juce::Result::ok();
}

bool comesBefore (const PresetManager::Preset& a, const PresetManager::Preset& b)
{
    const auto rankA = categoryRank (a.category);
    const auto rankB = categoryRank (b.category);
    if (rankA != rankB)
        return rankA < rankB;
    if (a.isFactory != b.isFactory)
        return a.isFactory;
    return a.name.compareIgnoreCase (b.name) < 0;
}
} // namespace

void (*PresetManager::beforeMoveForTests) (const juce::File&) = nullptr;

PresetManager::PresetManager (BryndleFXProcessor& owner)
    : processor (owner)
{
    rescan();
}

juce::File PresetManager::userPresetDir()
{
    auto dir = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    dir = dir.getChildFile ("Application Support");
#endif
    return dir.getChildFile ("Studio Varnholt").getChildFile ("Bryndle FX").getChildFile ("Presets");
}

void PresetManager::rescan()
{
    presets.clear();

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (data == nullptr || size < 1)
            continue;
        const auto text = juce::String::fromUTF8 (data, size);
        const auto root = parsePresetText (text);
        if (root == nullptr)
            continue;
        Preset p;
        p.name = root->getStringAttribute ("name");
        p.category = root->getStringAttribute ("category", kDefaultCategory);
        p.isFactory = true;
        p.xmlText = text;
        presets.add (std::move (p));
    }

    const auto dir = userPresetDir();
    if (dir.getFullPathName().isNotEmpty() && dir.isDirectory())
    {
        for (const auto& file : dir.findChildFiles (juce::File::findFiles, false, "*.brdl", juce::File::FollowSymlinks::yes))
        {
            const auto root = parseUserPresetFile (file);
            if (root == nullptr)
                continue;
            Preset p;
            p.name = root->getStringAttribute ("name", file.getFileNameWithoutExtension());
            p.category = root->getStringAttribute ("category", kDefaultCategory);
            p.isFactory = false;
            p.file = file;
            presets.add (std::move (p));
        }
    }

    std::stable_sort (presets.begin(), presets.end(), comesBefore);
}

juce::String PresetManager::currentName() const
{
    const auto name = processor.getRootProperty (kPresetName).toString();
    if (name.isNotEmpty())
        return name;
    if (lastPresetName.isNotEmpty())
        return lastPresetName;
    return "Init";
}

void PresetManager::applyPreset (int index)
{
    if (! juce::isPositiveAndBelow (index, presets.size()))
        return;

    const auto& entry = presets.getReference (index);
    // A user file is read again now, so edits since the scan take effect.
    const auto root = entry.isFactory ? parsePresetText (entry.xmlText) : parseUserPresetFile (entry.file);
    if (root == nullptr)
        return;

    auto tree = processor.defaultState.createCopy();
    for (const auto* child : root->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("PARAM"))
            continue;
        const auto id = child->getStringAttribute ("id");
        float value = 0.0f;
        if (id.isNotEmpty() && readParamValue (*child, value))
            mergeParamIntoTree (tree, id, value);
    }

    const auto name = root->getStringAttribute ("name");

    const juce::ScopedLock sl (processor.getStateLock());
    const bool lock = processor.apvts.state.getProperty (kWetOnlyLock, false);
    if (lock)
        mergeParamIntoTree (tree, "wet_only", processor.apvts.getRawParameterValue ("wet_only")->load());

    tree.setProperty (kWetOnlyLock, lock, nullptr);
    tree.setProperty (bryndle::kStateVersionProperty, bryndle::kStateVersion, nullptr);
    tree.setProperty (kPresetName, name, nullptr);
    lastPresetName = name;
    processor.replaceLiveState (tree);
}

void PresetManager::applyNeighbour (int delta)
{
    const auto n = presets.size();
    if (n == 0)
        return;

    const auto current = currentName();
    for (int i = 0; i < n; ++i)
    {
        if (presets.getReference (i).name == current)
        {
            applyPreset (((i + delta) % n + n) % n);
            return;
        }
    }
    applyPreset (delta > 0 ? 0 : n - 1);
}

juce::String PresetManager::savedName (const juce::String& typed)
{
    return bryndle::xmlSafeText (typed).trim();
}

juce::Result PresetManager::saveUserPreset (const juce::String& name, const juce::String& category)
{
    // A name or category with a character that XML cannot hold would be
    // written as a reference that no reader accepts: the preset would never
    // be listed, and the session that carries its name would not reload.
    const auto trimmed = savedName (name);
    const auto cat = bryndle::xmlSafeText (category);
    if (trimmed.isEmpty())
        return juce::Result::fail ("A preset needs a name.");

    const auto dir = userPresetDir();
    if (! dir.isDirectory())
        if (const auto made = dir.createDirectory(); made.failed())
            return juce::Result::fail ("The folder " + dir.getFullPathName() + " could not be created: " + made.getErrorMessage());

    juce::XmlElement root (kRootTag);
    root.setAttribute ("formatVersion", "1");
    root.setAttribute ("name", trimmed);
    root.setAttribute ("category", cat);
    root.setAttribute ("author", "User");
    root.setAttribute ("pluginVersion", "2.0.2");

    for (const auto& child : processor.copyStateForWriting())
    {
        if (child.getType().toString() != "PARAM")
            continue;
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", bryndle::xmlSafeText (child.getProperty ("id").toString()));
        // A child that rode in with a host chunk may hold any text; one that
        // reads as no number is written as an absent value would be.
        const auto value = bryndle::narrowToFloat (bryndle::readNumber (child.getProperty ("value", 0.0)));
        param->setAttribute ("value", std::isfinite (value) ? (double) value : 0.0);
    }

    // The list skips a file larger than this, so such a preset would be saved
    // and never seen again: a name pasted by mistake, or extra children that
    // a host chunk brought, can make it so.
    juce::MemoryOutputStream text;
    root.writeTo (text, {});
    if ((juce::int64) text.getDataSize() > kMaxPresetFileBytes)
        return juce::Result::fail ("The preset would take " + juce::String ((juce::int64) text.getDataSize())
                                   + " bytes, more than the 1 MiB a preset file may hold. A shorter name makes it smaller.");

    // The parent check keeps every save inside the preset folder.
    const auto target = fileForSave (dir, trimmed, cat);
    if (target == juce::File() || target.getParentDirectory() != dir)
        return juce::Result::fail ("No file name is free for this preset in " + dir.getFullPathName() + ".");

    if (const auto written = writePresetFile (text.getMemoryBlock(), target); written.failed())
        return juce::Result::fail ("The preset could not be written to the folder " + dir.getFullPathName() + ": "
                                   + written.getErrorMessage());

    processor.setRootProperty (kPresetName, trimmed);
    lastPresetName = trimmed;
    rescan();
    return juce::Result::ok();
}

void PresetManager::swapCompare()
{
    const juce::ScopedLock sl (processor.getStateLock());

    auto outgoing = processor.apvts.copyState();
    if (! compareState.isValid())
        compareState = outgoing.createCopy();
    auto incoming = compareState;
    compareState = outgoing;

    const bool lock = processor.apvts.state.getProperty (kWetOnlyLock, false);
    if (lock)
        mergeParamIntoTree (incoming, "wet_only", processor.apvts.getRawParameterValue ("wet_only")->load());
    incoming.setProperty (kWetOnlyLock, lock, nullptr);

    processor.replaceLiveState (incoming);
    compareIsB = ! compareIsB;
}

void PresetManager::copyToCompare()
{
    const juce::ScopedLock sl (processor.getStateLock());
    compareState = processor.apvts.copyState();
}
