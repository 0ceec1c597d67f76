/*
 * The folder is looked up afresh on each call, and a pictures location that is unset or not an
 * existing directory gives way to home.
 */
#include "core/FileChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace filechooser {

QString startDir()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

QString proposedPath(const QString &proposed)
{
    return QDir(startDir()).filePath(proposed);
}

} // namespace filechooser
