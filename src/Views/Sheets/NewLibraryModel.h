#pragma once
// NewLibraryModel: the state and behaviour of the New Library sheet without
// any widget, so it runs headless in tests. The sheet (NewLibrarySheet)
// draws it and forwards the user's actions to it.
//
// The user picks an empty folder, says what the library will hold, and
// either lets the AI draft the description and the properties (revealed
// one by one), imports properties from a file or another library, or
// creates the library at once. Cancelling keeps the work in the store
// (LibraryStore::newLibraryDraft) for the next showing.
//
// AI requests go through a NewLibraryDrafter (the real one calls
// SchemaProposer); every wait (reveal pacing, toast) goes through the
// Scheduler; panels and alerts through their seams. Results of a request
// that was cancelled, or that belongs to an earlier draft (a new
// generate(), an applied import, the sheet's close), are dropped.
//
// GUI thread only.
#include "AI/QuilletCall.h"
#include "Schema/ProposedProperty.h"
#include "Schema/SchemaDraft.h"
#include "Store/LibraryStore.h"
#include "Support/Result.h"
#include "Support/Scheduler.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace frondel {

// The four drafting requests the sheet makes. Each delivers one Result on
// the GUI thread, never inside the call; abort() on the handle ends it.
class NewLibraryDrafter
{
public:
    template <typename T>
    using Done = std::function<void(Result<T>)>;
    virtual ~NewLibraryDrafter() = default;
    virtual QuilletCall describe(const QString &about, const QString &model, QObject *context, Done<QString> done) = 0;
    virtual QuilletCall propose(const QString &about, const QString &model, QObject *context,
                                Done<QList<ProposedProperty>> done) = 0;
    virtual QuilletCall refine(const QString &about, const QList<ProposedProperty> &current, const QString &note,
                               const QString &model, QObject *context, Done<SchemaDraft::Merge> done) = 0;
    virtual QuilletCall suggestMore(const QString &about, const ProposedProperty &property, const QString &model,
                                    QObject *context, Done<QList<ProposedProperty::Tag>> done) = 0;

    // The drafter of the application: SchemaProposer through the AI gateway.
    static std::unique_ptr<NewLibraryDrafter> gateway();
};

class NewLibraryModel final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRevealInterval{180};
    static constexpr std::chrono::milliseconds kToastDuration{2800};
    static constexpr int kMaxAboutLength = 800;
    static constexpr int kMaxDescriptionLength = 1200;

    struct Phase
    {
        enum class Kind { Idle, Generating, Ready, Failed };
        Kind kind = Kind::Idle;
        QString failure; // Failed only
        friend bool operator==(const Phase &, const Phase &) = default;
    };

    struct Message
    {
        SchemaDiff diff;
        QString text;
        bool isError = false;
        friend bool operator==(const Message &, const Message &) = default;
    };

    struct ImportPreview
    {
        QUuid id = QUuid::createUuid();
        QString title;
        QString verb; // "Import" or "Copy"
        QString done; // the result line once applied; empty for a failed read
        std::optional<SchemaDraft::ImportPlan> plan;
        QStringList problems;
    };

    // Where the keyboard focus should go.
    struct Focus
    {
        enum class Kind { About, Description, Refine, PropertyName };
        Kind kind = Kind::About;
        QUuid card; // PropertyName
        friend bool operator==(const Focus &, const Focus &) = default;
    };

    static const QStringList &examples();
    // Why `folder` cannot become a library; empty when it can.
    static QString folderProblem(const std::optional<QString> &folder);

    NewLibraryModel(LibraryStore &store, LibraryStore::NewLibraryRequest request,
                    std::unique_ptr<NewLibraryDrafter> drafter, QObject *parent = nullptr);
    ~NewLibraryModel() override;

    // --- State ---
    const Phase &phase() const { return m_phase; }
    const std::optional<QString> &folder() const { return m_folder; }
    const QString &about() const { return m_about; }
    const std::optional<QString> &aboutAtGeneration() const { return m_aboutAtGeneration; }
    const QString &libraryDescription() const { return m_description; }
    const QList<ProposedProperty> &properties() const { return m_properties; }
    bool edited() const { return m_edited; }
    const QString &refineNote() const { return m_refineNote; }
    bool refining() const { return m_refining; }
    const std::optional<QUuid> &suggesting() const { return m_suggesting; }
    const std::optional<Message> &message() const { return m_message; }
    const std::optional<QString> &toast() const { return m_toast; }
    const std::optional<ImportPreview> &importPreview() const { return m_importPreview; }
    const std::optional<QString> &creationError() const { return m_creationError; }
    bool describing() const { return m_describing; }
    bool isClosed() const { return m_closed; }
    // The store's recent libraries, offered for copying properties.
    QStringList recentLibraries() const { return m_store.recentLibraries(); }

    bool wide() const;
    // Why the folder cannot become a library; empty when it can (or none is set).
    QString folderProblem() const { return folderProblem(m_folder); }
    bool canCreate() const;
    bool canContinue() const;
    bool canSuggest() const;
    // "3 properties (1 manual) · 12 tags", or "No properties yet".
    QString countLabel() const;
    // The rows of the "generating" placeholder under the revealed cards.
    int skeletonRows() const;

    // --- Lifecycle ---
    void restore();
    void chooseFolder(QObject *window);
    void setFolder(const std::optional<QString> &folder);
    void cancel();
    void create();
    void clearCreationError();
    // The sheet went away: every task stops and late replies are dropped.
    void close();

    // --- Texts ---
    void setAbout(const QString &text);
    void setLibraryDescription(const QString &text);
    void setRefineNote(const QString &text);

    // --- Drafting ---
    void generate();
    void refine();
    void suggestMore(const QUuid &cardID);
    void showToast(const QString &text);

    // --- The list ---
    void addProperty();
    void move(const QUuid &cardID, int step);
    void moveTag(const QUuid &tagID, const QUuid &fromCardID, const QUuid &toCardID);
    // Changes one card in place (an edit by the user) and marks the draft
    // as edited when anything changed; the caller sets the `mine` flags the
    // edit calls for. Returns false when the card is gone.
    bool editCard(const QUuid &cardID, const std::function<void(ProposedProperty &)> &edit);
    void removeCard(const QUuid &cardID);
    // Adds tags from the add-tag field: the text split at commas, pieces
    // trimmed of spaces and tabs, blanks dropped; a name the card has
    // (ignoring case) is refused with a toast. Returns the number of names
    // found: the field is cleared when it is not 0.
    int addTags(const QUuid &cardID, const QString &text);
    // Backspace in the empty add-tag field: removes the card's last tag.
    // False (the key goes to the field) when the card has none.
    bool removeLastTag(const QUuid &cardID);
    void removeTag(const QUuid &cardID, const QUuid &tagID);

    // --- Import and save ---
    void chooseFileToImport(QObject *window);
    void importFile(const QString &path);
    void chooseLibraryToCopy(QObject *window);
    void copyProperties(const QString &folder);
    void apply(const ImportPreview &preview);
    void dismissImportPreview();
    void saveAs(QObject *window);

signals:
    // Phase, flags, texts, folder, message, toast, preview or error changed.
    void stateChanged();
    // Cards were added, removed, reordered or replaced.
    void listChanged();
    // One card changed in place.
    void cardChanged(const QUuid &cardID);
    // The AI description arrived (the sheet fades it in).
    void descriptionArrived();
    void focusRequested(const NewLibraryModel::Focus &focus);
    // The sheet must close.
    void closeRequested();

private:
    struct Task;

    QString model() const;
    QString sentence() const;
    void setPhase(Phase phase);
    void cancelTask();
    void cancelDescribeTask();
    void revealNext(const std::shared_ptr<Task> &task, QList<ProposedProperty> remaining);
    void requestClose();

    LibraryStore &m_store;
    LibraryStore::NewLibraryRequest m_request;
    std::unique_ptr<NewLibraryDrafter> m_drafter;

    Phase m_phase;
    std::optional<QString> m_folder;
    QString m_about;
    std::optional<QString> m_aboutAtGeneration;
    QString m_description;
    QList<ProposedProperty> m_properties;
    bool m_edited = false;
    QString m_refineNote;
    bool m_refining = false;
    std::optional<QUuid> m_suggesting;
    std::optional<Message> m_message;
    std::optional<QString> m_toast;
    std::optional<ImportPreview> m_importPreview;
    std::optional<QString> m_creationError;
    bool m_describing = false;
    bool m_closed = false;

    std::shared_ptr<Task> m_task;         // propose and reveal
    std::shared_ptr<Task> m_describeTask; // describe
    Scheduler::Handle m_toastTimer;
    // Grows with every generate(), applied import and the close: a refine or
    // suggestion started under another value is dropped.
    quint64 m_generation = 0;
};

} // namespace frondel
