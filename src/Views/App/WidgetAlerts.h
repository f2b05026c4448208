#pragma once
// The application's alerts: a QMessageBox, window-modal over the window it
// belongs to, with the alert's title as its text and the message below.
#include "Support/Alerts.h"

namespace frondel {

class WidgetAlerts final : public Alerts
{
public:
    int run(const Alert &alert, QObject *window) override;
    Answer ask(const Alert &alert, QObject *window) override;
};

} // namespace frondel
