// The actions a person takes on a whole 100,000-clip library selected in a
// browser window (bench/SyntheticLibrary.h, a copy of it, since they
// write), each timed from the action until the window has settled on its
// outcome, as the longest stall of the GUI thread's event loop over that
// time (`longest_stall_ms`):
//   - CloseLibrary_SelectAll: Close Library with every clip selected and
//     the multi-clip inspector showing them, until the window shows no
//     library;
//   - SwitchLibrary_SelectAll: another (small) library opened instead,
//     until the window lists it;
//   - Quit_SelectAll: the window closed and the library closed, as quitting
//     does;
//   - StatusArchived_SelectAll / StatusReady_SelectAll: "Archived", then
//     "Ready" picked in the inspector's status menu, until every clip
//     shows it;
//   - DropOnTag_SelectAll: the selection dragged onto a tag row of the
//     sidebar (entered, moved over) and dropped, until every clip carries
//     the tag;
//   - PasteMetadata_SelectAll: metadata copied from one clip pasted onto
//     every clip (the clip's context menu, a right click on a selected
//     clip), "Paste" pressed in the sheet, until the clips show it;
//   - Reset_SelectAll: Reset… with "Reset, Keep Status" answered, until the
//     clips are empty;
//   - Delete_SelectAll: Move to Trash with "Move to Trash" answered, until
//     the window lists nothing (the copy gets an empty original for every
//     clip first, so every clip's file goes to the Trash, as in a real
//     library).
// Each checks its outcome in the database with the bare sqlite3 API before
// it reports. Beside them, BareSQLite_StatusWrite: the same status written
// to the same clips with the bare sqlite3 API on a connection of its own
// (what the write itself costs, with nothing shown); and
// BareSQLite_TrashDelete: the same originals moved to the Trash one by one
// with Qt's QFile::moveToTrash (the platform's Trash, as a file manager
// moves them) and every clip's row deleted (foreign keys on, as the app's
// connections) with the bare API, beside the time Delete_SelectAll takes
// to settle.
// Goal: no stall over 100 ms.
//
//   make bench && build/bin/ManyClipsBench
#include "Browser/BrowserState.h"
#include "Browser/ClipDrag.h"
#include "Library/Library.h"
#include "Models/SidebarSelection.h"
#include "Store/LibraryStore.h"
#include "Store/MetadataClipboard.h"
#include "Support/Alerts.h"
#include "Support/Scheduler.h"
#include "Views/App/BrowserWindow.h"
#include "Views/App/MainView.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Common/StatusConfirmation.h"
#include "Views/Common/StatusMenu.h"
#include "Views/Inspector/InspectorView.h"
#include "Views/Inspector/MultiSelectionInspector.h"
#include "Views/Inspector/StorePropertyPanel.h"
#include "Views/Sheets/MetadataPasteSheet.h"
#include "Views/Sidebar/SidebarModel.h"
#include "Views/Sidebar/SidebarView.h"
#include "../../BareSqlite.h"
#include "../../BenchHarness.h"
#include "../../ProcessProbes.h"
#include "../../SyntheticLibrary.h"
#include "BrowserWindowBench.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace frondel;

namespace {

// Answers every alert with one button, as a person would.
class AnsweringAlerts final : public Alerts
{
public:
    int answer = -1;
    int run(const Alert &, QObject *) override { return answer; }
};

struct Bench
{
    LibraryStore *store = nullptr;
    BrowserWindow *window = nullptr;
    ManualScheduler *scheduler = nullptr;
    AnsweringAlerts *alerts = nullptr;
    std::unique_ptr<QTemporaryDir> copy; // the big library, written by the actions
    bool originals = false;              // a fresh copy gets an empty original for every clip
    QString small;                       // a small library to switch to
};
Bench g;

BrowserState &browser() { return g.window->browser(); }
InspectorView &inspector() { return *g.window->findChild<InspectorView *>(); }
MultiSelectionInspector &multi() { return *inspector().multi(); }
// Whether the multi-clip inspector is reading; a window with no library
// open shows no inspector at all.
bool multiReading()
{
    const auto *view = g.window->findChild<InspectorView *>();
    return view && view->multi() && view->multi()->isReading();
}

void runEventsFor(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

template <typename Done>
bool waitFor(Done done, int limitMs = 300000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// The window lists its library and the store has read it: nothing under way.
bool listSettled()
{
    return !browser().isReloading() && !browser().isLoadingCounts() && !g.store->isReadingClipCounts()
           && !g.store->isWritingValues();
}

// An empty file at every clip's original path in the library at `folder`
// (the synthetic library has no originals); how many were written.
int writeOriginals(const QString &folder)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/library.db")).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        sqlite3_close_v2(db);
        return -1;
    }
    sqlite3_stmt *s = nullptr;
    int written = 0;
    sqlite3_prepare_v2(db, "SELECT relativePath FROM mediaItem", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        QFile file(folder + QStringLiteral("/originals/")
                   + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))));
        written += file.open(QIODevice::WriteOnly) ? 1 : 0;
    }
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return written;
}

// The user's Trash (the harness points the data folder into a temporary
// folder): how many files it holds, and emptying it.
QString trashFiles()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
}
qint64 filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size(); }
void emptyTrash() { QDir(QFileInfo(trashFiles()).path()).removeRecursively(); }

// The big library (a fresh copy when `fresh`) open in the window, every
// clip selected and the inspector settled on them; outside the time.
bool openAndSelectAll(bool fresh)
{
    if (fresh || !g.copy) {
        g.store->close();
        g.copy = synthetic::copyOfCachedLibrary();
        if (!g.copy || (g.originals && writeOriginals(g.copy->path()) != synthetic::clipCount()))
            return false;
    }
    if (!g.store->library()
        || QFileInfo(g.store->library()->rootPath()).canonicalFilePath() != QFileInfo(g.copy->path()).canonicalFilePath())
        g.store->open(g.copy->path());
    // An open shows the Library shelf (ready clips only): every clip is on All.
    if (browser().sidebarSelection() != SidebarSelection::shelf(Shelf::All))
        browser().setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    g.store->noteFirstListRead();
    if (!waitFor([]() { return listSettled() && browser().items().size() == synthetic::clipCount(); }))
        return false;
    browser().selectAll();
    g.scheduler->advance(std::chrono::milliseconds(InspectorView::kDelayMs));
    if (!waitFor([]() { return bench::inspectorSettledOn(inspector(), synthetic::clipCount()); }))
        return false;
    // What the window still has queued (the last library's view going,
    // paints) runs before the action, as it does while a person moves to
    // the menu: it is not the action's.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 300) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Times `act` until `settled`, as the longest stall of the loop; each
// iteration starts from the whole library selected (`fresh`: a new copy).
template <typename Act, typename Settled>
double timeAction(benchmark::State &state, bool fresh, Act act, Settled settled)
{
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = openAndSelectAll(fresh);
        state.ResumeTiming();
        if (!bench::expect(state, ready, QStringLiteral("the library never showed all its clips selected")))
            return longest;
        bench::StallWatch watch;
        watch.tickMs = 1;
        QElapsedTimer limit;
        limit.start();
        bool advanced = false;
        const double ms = watch.run(act, [&]() {
            if (!advanced) {
                advanced = true; // the inspector's 20 ms after a selection change
                g.scheduler->advance(std::chrono::milliseconds(InspectorView::kDelayMs));
            }
            return settled() || limit.elapsed() > 300000;
        });
        state.SetIterationTime(ms / 1e3);
        longest = std::max(longest, watch.longestMs);
        if (!bench::expect(state, settled(), QStringLiteral("the window never settled after the action")))
            return longest;
    }
    state.counters["longest_stall_ms"] = longest;
    return longest;
}

// One number from the library's database, read with the bare sqlite3 API.
qint64 bareCount(const char *sql)
{
    if (!g.store->library())
        return -1;
    sqlite3 *db = bench::openBareSqlite(g.store->library()->rootPath() + QStringLiteral("/library.db"),
                                        *g.store->library()->database(), true);
    if (!db)
        return -1;
    sqlite3_stmt *s = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return n;
}

void CloseLibrary_SelectAll(benchmark::State &state)
{
    timeAction(
        state, false, []() { g.store->close(); },
        []() { return !g.store->hasLibrary() && browser().items().isEmpty() && !multiReading(); });
}

void SwitchLibrary_SelectAll(benchmark::State &state)
{
    timeAction(
        state, false, []() { g.store->open(g.small); },
        []() { return g.store->hasLibrary() && listSettled() && browser().items().isEmpty(); });
}

void Quit_SelectAll(benchmark::State &state)
{
    bool closed = false;
    timeAction(
        state, false,
        [&]() {
            g.window->hide();
            g.store->close();
            closed = true;
        },
        [&]() { return closed && !g.store->hasLibrary(); });
    g.window->show();
}

bool allShowStatus(ClipStatus status)
{
    if (!listSettled() || multi().isReading() || multi().batch().all.size() != synthetic::clipCount())
        return false;
    for (const LibraryEntry &entry : browser().items()) {
        if (entry.clip.status != rawValue(status))
            return false;
    }
    return true;
}

void pickStatus(ClipStatus status)
{
    QMenu menu;
    StatusMenuItems::fill(menu, *g.store, multi().batch());
    for (QAction *action : menu.actions()) {
        for (const StatusMenuItems::Item &item : StatusMenuItems::items()) {
            if (item.status == status && action->text() == item.title)
                action->trigger();
        }
    }
}

void statusOnAll(benchmark::State &state, ClipStatus status, const char *raw)
{
    timeAction(
        state, false, [status]() { pickStatus(status); }, [status]() { return allShowStatus(status); });
    const QByteArray sql = QByteArray("SELECT count(*) FROM mediaItem WHERE status = '") + raw + "'";
    const qint64 stored = bareCount(sql.constData());
    bench::expect(state, stored == synthetic::clipCount(),
                  QStringLiteral("%1 of %2 clips hold the status").arg(stored).arg(synthetic::clipCount()));
}

void StatusArchived_SelectAll(benchmark::State &state) { statusOnAll(state, ClipStatus::Archive, "archive"); }
void StatusReady_SelectAll(benchmark::State &state) { statusOnAll(state, ClipStatus::Ready, "ready"); }

void DropOnTag_SelectAll(benchmark::State &state)
{
    qint64 tagId = -1;
    timeAction(
        state, false,
        [&tagId]() {
            auto *sidebar = g.window->findChild<SidebarView *>();
            auto *model = g.window->findChild<SidebarModel *>();
            // The last tag of the sidebar: one no clip carries yet after a
            // fresh copy is no matter, the drop gives it to every clip.
            tagId = *g.store->tags().last().id;
            QTreeView &list = sidebar->list();
            const QModelIndex row = model->indexOf(SidebarSelection::tag(tagId));
            list.scrollTo(row);
            const QPoint at = list.visualRect(row).center();
            const std::unique_ptr<QMimeData> data = ClipDrag::mimeData(browser(), browser().items().first().id());
            QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list.viewport(), &enter);
            // The pointer moves over the row before the button is let go.
            QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list.viewport(), &move);
            QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list.viewport(), &drop);
        },
        [&tagId]() {
            return listSettled() && !multi().isReading()
                   && multi().propertyPanel()->baseTarget().assignedTagIDs.contains(tagId);
        });
    const QByteArray sql = "SELECT count(*) FROM mediaFieldOption WHERE optionId = " + QByteArray::number(tagId);
    const qint64 stored = bareCount(sql.constData());
    bench::expect(state, stored == synthetic::clipCount(),
                  QStringLiteral("%1 of %2 clips carry the tag").arg(stored).arg(synthetic::clipCount()));
}

// A right click on the grid's clip at `row`, and the entry of its context
// menu whose title begins with `title` picked once the menu shows, as a
// person picks it. Returns once the menu has closed.
void pickFromClipMenu(int row, const QString &title)
{
    auto *grid = g.window->findChild<ClipGridView *>();
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&poll, title]() {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll.stop();
        QAction *picked = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isEnabled() && action->text().startsWith(title))
                picked = action;
        }
        menu->hide();
        if (picked)
            picked->trigger();
    });
    poll.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(grid->viewport(), &event);
}

void PasteMetadata_SelectAll(benchmark::State &state)
{
    QString source;
    bool pasted = false;
    timeAction(
        state, true,
        [&source, &pasted]() {
            pasted = false;
            const LibraryEntry &entry = browser().items()[7];
            source = entry.id();
            MetadataClipboard::shared().setPayload(g.store->metadataPayload(entry));
            pickFromClipMenu(7, QStringLiteral("Paste Metadata"));
        },
        [&pasted]() {
            // The targets are read off the GUI thread before the sheet shows.
            auto *main = g.window->findChild<MainView *>();
            if (MetadataPasteSheet *sheet = main->metadataPasteSheet(); sheet && sheet->isVisible()) {
                sheet->pasteButton()->click();
                pasted = true;
                return false;
            }
            return pasted && !browser().pendingMetadataPaste() && listSettled() && !multi().isReading();
        });
    const QByteArray sql = "SELECT count(*) FROM mediaItem m, mediaItem s WHERE s.id = '" + source.toLatin1()
                           + "' AND m.description = s.description";
    const qint64 stored = bareCount(sql.constData());
    bench::expect(state, stored == synthetic::clipCount(),
                  QStringLiteral("%1 of %2 clips hold the pasted description").arg(stored).arg(synthetic::clipCount()));
}

void Reset_SelectAll(benchmark::State &state)
{
    g.alerts->answer = 1; // "Reset, Keep Status"
    timeAction(
        state, true, []() { StatusConfirmation::confirmReset(*g.store, browser().selectedItemIDs(), g.window); },
        []() {
            if (!listSettled() || multi().isReading())
                return false;
            const PropertyTarget &shown = multi().propertyPanel()->baseTarget();
            if (shown.count != synthetic::clipCount() || !shown.assignedTagIDs.isEmpty() || !shown.partialTagIDs.isEmpty())
                return false;
            for (const LibraryEntry &entry : browser().items()) {
                if (!entry.clip.description.isEmpty())
                    return false;
            }
            return true;
        });
    const qint64 stored = bareCount("SELECT (SELECT count(*) FROM mediaFieldOption) + (SELECT count(*) FROM "
                                    "mediaItem WHERE description <> '')");
    bench::expect(state, stored == 0, QStringLiteral("%1 tags and descriptions are left").arg(stored));
}

void Delete_SelectAll(benchmark::State &state)
{
    g.alerts->answer = 0; // "Move to Trash"
    g.originals = true;
    emptyTrash();
    timeAction(
        state, true,
        []() { browser().setPendingDeletion(BrowserState::PendingDeletion{browser().selectedItemIDs()}); },
        []() { return !browser().pendingDeletion() && listSettled() && browser().items().isEmpty(); });
    g.originals = false;
    const qint64 stored = bareCount("SELECT count(*) FROM mediaItem");
    bench::expect(state, stored == 0, QStringLiteral("%1 clips are left").arg(stored));
    const qint64 trashed = filesIn(trashFiles());
    bench::expect(state, trashed == synthetic::clipCount(),
                  QStringLiteral("%1 of %2 originals are in the Trash").arg(trashed).arg(synthetic::clipCount()));
    emptyTrash();
}

// What the Trash of every clip comes to without the app: each original
// moved to the Trash by Qt, every row deleted in one statement with the
// bare API.
void BareSQLite_TrashDelete(benchmark::State &state)
{
    g.originals = true;
    const bool ready = openAndSelectAll(true);
    g.originals = false;
    if (!bench::expect(state, ready, QStringLiteral("the library did not open")))
        return;
    const QString root = g.store->library()->rootPath();
    sqlite3 *db = bench::openBareSqlite(root + QStringLiteral("/library.db"), *g.store->library()->database(), false);
    // The library as the app's open leaves it, with the index of the clips
    // made from another.
    sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS mediaItem_on_sourceItemId ON mediaItem(sourceItemId) "
                     "WHERE sourceItemId IS NOT NULL", nullptr, nullptr, nullptr);
    emptyTrash();
    for (auto _ : state) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT relativePath FROM mediaItem", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QByteArray name(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
            QFile::moveToTrash(root + QStringLiteral("/originals/") + QString::fromUtf8(name));
        }
        sqlite3_finalize(s);
        sqlite3_exec(db, "DELETE FROM mediaItem", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
    const qint64 stored = bareCount("SELECT count(*) FROM mediaItem");
    bench::expect(state, stored == 0, QStringLiteral("%1 clips are left").arg(stored));
    const qint64 moved = filesIn(trashFiles());
    emptyTrash();
    bench::expect(state, moved == synthetic::clipCount(),
                  QStringLiteral("%1 of %2 originals were moved").arg(moved).arg(synthetic::clipCount()));
    g.store->close(); // the window lists rows that are gone: the next run starts from a fresh copy
}

// The status write alone with the bare sqlite3 API: every clip's status,
// one statement, one transaction, on a connection of its own.
void BareSQLite_StatusWrite(benchmark::State &state)
{
    if (!bench::expect(state, openAndSelectAll(false), QStringLiteral("the library did not open")))
        return;
    sqlite3 *db = bench::openBareSqlite(g.store->library()->rootPath() + QStringLiteral("/library.db"),
                                        *g.store->library()->database(), false);
    int round = 0;
    for (auto _ : state) {
        const char *sql = (round++ % 2) ? "UPDATE mediaItem SET status = 'ready'" : "UPDATE mediaItem SET status = 'draft'";
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
    const qint64 stored = bareCount("SELECT count(DISTINCT status) FROM mediaItem");
    bench::expect(state, stored == 1, QStringLiteral("the clips hold %1 statuses").arg(stored));
    g.store->reloadClips({});
}

} // namespace

BENCHMARK(BareSQLite_StatusWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(CloseLibrary_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(SwitchLibrary_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(Quit_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(StatusArchived_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(StatusReady_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(DropOnTag_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(PasteMetadata_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(Reset_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(Delete_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BareSQLite_TrashDelete)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    bench::prepareViewBench();
    QApplication app(argc, argv);
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    AnsweringAlerts alerts;
    Alerts::install(&alerts);
    synthetic::cachedLibrary(); // made once, before anything is timed
    QTemporaryDir small;
    LibraryStore store;
    store.open(small.path()); // a new, empty library
    store.close();
    g.store = &store;
    g.scheduler = &scheduler;
    g.alerts = &alerts;
    g.small = small.path();
    g.copy = synthetic::copyOfCachedLibrary();
    if (!g.copy)
        return 1;
    store.open(g.copy->path());
    g.window = bench::openWindowOnCachedLibrary(store);

    const auto stall = [](const char *name, const char *ours) {
        bench::measure(name, ours, "BareSQLite_StatusWrite", bench::Goal::atMost(100), "ms");
    };
    stall("Close Library with 100,000 clips selected: longest stall", "CloseLibrary_SelectAll#longest_stall_ms");
    stall("Another library opened with 100,000 clips selected: longest stall",
          "SwitchLibrary_SelectAll#longest_stall_ms");
    stall("Quit with 100,000 clips selected: longest stall", "Quit_SelectAll#longest_stall_ms");
    stall("Archived picked for 100,000 clips: longest stall", "StatusArchived_SelectAll#longest_stall_ms");
    stall("Ready picked for 100,000 clips: longest stall", "StatusReady_SelectAll#longest_stall_ms");
    stall("100,000 clips dropped onto a tag row: longest stall", "DropOnTag_SelectAll#longest_stall_ms");
    stall("Metadata pasted onto 100,000 clips: longest stall", "PasteMetadata_SelectAll#longest_stall_ms");
    stall("100,000 clips reset: longest stall", "Reset_SelectAll#longest_stall_ms");
    stall("100,000 clips moved to the Trash: longest stall", "Delete_SelectAll#longest_stall_ms");
    bench::measure("100,000 clips moved to the Trash: until the window settles", "Delete_SelectAll",
                   "BareSQLite_TrashDelete", bench::Goal::within(2), "ms");
    const int status = bench::run(argc, argv);
    delete g.window;
    store.close();
    Alerts::install(nullptr);
    Scheduler::install(nullptr);
    g = Bench{};
    return status;
}
