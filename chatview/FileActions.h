#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// What the transcript and the image viewer ask of the desktop: a name to save under, and the
// system's program for a file. Tests answer in place of the person and the desktop; empty
// members use the real thing.
namespace fileactions {

struct Seams
{
    std::function<QString(QWidget *parent, const QString &caption, const QString &startPath,
                          const QString &filter)>
        chooseSaveName;
    std::function<bool(const QUrl &url)> openUrl;
};

void setSeams(const Seams &seams);

// The save dialog "另存为" over every file, starting at the documents folder (or `startDir`)
// + "/" + name. Empty when the person cancels.
QString chooseSaveName(QWidget *parent, const QString &proposedName);
QString chooseSaveName(QWidget *parent, const QString &proposedName, const QString &startDir);

// Opens a local file with the program the system associates with it.
bool openWithSystem(const QString &path);

} // namespace fileactions
