#pragma once

#include <QString>

class QPushButton;
class QVBoxLayout;
class QWidget;

// The frame that sub-pages of the content pane share: a bar with a back button and a title above
// the page's own content. Returns the back button; `content` receives the page's widgets.
QPushButton *buildSubPageFrame(QWidget *page, const QString &title, QVBoxLayout **content);
