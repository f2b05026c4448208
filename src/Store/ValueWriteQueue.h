#pragma once
// ValueWriteQueue: clip values written off the GUI thread, one write after
// another in the order they were given, so a person's click on a yes/no for
// a thousand clips never holds the window for SQLite's lookups, its update
// and its commit.
//
// Each write is one transaction of its own on the library's writer, run on
// the work pool through AppDatabase::asyncWrite. Only one pool task is out
// at a time; when it lands, the next waiting write goes. Until a write has
// landed, overlay() lays it over value rows read from the database, so a
// read that follows a write sees it, in order, whether or not it has
// committed yet.
//
// Order against the store's other writes, which run on the GUI thread: a
// write waiting for its turn would be overtaken by a write the GUI thread
// makes meanwhile. runWaitingHere() (called before every such write) takes
// the writes not yet begun and runs them at once, in order, on the calling
// thread; a write already begun holds the writer, so whatever the GUI thread
// writes next waits for it. Either way every write lands in the order given.
// Their landings are still delivered on a later turn, never inside the
// caller's write.
//
// A write stays with the database it was given: one that lands after
// another library was opened still lands in its own.
//
// A write may bring its own work (Write::run) in place of the queue's body:
// the bulk edit sheet's Apply, whose tags, values, names and descriptions
// are one transaction, takes its turn like any value write, and lists the
// value writes inside it (Write::values) so overlay() lays them over reads
// until it lands.
//
// Ownership: a child of the store. Threads: every member is for the GUI
// thread; the pool task touches only the waiting list (under its mutex) and
// what a write holds.
#include "Models/MediaFieldValue.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace frondel {

class AppDatabase;
class Connection;

class ValueWriteQueue final : public QObject
{
    Q_OBJECT

public:
    // One value (or a clear) for some clips of one property.
    struct Write
    {
        std::shared_ptr<AppDatabase> database;
        qint64 fieldId = -1;                  // the property; a clear's key
        QSet<QString> clipIDs;
        std::optional<MediaFieldValue> value; // the row every clip gets (its fieldId and values); absent: clear
        // Work of its own, run inside the write's transaction instead of the
        // queue's body (any thread, as the body; throws to roll back). The
        // fields above then say nothing; `values` lists the value writes
        // the work makes, in its order, for overlay().
        std::function<void(Connection &)> run;
        std::vector<Write> values;
    };
    // What a write does inside its transaction; throws to roll it back.
    // Called on a pool thread or, from runWaitingHere(), the GUI thread.
    using Body = std::function<void(Connection &, const Write &)>;
    // A write is over: `error` is null when it committed.
    using Landed = std::function<void(const Write &, std::exception_ptr error)>;

    explicit ValueWriteQueue(Body body, QObject *parent = nullptr);
    ~ValueWriteQueue() override;

    // Queues the write behind every write not yet landed and returns at once;
    // `landed` runs on the GUI thread when it is over, unless the queue is
    // gone by then. changed() follows.
    void submit(Write write, Landed landed);

    // Runs the writes that have not begun on this thread now, in order.
    void runWaitingHere();

    // Whether some write has not landed (not yet delivered).
    bool isWriting() const { return !m_pending.isEmpty(); }
    // Whether some write for `database` not yet committed carries values
    // that overlay() lays over: a write of work of its own without value
    // writes in it (a status, tags) lays nothing over.
    bool laysOverValues(const AppDatabase *database) const;
    // Raised on every submit and landing, before changed() and before the
    // landing's own callback: reads made from then on may answer otherwise.
    int generation() const { return m_generation; }

    // `rows` (value rows of `database` read after this call's writes were
    // given) with the writes not yet landed laid over them, in order, for
    // the clips of `clipIDs`.
    void overlay(const AppDatabase *database, const QSet<QString> &clipIDs, QList<MediaFieldValue> &rows) const;

    // The writes of `database` not yet landed, as they stand now, for rows
    // read from now on: laid over them on any thread, as overlay() does (a
    // whole library's rows are too many to go through on the GUI thread).
    class Overlay
    {
    public:
        bool isEmpty() const { return m_writes.empty(); }
        void layOver(const QSet<QString> &clipIDs, QList<MediaFieldValue> &rows) const;

    private:
        friend class ValueWriteQueue;
        std::vector<Write> m_writes; // the value writes, each without work of its own, in order
    };
    Overlay pendingOver(const AppDatabase *database) const;

signals:
    // A write was given or has landed.
    void changed();

private:
    struct Shared;
    struct Pending
    {
        quint64 id = 0;
        Write write;
        Landed landed;
        bool committed = false; // known to be in the database already
    };

    void startNext();
    // The write's work on `c`: its own, else the body's.
    static void perform(const Body &body, Connection &c, const Write &write);
    void deliver(quint64 id, std::exception_ptr error);

    Body m_body;
    std::shared_ptr<Shared> m_shared; // the waiting writes, shared with the pool task
    QList<Pending> m_pending;         // in the order given
    quint64 m_lastId = 0;
    bool m_taskOut = false;
    int m_generation = 0;
};

} // namespace frondel
