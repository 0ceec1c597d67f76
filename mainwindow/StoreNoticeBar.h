#pragma once

#include <QFrame>

class MessageStore;
class QLabel;

// A bar under the window's title that tells the user, in words, of the message store's trouble:
// it did not open, its writes keep failing, a damaged file was set aside (and where the old
// history was kept), its file went while the program ran. It stays until the store writes again
// or the user closes it, and comes back only for another trouble.
class StoreNoticeBar : public QFrame
{
    Q_OBJECT

public:
    explicit StoreNoticeBar(MessageStore *store, QWidget *parent = nullptr);

    // What the bar says of the store's present trouble; empty when none.
    QString text() const;

private:
    void follow();

    MessageStore *const m_store;
    QLabel *m_label = nullptr;
};
