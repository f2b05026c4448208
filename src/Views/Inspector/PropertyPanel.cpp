/*
 * Keeps a column of editor widgets in step with the store's properties and the current target. A
 * new target, a change of mode or a change of the store's catalog ends in refresh(), which asks
 * shown() what to list, turns that into an ordered list of keyed editors, retires the ones no
 * longer wanted, and reuses or makes the others. m_byKey holds the editors in use and m_parked the
 * hidden ones set aside in read-only mode. The lookups and the unsaved-text methods go through
 * m_byKey alone.
 */
#include "Views/Inspector/PropertyPanel.h"

#include "Store/LibraryStore.h"
#include "Store/PropertyTargets.h"
#include "Views/Common/TextStyle.h"
#include "Views/Inspector/NoPropertiesLink.h"
#include "Views/Inspector/ScalarGrid.h"
#include "Views/Inspector/TagBlock.h"
#include "Views/Inspector/TextPropertyBlock.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace frondel {

namespace {

// These two editors belong to no single property, so their keys carry no id.
const QString kGrid = QStringLiteral("grid");
const QString kNone = QStringLiteral("none");

// The key is built from the id, so a renamed property keeps its key: id 7 gives "tag:7". A field
// without an id falls back to -1.
QString tagKey(const Field &field) { return QStringLiteral("tag:%1").arg(field.id.value_or(-1)); }
QString textKey(const Field &field) { return QStringLiteral("text:%1").arg(field.id.value_or(-1)); }

// refresh() asks only for keys it has already found among the wanted ones. For the "none" entry
// the result is an empty list, equal to what was stored for it, so the link is not remade.
QList<Field> wantedFields(const QList<QPair<QString, QList<Field>>> &wanted, const QString &key)
{
    for (const auto &entry : wanted) {
        if (entry.first == key)
            return entry.second;
    }
    return {};
}

} // namespace

PropertyPanel::PropertyPanel(LibraryStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(2);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(TextStyle::sized(11, QFont::Bold));
    m_subtitle = new QLabel(m_header);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(TextStyle::font(TextStyle::Style::Caption2));
    TextStyle::setColor(m_subtitle, TextStyle::tertiary(palette()));
    headerColumn->addWidget(m_title);
    headerColumn->addWidget(m_subtitle);
    m_header->hide();
    column->addWidget(m_header);

    // A layout of its own, so that the indexes refresh() works with count editors only, not the
    // header or the stretch.
    m_editors = new QVBoxLayout();
    m_editors->setContentsMargins(0, 0, 0, 0);
    m_editors->setSpacing(12);
    column->addLayout(m_editors);
    // Extra height goes below the editors, never between them.
    column->addStretch(1);

    // New or renamed properties and tags show at once.
    connect(&m_store, &LibraryStore::catalogChanged, this, &PropertyPanel::refresh);
    refresh();
}

// An absent text hides its label, while one that is present but empty leaves the label visible.
// The header shows when at least one of the two is present.
void PropertyPanel::setHeader(const std::optional<QString> &title, const std::optional<QString> &subtitle)
{
    m_title->setText(title.value_or(QString()));
    m_title->setVisible(title.has_value());
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setVisible(subtitle.has_value());
    m_header->setVisible(title || subtitle);
}

// The keys are the same in both modes, and tag and text blocks take their mode only when made.
// Both maps must therefore be empty before refresh() runs, or it would reuse editors of the former
// mode.
void PropertyPanel::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    // Every editor changes its kind: make them anew.
    for (const QHash<QString, QWidget *> *editors : {&m_byKey, &m_parked}) {
        for (QWidget *editor : *editors) {
            // Deletion waits for the event loop, so the old editor is hidden now to keep it from
            // showing beside its replacement.
            editor->hide();
            editor->deleteLater();
        }
    }
    m_byKey.clear();
    m_madeFor.clear();
    m_parked.clear();
    m_parkedFor.clear();
    refresh();
}

void PropertyPanel::setManualOnly(bool manualOnly)
{
    if (manualOnly == m_manualOnly)
        return;
    m_manualOnly = manualOnly;
    refresh();
}

// m_target must be replaced before refresh(), because shown() reads it in read-only mode and the
// editors are filled from it.
void PropertyPanel::setTarget(const PropertyTarget &target)
{
    PropertyTargets::replace(m_target, target);
    refresh();
}

QList<Field> PropertyPanel::shown() const
{
    const QList<Field> all = m_store.fields(m_manualOnly);
    if (m_editable)
        return all;
    // A tag counts whether all the clips or only some carry it. If tag 12 belongs to property 3
    // and is only in partialTagIDs, property 3 is still listed.
    const QSet<qint64> onClips = m_target.assignedTagIDs | m_target.partialTagIDs;
    QSet<qint64> tagFields;
    for (const FieldOption &tag : m_store.tags()) {
        if (tag.id && onClips.contains(*tag.id))
            tagFields.insert(tag.fieldId);
    }
    QList<Field> out;
    for (const Field &field : all) {
        const qint64 id = field.id.value_or(-1);
        // Select properties are judged by their tags, the others by a stored value or by being
        // mixed, so a property whose clips differ is listed even without a common value.
        const bool show = isSelect(field.type)
                              ? tagFields.contains(id)
                              : m_target.scalars.contains(id) || m_target.mixedScalarFields.contains(id);
        if (show)
            out.append(field);
    }
    return out;
}

void PropertyPanel::refresh()
{
    // An editor's save during the walk (a text block saving through its old
    // target) may refresh the panel again: that refresh runs after this one.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    // Each pass reads the fields and the target afresh, so whatever a nested call changed is
    // picked up by the next pass. Several nested calls in one pass lead to just one more.
    do {
        m_refreshAgain = false;
        const QList<Field> fields = shown();
        QList<Field> gridFields;
        QList<QPair<QString, QList<Field>>> wanted;
        // Three walks over the same list set the order: select properties, then the grid, then
        // texts, with the store's order kept inside each group. Text A, select B and yes/no C come
        // out as B, the grid, A.
        for (const Field &field : fields) {
            if (isSelect(field.type))
                wanted.append({tagKey(field), {field}});
        }
        for (const Field &field : fields) {
            if (field.type == FieldType::Boolean || field.type == FieldType::Scale)
                gridFields.append(field);
        }
        if (!gridFields.isEmpty())
            wanted.append({kGrid, gridFields});
        for (const Field &field : fields) {
            if (field.type == FieldType::Text)
                wanted.append({textKey(field), {field}});
        }
        // Clips that hold nothing get the way to add properties; clips not
        // read yet (none in the target) get nothing at all.
        if (fields.isEmpty() && !m_editable && m_target.count > 0)
            wanted.append({kNone, {}});

        QSet<QString> keep;
        for (const auto &entry : wanted)
            keep.insert(entry.first);
        for (auto it = m_byKey.begin(); it != m_byKey.end();) {
            // The grid is never stale because of its fields, since setFields() below adapts it in
            // place. A tag or text editor is bound to the Field it was made with, so a changed
            // Field retires it.
            const bool stale = !keep.contains(it.key())
                               || (it.key() != kGrid && m_madeFor.value(it.key()) != wantedFields(wanted, it.key()));
            if (stale) {
                m_editors->removeWidget(it.value());
                it.value()->hide();
                // A key that is still wanted gets here because its Field changed; such an editor
                // is out of date and is deleted, not parked.
                if (!m_editable && !keep.contains(it.key())) {
                    // Nothing to save in a read-only editor: kept to show again.
                    m_parked.insert(it.key(), it.value());
                    m_parkedFor.insert(it.key(), m_madeFor.value(it.key()));
                } else {
                    it.value()->deleteLater(); // a text block saves as it goes
                }
                // The fields were copied to m_parkedFor above, and the key has to be read before
                // erase() invalidates the iterator.
                m_madeFor.remove(it.key());
                it = m_byKey.erase(it);
            } else {
                ++it;
            }
        }
        int index = 0;
        for (const auto &[key, madeFor] : wanted) {
            QWidget *editor = m_byKey.value(key);
            // The parked editor is taken out whether or not it fits, so a key is never in use and
            // parked at the same time.
            if (!editor && m_parked.contains(key)) {
                QWidget *parked = m_parked.take(key);
                const QList<Field> parkedFor = m_parkedFor.take(key);
                if (key == kGrid || parkedFor == madeFor) {
                    editor = parked;
                    m_byKey.insert(key, editor);
                    m_madeFor.insert(key, madeFor);
                } else {
                    parked->deleteLater(); // made for a property since changed
                }
            }
            if (!editor) {
                if (key == kGrid) {
                    editor = new ScalarGrid(this);
                } else if (key == kNone) {
                    editor = new NoPropertiesLink(this);
                } else if (key.startsWith(QLatin1String("tag:"))) {
                    editor = new TagBlock(m_store, madeFor.first(), m_target, m_editable, this);
                } else {
                    auto *text = new TextPropertyBlock(madeFor.first(), m_target, m_editable, this);
                    connect(text, &TextPropertyBlock::unsavedTextChanged, this, &PropertyPanel::unsavedEditsChanged);
                    editor = text;
                }
                m_byKey.insert(key, editor);
                m_madeFor.insert(key, madeFor);
            }
            // Fields go before the target: setFields() may rebuild the rows with the grid's former
            // target, and setTarget() then brings them up to date.
            if (auto *grid = qobject_cast<ScalarGrid *>(editor)) {
                grid->setFields(madeFor, m_editable);
                grid->setTarget(m_target);
            } else if (auto *tags = qobject_cast<TagBlock *>(editor)) {
                tags->setTarget(m_target);
            } else if (auto *text = qobject_cast<TextPropertyBlock *>(editor)) {
                // May save through the old target first (re-entry is deferred).
                text->setTarget(m_target);
            }
            // An editor already in its place is left alone. With the grid at index 0 and a new tag
            // block wanted before it, inserting the block moves the grid to 1, where it is
            // expected next.
            if (m_editors->indexOf(editor) != index) {
                m_editors->removeWidget(editor);
                m_editors->insertWidget(index, editor);
            }
            editor->show();
            ++index;
        }
    } while (m_refreshAgain);
    m_refreshing = false;
}

void PropertyPanel::commitPendingEdits()
{
    for (QWidget *editor : std::as_const(m_byKey)) {
        if (auto *text = qobject_cast<TextPropertyBlock *>(editor))
            text->commit();
    }
}

// Blocks whose property has no id are left out, as the result is keyed by id. Parked blocks need
// no look: they are set aside only in read-only mode.
QHash<qint64, PropertyDraft::ScalarEdit> PropertyPanel::unsavedEdits() const
{
    QHash<qint64, PropertyDraft::ScalarEdit> edits;
    for (QWidget *editor : std::as_const(m_byKey)) {
        auto *text = qobject_cast<TextPropertyBlock *>(editor);
        if (!text || !text->field().id)
            continue;
        if (const std::optional<PropertyDraft::ScalarEdit> edit = text->unsavedEdit())
            edits.insert(*text->field().id, *edit);
    }
    return edits;
}

// Null when no such block is in use, also while it is parked; qobject_cast passes a null pointer
// through.
TagBlock *PropertyPanel::tagBlock(qint64 fieldId) const
{
    return qobject_cast<TagBlock *>(m_byKey.value(QStringLiteral("tag:%1").arg(fieldId)));
}

ScalarGrid *PropertyPanel::scalarGrid() const { return qobject_cast<ScalarGrid *>(m_byKey.value(kGrid)); }

TextPropertyBlock *PropertyPanel::textBlock(qint64 fieldId) const
{
    return qobject_cast<TextPropertyBlock *>(m_byKey.value(QStringLiteral("text:%1").arg(fieldId)));
}

NoPropertiesLink *PropertyPanel::noPropertiesLink() const
{
    return qobject_cast<NoPropertiesLink *>(m_byKey.value(kNone));
}

} // namespace frondel
