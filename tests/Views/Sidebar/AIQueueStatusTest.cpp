// The AI block at the sidebar's foot and the queue sheet, over the
// browser-state fixture library with a queue whose jobs the test ends.
#include "AI/AITagger.h"
#include "Harness/BrowserStateFixture.h"
#include "Library/LibrarySettings.h"
#include "Views/Sheets/AIQueueSheet.h"
#include "Views/Sidebar/AIQueueStatus.h"

#include <QHelpEvent>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

namespace frondel {
namespace {

// One line per entry, so a failed comparison reads as two outlines.
std::string lines(const QStringList &list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

class AIQueueViewsTest : public test::BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
        LibrarySettings::merge({{LibrarySettings::kAIConcurrencyKey, QJsonValue(1)}}, libraryPath);
        store->aiTagger()->setRunner([this](AITagger &, const AITagger::Job &job, std::function<void()> done) {
            held.append({job.id, std::move(done)});
        });
    }
    void TearDown() override
    {
        held.clear();
        BrowserStateFixture::TearDown();
    }
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Ends the running job of `id`, as a job that wrote nothing would.
    void finish(const QString &id)
    {
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (held[i].first == id) {
                execute(QStringLiteral("UPDATE mediaItem SET aiState = NULL WHERE id = '%1'").arg(id));
                auto done = std::move(held[i].second);
                held.removeAt(i);
                done();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no running job of " << id.toStdString();
    }
    void fail(const QString &id, const QString &message)
    {
        execute(QStringLiteral("UPDATE mediaItem SET aiError = '%1' WHERE id = '%2'").arg(message, id));
    }
    // Clicks the control of `action` in the sheet's row of `id`.
    static void click(AIQueueSheet &sheet, AIQueueModel::Action action, const QString &id)
    {
        QListView &list = sheet.list();
        for (int r = 0; r < sheet.model().rowCount(); ++r) {
            const QModelIndex index = sheet.model().index(r);
            if (index.data(AIQueueModel::ClipIdRole).toString() != id)
                continue;
            for (const auto &control : sheet.delegate().controls(list.visualRect(index), index)) {
                if (control.action == action) {
                    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, control.rect.center());
                    return;
                }
            }
        }
        ADD_FAILURE() << "no such control for " << id.toStdString();
    }

    QList<QPair<QString, std::function<void()>>> held;
};

TEST_F(AIQueueViewsTest, BlockShowsProgressAndFailuresAndHidesWhenIdle)
{
    BrowserState &browser = addBrowser();
    AIQueueStatus status(*store, browser);
    EXPECT_TRUE(status.isHidden()) << "an idle queue shows nothing, divider included";

    store->requestAIDraft({"A", "B", "C"});
    settle();
    EXPECT_TRUE(status.isProgressRowShown());
    EXPECT_FALSE(status.isFailedRowShown());
    EXPECT_EQ(status.progressText(), "0 of 3");
    EXPECT_EQ(status.ringValue(), 0);
    finish("A");
    EXPECT_EQ(status.progressText(), "1 of 3");
    finish("B");
    EXPECT_EQ(status.progressText(), "2 of 3");
    fail("C", "Model: busy");
    fail("D", "Upload: no");
    finish("C");
    waitForCounts(browser);
    EXPECT_FALSE(status.isProgressRowShown());
    EXPECT_TRUE(status.isFailedRowShown());
    EXPECT_EQ(status.failedText(), "2 failed");

    // Retry queues both again: the failures go, a new batch counts from 0.
    status.retryButton()->click();
    settle();
    // The failed row follows the sidebar counts, read again off the GUI
    // thread after the write.
    waitForCounts(browser);
    EXPECT_FALSE(status.isFailedRowShown());
    EXPECT_TRUE(status.isProgressRowShown());
    EXPECT_EQ(status.progressText(), "0 of 2");

    // Both rows at once, and either list button opens the one sheet.
    fail("A", "Answer: bad");
    browser.reloadCounts();
    waitForCounts(browser);
    EXPECT_TRUE(status.isProgressRowShown() && status.isFailedRowShown());
    status.progressListButton()->click();
    ASSERT_NE(status.sheet(), nullptr);
    AIQueueSheet *sheet = status.sheet();
    status.failedListButton()->click();
    EXPECT_EQ(status.sheet(), sheet);
    sheet->doneButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(status.sheet(), nullptr);
}

TEST_F(AIQueueViewsTest, SheetListsRunningWaitingAndFailedClips)
{
    AITagger &tagger = *store->aiTagger();
    AIQueueSheet sheet(*store, tagger);
    EXPECT_EQ(sheet.model().outline(), QStringList{"Nothing queued."});
    EXPECT_TRUE(sheet.progressText().isEmpty());
    EXPECT_TRUE(sheet.cancelAllButton()->isHidden());

    execute("UPDATE mediaItem SET name = 'beta' WHERE id = 'B'");
    execute("UPDATE mediaItem SET name = 'Alpha' WHERE id = 'E'");
    fail("B", "Model: busy");
    fail("E", "Upload: refused");
    fail("F", "Answer: bad");
    store->requestAIDraft({"A", "C", "D"});
    // A queued id whose clip is gone gets no row.
    tagger.enqueue({{QStringLiteral("GONE"), 0}});
    settle();
    EXPECT_EQ(lines(sheet.model().outline()),
              lines({"Tagging", "  Sunset beach walk", QString::fromUtf16(u"Queue \u00b7 2"), "  1 Beach volleyball",
                     "  2 City at night", QString::fromUtf16(u"Failed \u00b7 3"),
                     QString::fromUtf16(u"  Alpha \u2014 Upload: refused"),
                     QString::fromUtf16(u"  beta \u2014 Model: busy"),
                     QString::fromUtf16(u"  forest.mov \u2014 Answer: bad")}));
    EXPECT_EQ(sheet.progressText(), "0 of 4 done");
    EXPECT_FALSE(sheet.cancelAllButton()->isHidden());
    EXPECT_EQ(sheet.width(), AIQueueSheet::kWidth);
}

TEST_F(AIQueueViewsTest, SheetActionsReachTheStore)
{
    AITagger &tagger = *store->aiTagger();
    AIQueueSheet sheet(*store, tagger);
    sheet.resize(AIQueueSheet::kWidth, 600);
    sheet.show();
    fail("B", "Model: busy");
    fail("F", "Answer: bad");
    store->requestAIDraft({"A", "C", "D"});
    settle();

    click(sheet, AIQueueModel::Action::Cancel, "C"); // waiting
    EXPECT_FALSE(tagger.isQueued("C"));
    EXPECT_TRUE(store->clipIDs(FilterNode::AIStatusFilter::None).contains("C"));

    click(sheet, AIQueueModel::Action::Forget, "F");
    EXPECT_FALSE(store->clipIDs(FilterNode::AIStatusFilter::Failed).contains("F"));

    click(sheet, AIQueueModel::Action::Retry, "B");
    EXPECT_TRUE(tagger.isQueued("B"));
    EXPECT_TRUE(store->clipIDs(FilterNode::AIStatusFilter::Pending).contains("B"));

    // A clip queued in the database but not yet picked up goes too.
    execute("UPDATE mediaItem SET aiState = 'queued' WHERE id = 'E'");
    click(sheet, AIQueueModel::Action::Cancel, "A"); // running: its job ends on its own
    EXPECT_TRUE(tagger.isQueued("A"));
    sheet.cancelAllButton()->click();
    EXPECT_TRUE(store->clipIDs(FilterNode::AIStatusFilter::Pending).isEmpty());
    EXPECT_TRUE(tagger.pending().isEmpty());
    finish("A");
    EXPECT_EQ(sheet.model().outline(), QStringList{"Nothing queued."});
}

// The rows of `image` inside `area` that hold any ink (a pixel unlike the
// top-left one of the area), grouped into runs: {first row, height} each.
std::vector<std::pair<int, int>> inkBands(const QImage &image, const QRect &area)
{
    const QRgb background = image.pixel(area.topLeft());
    std::vector<std::pair<int, int>> bands;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        for (int x = area.left(); x <= area.right() && !ink; ++x) {
            const QRgb p = image.pixel(x, y);
            ink = std::abs(qGray(p) - qGray(background)) > 40;
        }
        if (!ink)
            continue;
        if (!bands.empty() && bands.back().first + bands.back().second == y)
            ++bands.back().second;
        else
            bands.push_back({y, 1});
    }
    return bands;
}

TEST_F(AIQueueViewsTest, AFailureShowsTwoWholeLinesEndingInAnEllipsisAndTheRestInItsTip)
{
    AITagger &tagger = *store->aiTagger();
    AIQueueSheet sheet(*store, tagger);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Every line of either text starts with a name whose underscore sits
    // lowest of all its glyphs.
    const QString one = QStringLiteral("QUILLET_API QUILLET_TOKEN");
    QStringList words;
    for (int i = 0; i < 10; ++i)
        words << one;
    const QString longText = words.join(QLatin1Char(' '));
    fail("B", one);
    fail("E", longText);
    store->reload();
    settle();
    sheet.model().reload();
    settle();

    QListView &list = sheet.list();
    const auto rowOf = [&](const QString &id) {
        for (int r = 0; r < sheet.model().rowCount(); ++r) {
            if (sheet.model().index(r).data(AIQueueModel::ClipIdRole).toString() == id)
                return sheet.model().index(r);
        }
        return QModelIndex();
    };
    const QModelIndex shortRow = rowOf("B");
    const QModelIndex longRow = rowOf("E");
    ASSERT_TRUE(shortRow.isValid() && longRow.isValid());

    const QStringList shown = sheet.delegate().shownDetail(list.visualRect(longRow), longRow);
    ASSERT_EQ(shown.size(), 2) << lines(shown);
    EXPECT_TRUE(shown.at(1).endsWith(QChar(0x2026))) << lines(shown);
    EXPECT_TRUE(shown.at(0).startsWith(QStringLiteral("QUILLET_API"))) << lines(shown);
    EXPECT_EQ(sheet.delegate().shownDetail(list.visualRect(shortRow), shortRow), QStringList{one});

    // What a person sees: the text's bands of ink, title first. Each line
    // of the failure is as tall as the one-line failure's line, underscore
    // included, and no third line peeks out.
    const QImage picture = list.viewport()->grab().toImage();
    const auto textColumns = [&](const QModelIndex &index) {
        const QRect row = list.visualRect(index);
        const int left = row.left() + 8 + 44 + 10;
        const int right = sheet.delegate().controls(row, index).last().rect.left() - 8;
        return QRect(left, row.top(), right - left, row.height());
    };
    const auto single = inkBands(picture, textColumns(shortRow));
    const auto two = inkBands(picture, textColumns(longRow));
    ASSERT_EQ(single.size(), 2u) << "title and one line";
    ASSERT_EQ(two.size(), 3u) << "title and two lines";
    EXPECT_EQ(two[1].second, single[1].second);
    EXPECT_EQ(two[2].second, single[1].second) << "the second line is cut";

    // The whole text is the tip of the row's text.
    const QRect longRect = list.visualRect(longRow);
    const QPoint over(textColumns(longRow).center().x(), longRect.center().y());
    QHelpEvent help(QEvent::ToolTip, over, list.viewport()->mapToGlobal(over));
    QCoreApplication::sendEvent(list.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), longText);
    QToolTip::hideText();
}

} // namespace
} // namespace frondel
