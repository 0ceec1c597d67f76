#pragma once

#include <QWidget>

// The LAN-room sub-page. Least form until the LAN rooms are built: a back button and the
// signals the main window listens to.
class IntranetWidget : public QWidget
{
    Q_OBJECT

public:
    explicit IntranetWidget(QWidget *parent = nullptr);

    void syncFromService();

signals:
    void backRequested();
    void openTeamChat(const QString &teamId);
};
