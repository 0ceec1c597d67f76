/*
 * Narrows the process umask for new files and repairs the modes of existing trees.
 * restrictNewFiles saves the first umask in startMask, which giveUsualMode needs; tighten depends
 * on neither.
 */
#include "core/PrivateFiles.h"

#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

namespace privatefiles {
namespace {

// The umask the program was started with; -1 until restrictNewFiles replaces it.
int startMask = -1;

bool modeOf(const QString &path, mode_t *mode)
{
    // lstat describes a link itself, not its target, so a root that is a link fails the folder
    // test in tightenTree.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    *mode = info.st_mode;
    return true;
}

void tightenTree(const QString &root)
{
    mode_t mode = 0;
    if (!modeOf(root, &mode) || !S_ISDIR(mode) || (mode & 07777) == kFolderMode)
        return;
    ::chmod(QFile::encodeName(root).constData(), kFolderMode);
    QDirIterator it(root,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot |
                        QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!modeOf(path, &mode) || S_ISLNK(mode))
            continue;
        ::chmod(QFile::encodeName(path).constData(), S_ISDIR(mode) ? kFolderMode : kFileMode);
    }
}

} // namespace

void restrictNewFiles()
{
    const mode_t before = ::umask(0777 & ~kFolderMode);
    // A second call would read back the narrowed mask 0077, so only the first value is kept.
    if (startMask < 0)
        startMask = int(before);
}

bool giveUsualMode(const QString &path)
{
    if (startMask < 0)
        return false;
    // With a starting umask of 022 this gives 0666 & ~022 = 0644.
    return ::chmod(QFile::encodeName(path).constData(), 0666 & ~mode_t(startMask)) == 0;
}

void tighten(const QStringList &roots)
{
    for (const QString &root : roots)
        tightenTree(root);
}

} // namespace privatefiles
