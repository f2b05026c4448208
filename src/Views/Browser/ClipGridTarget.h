#pragma once
// ClipGridTarget: what the clip grid asks of the window's selection when the
// user clicks cells or presses keys. The grid keeps no selection of its own;
// it turns mouse gestures and keys into these calls, and the window's browser
// state implements them (tests pass a recording fake).
//
// Threads: GUI thread only. No call may throw into the view.
#include <QFlags>
#include <QSet>
#include <QString>

namespace frondel {

class ClipGridTarget
{
public:
    // Modifiers of a click. Ctrl gives Command ("toggle": add or remove the
    // clip), Shift gives Shift ("extend": select the range from the anchor);
    // every other key is ignored. Same values as the store's click flags.
    enum ClickModifier { Command = 1, Shift = 2 };
    Q_DECLARE_FLAGS(ClickModifiers, ClickModifier)

    virtual ~ClipGridTarget() = default;

    // The ids of the selected clips now.
    virtual QSet<QString> selectedItemIDs() const = 0;
    // A click on the clip `itemID` with these modifiers (the selection rules
    // live in the implementation).
    virtual void click(const QString &itemID, ClickModifiers modifiers) = 0;
    // Moves the lead by `offset` places in the list; the implementation
    // clamps to the first and last clip. `extend` keeps the anchor.
    virtual void moveSelection(int offset, bool extend) = 0;
    virtual void selectAll() = 0;
    virtual void clearSelection() = 0;
    // While a clip edit is under way, Escape belongs to the edit.
    virtual bool hasEditSession() const = 0;
    // Asks to move these clips to the Trash (the window confirms first).
    virtual void requestDeletion(const QSet<QString> &itemIDs) = 0;
    // Shows or hides the quick preview of the lead clip.
    virtual void toggleQuickPreview() = 0;
    // Opens the clip's page window (a double click).
    virtual void openPage(const QString &itemID) = 0;

    // The click flags of a set of keyboard modifiers.
    static ClickModifiers clickModifiers(Qt::KeyboardModifiers keys)
    {
        ClickModifiers result;
        if (keys & Qt::ControlModifier)
            result |= Command;
        if (keys & Qt::ShiftModifier)
            result |= Shift;
        return result;
    }
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ClipGridTarget::ClickModifiers)

} // namespace frondel
