#pragma once
// Fakes for the Ask flow: a search planner that records each request and
// answers only when the test says so, and an Ask panel host that records
// what the browser asked of the panel.
#include "AI/QuilletCall.h"
#include "Search/Ask/SearchPlanner.h"
#include "Support/AskPanelHost.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

namespace frondel::test {

class FakeSearchPlanner final : public SearchPlanner
{
public:
    struct Request
    {
        QString sentence;
        SearchSchema schema;
        QPointer<QObject> context;
        std::function<void(Result<SearchPlan>)> done;
        std::shared_ptr<QuilletCall::Control> control;
        bool aborted = false;
    };

    QuilletCall plan(const QString &sentence, const SearchSchema &schema, QObject *context,
                     std::function<void(Result<SearchPlan>)> done) override
    {
        auto control = std::make_shared<QuilletCall::Control>();
        const qsizetype index = requests.size();
        requests.append(Request{sentence, schema, context, std::move(done), control, false});
        control->stopStep = [this, index]() { requests[index].aborted = true; };
        return QuilletCall(control);
    }

    // Delivers `result` to the latest request (as a planner would, from the
    // event loop; here at once).
    void answer(Result<SearchPlan> result, qsizetype index = -1)
    {
        Request &request = requests[index < 0 ? requests.size() - 1 : index];
        request.control->decided = true;
        if (request.context)
            request.done(std::move(result));
    }
    void answer(const SearchPlan &plan, qsizetype index = -1) { answer(Result<SearchPlan>(plan), index); }
    template <typename E>
    void fail(const E &error, qsizetype index = -1)
    {
        answer(Result<SearchPlan>(std::make_exception_ptr(error)), index);
    }

    QList<Request> requests;
};

class FakeAskPanelHost final : public AskPanelHost
{
public:
    void present(LibraryStore &, BrowserState &browser) override
    {
        calls.append(QStringLiteral("present"));
        presented = &browser;
    }
    void dismiss() override { calls.append(QStringLiteral("dismiss")); }
    void resize(double height) override { calls.append(QStringLiteral("resize %1").arg(height)); }
    void shake() override { calls.append(QStringLiteral("shake")); }

    QStringList calls;
    BrowserState *presented = nullptr;
};

// Installs a host for as long as it lives.
class InstalledAskPanelHost
{
public:
    explicit InstalledAskPanelHost(AskPanelHost &host) { AskPanelHost::install(&host); }
    ~InstalledAskPanelHost() { AskPanelHost::install(nullptr); }
};

} // namespace frondel::test
