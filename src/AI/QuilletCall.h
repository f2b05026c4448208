#pragma once
// QuilletCall: the handle of one running AI request, or of a chain of them
// (upload, poll, generate). Copies share one call.
//
// Every call of the AI client delivers exactly one Result to its callback,
// on the GUI thread and always from the event loop (never inside the call
// that started it, never inside abort()), unless the context object given
// when it started was destroyed first; then nothing is delivered and the
// request is dropped.
//
// GUI thread only.
#include "Support/Result.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace frondel {

class QuilletCall
{
public:
    // A handle that belongs to no call: abort() does nothing.
    QuilletCall() = default;

    // Ends the call now; its callback gets QuilletError Network ("the
    // request was cancelled") on the next turn of the event loop. Does
    // nothing once the result was delivered or already decided.
    void abort();
    // True until the result is decided (delivered or about to be).
    bool isRunning() const;

    // For the client's own code: the shared state of one call.
    struct Control
    {
        bool decided = false;
        // Stops what the call is doing now (a reply, a wait) and makes it
        // decide as cancelled. Replaced as a chain moves from step to step.
        std::function<void()> stopStep;
    };
    explicit QuilletCall(std::shared_ptr<Control> control) : m_control(std::move(control)) {}
    const std::shared_ptr<Control> &control() const { return m_control; }

    // The reason of an aborted call.
    static QString cancelledReason();

private:
    std::shared_ptr<Control> m_control;
};

} // namespace frondel

namespace frondel {

// Runs `fn` on the next turn of the GUI thread's event loop unless
// `context` is destroyed first.
void runSoon(QObject *context, std::function<void()> fn);

// A call decided at once (before anything was sent): `done` gets `result`
// on the next turn, so callers never see their callback inside the call that
// started it. abort() cannot change it.
template <typename T, typename Done>
QuilletCall deliverSoon(QObject *context, Done done, Result<T> result)
{
    auto control = std::make_shared<QuilletCall::Control>();
    control->decided = true;
    runSoon(context, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    return QuilletCall(control);
}

template <typename T, typename Done>
QuilletCall failSoon(QObject *context, Done done, std::exception_ptr error)
{
    return deliverSoon<T>(context, std::move(done), Result<T>(std::move(error)));
}

} // namespace frondel
