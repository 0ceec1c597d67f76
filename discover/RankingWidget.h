#pragma once

#include "discover/RankingRules.h"

#include <QJsonObject>
#include <QWidget>

#include <functional>

class BackendClient;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class Session;

// The coin ranking sub-page: the activity, its board of one period, the user's own rank, refreshed
// every 30 s while shown. Talks to the ranking service on a network manager of its own, and to the
// back end once per podium click to find a user's chat account.
class RankingWidget : public QWidget
{
    Q_OBJECT

public:
    // Pages of the stack.
    enum Page { LoadingPage = 0, ErrorPage = 1, EmptyPage = 2, ContentPage = 3 };
    static constexpr int kRefreshIntervalMs = 30000;
    static constexpr int kCountdownIntervalMs = 1000;
    // No request of the page lives longer than this, however slowly its server answers.
    static constexpr int kDeadlineMs = 30000;
    // The rank list keeps a widget per row: no more rows than this below the podium.
    static constexpr int kMaxListRows = 100;

    // The signed-in user's id, as `session` holds it now, marks the user's own rows.
    RankingWidget(BackendClient *backend, Session *session, QWidget *parent = nullptr);

    // The ranking service's origin ("scheme://host[:port]"); the build setting until a deployment
    // or a test sets another. "/paihangbang/" follows it.
    static void setOrigin(const QString &origin);
    // Tests only: the manager the page sends on (the page takes it over), and shorter limits.
    void setNetworkManager(QNetworkAccessManager *manager);
    void setTimeLimits(int transferTimeoutMs, int deadlineMs);

    // Called by the window whenever it shows the existing page again.
    void reload();
    void refreshAll();
    void selectPeriod(const QString &periodType);
    // A podium place was clicked: asks the back end for the user's chat account.
    void resolveProfile(const rankingrules::RankEntry &entry);

    int shownPage() const;
    QString periodType() const { return m_periodType; }
    const rankingrules::BoardState &board() const { return m_board; }
    const rankingrules::RankConfig &config() const { return m_config; }
    bool hasActivity() const { return m_hasActivity; }
    QString errorText() const { return m_board.errorText; }
    bool refreshTimerActive() const;

signals:
    void backRequested();
    void profileRequested(const QString &accid, const QString &name, const QString &avatar);
    void coinEarnRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    using ReplyCallback = std::function<void(bool ok, const QJsonObject &body, int httpStatus)>;

    // The frame and the state pages (RankingWidget_view.cpp)
    void buildUi();
    void updateView();
    void renderContent();
    QWidget *buildActivityCard();
    void renderBoardArea();
    QWidget *buildPreOpeningCard();
    QWidget *buildRuleNotes();
    // The board's widgets (RankingWidget_board.cpp)
    QWidget *buildPodium();
    QWidget *buildPodiumPlace(int place);
    QWidget *buildRankList();
    QWidget *buildListRow(const rankingrules::RankEntry &entry);
    QWidget *buildMyRankCard();

    void apiGet(const QString &path, ReplyCallback callback);
    void authGet(const QString &path, ReplyCallback callback);
    void send(const QNetworkRequest &request, ReplyCallback callback);
    void applyBootstrap(const QJsonObject &activitiesBody, const QJsonObject &configBody);
    void loadBoardMe(const QString &activityId, const QString &periodType, int serial, bool keep);
    void reloadBoard();
    bool keepBoard() const;
    void onRefreshTimer();
    void tickCountdown();

    BackendClient *m_backend = nullptr;
    rankingrules::RankConfig m_config;
    rankingrules::RankActivity m_activity;
    bool m_hasActivity = false;
    QString m_periodType = QStringLiteral("day");
    rankingrules::BoardState m_board;
    bool m_noActivity = false;
    bool m_loading = true;
    QString m_contentSignature;
    int m_requestSerial = 0;
    bool m_bootstrapped = false;
    bool m_profileBusy = false;
    QString m_myUserId;
    QStackedWidget *m_stack = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_contentWidget = nullptr;
    QVBoxLayout *m_boardLayout = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_countdownLabel = nullptr;
    QTimer *m_countdownTimer = nullptr;
    QTimer *m_refreshTimer = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    int m_deadlineMs = kDeadlineMs;
};

// The fingerprint of what the page's content column shows; the column is rebuilt only when it
// changes.
QString computeContentSignature(const RankingWidget &page);
