#pragma once
// ImportSheet: the dialog between a pending import and the import itself.
// The user sets what every imported clip receives (a description, tags and
// property values, collected in ClipDefaults), then imports plainly
// ("Import"), with AI tagging ("Import and Tag with AI", after a
// confirmation), or cancels. Every way out clears the browser's pending
// import; the two imports first hand the paths, the defaults and the AI
// choice to LibraryStore::importFiles(), which returns at once.
//
// The sheet writes to the library only when a tag is added by a name the
// property does not have yet: that tag is created at once, even if the sheet
// is then cancelled.
//
// The properties are edited in the shared property panel over a target of
// one clip made of the defaults; adding a tag of a single-select property
// replaces the one chosen before. Return in any field of the sheet acts on
// that field and never imports.
//
// Counting: the files of the request are found off the GUI thread once the
// sheet is made, as the import finds them (MediaImporter::filesToTry). The
// title counts them all, so it agrees with the import's result, where each
// is imported, a duplicate or skipped; only when nothing was found does it
// count the paths given. The AI question speaks of clips: the video files
// among them by extension, or all files found when none is a video.
//
// GUI thread only.
#include "Browser/BrowserState.h"
#include "Models/ClipDefaults.h"
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Store/PropertyTarget.h"

#include <QDialog>
#include <QList>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace frondel {

class LibraryStore;
class PropertyPanel;

class ImportSheet final : public QDialog
{
    Q_OBJECT

public:
    // How long after the sheet is shown no field keeps the focus.
    static constexpr std::chrono::milliseconds kFocusSettleDelay{80};

    ImportSheet(LibraryStore &store, BrowserState &browser, BrowserState::PendingImport request,
                QWidget *parent = nullptr);

    const BrowserState::PendingImport &request() const { return m_request; }
    const ClipDefaults &defaults() const { return m_defaults; }

    // True once the files of the request have been counted.
    bool isCounted() const { return m_counted; }
    // The files the import will try (see the header comment); 0 until
    // counted.
    int fileCount() const;
    // The clips the AI question counts (see the header comment).
    int clipCount() const;
    // Whether a path names a video file by its extension.
    static bool isVideoFile(const QString &path);

    QString title() const;
    // "Import and Tag with AI fills the name, description, … of each clip."
    QString aiLine() const;
    // What the user set by hand that AI tagging would write over.
    QStringList overridden() const;
    QString confirmationTitle() const;
    QString confirmationMessage() const;

    // The first tag of the property whose name equals `name`, ignoring case.
    std::optional<FieldOption> tag(const QString &name, qint64 fieldId) const;
    // Adds a tag by name, creating it in the library when the property has
    // none of that name; a single-select property keeps only this one.
    void addTag(const QString &name, qint64 fieldId);
    void removeTag(const QString &name, qint64 fieldId);
    // Sets or clears the value of a yes/no, text or scale property.
    void setScalar(const Field &field, const std::optional<PropertyValue> &value);
    void setDescription(const QString &text);
    // What the property panel edits: the defaults as one clip, with the
    // three operations above.
    PropertyTarget target() const;
    PropertyPanel *propertyPanel() const { return m_properties; }

    // Imports with the AI choice and closes.
    void importFiles(bool tagWithAI);
    // Asks for confirmation (through Alerts); on yes imports with AI.
    void confirmTagging();
    // Closes without importing (also Escape and the window's close).
    void reject() override;

signals:
    void counted();
    void defaultsChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startCounting();
    void syncPanel();
    void refreshTexts();
    QList<Field> fieldsWithMode(FieldAIMode mode) const;
    void finish(int result);

    LibraryStore &m_store;
    BrowserState &m_browser;
    const BrowserState::PendingImport m_request;
    ClipDefaults m_defaults;
    bool m_seeded = false;
    bool m_counted = false;
    int m_videoCount = 0;
    int m_foundCount = 0;
    bool m_finished = false;

    QLabel *m_title = nullptr;
    QWidget *m_manualRow = nullptr;
    QLabel *m_manualNote = nullptr;
    QLabel *m_aiLine = nullptr;
    QPlainTextEdit *m_description = nullptr;
    PropertyPanel *m_properties = nullptr;
    QLabel *m_noProperties = nullptr;
};

} // namespace frondel
