#pragma once
// FolderGuard: removes a work folder (and everything in it) on every way
// out of a scope, until released once the work in it succeeded.
#include <QDir>
#include <QString>

namespace frondel {

class FolderGuard
{
public:
    explicit FolderGuard(QString path) : m_path(std::move(path)) {}
    FolderGuard(const FolderGuard &) = delete;
    FolderGuard &operator=(const FolderGuard &) = delete;
    ~FolderGuard()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    void release() { m_path.clear(); }

private:
    QString m_path;
};

} // namespace frondel
