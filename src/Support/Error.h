#pragma once
// The base of every failure below the store. Each component derives its own
// error type with a kind enum that callers branch on; `description()` is the
// text a person reads (naming the clip, file or library and the cause) and
// `detail()` keeps the raw cause (SQLite or FFmpeg message, errno) for logs.
#include <QByteArray>
#include <QString>
#include <exception>

namespace frondel {

class Error : public std::exception
{
public:
    explicit Error(QString description, QString detail = {})
        : m_description(std::move(description)), m_detail(std::move(detail)),
          m_utf8(m_description.toUtf8())
    {
    }

    const QString &description() const noexcept { return m_description; }
    const QString &detail() const noexcept { return m_detail; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QString m_detail;
    QByteArray m_utf8;
};

// The description of any exception: ours give their description, others
// their what() text.
QString describe(const std::exception &e);
QString describe(std::exception_ptr e);

} // namespace frondel
