#pragma once
// SingleItemInspector: one clip, top to bottom: the poster (with a library
// open; outside a page window "Open Clip" shows on hover and a
// double-click opens the clip's page), the action row (status dropdown, AI
// button, edit button outside a page window, actions menu), the name, the
// AI box, the first-tagging note, the "Tag with AI" offer, the
// description, the file facts, the properties, the ready nudge and the
// highlights; outside a page window a close button over the top corner.
//
// While the window's edit session holds a draft, the name, description and
// properties are drafted fields over it (editable only then); otherwise
// they are read-only. The status, AI and menu actions act at once.
//
// The two confirmations (tag with AI, reset) hang on the view's pending
// states: setting one asks through the Alerts seam, any answer clears it.
// The widget stays the same when the frame hands it an updated entry, so
// those states, hover and focus survive an edit of the shown clip.
//
// "Export to Folder…" emits exportRequested for the window to present the
// export panel. Stored highlight rows drag out as files (ClipHighlightsList).
//
// GUI thread only. The store and the browser state must outlive it.
#include "Models/LibraryEntry.h"
#include "Query/SidebarCounts.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace frondel {

class AIBox;
class BrowserState;
class ClipHighlightsList;
class CloseSelectionButton;
class DraftNameField;
class DraftTextBox;
class FirstRunNote;
class LibraryStore;
class MetadataGrid;
class PropertyDraft;
class ReadOnlyTextBlock;
class StatusDropdown;
class StorePropertyPanel;
class ThumbnailImage;
class ToolButton;

class SingleItemInspector final : public QWidget
{
    Q_OBJECT

public:
    // --- Decisions (pure) ---
    static bool isBusy(const MediaItem &clip);
    static bool untouched(const LibraryEntry &entry);
    static bool readyNudge(bool hasSession, const MediaItem &clip, const SidebarCounts &counts);
    struct ButtonState
    {
        bool enabled = true;
        QString help;
        friend bool operator==(const ButtonState &, const ButtonState &) = default;
    };
    static ButtonState aiButton(bool busy, bool hasLibrary);
    static ButtonState editButton(bool busy);
    static QString readyNudgeText();

    SingleItemInspector(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    void setItem(const LibraryEntry &item, bool isOpen);
    const LibraryEntry &item() const { return m_item; }
    bool isOpen() const { return m_isOpen; }

    // The pending confirmations. Setting a value asks at once; the answer
    // clears it.
    void setPendingAI(const std::optional<QSet<QString>> &ids);
    const std::optional<QSet<QString>> &pendingAI() const { return m_pendingAI; }
    void setPendingStatus(const std::optional<QSet<QString>> &ids);
    const std::optional<QSet<QString>> &pendingStatus() const { return m_pendingStatus; }

    // The actions (also what the menu entries and buttons call).
    void requestAI();
    void openPage(bool edit);
    void reveal();
    void moveToTrash();

    // Parts, for tests and the frame.
    QWidget *poster() const { return m_posterBox; }
    QPushButton *openButton() const { return m_openButton; }
    StatusDropdown *statusDropdown() const { return m_status; }
    ToolButton *aiToolButton() const { return m_aiButton; }
    ToolButton *editToolButton() const { return m_editButton; }
    ToolButton *actionsButton() const { return m_actionsButton; }
    QMenu *actionsMenu() const { return m_actions; }
    QLabel *nameLabel() const { return m_name; }
    DraftNameField *nameField() const { return m_nameField; }
    AIBox *aiBox() const { return m_aiBox; }
    FirstRunNote *firstTaggingNote() const { return m_taggingNote; }
    QPushButton *tagOffer() const { return m_tagOffer; }
    ReadOnlyTextBlock *descriptionBlock() const { return m_description; }
    DraftTextBox *descriptionBox() const { return m_descriptionBox; }
    MetadataGrid *metadataGrid() const { return m_metadata; }
    StorePropertyPanel *propertyPanel() const { return m_properties; }
    FirstRunNote *readyNote() const { return m_readyNote; }
    ClipHighlightsList *highlightsList() const { return m_highlights; }
    CloseSelectionButton *closeButton() const { return m_close; }

signals:
    void exportRequested(const QSet<QString> &ids);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshDrafted();
    void placeClose();
    QSet<QString> ids() const { return {m_item.clip.id}; }

    LibraryStore &m_store;
    BrowserState &m_browser;
    LibraryEntry m_item;
    bool m_isOpen = false;
    std::optional<QSet<QString>> m_pendingAI;
    std::optional<QSet<QString>> m_pendingStatus;
    QPointer<PropertyDraft> m_shownDraft;
    QString m_shownNameBase;
    QString m_shownDescriptionBase;
    bool m_draftedShown = false;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_posterBox = nullptr;
    ThumbnailImage *m_thumbnail = nullptr;
    QPushButton *m_openButton = nullptr;
    StatusDropdown *m_status = nullptr;
    ToolButton *m_aiButton = nullptr;
    ToolButton *m_editButton = nullptr;
    ToolButton *m_actionsButton = nullptr;
    QMenu *m_actions = nullptr;
    QVBoxLayout *m_nameBox = nullptr;
    QLabel *m_name = nullptr;
    DraftNameField *m_nameField = nullptr;
    AIBox *m_aiBox = nullptr;
    FirstRunNote *m_taggingNote = nullptr;
    QPushButton *m_tagOffer = nullptr;
    QVBoxLayout *m_descriptionHolder = nullptr;
    ReadOnlyTextBlock *m_description = nullptr;
    DraftTextBox *m_descriptionBox = nullptr;
    MetadataGrid *m_metadata = nullptr;
    StorePropertyPanel *m_properties = nullptr;
    FirstRunNote *m_readyNote = nullptr;
    ClipHighlightsList *m_highlights = nullptr;
    CloseSelectionButton *m_close = nullptr;
};

} // namespace frondel
