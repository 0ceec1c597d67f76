/*
 * Routes the save dialog and the opening of files through replaceable functions. Both look at the
 * shared seams on each call and fall back to Qt when the member is empty, so a replacement counts
 * from the next call on.
 */
#include "chatview/FileActions.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QStandardPaths>

namespace fileactions {

namespace {

Seams &seams()
{
    static Seams current;
    return current;
}

} // namespace

void setSeams(const Seams &replacement)
{
    // Both members are replaced together: passing a default-constructed Seams brings the real
    // dialog and desktop back.
    seams() = replacement;
}

QString chooseSaveName(QWidget *parent, const QString &proposedName)
{
    return chooseSaveName(parent, proposedName,
                          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString chooseSaveName(QWidget *parent, const QString &proposedName, const QString &startDir)
{
    const QString caption = QStringLiteral("另存为");
    const QString startPath = startDir + QLatin1Char('/') + proposedName;
    const QString filter = QStringLiteral("所有文件 (*.*)");
    if (seams().chooseSaveName)
        return seams().chooseSaveName(parent, caption, startPath, filter);
    return QFileDialog::getSaveFileName(parent, caption, startPath, filter);
}

bool openWithSystem(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (seams().openUrl)
        return seams().openUrl(url);
    return QDesktopServices::openUrl(url);
}

} // namespace fileactions
