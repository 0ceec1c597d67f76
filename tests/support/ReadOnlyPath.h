#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <unistd.h>

namespace testsupport {

// A file or folder nothing may write while it lives: opening the file for writing, or making a
// file in the folder, fails. Made immutable for root, whom permissions do not stop, read-only
// otherwise; writable again when it goes.
class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(const QString &path)
        : m_path(path)
    {
        if (asRoot())
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path});
        else
            QFile::setPermissions(m_path, QFileInfo(m_path).isDir()
                                              ? QFile::ReadOwner | QFile::ExeOwner
                                              : QFile::Permissions(QFile::ReadOwner));
        m_held = !writable(m_path);
    }
    ~ReadOnlyPath()
    {
        if (asRoot())
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (QFileInfo(m_path).isDir())
            permissions |= QFile::ExeOwner;
        QFile::setPermissions(m_path, permissions);
    }
    ReadOnlyPath(const ReadOnlyPath &) = delete;
    ReadOnlyPath &operator=(const ReadOnlyPath &) = delete;

    // Whether the path could be made so here; a test that needs it is skipped otherwise.
    bool held() const { return m_held; }

private:
    static bool asRoot() { return ::geteuid() == 0; }
    static bool writable(const QString &path)
    {
        if (!QFileInfo(path).isDir()) {
            QFile file(path);
            return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
        }
        QFile probe(QDir(path).filePath(QStringLiteral(".writable-probe")));
        const bool made = probe.open(QIODevice::WriteOnly);
        if (made)
            probe.remove();
        return made;
    }

    QString m_path;
    bool m_held = false;
};

} // namespace testsupport
