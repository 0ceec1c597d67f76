#pragma once

#include "core/Records.h"
#include "mainwindow/RowPainter.h"

#include <QDialog>

class BadgeRowDelegate;
class BadgeRowModel;
class Teams;
class QLabel;
class QListView;

// The teams the user is in, as the service lists them: a notice while there are none, and the
// list again whenever the service's team list changes while the dialog is open. Opening it asks
// the service for a fresh list; a click on a team closes it with that team chosen.
class MyTeamsDialog : public QDialog
{
    Q_OBJECT

public:
    MyTeamsDialog(Teams *teams, rowpaint::AvatarPicture avatarPicture, QWidget *parent = nullptr);

    BadgeRowDelegate *delegate() const { return m_delegate; }
    // The team clicked, once the dialog closed on a click; empty otherwise.
    QString chosenTeam() const { return m_chosen; }

private:
    void connectService();
    void fill();

    Teams *m_teams = nullptr;
    BadgeRowModel *m_model = nullptr;
    BadgeRowDelegate *m_delegate = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QString m_chosen;
};
