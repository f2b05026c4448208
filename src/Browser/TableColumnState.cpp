/*
 * Keeps one shelf's table columns (order, visibility, widths) and its wrapped columns, and stores
 * them in the library's prefs. loadOnce() fills the state from the shelf's stored view; the
 * setters then change it in memory and pass it on for saving. Column changes are saved after a
 * delay, the wrapped set at once. Until loadOnce() has run, column changes are not saved, and
 * without a shelf nothing is. unload() returns to the defaults and lets loadOnce() read again.
 */
#include "Browser/TableColumnState.h"

#include "Support/AppSettings.h"
#include "Support/LibraryPrefs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace frondel {

namespace {

const QString kOrderKey = QStringLiteral("order");
const QString kVisibilityKey = QStringLiteral("visibility");
const QString kWidthsKey = QStringLiteral("widths");
const QString kVisible = QStringLiteral("visible");
const QString kHidden = QStringLiteral("hidden");

} // namespace

// Automatic is kept as the absence of an entry, which is why toJsonText() has only two words to
// write.
void TableColumnCustomization::setVisibility(const QString &id, Visibility value)
{
    if (value == Visibility::Automatic)
        visibility.remove(id);
    else
        visibility.insert(id, value);
}

QString TableColumnCustomization::toJsonText() const
{
    QJsonObject shown;
    for (auto it = visibility.cbegin(); it != visibility.cend(); ++it)
        shown.insert(it.key(), it.value() == Visibility::Hidden ? kHidden : kVisible);
    QJsonObject sizes;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        sizes.insert(it.key(), it.value());
    QJsonObject object;
    object.insert(kOrderKey, QJsonArray::fromStringList(order));
    object.insert(kVisibilityKey, shown);
    object.insert(kWidthsKey, sizes);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A missing key leaves its part empty, but a key or entry of the wrong type rejects the whole
// text, so a layout is never half read. take() then uses the defaults.
std::optional<TableColumnCustomization> TableColumnCustomization::fromJsonText(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    TableColumnCustomization result;

    const QJsonValue order = object.value(kOrderKey);
    // Only an absent key is undefined; an explicit null is not, and fails the array test.
    if (!order.isUndefined()) {
        if (!order.isArray())
            return std::nullopt;
        for (const QJsonValue &id : order.toArray()) {
            if (!id.isString())
                return std::nullopt;
            result.order.append(id.toString());
        }
    }
    const QJsonValue shown = object.value(kVisibilityKey);
    if (!shown.isUndefined()) {
        if (!shown.isObject())
            return std::nullopt;
        const QJsonObject entries = shown.toObject();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            if (it.value() == QJsonValue(kHidden))
                result.visibility.insert(it.key(), Visibility::Hidden);
            else if (it.value() == QJsonValue(kVisible))
                result.visibility.insert(it.key(), Visibility::Visible);
            else
                return std::nullopt;
        }
    }
    const QJsonValue sizes = object.value(kWidthsKey);
    if (!sizes.isUndefined()) {
        if (!sizes.isObject())
            return std::nullopt;
        const QJsonObject entries = sizes.toObject();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            if (!it.value().isDouble())
                return std::nullopt;
            result.widths.insert(it.key(), it.value().toDouble());
        }
    }
    return result;
}

// "name" is not in this list; knownIDsFor() adds it after these.
const QList<TableColumnEntry> &TableColumnState::fixed()
{
    static const QList<TableColumnEntry> kFixed{
        {QStringLiteral("thumbnail"), QStringLiteral("Thumbnail")},
        {QStringLiteral("status"), QStringLiteral("Status")},
        {QStringLiteral("aiStatus"), QStringLiteral("AI status")},
        {QStringLiteral("description"), QStringLiteral("Description")},
        {QStringLiteral("duration"), QStringLiteral("Duration")},
        {QStringLiteral("dimensions"), QStringLiteral("Dimensions")},
        {QStringLiteral("created"), QStringLiteral("Created")},
        {QStringLiteral("imported"), QStringLiteral("Imported")},
        {QStringLiteral("size"), QStringLiteral("Size")},
    };
    return kFixed;
}

QList<TableColumnEntry> TableColumnState::wrappable(const QList<Field> &fields)
{
    QList<TableColumnEntry> result{{QStringLiteral("name"), QStringLiteral("Name")},
                                   {QStringLiteral("description"), QStringLiteral("Description")}};
    for (const Field &field : fields) {
        if (field.type == FieldType::MultiSelect || field.type == FieldType::SingleSelect
            || field.type == FieldType::Text)
            result.append({fieldColumnID(field), field.name});
    }
    return result;
}

QString TableColumnState::fieldColumnID(const Field &field) { return fieldColumnID(field.id.value_or(0)); }

// The property with id 12 gets "field-12"; a field that has no id yet gets "field-0".
QString TableColumnState::fieldColumnID(qint64 fieldId)
{
    return QStringLiteral("field-") + QString::number(fieldId);
}

QStringList TableColumnState::knownIDsFor(const QList<Field> &fields)
{
    QStringList ids;
    for (const TableColumnEntry &entry : fixed())
        ids.append(entry.id);
    ids.append(QStringLiteral("name"));
    for (const Field &field : fields)
        ids.append(fieldColumnID(field));
    return ids;
}

// defaults() reads m_shelf, so m_shelf has to be declared before m_customization in the class, as
// members are initialised in that order.
TableColumnState::TableColumnState(std::optional<Shelf> shelf, QObject *parent)
    : QObject(parent), m_shelf(shelf), m_customization(defaults())
{
}

void TableColumnState::raiseMenuRevision()
{
    ++m_menuRevision;
    emit menuRevisionChanged();
}

TableColumnCustomization TableColumnState::defaults() const
{
    TableColumnCustomization result;
    if (m_shelf == Shelf::Library) {
        for (const QString &id : kLibraryHiddenColumns)
            result.setVisibility(id, TableColumnCustomization::Visibility::Hidden);
    }
    return result;
}

std::optional<QString> TableColumnState::json() const
{
    // The defaults are saved as no text at all, so a stored layout means the columns differ from
    // them.
    if (m_customization == defaults())
        return std::nullopt;
    return m_customization.toJsonText();
}

void TableColumnState::take(const ViewState &look)
{
    std::optional<TableColumnCustomization> stored;
    if (look.columns)
        stored = TableColumnCustomization::fromJsonText(*look.columns);
    // Text that cannot be read counts as none stored; the wrapped set is taken either way.
    m_customization = stored ? *stored : defaults();
    m_wrapped = look.wrapped;
}

void TableColumnState::loadOnce(const LibraryPrefs &prefs)
{
    // Later calls do nothing until unload() clears the flag, so changes made since the first load
    // are not overwritten by the stored ones.
    if (m_loaded || !m_shelf)
        return;
    m_loaded = true;
    const auto look = prefs.views.find(*m_shelf);
    // A shelf with no stored view is treated as an empty one, which gives the default columns.
    take(look != prefs.views.end() ? look->second : ViewState{});
    raiseMenuRevision();
}

void TableColumnState::unload()
{
    // The waiting save is cancelled, not run early, so a column change made within the delay is
    // given up.
    m_save.cancel();
    m_loaded = false;
    m_customization = defaults();
    m_wrapped.clear();
    // Always told, so whoever shows these columns loads them again.
    raiseMenuRevision();
}

void TableColumnState::set(const TableColumnCustomization &customization)
{
    if (customization == m_customization)
        return;
    bool visibilityChanged = false;
    // Compared before the new value is assigned, and only over the known ids. Dragging a column
    // wider changes no visibility: the menu revision stays as it is, but the width is still saved.
    for (const QString &id : std::as_const(m_knownIDs)) {
        if (customization.visibilityOf(id) != m_customization.visibilityOf(id)) {
            visibilityChanged = true;
            break;
        }
    }
    m_customization = customization;
    if (visibilityChanged)
        raiseMenuRevision();
    scheduleSave();
}

void TableColumnState::setVisible(const QStringList &ids, bool visible)
{
    for (const QString &id : ids)
        m_customization.setVisibility(id, visible ? TableColumnCustomization::Visibility::Visible
                                                  : TableColumnCustomization::Visibility::Hidden);
    raiseMenuRevision();
    scheduleSave();
}

void TableColumnState::setWraps(const QString &id, bool wraps)
{
    if (wraps)
        m_wrapped.insert(id);
    else
        m_wrapped.remove(id);
    raiseMenuRevision();
    // Before loading, the set in memory is not the stored one, and writing it would replace the
    // user's stored choices.
    if (m_loaded && m_shelf)
        storeWrapped();
}

void TableColumnState::reset()
{
    m_customization = defaults();
    m_wrapped.clear();
    raiseMenuRevision();
    // Unlike a wrapping change, the reset clears the stored wrapped set even
    // before the state was loaded: the user asked for the defaults.
    if (m_shelf)
        storeWrapped();
    // The columns now equal the defaults, so json() gives nothing and the save clears the stored
    // layout. Before loading, this call does nothing.
    scheduleSave();
}

// Needs a shelf, which callers check first. It replaces only the wrapped set of the stored view,
// as the delayed save replaces only the columns, so neither write undoes the other.
void TableColumnState::storeWrapped()
{
    const Shelf shelf = *m_shelf;
    const QSet<QString> wrapped = m_wrapped;
    AppSettings::update([&](LibraryPrefs &prefs) {
        prefs.updateView(shelf, [&](ViewState &look) { look.wrapped = wrapped; });
    });
}

void TableColumnState::scheduleSave()
{
    // Before loading, the columns in memory are built on the defaults; saving them would overwrite
    // a stored layout that was never read.
    if (!m_loaded || !m_shelf)
        return;
    // The save writes the columns as they are now, not as they are when it
    // runs.
    const std::optional<QString> columns = json();
    const Shelf shelf = *m_shelf;
    // The library the columns belong to: a save that comes due after another
    // library opened is dropped rather than written into that one.
    const std::optional<QString> root = AppSettings::libraryRoot();
    // Each change replaces the save still waiting, so a run of quick changes, such as a column
    // being dragged wider, ends in one write holding the last state.
    m_save.cancel();
    m_save = Scheduler::shared().after(kSaveDelay, this, [this, columns, shelf, root]() {
        if (AppSettings::libraryRoot() != root)
            return;
        AppSettings::update([&](LibraryPrefs &prefs) {
            prefs.updateView(shelf, [&](ViewState &look) { look.columns = columns; });
        });
        raiseMenuRevision();
    });
}

} // namespace frondel
