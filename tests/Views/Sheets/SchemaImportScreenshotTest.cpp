// Pictures of both faces of the import sheet, a file of 200,000 new tags
// and its import under way, for a person to look at, on a library of real
// clips with tags (see Harness/ScreenshotFixtures.h for
// how to run it).
#include "Harness/TestEnvironment.h"
#include "Harness/ScreenshotFixtures.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "Views/Sheets/SchemaImportPresenter.h"
#include "Views/Sheets/SchemaImportProgressSheet.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QDir>
#include <QAbstractItemView>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using test::makeTempDir;
using test::waitUntil;

using SchemaImportScreenshot = test::FourClipScreenshot;

// Drives one presenter through three previews on a single store and saves pictures into the shots
// folder: an edited export, a file full of problems, and a very large file. The first two previews
// are never applied, so the property and tag ids looked up at the start still hold when the later
// files are written. The third one is imported, and so has to come last.
TEST_F(SchemaImportScreenshot, BothFaces)
{
    LibraryStore &store = *library;

    store.createField(QStringLiteral("Mood"), FieldType::MultiSelect, QStringLiteral("How the clip feels."),
                      ScaleSymbol::Star, FieldAIMode::Ai, false);
    store.createField(QStringLiteral("Location"), FieldType::SingleSelect, QStringLiteral("Where it was shot."),
                      ScaleSymbol::Star, FieldAIMode::Manual, false);
    store.createField(QStringLiteral("Drone"), FieldType::Boolean, QString(), ScaleSymbol::Star, FieldAIMode::Ai, false);
    // The migration entries written below name properties and tags by id, so the ids are looked up
    // by name once the store holds them.
    qint64 mood = 0, location = 0, drone = 0;
    for (const Field &f : store.fields()) {
        if (f.name == QLatin1String("Mood"))
            mood = *f.id;
        if (f.name == QLatin1String("Location"))
            location = *f.id;
        if (f.name == QLatin1String("Drone"))
            drone = *f.id;
    }
    // Tense sits on three clips, and Drone gets a value on one. Deleting both in the edited file
    // gives the warning something to count.
    store.addTag(QStringLiteral("Calm"), {ids[0], ids[1]}, mood);
    store.addTag(QStringLiteral("Happy"), {ids[1], ids[2]}, mood);
    store.addTag(QStringLiteral("Tense"), {ids[2], ids[3], ids[0]}, mood);
    store.addTag(QStringLiteral("Beach"), {ids[0]}, location);
    store.addTag(QStringLiteral("Gym"), {ids[1]}, location);
    store.setColor(QStringLiteral("#FF9500"), {store.tags().first().id.value()});
    // The search result is dereferenced straight away, so this needs the Drone field created and
    // found above.
    store.setValue(PropertyValue::boolean(true), *std::find_if(store.fields().begin(), store.fields().end(),
                                                               [&](const Field &f) { return f.id == drone; }),
                   {ids[0]});
    ASSERT_FALSE(store.presentedError()) << store.presentedError()->message.toStdString();

    QMainWindow window;
    window.resize(900, 700);
    window.show();
    // Declared after the window it is given, so it is destroyed before it.
    SchemaImportPresenter presenter(store, &window);

    // A rename, a merge, a delete with its warning.
    PropertySchemaDocument doc = store.library()->database()->read([](Connection &c) { return PropertySchemaDocument::exportFrom(c); });
    qint64 happy = 0, calm = 0, tense = 0;
    for (const FieldOption &t : store.tags()) {
        if (t.name == QLatin1String("Happy"))
            happy = *t.id;
        if (t.name == QLatin1String("Calm"))
            calm = *t.id;
        if (t.name == QLatin1String("Tense"))
            tense = *t.id;
    }
    for (auto &p : doc.properties) {
        // The id stays while the name changes, which makes this a rename and not a delete and an
        // add.
        if (p.id == mood) {
            p.name = QStringLiteral("Feel");
            p.description = QStringLiteral("What the clip makes you feel.");
            // Both ids leave the list here and get an action in the migration block below: Happy
            // merges, Tense is deleted.
            p.options.removeIf([&](const auto &o) { return o.id == happy || o.id == tense; });
            // With no id, Serene counts as a new tag.
            p.options.append({std::nullopt, QStringLiteral("Serene"), QStringLiteral("#34C759"), QStringLiteral("Still and quiet.")});
        }
    }
    doc.properties.removeIf([&](const auto &p) { return p.id == drone; });
    QString text = doc.jsonc(QStringLiteral("Shots"), QDateTime::currentDateTimeUtc());
    // The empty braces pick out the migration block, since the real property and tag lists open
    // with a square bracket. A replace that finds nothing changes nothing, so both patterns must
    // match the export's spacing exactly.
    text.replace(QStringLiteral("\"properties\": {},"), QStringLiteral("\"properties\": { \"%1\": { \"action\": \"delete\" } },").arg(drone));
    text.replace(QStringLiteral("\"options\": {}"), QStringLiteral("\"options\": { \"%1\": { \"action\": \"merge\", \"into\": %2 }, \"%3\": { \"action\": \"delete\" } }")
                                                      .arg(happy).arg(calm).arg(tense));
    const QString edited = makeTempDir(QStringLiteral("files")) + QStringLiteral("/properties.jsonc");
    test::writeFile(edited, text.toUtf8());
    // This preview is made in the call itself, so the sheet can be checked on the next line
    // without waiting.
    store.setSchemaImportPreview(store.previewPropertySchemaImport(edited));
    ASSERT_TRUE(presenter.sheet());
    ASSERT_TRUE(presenter.sheet()->showsChanges()) << store.schemaImportPreview()->problems.join(QLatin1Char('\n')).toStdString();
    // Lets the event loop lay out and paint the sheet before it is grabbed.
    QTest::qWait(300);
    EXPECT_TRUE(presenter.sheet()->grab().save(shots + QStringLiteral("/changes.png")));

    // A file with a dozen problems.
    const QString broken = makeTempDir(QStringLiteral("files")) + QStringLiteral("/broken.jsonc");
    // The faults are packed in: a blank name, a changed type, the tags role given twice, unknown
    // ids, two tags called Boo. Location is both listed and deleted, and as %4 stands twice, Happy
    // is merged into itself.
    test::writeFile(broken, QStringLiteral(R"({ format: 'frondel-properties', version: 1, properties: [
        { id: %1, name: ' ', type: 'text', role: 'tags', scaleSymbol: 'star', options: [ { name: 'x' } ] },
        { id: %2, name: 'Location', type: 'boolean', multiline: true, role: 'tags' },
        { id: 999, name: 'Ghost', type: 'multiSelect', options: [ { id: 888, name: 'Boo', color: 'red' }, { name: 'Boo' } ] },
      ], migration: { properties: { '%3': { action: 'delete' }, '4242': { action: 'delete' } },
                      options: { '%4': { action: 'merge', into: %4 }, '777': { action: 'delete' } } } })")
                                          .arg(mood)
                                          .arg(location)
                                          .arg(location)
                                          .arg(happy)
                                          .toUtf8());
    store.setSchemaImportPreview(store.previewPropertySchemaImport(broken));
    ASSERT_TRUE(presenter.sheet());
    // A lower bound, so a further check in the reader doesn't break the pictures.
    EXPECT_GE(presenter.sheet()->preview().problems.size(), 12);
    QTest::qWait(300);
    EXPECT_TRUE(presenter.sheet()->grab().save(shots + QStringLiteral("/problems.png")));
    // Rejecting also clears the store's preview. With no sheet left, the wait for the large file
    // can only be met by its own sheet.
    presenter.sheet()->reject();
    EXPECT_FALSE(store.schemaImportPreview());

    // A file of 200,000 new tags, scrolled halfway, then imported: the
    // progress sheet while the write runs.
    // Written compactly, as an agent adds them, so the file stays under the
    // reader's size limit.
    QString current = store.library()
                          ->database()
                          ->read([](Connection &c) { return PropertySchemaDocument::exportFrom(c); })
                          .jsonc(QStringLiteral("Shots"), QDateTime::currentDateTimeUtc());
    QString added;
    for (int i = 0; i < 200000; ++i) {
        // Names are padded to six digits, from t000001 to t200000. Each entry ends in a comma so
        // that the list's existing tags can follow it.
        added += QStringLiteral("{\"name\":\"t%1\"%2},")
                     .arg(i + 1, 6, 10, QLatin1Char('0'))
                     .arg(i % 3 ? QString()
                                : QStringLiteral(",\"description\":\"A new tag with a description long enough to wrap "
                                                 "onto a second line of the sheet.\""));
    }
    // Finds the first tag list in the file. The pattern is 12 characters long, so inserting at
    // that offset lands just inside the bracket.
    const qsizetype at = current.indexOf(QStringLiteral("\"options\": ["));
    ASSERT_GE(at, 0);
    current.insert(at + 12, added);
    const QString many = makeTempDir(QStringLiteral("files")) + QStringLiteral("/many.jsonc");
    test::writeFile(many, current.toUtf8());
    // Unlike the two previews above, this one is read in the background, hence the wait for its
    // sheet.
    store.startPropertySchemaImportPreview(many);
    ASSERT_TRUE(waitUntil([&] { return presenter.sheet() != nullptr; }, 60000));
    QTest::qWait(300);
    auto *list = presenter.sheet()->findChild<QAbstractItemView *>(QStringLiteral("list"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(presenter.sheet()->showsChanges()) << store.schemaImportPreview()->problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(presenter.sheet()->grab().save(shots + QStringLiteral("/many-tags-top.png")));
    // Rows are laid out in batches: wait until the scroll range stops growing.
    int range = -1;
    // Starting at -1 forces at least one pass; the loop ends when two readings half a second apart
    // agree. Scrolling to row 100000 needs the rows above it laid out.
    while (range != list->verticalScrollBar()->maximum()) {
        range = list->verticalScrollBar()->maximum();
        QTest::qWait(500);
    }
    list->scrollTo(list->model()->index(100000, 0), QAbstractItemView::PositionAtTop);
    QTest::qWait(300);
    EXPECT_TRUE(presenter.sheet()->grab().save(shots + QStringLiteral("/many-tags.png")));
    presenter.sheet()->findChild<QPushButton *>(QStringLiteral("primary"))->click();
    QTest::qWait(100);
    // The write may be over within the 100 ms, so a missing progress sheet just means no picture.
    if (presenter.progressSheet()) {
        EXPECT_TRUE(presenter.progressSheet()->grab().save(shots + QStringLiteral("/applying.png")));
    }
    // The store clears this state when the import ends, whether it worked or not, so the error is
    // checked afterwards.
    ASSERT_TRUE(waitUntil([&] { return !store.schemaImportReading(); }, 120000));
    EXPECT_FALSE(store.presentedError());
}

} // namespace
} // namespace frondel
