#pragma once

#include <QString>

// Where Qt's file dialogs open.
namespace filechooser {

// The user's pictures folder, else, when there is none, home; never the program's folder.
QString startDir();
// A proposed file name placed in startDir(); a path with a folder is kept as it is.
QString proposedPath(const QString &proposed);

} // namespace filechooser
