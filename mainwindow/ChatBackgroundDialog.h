#pragma once

#include <QDialog>

class QVBoxLayout;

// Picks the chat background of one key (a conversation id or the global key) for one account:
// a preset colour, a picture of the user's own, or back to the default. It stays open so the user
// can try several; changed() asks the window to show the new background behind it.
class ChatBackgroundDialog : public QDialog
{
    Q_OBJECT

public:
    ChatBackgroundDialog(const QString &account, const QString &key, QWidget *parent = nullptr);

    void chooseColour(const QString &colour);
    // Stores the picture; a null or unreadable file gives the failure toast.
    void choosePicture(const QString &path);
    void restoreDefault();

signals:
    void changed();

private:
    void addColourRow(QVBoxLayout *layout);
    void pickPicture();
    void announceChange();

    QString m_account;
    QString m_key;
};
