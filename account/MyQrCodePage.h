#pragma once

#include "account/ItemHost.h"
#include "core/Records.h"

#include <QWidget>

// "我的二维码": the user's link as a QR code, saved as a PNG picture on request.
class MyQrCodePage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCodeSize = 240;
    // The saved picture is drawn anew at this size.
    static constexpr int kSavedSize = 512;

    MyQrCodePage(const UserInfo &user, const ItemHost &host, QWidget *parent = nullptr);

    QString link() const { return m_link; }

private:
    QWidget *buildCard(const UserInfo &user);
    void save();

    ItemHost m_host;
    QString m_link;
};
