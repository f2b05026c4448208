#pragma once
// The one error alert a window shows: a fresh id per occurrence, a title such
// as "Couldn't Rename Tag" and a message (the error's description). The store
// publishes it; the alert on the active window shows it once.
#include <QString>
#include <QUuid>

namespace frondel {

struct AppError
{
    QUuid id;
    QString title;
    QString message;

    static AppError make(const QString &title, const QString &message)
    {
        return AppError{QUuid::createUuid(), title, message};
    }

    friend bool operator==(const AppError &, const AppError &) = default;
};

} // namespace frondel
