#pragma once
// FileSystemError: a failed file-system step of the media code (open, read,
// stat, copy, move, remove, create folder). The description names the step
// and the file and ends with the system's reason ("Permission denied"), so
// the store can list it to a person unchanged; `errorNumber()` keeps errno
// (0 when the failure was detected without one, such as a file that is not
// a regular file).
#include "Support/Error.h"

#include <QString>

namespace frondel {

class FileSystemError : public Error
{
public:
    enum class Kind {
        Open,           // opening a file for reading or writing
        Read,           // reading its bytes or attributes
        Write,          // writing bytes, syncing or finishing a file
        NotRegularFile, // a folder, FIFO, device or socket where a file was expected
        CreateFolder,
        Copy,
        Move,
        Remove,
    };

    FileSystemError(Kind kind, QString description, int errorNumber = 0)
        : Error(std::move(description), errorNumber ? QString::number(errorNumber) : QString()),
          m_kind(kind), m_errno(errorNumber)
    {
    }

    // "<what> “<path>”: <reason of errno>", the form every thrower uses.
    static FileSystemError fromErrno(Kind kind, const QString &what, const QString &path, int errorNumber);

    Kind kind() const noexcept { return m_kind; }
    int errorNumber() const noexcept { return m_errno; }

private:
    Kind m_kind;
    int m_errno;
};

} // namespace frondel
