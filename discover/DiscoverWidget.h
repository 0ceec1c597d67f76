#pragma once

#include <QDate>
#include <QWidget>

// The Discover page of the list pane: app tiles and the week strip. Least form until the
// Discover apps are built: a title and the signals the main window listens to.
class DiscoverWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DiscoverWidget(QWidget *parent = nullptr);

    void refresh();

signals:
    void appActivated(int tag);
    void scheduleDateRequested(QDate day);
};
