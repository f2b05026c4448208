// The inspector's parts: file facts, selection summaries, the fragment bar,
// the first-run notes, the status dropdown and badges, the tool buttons,
// the symbol registry, the AI box and the highlights list.
#include "Views/Inspector/InspectorFixture.h"
#include "Harness/HighlightDragRecorder.h"
#include "Playback/TrimController.h"
#include "Store/EditSession.h"
#include "Views/Common/AIDraftButton.h"
#include "Views/Common/StatusDropdown.h"
#include "Views/Common/StatusMenu.h"
#include "Views/Common/StatusTag.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/ToolButton.h"
#include "Views/Inspector/AddHighlightButton.h"
#include "Views/Inspector/AIBox.h"
#include "Views/Inspector/ClipHighlightsList.h"
#include "Views/Inspector/FirstRunNote.h"
#include "Views/Inspector/FragmentBar.h"
#include "Views/Inspector/HighlightListRow.h"
#include "Views/Inspector/MetadataGrid.h"
#include "Views/Inspector/SharedDescription.h"

#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace frondel {
namespace {

// Flattens the facts into one line, so a single comparison checks the labels, the values, their
// order and that no other row appears.
QString render(const QList<Fact> &facts)
{
    QStringList lines;
    for (const Fact &fact : facts)
        lines << fact.label + QStringLiteral(": ") + fact.value;
    return lines.join(QStringLiteral("; "));
}

MediaItem bareClip()
{
    MediaItem clip;
    clip.id = QStringLiteral("X");
    clip.filename = QStringLiteral("x.mov");
    // Sizes count in decimal units: 1,234,000,000 bytes is expected as 1.23 GB.
    clip.fileSize = 1'234'000'000;
    clip.importedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 4), QTimeZone::utc());
    return clip;
}

TEST(MetadataGridTest, RowsFollowWhatTheImportRead)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Each case changes one bare clip through `set`; `%1` in the expected text stands for the rows
    // at the end that most cases share.
    struct Case
    {
        std::function<void(MediaItem &)> set;
        const char *expected;
    };
    // The expected times are local, not UTC: the import at 14:04 UTC in March reads 3:04 PM, and
    // the capture at 10:00 UTC in May reads 12:00 PM. The test therefore needs a time zone one
    // hour ahead of UTC in winter and two in summer.
    const char *tail = "Size: 1.23 GB; Created: —; Imported: Mar 5, 2024, 3:04 PM";
    // Durations round to the nearest second, so 59.5 carries over to 1:00 and 3599.4 stays at
    // 59:59. A negative one reads 0:00, while NaN and infinity drop the row. Zero dimensions are
    // still listed but give no orientation, and a clip known not to be HDR gets no dynamic range
    // row.
    const Case cases[] = {
        {[](MediaItem &) {}, "Filename: x.mov; %1"},
        {[](MediaItem &c) { c.width = 1080, c.height = 1920; },
         "Filename: x.mov; Dimensions: 1080 × 1920; Orientation: Portrait; %1"},
        {[](MediaItem &c) { c.width = 0, c.height = 0; }, "Filename: x.mov; Dimensions: 0 × 0; %1"},
        {[](MediaItem &c) { c.durationSeconds = 59.5; }, "Filename: x.mov; Duration: 1:00; %1"},
        {[](MediaItem &c) { c.durationSeconds = 3599.4; }, "Filename: x.mov; Duration: 59:59; %1"},
        {[&](MediaItem &c) { c.durationSeconds = nan; }, "Filename: x.mov; %1"},
        {[&](MediaItem &c) { c.durationSeconds = inf; }, "Filename: x.mov; %1"},
        {[](MediaItem &c) { c.durationSeconds = -5; }, "Filename: x.mov; Duration: 0:00; %1"},
        {[](MediaItem &c) { c.isHDR = false; }, "Filename: x.mov; %1"},
        {[](MediaItem &c) {
             c.videoCodec = QStringLiteral("hevc"), c.isHDR = true, c.audioChannels = 2, c.frameRate = 29.97;
             // The model already starts with the make, apart from case, so the make is not put in
             // front a second time: "apple iPhone 15", not "Apple apple iPhone 15".
             c.cameraMake = QStringLiteral("Apple"), c.cameraModel = QStringLiteral("apple iPhone 15");
             c.lensModel = QStringLiteral("24mm");
         },
         "Filename: x.mov; Codec: hevc; Dynamic range: HDR; Audio: Stereo; Frame rate: 29.97 fps; Camera: apple "
         "iPhone 15; Lens: 24mm; %1"},
        {[](MediaItem &c) { c.frameRate = 25.001; }, "Filename: x.mov; Frame rate: 25 fps; %1"},
        {[](MediaItem &c) { c.capturedAt = QDateTime(QDate(2023, 5, 3), QTime(10, 0), QTimeZone::utc()); },
         "Filename: x.mov; Size: 1.23 GB; Created: May 3, 2023, 12:00 PM; Imported: Mar 5, 2024, 3:04 PM"},
    };
    for (const Case &c : cases) {
        MediaItem clip = bareClip();
        c.set(clip);
        // The capture date case spells out its whole text because its Created row differs from the
        // shared tail; arg() finds no marker there and leaves the text as it is.
        const QString expected = QString::fromUtf8(c.expected).arg(QString::fromUtf8(tail));
        EXPECT_EQ(render(MetadataGrid::facts(LibraryEntry{clip, {}}, us)), expected);
    }
}

// Replaces the bare clip's size with 1000 bytes, so a batch of n clips totals n KB. The import
// date stays Mar 5, 2024, which the date range falls back on for clips without a capture date.
LibraryEntry entryWith(const char *id, const char *description, std::optional<double> duration = std::nullopt,
                       std::optional<qint64> width = std::nullopt, std::optional<qint64> height = std::nullopt)
{
    MediaItem clip = bareClip();
    clip.id = QString::fromLatin1(id);
    clip.description = QString::fromUtf8(description);
    clip.durationSeconds = duration;
    clip.width = width;
    clip.height = height;
    clip.fileSize = 1000;
    return LibraryEntry{clip, {}};
}

TEST(SelectionSummariesTest, SharedDescriptionCases)
{
    struct Case
    {
        QList<LibraryEntry> entries;
        const char *expected;
    };
    // The count of clips without a description appears only when the descriptions differ and some
    // are blank; when all are blank, the text alone says so.
    const Case cases[] = {
        {{entryWith("a", "same"), entryWith("b", "same"), entryWith("c", "same")}, "same | The same on all 3"},
        {{entryWith("a", "one"), entryWith("b", ""), entryWith("c", "")},
         "MIXED Differs across the 3 clips — 2 without one"},
        {{entryWith("a", ""), entryWith("b", "")}, "No descriptions"},
        {{entryWith("a", "one"), entryWith("b", "two")}, "MIXED Differs across the 2 clips"},
    };
    for (const Case &c : cases) {
        const auto s = SharedDescription::summary(c.entries);
        // Joins the mixed mark, the text and the caption into one line. An empty caption adds no
        // bar, so the expected texts without one also check that there is no caption.
        QString line = (s.mixed ? QStringLiteral("MIXED ") : QString()) + s.text;
        if (!s.caption.isEmpty())
            line += QStringLiteral(" | ") + s.caption;
        EXPECT_EQ(line, QString::fromUtf8(c.expected));
    }
}

TEST(SelectionSummariesTest, FilesSummaryRows)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // 4500 seconds here and 3 in the next clip make 4503, shown as 75:03: minutes run on past 60
    // instead of turning into hours. The NaN and the missing duration of the other two clips add
    // nothing to the total.
    LibraryEntry a = entryWith("a", "", 3600 + 15 * 60, 1920, 1080);
    LibraryEntry b = entryWith("b", "", 3, 1080, 1920);
    LibraryEntry c = entryWith("c", "", std::numeric_limits<double>::quiet_NaN(), 1920, 1080);
    LibraryEntry d = entryWith("d", "", std::nullopt, std::nullopt, 720); // no orientation
    a.clip.capturedAt = QDateTime(QDate(2023, 5, 1), QTime(8, 0), QTimeZone::utc());
    b.clip.capturedAt = QDateTime(QDate(2023, 5, 3), QTime(8, 0), QTimeZone::utc());
    // c and d count with their import date, Mar 5, 2024.
    a.clip.cameraMake = QStringLiteral("Sony");
    a.clip.cameraModel = QStringLiteral("SONY ILCE-7");
    b.clip.cameraMake = QStringLiteral("Canon");
    b.clip.cameraModel = QStringLiteral("EOS R5");
    a.highlights = {Highlight{}, Highlight{}};
    // Clips lacking a value still count in the other rows: all four add to the size, but only a, b
    // and c have an orientation, and only a and b have a camera. The date range runs from the
    // earliest date to the latest, whatever the order of the clips.
    EXPECT_EQ(render(FilesSummary::facts({a, b, c, d}, us)),
              QStringLiteral("Clips: 4; Total duration: 75:03; Total size: 4 KB; Shot: May 1, 2023 – Mar 5, 2024; "
                             "Orientation: 2 landscape · 1 portrait; Cameras: 2; Highlights: 2"));

    // Same day, one camera, no usable duration, ties in the order of cases.
    LibraryEntry e = entryWith("e", "", 0, 1080, 1920);
    // Neither zero nor infinity is a usable duration, so the total duration row disappears instead
    // of reading 0:00.
    LibraryEntry f = entryWith("f", "", std::numeric_limits<double>::infinity(), 1920, 1080);
    f.clip.cameraModel = QStringLiteral("GoPro");
    // With a single camera the row names it instead of counting, and a model without a make is
    // enough. Portrait comes first here only because the counts tie; above, two landscape clips
    // came before one portrait.
    EXPECT_EQ(render(FilesSummary::facts({e, f}, us)),
              QStringLiteral("Clips: 2; Total size: 2 KB; Shot: Mar 5, 2024; Orientation: 1 portrait · 1 landscape; "
                             "Camera: GoPro"));
}

TEST(SelectionSummariesTest, FragmentBarSpans)
{
    struct Case
    {
        double start, end, duration;
        FragmentBar::Span expected;
        const char *why;
    };
    const double nan = std::nan("");
    // The track is 100 wide and each result is a left edge and a width. Start and length are
    // limited to the track separately: for 2 to 4 with duration 0, both are 2 / 0.001 = 2000, cut
    // to 1, which gives a left edge of 100 and a width of 100. An unknown duration ends up the
    // same way.
    const Case cases[] = {
        {0, 10, 10, {0, 100}, "the whole clip fills the track"},
        {5, 5, 10, {50, 3}, "zero length draws a 3-point mark at its start"},
        {2, 4, 0, {100, 100}, "duration 0 counts as 0.001: drawn at the right edge"},
        {nan, 5, 10, {0, 50}, "a start that is not a number is 0"},
        {2, 8, nan, {100, 100}, "an unknown duration never divides by zero"},
        {-5, 50, 10, {0, 100}, "fractions are limited to the track"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FragmentBar::span(c.start, c.end, c.duration, 100), c.expected) << c.why;
}

TEST(FirstRunNotesTest, TaggingNoteText)
{
    const auto field = [](const char *name, FieldAIMode mode) {
        Field f;
        f.name = QString::fromUtf8(name);
        f.aiMode = mode;
        return f;
    };
    EXPECT_EQ(FirstTaggingNote::text({}), QStringLiteral("Fills: name, description, highlights."));
    // AI fields are listed between the description and the highlights, manual ones after "Yours:".
    // That second sentence is left out when there are no manual fields, as the empty list above
    // shows.
    EXPECT_EQ(FirstTaggingNote::text({field("Mood", FieldAIMode::Ai), field("Rating", FieldAIMode::Manual),
                                      field("place", FieldAIMode::Ai)}),
              QStringLiteral("Fills: name, description, Mood, place, highlights. Yours: Rating."));
    EXPECT_EQ(FirstTaggingNote::text({field("A", FieldAIMode::Manual), field("b", FieldAIMode::Manual)}),
              QStringLiteral("Fills: name, description, highlights. Yours: A, b."));
}

TEST(StatusControlsTest, DropdownBadgesAndMenuItems)
{
    const auto clip = [](const char *id, const char *status) {
        MediaItem m;
        m.id = QString::fromLatin1(id);
        m.status = QString::fromLatin1(status);
        return m;
    };
    // When all the clips agree, the dropdown shows their common status, and the help text gives
    // the size of the batch.
    const auto ready = StatusDropdown::look(ClipBatch(QList<MediaItem>{clip("a", "ready"), clip("b", "ready"),
                                                                        clip("c", "ready")}));
    EXPECT_EQ(ready.text, QStringLiteral("Ready"));
    EXPECT_EQ(ready.color, StatusColors::of(ClipStatus::Ready));
    EXPECT_EQ(ready.help, QStringLiteral("Where the clips stand — a pick sets all 3 (Ctrl+R marks them Ready)"));
    // Two different statuses are enough for the mixed look, which has its own symbol and belongs
    // to neither status.
    const auto mixed = StatusDropdown::look(ClipBatch(QList<MediaItem>{clip("a", "new"), clip("b", "archive")}));
    EXPECT_EQ(mixed.text + QLatin1Char(' ') + mixed.symbol, QStringLiteral("Mixed circle.lefthalf.filled"));
    EXPECT_EQ(StatusDropdown::look(ClipBatch(QList<MediaItem>{clip("a", "archive")})).help,
              QStringLiteral("Where the clip stands — pick another (Ctrl+R marks it Ready)"));

    QStringList items;
    for (const StatusMenuItems::Item &item : StatusMenuItems::items())
        items << item.title;
    // New is missing on purpose from the expected titles: it has a badge below, but it is not a
    // status the menu offers.
    EXPECT_EQ(items.join(QLatin1Char(' ')), QStringLiteral("Draft Ready Archived"));

    struct Badge
    {
        StatusTag tag;
        const char *expected;
    };
    // Queued is the only badge here without a fill, and its stronger border, 0.6 against 0.35,
    // makes up for that. Only the processing badge spins.
    const Badge badges[] = {
        {StatusTag::status(ClipStatus::New), "New sparkle fill 0.14 border 0.35"},
        {StatusTag::status(ClipStatus::Archive), "Archived archivebox fill 0.14 border 0.35"},
        {StatusTag::aiState(AIState::Queued), "Pending clock fill 0 border 0.6"},
        {StatusTag::aiState(AIState::Processing), "In progress sparkles spinning fill 0.14 border 0.35"},
        {StatusTag::aiFailed(), "AI failed exclamationmark.triangle fill 0.14 border 0.35"},
    };
    for (const Badge &b : badges) {
        // The three strings go in with one arg() call, so a percent sign inside a label could not
        // be mistaken for a later marker.
        const QString line = QStringLiteral("%1 %2%3 fill %4 border %5")
                                 .arg(b.tag.label, b.tag.symbol, b.tag.spinning ? QStringLiteral(" spinning") : QString())
                                 .arg(b.tag.fillOpacity())
                                 .arg(b.tag.borderOpacity());
        EXPECT_EQ(line, QString::fromLatin1(b.expected));
    }
    // A long label is never cut: the tag grows with it.
    StatusTag longer = StatusTag::status(ClipStatus::Ready);
    longer.label = QStringLiteral("Ready for the long weekend edit");
    // The margin of 100 makes sure that the width follows the text, not just some small difference
    // in padding.
    EXPECT_GT(longer.size().width(), StatusTag::status(ClipStatus::Ready).size().width() + 100);
}

TEST(ToolButtonTest, SizesLooksAndSymbols)
{
    // The width is the content's plus 16, and the height stays at 22 whatever the content.
    EXPECT_EQ(ToolButtonStyle::size(20), QSize(36, 22));
    EXPECT_EQ(ToolButtonStyle::size(40), QSize(56, 22));
    // Either flag alone gives 0.16, neither gives 0.08 and both give 0.30, so the two flags do not
    // simply add up.
    EXPECT_EQ(ToolButtonStyle::plateOpacity(true, false), 0.16);
    EXPECT_EQ(ToolButtonStyle::plateOpacity(true, true), 0.30);
    EXPECT_EQ(ToolButtonStyle::plateOpacity(false, false), 0.08);
    EXPECT_EQ(ToolButtonStyle::plateOpacity(false, true), 0.16);
    EXPECT_EQ(ToolButtonStyle::opacity(false), 0.4);

    // A menu keeps its ideal size in a wide row and clicks anywhere on it.
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *menuButton = new ToolButton(QStringLiteral("ellipsis"), std::nullopt, &row);
    QMenu menu;
    menuButton->setToolMenu(&menu);
    layout->addWidget(menuButton);
    row.resize(400, 40);
    row.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(menuButton->size(), QSize(36, 22));
    ToolButton plain(QStringLiteral("pencil"), std::nullopt);
    // A widget outside any layout has to be given its ideal size by hand; the click at (1, 1) then
    // lands in the corner of a plate of the normal size.
    plain.resize(plain.sizeHint());
    plain.show();
    int clicks = 0;
    QObject::connect(&plain, &QToolButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(1, 1)); // the plate's corner
    EXPECT_EQ(clicks, 1);

    // Every symbol of the registry draws something.
    for (const QString &name : SymbolIcons::names()) {
        const QImage image = SymbolIcons::icon(name, Qt::black).pixmap(24, 24).toImage();
        // One pixel that is not fully transparent is enough, and the scan stops there. A name that
        // is registered but has no drawing would leave the whole image transparent and fail.
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y)
            for (int x = 0; x < image.width() && !inked; ++x)
                inked = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(inked) << name.toStdString();
    }
    EXPECT_TRUE(SymbolIcons::icon(QStringLiteral("no.such.symbol")).isNull());
}

// Adds only a suite name. The tests above work on plain values and widgets, so they use TEST and
// skip the cost of opening a library.
class InspectorPartsTest : public test::InspectorFixture
{
};

TEST_F(InspectorPartsTest, AIBoxFormsAndActions)
{
    QList<QSet<QString>> asked;
    // The callback stands in for the host and only records the ids, so a retry in this test queues
    // nothing by itself.
    AIBox box(*store, [&](const QSet<QString> &ids) { asked << ids; });
    struct Case
    {
        std::optional<AIState> state;
        std::optional<QString> error;
        const char *expected;
    };
    // A running request wins over an error left from before: the queued case is given an old
    // failure but shows neither its text nor Retry and Forget. An error counts only when there is
    // no state, and with neither of them the box hides.
    const Case cases[] = {
        {AIState::Queued, QStringLiteral("old failure"), "Pending / Waiting in the queue [Cancel]"},
        {AIState::Processing, std::nullopt, "Tagging with AI / Naming, describing and tagging the clip [Cancel]"},
        {std::nullopt, QStringLiteral("The service said no"), "AI failed / The service said no [Retry] [Forget]"},
        {std::nullopt, std::nullopt, "hidden"},
    };
    for (const Case &c : cases) {
        box.setState({QStringLiteral("A")}, c.state, c.error);
        QString line = QStringLiteral("hidden");
        if (!box.isHidden()) {
            line = box.title()->text() + QStringLiteral(" / ") + box.subtitle()->text();
            // isHidden() tells whether this button itself was hidden, whatever the state of its
            // parents, which isVisible() would mix in.
            if (!box.cancelButton()->isHidden())
                line += QStringLiteral(" [Cancel]");
            if (!box.retryButton()->isHidden())
                line += QStringLiteral(" [Retry]");
            if (!box.forgetButton()->isHidden())
                line += QStringLiteral(" [Forget]");
        }
        EXPECT_EQ(line, QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(AIBox::form(std::nullopt, std::nullopt), AIBox::Form::None);

    // Retry on a clip that holds a name asks through the host.
    box.setState({QStringLiteral("A")}, std::nullopt, QStringLiteral("boom"));
    box.retryButton()->click();
    // Exactly one request is expected, since the cases above click nothing; the box passes on the
    // ids it was last given.
    EXPECT_EQ(asked, (QList<QSet<QString>>{{QStringLiteral("A")}}));
    // Forget clears the error of every clip the box acts on.
    execute(QStringLiteral("UPDATE mediaItem SET aiError = 'boom' WHERE id IN ('A', 'B', 'C')"));
    // The box shows what it is handed and does not look the error up, so the rows and the box are
    // prepared separately. The count below covers the whole table, so an error left on any clip
    // would fail the test.
    box.setState({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, std::nullopt, QStringLiteral("boom"));
    box.forgetButton()->click();
    EXPECT_EQ(column("SELECT count(*) FROM mediaItem WHERE aiError IS NOT NULL"), QStringLiteral("0"));
    // Cancel takes the requests back.
    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id = 'A'"));
    box.setState({QStringLiteral("A")}, AIState::Queued, std::nullopt);
    box.cancelButton()->click();
    // Cancelling sets the column back to NULL, and COALESCE turns that into a visible dash, which
    // cannot be confused with an empty result.
    EXPECT_EQ(column("SELECT COALESCE(aiState, '-') FROM mediaItem WHERE id = 'A'"), QStringLiteral("-"));
}

// A view's pending tag-with-AI request: only the answer "Tag with AI" to
// a request still pending queues; the request is cleared after any answer;
// a view that goes while asking is left alone.
TEST_F(InspectorPartsTest, APendingTagRequestQueuesOnlyWhatIsStillPendingWhenConfirmed)
{
    const QSet<QString> described{QStringLiteral("C")}; // holds tags and a description: asks
    const struct
    {
        // The index of the button chosen in the alert: 0 confirms, 1 declines.
        int answer;
        const char *meanwhile; // "", "drop" or "delete"
        const char *expected;  // C's aiState afterwards
    } cases[] = {
        {0, "", "queued"}, {1, "", "-"}, {0, "drop", "-"}, {0, "delete", "-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.meanwhile) + " answer " + std::to_string(c.answer));
        // The first case leaves C queued, so the state is cleared before each one; otherwise a
        // later case could pass or fail on what an earlier one left behind.
        execute(QStringLiteral("UPDATE mediaItem SET aiState = NULL"));
        store->reload();
        auto view = std::make_unique<QWidget>();
        std::optional<QSet<QString>> pending;
        const std::string meanwhile = c.meanwhile;
        alerts.answers = {c.answer};
        // Runs while the alert is up, before its answer is acted on. That is the moment when a
        // request can be dropped or its view can go, and it also shows that the request is already
        // pending when the question appears.
        alerts.onRun = [&](const Alerts::Alert &alert) {
            EXPECT_EQ(alert.title, QStringLiteral("Tag this clip with AI?"));
            EXPECT_EQ(pending, described);
            if (meanwhile == "drop")
                pending.reset();
            // Destroys the view while setPending() is still running with a reference to it, so
            // nothing may touch the view or queue the clip after the alert returns, even though
            // the answer was to go ahead.
            if (meanwhile == "delete")
                view.reset();
        };
        AIDraftButton::setPending(*view.get(), pending, described, *store);
        // The handler captures variables of this pass by reference, so it must be gone before they
        // go out of scope.
        alerts.onRun = nullptr;
        EXPECT_EQ(column("SELECT COALESCE(aiState, '-') FROM mediaItem WHERE id = 'C'"), QString::fromUtf8(c.expected));
        // When the view has gone, its request is left as it was, so there is nothing to check; in
        // the other cases it must be cleared, whether the answer was yes or no.
        if (meanwhile != "delete") {
            EXPECT_FALSE(pending.has_value());
        }
    }
    // The alerts of the loop are still in the record, so the check compares counts instead of
    // expecting an empty list.
    const qsizetype asked = qsizetype(alerts.shown.size());
    std::optional<QSet<QString>> pending = described;
    QWidget view;
    AIDraftButton::setPending(view, pending, std::nullopt, *store);
    EXPECT_EQ(qsizetype(alerts.shown.size()), asked) << "clearing asks nothing";
    EXPECT_FALSE(pending.has_value());
}

TEST_F(InspectorPartsTest, HighlightsListStoredAndEditing)
{
    ClipHighlightsList list(*browser);
    LibraryEntry entry = *this->entry(QStringLiteral("A"));
    list.setEntry(entry);
    EXPECT_TRUE(list.rows().isEmpty());
    EXPECT_FALSE(list.hint()->isHidden());
    EXPECT_EQ(list.hint()->text(), QStringLiteral("No highlights yet. Edit the clip (Ctrl+E) and add one (Ctrl+Shift+H)."));
    EXPECT_TRUE(list.addButton()->isHidden());

    Highlight unnamed;
    unnamed.id = QStringLiteral("H1");
    unnamed.inSeconds = 5;
    unnamed.outSeconds = 12;
    Highlight named = unnamed;
    named.id = QStringLiteral("H2");
    named.name = QStringLiteral("Wave");
    entry.highlights = {unnamed, named};
    entry.clip.durationSeconds = std::nullopt; // drawn against at least 1 s
    // These highlights exist only in this local entry, not in the store: outside editing, the list
    // draws what it is handed.
    list.setEntry(entry);
    ASSERT_EQ(list.rows().size(), 2);
    EXPECT_EQ(list.rows()[0]->nameLabel()->text(), QStringLiteral("Highlight"));
    EXPECT_EQ(list.rows()[0]->rangeLabel()->text(), QStringLiteral("0:05 – 0:12"));
    EXPECT_FALSE(list.rows()[0]->removeButton());
    EXPECT_TRUE(list.hint()->isHidden());

    // Stored rows drag out: a press starts the render of one without a
    // current file; a drag offers the current file from the list itself.
    const MediaItem clip = entry.clip;
    const auto span = [](double from, double to) {
        return MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(from), MediaTime::fromSeconds(to));
    };
    store->saveHighlights(clip, {{std::nullopt, span(1, 2), QStringLiteral("Ready")},
                                 {std::nullopt, span(3, 4), QStringLiteral("Fresh")}});
    ASSERT_TRUE(reloaded([&](const BrowserState &) { return this->entry(QStringLiteral("A"))->highlights.size() == 2; }));
    // Read again after the write, because the render checks below compare ids and need those of
    // the saved highlights.
    const LibraryEntry stored = *this->entry(QStringLiteral("A"));
    list.setEntry(stored);
    ASSERT_EQ(list.rows().size(), 2);
    // Finds a row by its label, so the test does not depend on the order of the list. It gives
    // null when there is no such row, which is asserted before the first use.
    const auto rowNamed = [&](ClipHighlightsList &in, const QString &name) -> HighlightListRow * {
        for (HighlightListRow *row : in.rows())
            if (row->nameLabel()->text() == name)
                return row;
        return nullptr;
    };
    const auto highlightNamed = [&](const QString &name) {
        for (const Highlight &h : stored.highlights)
            if (h.name == name)
                return h;
        return Highlight();
    };
    const Highlight ready = highlightNamed(QStringLiteral("Ready"));
    const Highlight fresh = highlightNamed(QStringLiteral("Fresh"));
    // Gives only "Ready" a current render and returns its folder; "Fresh" stays without one, so
    // the two rows take different paths when pressed.
    const QString readyFolder = test::HighlightDragRecorder::withRender(*store, {ready, stored.clip});
    ASSERT_FALSE(readyFolder.isEmpty());
    test::HighlightDragRecorder recorder;
    // Sends the press alone, with no release, because the render has to start on the press and not
    // wait for a click or a drag.
    const auto press = [](QWidget *row) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &event);
    };
    const auto drag = [&](QWidget *row) {
        press(row);
        // Moves 55 points from the press, enough to count as a drag. As in a real move event, no
        // button caused it, but the left one is reported as held down.
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 5), row->mapToGlobal(QPointF(60, 5)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &move);
    };
    ASSERT_TRUE(rowNamed(list, QStringLiteral("Ready")) && rowNamed(list, QStringLiteral("Fresh")));
    drag(rowNamed(list, QStringLiteral("Ready")));
    EXPECT_TRUE(store->renderingHighlightIDs().isEmpty()) << "a current render is not made again";
    ASSERT_EQ(recorder.drags.size(), 1u);
    EXPECT_EQ(recorder.drags[0].source.data(), static_cast<QWidget *>(&list));
    EXPECT_EQ(recorder.folders(), QList<QStringList>{QStringList{readyFolder}});
    press(rowNamed(list, QStringLiteral("Fresh")));
    // The render starts on the press itself, and only for the highlight without a current file.
    EXPECT_EQ(store->renderingHighlightIDs(), QSet<QString>{fresh.id});
    EXPECT_EQ(recorder.drags.size(), 1u) << "a press alone drags nothing";
    // The fixture clip has no file: the render fails; let it end.
    ASSERT_TRUE(test::waitUntil([&] { return store->renderingHighlightIDs().isEmpty(); }, 60000));

    // Editing: the trim controller's pending rows, with remove and its
    // confirmation, and the add button with its first-use hint.
    auto page = std::make_unique<BrowserState>(*store, PageRequest{QStringLiteral("A"), false});
    // The page loads its clip after construction, so editing must not begin until the entry is
    // there.
    ASSERT_TRUE(test::waitUntil([&] { return page->pageEntry().has_value(); }));
    TrimController trim;
    page->beginEditing(&trim);
    ClipHighlightsList editing(*page);
    // The entry handed over still carries two highlights, yet no rows appear: during editing the
    // rows come from the trim controller, which has none so far.
    editing.setEntry(entry);
    EXPECT_TRUE(editing.rows().isEmpty());
    EXPECT_FALSE(editing.addButton()->isHidden());
    EXPECT_FALSE(editing.addButton()->note()->isHidden());
    // The list follows the controller at once, without a reload or a wait. The first highlight has
    // no name, which the alert text below turns into "this highlight".
    trim.setHighlights({{QStringLiteral("P1"), 1, 2, QString()}, {QStringLiteral("P2"), 3, 4, QStringLiteral("Jump")}});
    ASSERT_EQ(editing.rows().size(), 2);
    EXPECT_TRUE(editing.addButton()->note()->isHidden());
    drag(editing.rows()[1]);
    EXPECT_EQ(recorder.drags.size(), 1u) << "pending rows never drag out";
    EXPECT_TRUE(store->renderingHighlightIDs().isEmpty());
    ASSERT_TRUE(editing.rows()[0]->removeButton());
    // With no answer queued the alert counts as declined, so the controller keeps both highlights.
    editing.rows()[0]->removeButton()->click(); // Cancel
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.summaries().value(0), QStringLiteral("Remove “this highlight”? | The footage stays in the clip. "
                                                          "Save to make it final. | Remove Highlight, Cancel"));
    EXPECT_EQ(trim.highlights().size(), 2);
    alerts.answers = {0};
    editing.rows()[1]->removeButton()->click();
    EXPECT_EQ(alerts.shown.back().title, QStringLiteral("Remove “Jump”?"));
    // Confirming removes the highlight from the controller, and the list loses its row in turn.
    // The one that remains is checked by id, so removing the wrong row would show.
    ASSERT_EQ(trim.highlights().size(), 1);
    EXPECT_EQ(trim.highlights()[0].id, QStringLiteral("P1"));
    EXPECT_EQ(editing.rows().size(), 1);
}

} // namespace
} // namespace frondel
