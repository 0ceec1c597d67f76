#pragma once

#include "core/Records.h"
#include "mainwindow/AvatarFill.h"

#include <QDialog>

class NimService;
class QLabel;
class QListWidget;

// The teams the user is in, as the service lists them: a notice while there are none, and the
// list again whenever the service's team list changes while the dialog is open. Opening it asks
// the service for a fresh list.
class MyTeamsDialog : public QDialog
{
    Q_OBJECT

public:
    MyTeamsDialog(NimService *service, AvatarFill fillAvatar, QWidget *parent = nullptr);

private:
    void connectService();
    void fill();
    QWidget *buildRow(const TeamInfoData &team) const;

    NimService *m_service = nullptr;
    AvatarFill m_fillAvatar;
    QListWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
};
