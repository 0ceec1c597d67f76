/*
 * Loads the ranking in two stages and keeps it fresh while the page is visible. refreshAll fetches
 * activities and configuration, applyBootstrap picks the activity and period, and loadBoardMe
 * fetches the board, top three and own rank for applyBoard. Later reloads repeat only the second
 * stage. Replies are collected in a Batch and used when the last one is in, provided
 * m_requestSerial hasn't moved on, so a newer load makes an older one void.
 */
#include "discover/RankingWidget.h"

#include "core/BackendClient.h"
#include "core/BackendNetworkManager.h"
#include "core/ChatAccountLookup.h"
#include "core/Session.h"
#include "core/ToastManager.h"

#include <BuildConfig.h>

#include <QJsonDocument>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include <memory>

// The page's requests and the refresh rules; the pages themselves are drawn in their own file.

using namespace rankingrules;

namespace {

// One origin shared by all ranking widgets, set from the build configuration on first use.
// Returning a reference lets setOrigin replace it for later requests.
QString &rankingOrigin()
{
    static QString origin = buildconfig::rankingOrigin();
    return origin;
}

QString rankingBase()
{
    return rankingOrigin() + QStringLiteral("/paihangbang/");
}

// Ids and periods go into paths and queries, where an unencoded "/", "&" or "?" would change the
// request.
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString boardQuery(const QString &activityId, const QString &periodType)
{
    return encoded(activityId) + QStringLiteral("?periodType=") + encoded(periodType);
}

// What the replies of one batch share until the last of them is in.
struct Batch
{
    explicit Batch(int count)
        : pending(count)
    {
    }
    int pending;
    // A slot whose request failed or was not sent holds an empty object, which readApiCode treats
    // as a failure.
    QJsonObject bodies[3];
};

} // namespace

RankingWidget::RankingWidget(BackendClient *backend, Session *session, QWidget *parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_network(new BackendNetworkManager(this))
{
    setObjectName(QStringLiteral("rankingWidget"));
    const QString userId = session->user().userId.trimmed();
    // "0" stands for no user. m_myUserId is then left unset and the own-rank request is skipped.
    if (userId != QLatin1String("0"))
        m_myUserId = userId;
    buildUi();
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setObjectName(QStringLiteral("rankingCountdownTimer"));
    m_countdownTimer->setInterval(kCountdownIntervalMs);
    connect(m_countdownTimer, &QTimer::timeout, this, &RankingWidget::tickCountdown);
    // Only configured here; showEvent starts it and hideEvent stops it, so a hidden page makes no
    // periodic requests.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(kRefreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &RankingWidget::onRefreshTimer);
}

void RankingWidget::setOrigin(const QString &origin)
{
    rankingOrigin() = origin;
}

// Takes ownership of the manager by making it a child. Null or the current manager is ignored, as
// otherwise the manager in use would be scheduled for deletion.
void RankingWidget::setNetworkManager(QNetworkAccessManager *manager)
{
    if (!manager || manager == m_network)
        return;
    m_network->deleteLater();
    manager->setParent(this);
    m_network = manager;
}

void RankingWidget::setTimeLimits(int transferTimeoutMs, int deadlineMs)
{
    // This limit belongs to the current manager, so call setNetworkManager first; a manager set
    // later doesn't receive it. The deadline is kept in the widget and applies to requests sent
    // from now on.
    m_network->setTransferTimeout(transferTimeoutMs);
    m_deadlineMs = deadlineMs;
}

int RankingWidget::shownPage() const
{
    return m_stack->currentIndex();
}

bool RankingWidget::refreshTimerActive() const
{
    return m_refreshTimer->isActive();
}

void RankingWidget::apiGet(const QString &path, ReplyCallback callback)
{
    QNetworkRequest request(QUrl(rankingBase() + path));
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Nuvarin-PC/1.0"));
    send(request, std::move(callback));
}

void RankingWidget::authGet(const QString &path, ReplyCallback callback)
{
    send(m_backend->buildRequest(path), std::move(callback));
}

// Sends a GET and reports each outcome through the callback as a success flag, a JSON object and a
// status. A body that isn't a JSON object arrives as an empty one, so callers need no separate
// parse check.
void RankingWidget::send(const QNetworkRequest &request, ReplyCallback callback)
{
    QNetworkReply *reply = m_network->get(request);
    // A server that drips its answer is cut off all the same.
    QTimer::singleShot(m_deadlineMs, reply, [reply] { reply->abort(); });
    // Bound to the reply itself, so it is released even if the widget, the context of the next
    // connection, has gone.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, this, [reply, callback] {
        reply->deleteLater();
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        const bool failed = reply->error() != QNetworkReply::NoError;
        // Without an HTTP status the value is made up: -1 for a failure and 200 for a success.
        if (status < 1)
            status = failed ? -1 : 200;
        callback(!failed, doc.isObject() ? doc.object() : QJsonObject(), status);
    });
}

void RankingWidget::refreshAll()
{
    // Raising the serial voids any load still under way; its replies are counted but not applied.
    const int serial = ++m_requestSerial;
    m_loading = true;
    m_board.errorText.clear();
    m_board.staleNotice.clear();
    m_noActivity = false;
    m_stack->setCurrentIndex(LoadingPage);
    // The callbacks share ownership, so the batch lives until the last of them is released.
    auto batch = std::make_shared<Batch>(2);
    for (int i = 0; i < 2; ++i) {
        const QString path = i == 0 ? QStringLiteral("api/public/activities")
                                    : QStringLiteral("api/public/config");
        apiGet(path, [this, batch, serial, i](bool, const QJsonObject &body, int) {
            batch->bodies[i] = body;
            // The count goes down for failed replies too; otherwise one failure would leave the
            // page loading.
            if (--batch->pending == 0 && serial == m_requestSerial)
                applyBootstrap(batch->bodies[0], batch->bodies[1]);
        });
    }
}

// The configuration is optional and falls back to defaults, while a failed activity reply ends the
// load with an error. m_bootstrapped is set only once an activity is found, so until then reload
// and showEvent start again from refreshAll.
void RankingWidget::applyBootstrap(const QJsonObject &activitiesBody,
                                   const QJsonObject &configBody)
{
    m_config = readApiCode(configBody) ? parseConfig(dataValue(configBody).toObject())
                                       : RankConfig();
    m_loading = false;
    if (!readApiCode(activitiesBody)) {
        m_board.errorText = errorMessage(&activitiesBody, 0);
        updateView();
        return;
    }
    const QList<RankActivity> list = parseActivities(dataValue(activitiesBody).toArray());
    if (list.isEmpty()) {
        m_noActivity = true;
        m_hasActivity = false;
        updateView();
        return;
    }
    m_activity = list.first();
    m_hasActivity = true;
    // A chosen period survives if the activity offers it. With "month" chosen and only "day" and
    // "week" offered, it becomes "day".
    if (!m_activity.periodTypes.contains(m_periodType))
        m_periodType = m_activity.periodTypes.first();
    m_bootstrapped = true;
    m_board.boardLoading = true;
    updateView();
    // Continues under the same serial, as this is the second half of one load. A board failure
    // here is shown as an error, not as a stale notice.
    loadBoardMe(m_activity.id, m_periodType, m_requestSerial, false);
}

void RankingWidget::loadBoardMe(const QString &activityId, const QString &periodType, int serial,
                                bool keep)
{
    auto batch = std::make_shared<Batch>(3);
    const auto collect = [this, batch, serial, keep](int index) {
        return [this, batch, serial, keep, index](bool, const QJsonObject &body, int) {
            batch->bodies[index] = body;
            // Suppose a load runs as serial 5 and the user changes the period, which makes it 6.
            // The replies of load 5 then end here unused, even if they arrive last.
            if (--batch->pending == 0 && serial == m_requestSerial) {
                applyBoard(m_board, batch->bodies[0], batch->bodies[1], batch->bodies[2], keep,
                           m_myUserId);
                updateView();
            }
        };
    };
    const QString query = boardQuery(activityId, periodType);
    apiGet(QStringLiteral("api/public/board/") + query, collect(0));
    apiGet(QStringLiteral("api/public/board/") + encoded(activityId) +
               QStringLiteral("/top?periodType=") + encoded(periodType) + QStringLiteral("&n=3"),
           collect(1));
    if (m_myUserId.isEmpty()) {
        // Replies arrive later through the event loop, so lowering the count now lets the second
        // one complete the batch. The third body stays empty and applyBoard resets the own rank.
        --batch->pending;
        return;
    }
    apiGet(QStringLiteral("api/public/me/") + query + QStringLiteral("&userId=") +
               encoded(m_myUserId),
           collect(2));
}

// An empty board that loaded successfully is also a result worth keeping when a reload fails.
bool RankingWidget::keepBoard() const
{
    return !m_board.entries.isEmpty() || m_board.hasBoard;
}

void RankingWidget::reloadBoard()
{
    loadBoardMe(m_activity.id, m_periodType, ++m_requestSerial, keepBoard());
}

// After a successful bootstrap only the board is fetched again, not the activities or the
// configuration.
void RankingWidget::reload()
{
    if (!m_bootstrapped) {
        refreshAll();
        return;
    }
    if (m_hasActivity)
        reloadBoard();
}

void RankingWidget::selectPeriod(const QString &periodType)
{
    if (periodType == m_periodType)
        return;
    m_periodType = periodType;
    // The choice is remembered without an activity, and applyBootstrap uses it later if it is
    // offered.
    if (!m_hasActivity)
        return;
    // Only the board area shows the wait; the tabs change with the board that arrives.
    m_board.boardLoading = true;
    renderBoardArea();
    reloadBoard();
}

void RankingWidget::onRefreshTimer()
{
    // A new load would void the one the user is waiting for, so the timer skips its turn. Its own
    // reload leaves boardLoading unset, and the current rows stay in view meanwhile.
    if (isVisible() && m_hasActivity && !m_board.boardLoading)
        reloadBoard();
}

void RankingWidget::tickCountdown()
{
    // The timer ends itself when there is no label to update.
    if (!m_countdownLabel) {
        m_countdownTimer->stop();
        return;
    }
    const qint64 target = openingInstant(m_board.meta, m_activity, m_hasActivity);
    // A target of 0 means no known start. The text is also empty once the start is reached, and
    // both cases hide the label.
    const QString text = target > 0 ? countdownText(target) : QString();
    m_countdownLabel->setText(text);
    m_countdownLabel->setVisible(!text.isEmpty());
}

void RankingWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_bootstrapped)
        refreshAll();
    // Each showing begins a full interval, so returning to a loaded page doesn't fetch at once.
    m_refreshTimer->start(kRefreshIntervalMs);
}

void RankingWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_refreshTimer->stop();
}

// Looks up the accid behind a row's user id before announcing the profile. One lookup runs at a
// time, so repeated clicks don't emit several requests.
void RankingWidget::resolveProfile(const RankEntry &entry)
{
    if (entry.userId.isEmpty() || m_profileBusy)
        return;
    m_profileBusy = true;
    QPointer<RankingWidget> page(this);
    // The entry is captured by value because a refresh may replace the rows before the answer
    // arrives.
    authGet(chataccount::detailsPath(entry.userId),
            [page, entry](bool, const QJsonObject &body, int) {
                if (!page)
                    return;
                // Released before the result is judged, so a failed lookup can be tried again.
                page->m_profileBusy = false;
                const QString accid = chataccount::fromDetails(body);
                if (accid.isEmpty()) {
                    ToastManager::instance()->showToast(QStringLiteral("暂时无法查看对方资料"),
                                                        ToastManager::Info, page);
                    return;
                }
                emit page->profileRequested(accid, entry.nickname, entry.avatarUrl);
            });
}
