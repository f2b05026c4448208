// Pictures of both faces of the import sheet for a person to look at, on a
// library of real clips with tags (see Harness/ScreenshotFixtures.h for
// how to run it).
#include "Harness/TestEnvironment.h"
#include "Harness/ScreenshotFixtures.h"
#include "Store/LibraryStore.h"
#include "Support/Scheduler.h"
#include "Views/Sheets/SchemaImportPresenter.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QDir>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using test::makeTempDir;
using test::waitUntil;

using SchemaImportScreenshot = test::FourClipScreenshot;

TEST_F(SchemaImportScreenshot, BothFaces)
{
    LibraryStore &store = *library;

    store.createField(QStringLiteral("Mood"), FieldType::MultiSelect, QStringLiteral("How the clip feels."),
                      ScaleSymbol::Star, FieldAIMode::Ai, false);
    store.createField(QStringLiteral("Location"), FieldType::SingleSelect, QStringLiteral("Where it was shot."),
                      ScaleSymbol::Star, FieldAIMode::Manual, false);
    store.createField(QStringLiteral("Drone"), FieldType::Boolean, QString(), ScaleSymbol::Star, FieldAIMode::Ai, false);
    qint64 mood = 0, location = 0, drone = 0;
    for (const Field &f : store.fields()) {
        if (f.name == QLatin1String("Mood"))
            mood = *f.id;
        if (f.name == QLatin1String("Location"))
            location = *f.id;
        if (f.name == QLatin1String("Drone"))
            drone = *f.id;
    }
    store.addTag(QStringLiteral("Calm"), {ids[0], ids[1]}, mood);
    store.addTag(QStringLiteral("Happy"), {ids[1], ids[2]}, mood);
    store.addTag(QStringLiteral("Tense"), {ids[2], ids[3], ids[0]}, mood);
    store.addTag(QStringLiteral("Beach"), {ids[0]}, location);
    store.addTag(QStringLiteral("Gym"), {ids[1]}, location);
    store.setColor(QStringLiteral("#FF9500"), {store.tags().first().id.value()});
    store.setValue(PropertyValue::boolean(true), *std::find_if(store.fields().begin(), store.fields().end(),
                                                               [&](const Field &f) { return f.id == drone; }),
                   {ids[0]});
    ASSERT_FALSE(store.presentedError()) << store.presentedError()->message.toStdString();

    QMainWindow window;
    window.resize(900, 700);
    window.show();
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
        if (p.id == mood) {
            p.name = QStringLiteral("Feel");
            p.description = QStringLiteral("What the clip makes you feel.");
            p.options.removeIf([&](const auto &o) { return o.id == happy || o.id == tense; });
            p.options.append({std::nullopt, QStringLiteral("Serene"), QStringLiteral("#34C759"), QStringLiteral("Still and quiet.")});
        }
    }
    doc.properties.removeIf([&](const auto &p) { return p.id == drone; });
    QString text = doc.jsonc(QStringLiteral("Shots"), QDateTime::currentDateTimeUtc());
    text.replace(QStringLiteral("\"properties\": {},"), QStringLiteral("\"properties\": { \"%1\": { \"action\": \"delete\" } },").arg(drone));
    text.replace(QStringLiteral("\"options\": {}"), QStringLiteral("\"options\": { \"%1\": { \"action\": \"merge\", \"into\": %2 }, \"%3\": { \"action\": \"delete\" } }")
                                                      .arg(happy).arg(calm).arg(tense));
    const QString edited = makeTempDir(QStringLiteral("files")) + QStringLiteral("/properties.jsonc");
    test::writeFile(edited, text.toUtf8());
    store.setSchemaImportPreview(store.previewPropertySchemaImport(edited));
    ASSERT_TRUE(presenter.sheet());
    ASSERT_TRUE(presenter.sheet()->showsChanges()) << store.schemaImportPreview()->problems.join(QLatin1Char('\n')).toStdString();
    QTest::qWait(300);
    EXPECT_TRUE(presenter.sheet()->grab().save(shots + QStringLiteral("/changes.png")));

    // A file with a dozen problems.
    const QString broken = makeTempDir(QStringLiteral("files")) + QStringLiteral("/broken.jsonc");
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
    EXPECT_GE(presenter.sheet()->preview().problems.size(), 12);
    QTest::qWait(300);
    EXPECT_TRUE(presenter.sheet()->grab().save(shots + QStringLiteral("/problems.png")));
    presenter.sheet()->reject();
    EXPECT_FALSE(store.schemaImportPreview());
}

} // namespace
} // namespace frondel
