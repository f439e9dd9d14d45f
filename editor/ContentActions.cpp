// What the surface's buttons do: clear, randomise, step and choose presets,
// save a user preset, switch the edited slot and lock WET ONLY.
#include "PluginEditor.h"

#include <functional>

namespace
{
const juce::Identifier kWetOnlyLock { "wetOnlyLock" };
const juce::String kUserMark { " [user]" };

const char* const kSaveMessage = "プリセット名とカテゴリを指定";
const char* const kNameNeeded = "プリセット名を入力してください";

// While a modal box's window has the keyboard and the box is in front of
// everything (no list of its own open), the framework's focus must be in the box
// too. The focus a box asks for as it opens can reach its window only later,
// after the window manager has placed it; when the framework misses that
// moment, its focus stays where it was, or with nothing, and the keys the user
// types miss the box's field. The guard looks twenty times a second and, when
// the focus is outside the box, hands it in.
class FocusGuard final : private juce::Timer
{
public:
    FocusGuard (juce::Component& guarded, std::function<void()> focusIn)
        : box (guarded), giveFocus (std::move (focusIn))
    {
        startTimer (50);
    }

private:
    void timerCallback() override
    {
        if (juce::Component::getCurrentlyModalComponent() != &box || ! box.isShowing())
            return;
        auto* peer = box.getPeer();
        if (peer == nullptr || ! peer->isFocused())
            return;
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused == &box || box.isParentOf (focused))
            return;
        giveFocus();
    }

    juce::Component& box;
    std::function<void()> giveFocus;
};

// The save dialog. Typing goes to the name field at once: the focus the dialog is
// given (on opening, and when its window becomes active) goes to the field. Return
// saves wherever the focus is: a focused category box would open its list again,
// a focused button would click itself. With no name to save under, "Save" and
// Return only say so, and the dialog stays open.
class SaveDialog final : public juce::AlertWindow
{
public:
    explicit SaveDialog (juce::Component* associated)
        : juce::AlertWindow ("Save Preset", juce::String::fromUTF8 (kSaveMessage),
                             juce::MessageBoxIconType::NoIcon, associated)
    {
    }

    // Once every field and button is added.
    void routeReturnToSave()
    {
        for (auto* child : getChildren())
        {
            child->addKeyListener (&returnSaves);
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Save")
                button->onClick = [this] { save(); };
        }
    }

    void save()
    {
        if (PresetManager::savedName (getTextEditorContents ("name")).isNotEmpty())
        {
            exitModalState (1);
            return;
        }
        setMessage (juce::String::fromUTF8 (kNameNeeded));
        if (auto* name = getTextEditor ("name"))
            name->grabKeyboardFocus();
    }

    // Where the keyboard focus goes when the dialog is given it: the name field,
    // where the framework would pick the "Save" button.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        struct NameFirst final : juce::KeyboardFocusTraverser
        {
            explicit NameFirst (SaveDialog& d) : dialog (d) {}

            juce::Component* getDefaultComponent (juce::Component* parent) override
            {
                if (auto* name = dialog.getTextEditor ("name"); name != nullptr && parent == &dialog)
                    return name;
                return KeyboardFocusTraverser::getDefaultComponent (parent);
            }

            SaveDialog& dialog;
        };
        return std::make_unique<NameFirst> (*this);
    }

private:
    struct ReturnSaves final : juce::KeyListener
    {
        explicit ReturnSaves (SaveDialog& d) : dialog (d) {}

        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            if (! key.isKeyCode (juce::KeyPress::returnKey))
                return false;
            dialog.save();
            return true;
        }

        SaveDialog& dialog;
    };

    // The children hold it as a listener; they never call it once the dialog
    // is being destroyed.
    ReturnSaves returnSaves { *this };

    FocusGuard focusGuard { *this, [this]
                            {
                                if (auto* name = getTextEditor ("name"))
                                    name->grabKeyboardFocus();
                            } };
};

// The message after a failed save, as the framework's own message box with one
// button is ("OK", closed by Return and by Escape), with the guard: the keys
// reach it as soon as its window has them.
class SaveFailedMessage final : public juce::AlertWindow
{
public:
    SaveFailedMessage (const juce::String& why, juce::Component* associated)
        : juce::AlertWindow ("Preset not saved", why, juce::MessageBoxIconType::WarningIcon, associated)
    {
        addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    }

private:
    FocusGuard focusGuard { *this, [this] { grabKeyboardFocus(); } };
};
} // namespace

void BryndleFXEditor::Content::clearClicked()
{
    processor.clearRequested.store (true);
}

void BryndleFXEditor::Content::sporeClicked()
{
    const int a = processor.getSlotAlgo (editSlot);
    if (a < 0)
        return;

    const auto& info = brx::kAlgos[a];
    const juce::String suffix = editSlot != 0 ? "_b" : "";

    // A fresh clock-seeded generator per click, so no two clicks repeat.
    juce::Random random (1);
    random.setSeedRandomly();

    for (int p = 0; p < info.numParams; ++p)
    {
        const auto& desc = info.params[p];
        auto* param = processor.apvts.getParameter (desc.id + suffix);
        if (param == nullptr)
            continue;

        const float r = random.nextFloat();
        const float v = desc.randMin + (desc.randMax - desc.randMin) * r;
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (v));
        param->endChangeGesture();
    }
}

void BryndleFXEditor::Content::stepPreset (int delta)
{
    processor.presetManager.applyNeighbour (delta);
    refreshPresetLabel();
}

void BryndleFXEditor::Content::selectSlot (int slot)
{
    if (editSlot == slot)
        return;

    editSlot = slot;
    attachSlotDials();
    updateAlgorithmView();
}

void BryndleFXEditor::Content::lockClicked()
{
    processor.setRootProperty (kWetOnlyLock, lockButton.getToggleState());
}

juce::PopupMenu BryndleFXEditor::Content::buildPresetMenu()
{
    auto& pm = processor.presetManager;
    pm.rescan();

    const auto name = pm.currentName();
    int cur = -1;
    for (int i = 0; i < pm.presets.size(); ++i)
    {
        if (pm.presets.getReference (i).name == name)
        {
            cur = i;
            break;
        }
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&laf);

    // Entries of a category outside the six stay reachable with "<" and ">" only.
    for (const auto& category : brx::presetCategories())
    {
        juce::PopupMenu sub;
        for (int i = 0; i < pm.presets.size(); ++i)
        {
            const auto& preset = pm.presets.getReference (i);
            if (preset.category == category)
                sub.addItem (i + 1, preset.isFactory ? preset.name : preset.name + kUserMark, true, i == cur);
        }

        if (sub.getNumItems() > 0)
            menu.addSubMenu (category, sub, true);
    }

    return menu;
}

void BryndleFXEditor::Content::showPresetMenu()
{
    juce::Component::SafePointer<Content> safe (this);
    buildPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                                     [safe] (int result)
                                     {
                                         if (safe == nullptr || result <= 0)
                                             return;
                                         // The ID is the list index plus one, so of two
                                         // entries with one name the chosen one applies.
                                         safe->processor.presetManager.applyPreset (result - 1);
                                         if (safe != nullptr)
                                             safe->refreshPresetLabel();
                                     });
}

void BryndleFXEditor::Content::showSaveDialog()
{
    auto* dialog = new SaveDialog (this);
    dialog->addTextEditor ("name", processor.presetManager.currentName(), "Name", false);
    dialog->addComboBox ("cat", brx::presetCategories(), "Category");
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->routeReturnToSave();

    juce::Component::SafePointer<Content> safe (this);
    juce::Component::SafePointer<juce::AlertWindow> safeDialog (dialog);
    // The framework deletes the dialog after this callback has run.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create ([safe, safeDialog] (int result)
                             {
                                 if (safe == nullptr || safeDialog == nullptr || result != 1)
                                     return;

                                 const auto name = safeDialog->getTextEditorContents ("name");
                                 auto category = safeDialog->getComboBoxComponent ("cat")->getText();
                                 if (category.isEmpty())
                                     category = "Texture";

                                 const auto saved = safe->processor.presetManager.saveUserPreset (name, category);
                                 if (safe == nullptr)
                                     return;
                                 safe->refreshPresetLabel();
                                 if (saved.failed())
                                     (new SaveFailedMessage (saved.getErrorMessage(), safe.getComponent()))
                                         ->enterModalState (true, nullptr, true);
                             }),
                             true);
}
