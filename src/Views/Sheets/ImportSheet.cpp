/*
 * Collects a description, tags and property values in one set of defaults and starts the import of
 * the requested paths with them. Edits from the description box and the property panel go through
 * the setters, which update the defaults, refresh the texts and emit a change signal; a tag or
 * value edit also hands the panel a new target. A pool task counts the files and videos meanwhile,
 * and the title and questions use its numbers once they are posted back to the GUI thread.
 * Importing and cancelling both end in one finishing step that runs at most once and clears the
 * browser's pending request if it is still this one.
 */
#include "Views/Sheets/ImportSheet.h"

#include "Library/Library.h"
#include "Media/MediaImporter.h"
#include "Store/LibraryStore.h"
#include "Support/Alerts.h"
#include "Support/OffThread.h"
#include "Support/Scheduler.h"
#include "Views/Common/ManualMark.h"
#include "Views/Inspector/PropertyPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace frondel {

namespace {

// Two points smaller than the default font but not below 7: 13 becomes 11. A font sized in pixels
// reports a point size of -1, which the floor also turns into 7.
QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text.toUpper(), parent);
    QFont font = label->font();
    font.setPointSizeF(std::max<qreal>(font.pointSizeF() - 2, 7));
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return label;
}

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(std::max<qreal>(font.pointSizeF() - 1.5, 7));
    label->setFont(font);
    return label;
}

} // namespace

// Builds the widgets once and then fills them from the store. The first sync and refresh come
// after all widgets exist, because both write to them, and the count starts last since its result
// refreshes the same texts.
ImportSheet::ImportSheet(LibraryStore &store, BrowserState &browser, BrowserState::PendingImport request,
                         QWidget *parent)
    : QDialog(parent), m_store(store), m_browser(browser), m_request(std::move(request))
{
    setWindowTitle(QStringLiteral("Import"));
    setModal(true);
    setFixedWidth(460);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    m_title = new QLabel(this);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_title->setObjectName(QStringLiteral("title"));
    column->addWidget(m_title);

    auto *intro = new QVBoxLayout;
    intro->setSpacing(4);
    intro->addWidget(new QLabel(QStringLiteral("Set on every imported file."), this));
    m_manualRow = new QWidget(this);
    auto *manualLine = new QHBoxLayout(m_manualRow);
    manualLine->setContentsMargins(0, 0, 0, 0);
    manualLine->setSpacing(4);
    manualLine->addWidget(new ManualMark(m_manualRow), 0, Qt::AlignTop);
    m_manualNote = captionLabel(QString(), m_manualRow);
    manualLine->addWidget(m_manualNote, 1);
    intro->addWidget(m_manualRow);
    column->addLayout(intro);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(200);
    scroll->setMaximumHeight(400);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(12);
    auto *descriptionBlock = new QVBoxLayout;
    descriptionBlock->setSpacing(5);
    descriptionBlock->addWidget(sectionLabel(QStringLiteral("Description"), content));
    m_description = new QPlainTextEdit(content);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setPlaceholderText(QStringLiteral("What these clips show, in a sentence or two"));
    m_description->setTabChangesFocus(true);
    // The box is sized in text lines so that it follows the font: with a spacing of 17 it ranges
    // from 46 to 97 pixels, and longer text scrolls inside it.
    const int line = m_description->fontMetrics().lineSpacing();
    m_description->setMinimumHeight(2 * line + 12);
    m_description->setMaximumHeight(5 * line + 12);
    // Typing and setDescription() feed each other; the equality test in that method is what ends
    // the circle.
    connect(m_description, &QPlainTextEdit::textChanged, this,
            [this] { setDescription(m_description->toPlainText()); });
    descriptionBlock->addWidget(m_description);
    contentColumn->addLayout(descriptionBlock);
    m_properties = new PropertyPanel(m_store, content);
    m_properties->setEditable(true);
    contentColumn->addWidget(m_properties);
    m_noProperties = captionLabel(QStringLiteral("No properties yet. A property such as Location or Client is set "
                                                 "once per import; add one in Settings › Properties."),
                                  content);
    contentColumn->addWidget(m_noProperties);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll);

    m_aiLine = captionLabel(QString(), this);
    column->addWidget(m_aiLine);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Return belongs to "Import" alone: the other two buttons give up auto-default, so having the
    // focus does not make them the default.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &ImportSheet::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto *withAI = new QPushButton(QStringLiteral("✦ Import and Tag with AI"), this);
    withAI->setObjectName(QStringLiteral("importWithAI"));
    withAI->setAutoDefault(false);
    withAI->setToolTip(QStringLiteral("Import, then name, describe and tag every clip with AI"));
    withAI->setStyleSheet(QStringLiteral("QPushButton { background-color: #8e44ad; color: white; padding: 4px 10px; "
                                         "border-radius: 5px; }"));
    connect(withAI, &QPushButton::clicked, this, &ImportSheet::confirmTagging);
    buttons->addWidget(withAI);
    auto *import = new QPushButton(QStringLiteral("Import"), this);
    import->setObjectName(QStringLiteral("import"));
    import->setDefault(true);
    import->setToolTip(QStringLiteral("Import with what is set here; nothing is sent to the AI"));
    connect(import, &QPushButton::clicked, this, [this] { importFiles(false); });
    buttons->addWidget(import);
    column->addLayout(buttons);

    // Fields and tags can change while the sheet is open, also through addTag() creating one. The
    // panel and the texts are both derived from the catalog, so both are renewed.
    connect(&m_store, &LibraryStore::catalogChanged, this, [this] {
        syncPanel();
        refreshTexts();
    });
    syncPanel();
    refreshTexts();
    startCounting();
}

// --- Counting -------------------------------------------------------------

bool ImportSheet::isVideoFile(const QString &path)
{
    // QMimeDatabase is safe to use from several threads.
    static const QMimeDatabase database;
    // Matching by extension looks only at the name, so no file is opened however many there are.
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // An unknown extension yields the default type, application/octet-stream, which counts as no
    // video.
    if (!type.isValid() || type.isDefault())
        return false;
    if (type.name().startsWith(QLatin1String("video/")))
        return true;
    // Some types inherit from a video type without having "video/" in their own name; these count
    // as well.
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.cbegin(), ancestors.cend(),
                       [](const QString &name) { return name.startsWith(QLatin1String("video/")); });
}

// Counts without blocking the sheet. Everything the task needs is gathered here on the GUI thread
// and captured, so the worker touches neither the store nor the sheet's members. If listing the
// files throws, both counts stay 0 and are still delivered.
void ImportSheet::startCounting()
{
    const Library *library = m_store.library();
    const QString originals = library ? library->originalsPath() : QString();
    workPool().start([paths = m_request.paths, originals, guard = QPointer<ImportSheet>(this)]() {
        int found = 0;
        int videos = 0;
        try {
            const QStringList files = MediaImporter::filesToTry(paths, originals);
            found = int(files.size());
            videos = int(std::count_if(files.cbegin(), files.cend(), &ImportSheet::isVideoFile));
        } catch (...) {
            // Counting only shapes the texts; nothing may leave a pool task.
        }
        // The sheet is checked on its own thread.
        postToGuiThread([guard, found, videos]() {
            // The sheet may have been closed and deleted while the files were counted; the result
            // is then dropped.
            if (!guard)
                return;
            guard->m_foundCount = found;
            guard->m_videoCount = videos;
            // Counts and flag are set before the signal, so a listener sees the final numbers and
            // texts.
            guard->m_counted = true;
            guard->refreshTexts();
            emit guard->counted();
        });
    });
}

int ImportSheet::fileCount() const { return m_foundCount; }

// With videos among the files only they count as clips: 10 files with 3 videos give 3. With no
// video recognised all files count, so the same 10 give 10.
int ImportSheet::clipCount() const
{
    return m_videoCount > 0 ? m_videoCount : m_foundCount;
}

// --- Texts ------------------------------------------------------------------

QString ImportSheet::title() const
{
    // The count is 0 until the count lands, and the wording covers that. One path with a count of
    // 0 or 1 shows its name; one folder found to hold 12 files becomes "Import 12 files"; two
    // paths not yet counted read "Import 2 files".
    const int count = fileCount();
    if (m_request.paths.size() == 1 && count <= 1) {
        // Cleaning removes a trailing slash, without which a folder such as "/clips/day1/" would
        // have an empty file name instead of "day1".
        const QString name = QFileInfo(QDir::cleanPath(m_request.paths.first())).fileName();
        return QStringLiteral("Import “%1”").arg(name);
    }
    return QStringLiteral("Import %1 files").arg(count > 0 ? count : int(m_request.paths.size()));
}

QList<Field> ImportSheet::fieldsWithMode(FieldAIMode mode) const
{
    QList<Field> list;
    for (const Field &field : m_store.fields()) {
        if (field.aiMode == mode)
            list.append(field);
    }
    return list;
}

// The name, description and highlights are listed regardless of the catalog, with the AI-filled
// properties between them. One such property called Mood gives "the name, description, Mood,
// highlights of each clip."
QString ImportSheet::aiLine() const
{
    QStringList parts{QStringLiteral("the name"), QStringLiteral("description")};
    for (const Field &field : fieldsWithMode(FieldAIMode::Ai))
        parts.append(field.name);
    parts.append(QStringLiteral("highlights"));
    return QStringLiteral("Import and Tag with AI fills ") + parts.join(QStringLiteral(", "))
        + QStringLiteral(" of each clip.");
}

// Lists what the user set here that tagging would replace: a description that is not just blanks,
// and each AI-filled property with a default tag or value. Manual properties are left out, since
// the AI does not fill them. An empty list is what makes both confirmation texts take their plain
// form.
QStringList ImportSheet::overridden() const
{
    // The defaults hold only tag ids, so the store's tags are walked once to learn which
    // properties those belong to.
    QSet<qint64> taggedFields;
    for (const FieldOption &tag : m_store.tags()) {
        if (tag.id && m_defaults.tagIDs.contains(*tag.id))
            taggedFields.insert(tag.fieldId);
    }
    QStringList list;
    if (!m_defaults.description.trimmed().isEmpty())
        list.append(QStringLiteral("Description"));
    for (const Field &field : fieldsWithMode(FieldAIMode::Ai)) {
        if (field.id && (taggedFields.contains(*field.id) || m_defaults.values.contains(*field.id)))
            list.append(field.name);
    }
    return list;
}

// Worked out when the question is asked, not kept, so it follows the latest defaults. Replacing
// something takes precedence over the clip count.
QString ImportSheet::confirmationTitle() const
{
    if (!overridden().isEmpty())
        return QStringLiteral("Tag with AI and replace what you set?");
    const int count = clipCount();
    const QString what = count == 1 ? QStringLiteral("this clip") : QStringLiteral("%1 clips").arg(count);
    return QStringLiteral("Tag %1 with AI?").arg(what);
}

QString ImportSheet::confirmationMessage() const
{
    const QStringList list = overridden();
    if (!list.isEmpty())
        return QStringLiteral("The AI will replace what you set in ") + list.join(QStringLiteral(", "))
            + QStringLiteral(". To keep it, use Import, or make the property manual in Settings › Properties.");
    return QStringLiteral("Every clip gets a name, a description, tags in your properties and its highlights.");
}

// Recomputes the visible texts from scratch, so it can be called after any change without knowing
// what changed. The manual-mark row needs at least one property; with none, it would explain a
// mark that appears nowhere.
void ImportSheet::refreshTexts()
{
    m_title->setText(title());
    if (m_store.fields().isEmpty()) {
        m_manualRow->hide();
    } else {
        m_manualRow->show();
        m_manualNote->setText(
            fieldsWithMode(FieldAIMode::Manual).isEmpty()
                ? QStringLiteral("No property is filled by hand: the AI fills all of them when you tag.")
                : QStringLiteral("marks a property filled by hand; the AI leaves it alone. The others it fills "
                                 "when you tag."));
    }
    m_aiLine->setText(aiLine());
}

// --- Editing the defaults ---------------------------------------------------

std::optional<FieldOption> ImportSheet::tag(const QString &name, qint64 fieldId) const
{
    // Names match without regard to case, and only within one property, so "beach" finds "Beach"
    // there but not a tag of that name in another property.
    for (const FieldOption &t : m_store.tags()) {
        if (t.fieldId == fieldId && QString::compare(t.name, name, Qt::CaseInsensitive) == 0)
            return t;
    }
    return std::nullopt;
}

// Puts a tag into the defaults by name, creating it in the store if the property has none that
// matches. The creation happens at once, so such a tag does not depend on the import going ahead.
void ImportSheet::addTag(const QString &name, qint64 fieldId)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    if (!tag(trimmed, fieldId))
        m_store.createTag(trimmed, fieldId, QString());
    // Looked up again because the id is needed and a tag just created has to be read back from the
    // store.
    const std::optional<FieldOption> found = tag(trimmed, fieldId);
    // A failed create shows the store's error; the defaults stay.
    if (!found || !found->id)
        return;
    const auto field = std::find_if(m_store.fields().cbegin(), m_store.fields().cend(),
                                    [&](const Field &f) { return f.id == fieldId; });
    // A single-select property may hold one tag, so all its tags leave the defaults before the new
    // one goes in. With "Day" set, adding "Night" leaves just "Night". Other property types keep
    // what they have.
    if (field != m_store.fields().cend() && field->type == FieldType::SingleSelect) {
        for (const FieldOption &t : m_store.tags()) {
            if (t.fieldId == fieldId && t.id)
                m_defaults.tagIDs.remove(*t.id);
        }
    }
    m_defaults.tagIDs.insert(*found->id);
    syncPanel();
    refreshTexts();
    emit defaultsChanged();
}

// Takes the tag out of the defaults only; it stays in the store. An unknown name changes nothing
// and emits nothing.
void ImportSheet::removeTag(const QString &name, qint64 fieldId)
{
    const std::optional<FieldOption> found = tag(name, fieldId);
    if (!found || !found->id)
        return;
    m_defaults.tagIDs.remove(*found->id);
    syncPanel();
    refreshTexts();
    emit defaultsChanged();
}

void ImportSheet::setScalar(const Field &field, const std::optional<PropertyValue> &value)
{
    if (!field.id)
        return;
    // No value means the key is removed, not stored empty, because overridden() treats the mere
    // presence of a key as something the user set.
    if (value)
        m_defaults.values.insert(*field.id, *value);
    else
        m_defaults.values.remove(*field.id);
    syncPanel();
    refreshTexts();
    emit defaultsChanged();
}

// Serves both typing and calls from code. The text is stored before the box is touched, so the
// textChanged that setPlainText() sends comes back with equal text and returns at the first test.
void ImportSheet::setDescription(const QString &text)
{
    if (m_defaults.description == text)
        return;
    m_defaults.description = text;
    // When the change came from typing, the box already has this text. Setting it again would move
    // the cursor to the start and clear the undo history.
    if (m_description->toPlainText() != text)
        m_description->setPlainText(text);
    refreshTexts();
    emit defaultsChanged();
}

// --- The property panel ------------------------------------------------------

PropertyTarget ImportSheet::target() const
{
    // The defaults stand for one clip: every tag is on it, none partial.
    PropertyTarget target;
    // The request's id keeps the scope distinct between imports.
    target.scope = QStringLiteral("import:") + m_request.id.toString();
    target.count = 1;
    target.assignedTagIDs = m_defaults.tagIDs;
    target.scalars = m_defaults.values;
    // The operations are handed to the panel and may be called later, so each checks a guarded
    // pointer instead of assuming the sheet is alive. The cast is needed because this method is
    // const while the operations edit the defaults.
    const QPointer<ImportSheet> sheet(const_cast<ImportSheet *>(this));
    target.addTagOperation = [sheet](const QString &name, qint64 fieldId) {
        if (sheet)
            sheet->addTag(name, fieldId);
    };
    target.removeTagOperation = [sheet](const QString &name, qint64 fieldId) {
        if (sheet)
            sheet->removeTag(name, fieldId);
    };
    target.setScalarOperation = [sheet](const Field &field, const std::optional<PropertyValue> &value) {
        if (sheet)
            sheet->setScalar(field, value);
    };
    return target;
}

// The target carries a copy of the defaults, so this must run after each change to tags or values;
// otherwise the panel would go on showing the earlier state.
void ImportSheet::syncPanel()
{
    const bool any = !m_store.fields().isEmpty();
    m_properties->setVisible(any);
    m_noProperties->setVisible(!any);
    m_properties->setTarget(target());
}

// --- Endings ------------------------------------------------------------------

void ImportSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again; only the first one clears the focus,
    // so a later one does not take it from a field in use.
    if (m_seeded)
        return;
    m_seeded = true;
    // Once the sheet has settled no field keeps the focus, so typing does
    // not land in the description by accident.
    Scheduler::shared().after(kFocusSettleDelay, this, [this] {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
    });
}

// Commits pending text before the defaults are passed on, and passes them on before finishing. The
// guard at the top keeps a second click from importing the same paths twice.
void ImportSheet::importFiles(bool tagWithAI)
{
    if (m_finished)
        return;
    // Text typed under its save delay is part of the defaults.
    m_properties->commitPendingEdits();
    m_store.importFiles(m_request.paths, m_defaults, tagWithAI);
    finish(QDialog::Accepted);
}

void ImportSheet::confirmTagging()
{
    // The question names what was set by hand, typed text included.
    m_properties->commitPendingEdits();
    // The title and message are computed after the commit above, so a value still being typed is
    // already named among those to be replaced.
    Alerts::Alert alert;
    alert.title = confirmationTitle();
    alert.message = confirmationMessage();
    alert.style = Alerts::Style::Confirmation;
    // The order matters: the result is compared with 0, the position of the import button in this
    // list.
    alert.buttons = {{QStringLiteral("Import and Tag with AI"), Alerts::Role::Default},
                     {QStringLiteral("Cancel"), Alerts::Role::Cancel}};
    // Cancelling the alert leaves the sheet open with its settings.
    if (Alerts::shared().run(alert, this) == 0)
        importFiles(true);
}

// Cancel, Escape and closing the window all arrive here, so each of them also clears the pending
// request. The defaults go with the sheet.
void ImportSheet::reject()
{
    finish(QDialog::Rejected);
}

void ImportSheet::finish(int result)
{
    if (m_finished)
        return;
    // Set before the browser is told, so that if clearing the request leads back into this method,
    // the nested call returns at once.
    m_finished = true;
    // Only this sheet's request is cleared; a newer one stays for its sheet.
    if (m_browser.pendingImport() && m_browser.pendingImport()->id == m_request.id)
        m_browser.setPendingImport(std::nullopt);
    // Called on the base class by name, after the request is cleared, so code reacting to the
    // dialog's end no longer finds this import pending.
    QDialog::done(result);
}

} // namespace frondel
