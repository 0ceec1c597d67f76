#pragma once

#include "mainwindow/ChainRules.h"

#include <QDialog>

class Messages;
class QLineEdit;
class QPushButton;

// Starts a chain in a team or adds one entry to a chain shown in the transcript. The dialog works
// on the team and the entries it was built with: the IM signals handled while it is open change
// neither.
class ChainDialog : public QDialog
{
    Q_OBJECT

public:
    ChainDialog(Messages *messages, const QString &teamId, const chainrules::Chain &chain,
                bool continuing, QWidget *parent);

    // The entry list's look, which the check-in statistics share.
    static QString listSheet();

private:
    void send();

    Messages *const m_messages;
    const QString teamId;
    const QStringList items;
    QLineEdit *titleEdit = nullptr;
    QLineEdit *entryEdit = nullptr;
    QPushButton *sendButton = nullptr;
};
