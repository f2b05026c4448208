#include "Support/Alerts.h"

namespace frondel {

namespace {

class CancellingAlerts final : public Alerts
{
public:
    int run(const Alert &alert, QObject *) override { return alert.cancelIndex(); }
};

Alerts *g_installed = nullptr;

} // namespace

int Alerts::Alert::cancelIndex() const
{
    // With several Cancel buttons, the first one wins.
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons[i].role == Role::Cancel)
            return i;
    }
    return -1;
}

Alerts::Answer Alerts::ask(const Alert &alert, QObject *window) { return Answer{run(alert, window), false}; }

Alerts &Alerts::shared()
{
    static CancellingAlerts cancelling;
    // Chosen anew on each call; a reference kept across install() still names the earlier object.
    return g_installed ? *g_installed : cancelling;
}

void Alerts::install(Alerts *alerts) { g_installed = alerts; }

} // namespace frondel
