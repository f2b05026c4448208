#pragma once
// The desktop around the application: the file manager is asked over the
// session bus (org.freedesktop.FileManager1.ShowItems) to show an item
// selected; without a bus or a file manager that answers, the folder holding
// the item is opened instead, with the desktop's application for folders
// (through GIO), quietly when there is none.
#include "Support/Desktop.h"

namespace frondel {

class SystemDesktop final : public Desktop
{
public:
    void revealInFileManager(const QString &path) override;
    // Through GIO's GAppInfo (GioApplications).
    void open(const QString &path) override;
    std::optional<Application> defaultApplication(const QString &path) const override;
    QList<Application> applications(const QString &path) const override;
    void openWith(const QString &path, const QString &applicationID) override;
};

} // namespace frondel
