#pragma once

#include "account/ItemHost.h"
#include "core/Records.h"

#include <QDateTime>
#include <QWidget>

class AccountApi;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

// "实名认证": the verified mark, or the form that starts a check and shows its link as a QR code
// to be scanned with the phone. While the page is shown it asks every few seconds whether the
// check has passed, for ten minutes at most; "我已完成" asks at once. The name and the ID number
// stay in the page and the requests, never in a log.
class RealNameAuthPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 5000;
    static constexpr qint64 kPollingMs = 10 * 60 * 1000;
    static constexpr int kCodeSize = 240;

    RealNameAuthPage(AccountApi *account, const UserInfo &user, const ItemHost &host,
                     QWidget *parent = nullptr);

    // Tests only: the interval of the pages made from now on (0: the real one).
    static void setPollInterval(int ms);

    bool polling() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildVerified(QVBoxLayout *layout);
    void buildForm(QVBoxLayout *layout);
    void start();
    void showCode(const QString &certifyId, const QString &authUrl);
    void resumePolling();
    void poll();
    void query();
    void onResult(bool passed);

    AccountApi *m_account = nullptr;
    ItemHost m_host;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_idEdit = nullptr;
    QLabel *m_codeLabel = nullptr;
    QLabel *m_scanHint = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_doneButton = nullptr;
    QTimer *m_pollTimer = nullptr;
    // The started check: what each query sends again.
    QString m_certifyId;
    QString m_name;
    QString m_idNo;
    QDateTime m_pollingEnds;
    bool m_passed = false;
};
