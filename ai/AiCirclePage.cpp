/*
 * Shows a header above three tabs and reloads a tab's data whenever it is opened or switched to.
 * open() and the tab widget's change signal both end in loadTab(), which sends a GET to the board,
 * asks MemoApi for the diary list, or emits localDiaryShown(). The board's answer reaches
 * onPostsReply() and fills m_postModel; MemoApi's answers arrive as signals wired once in
 * connectService(). The writing actions ask in a modal dialog before they send, and the list is
 * fetched again after the answer instead of being edited in place.
 */
#include "ai/AiCirclePage.h"

#include "ai/AiCirclePostModel.h"
#include "ai/AiCircleRules.h"
#include "ai/AiStyle.h"
#include "ai/MemoApi.h"
#include "core/BackendClient.h"
#include "core/BackendNetworkManager.h"
#include "core/PageHeader.h"
#include "core/Palette.h"
#include "core/RestCall.h"
#include "core/ServerText.h"
#include "core/Session.h"
#include "core/ToastManager.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// The page's frame, its tabs, the "动态" tab's own requests and what the service's answers do.
// The lists and the publish dialog are in AiCirclePage_rows.cpp.

namespace {

constexpr int kToolbarHeight = 36;
const QString kDefaultTitle = QStringLiteral("AI圈");
const QString kPostsPath =
    QStringLiteral("/ai/comment/comments?pageNum=1&pageSize=%1").arg(aicirclerules::kPostPageSize);
const QString kPublishPath = QStringLiteral("/ai/comment/publish/comment");

// The $ names are not style-sheet syntax, so this text has to pass through palette::sheet() before
// a widget gets it.
constexpr char kTabSheet[] =
    "QTabWidget::pane { border: none; background: transparent; }"
    "QTabBar::tab { background: transparent; color: $sectionTitle; padding: 8px 20px; "
    "font-size: 13px; border: none; border-bottom: 2px solid transparent; }"
    "QTabBar::tab:hover { color: $circleTabHover; }"
    "QTabBar::tab:selected { color: $accent; border-bottom: 2px solid $accent; }";
// A tab's holder: a vertical layout without margins.
QWidget *tabHolder(QVBoxLayout *&layout)
{
    // Created without a parent: addTab() later hands the holder, with its layout and children, to
    // the tab widget.
    auto *holder = new QWidget;
    layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

} // namespace

AiCirclePage::AiCirclePage(const AiCircleServices &services, QWidget *localDiary, BoxRunner runBox,
                           QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_runBox(std::move(runBox))
    , m_network(new BackendNetworkManager(this))
{
    setObjectName(QStringLiteral("aiCirclePage"));
    // A QWidget subclass does not paint a style sheet's background by itself; without this
    // attribute the colour below would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("#aiCirclePage { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    m_aiCircleTabs = new QTabWidget;
    m_aiCircleTabs->setObjectName(QStringLiteral("aiCircleTabs"));
    m_aiCircleTabs->setStyleSheet(palette::sheet(kTabSheet));
    // The order of the three addTab() calls has to match the Tab enum (0, 1, 2), because loadTab()
    // and the publish button's visibility compare tab indexes with it.
    m_aiCircleTabs->addTab(buildPostsTab(), QStringLiteral("动态"));
    m_aiCircleTabs->addTab(buildDiaryTab(), QStringLiteral("日记"));
    // The placeholder keeps the third tab in place, so LocalDiaryTab stays a valid index without a
    // local diary.
    if (!localDiary)
        localDiary = new QWidget;
    // Leaves any earlier parent first; from addTab() on, the tab widget owns the diary and deletes
    // it with the page.
    localDiary->setParent(nullptr);
    m_aiCircleTabs->addTab(localDiary, QStringLiteral("本地日记"));
    layout->addWidget(m_aiCircleTabs, 1);

    // Connected after the tabs exist: adding the first tab to an empty QTabWidget already emits
    // currentChanged, which would start a load during construction.
    connect(m_aiCircleTabs, &QTabWidget::currentChanged, this, &AiCirclePage::onTabChanged);
    connectService();
}

QWidget *AiCirclePage::buildHeader()
{
    PageHeaderOptions options;
    options.backHoverColour = "accentLight";
    options.barSheet = "background-color: $pane;";
    auto *header = new PageHeader(QStringLiteral("aiCircleHeader"), kDefaultTitle, options);
    header->backButton()->setObjectName(QStringLiteral("aiCircleBackButton"));
    m_aiCircleTitleLabel = header->titleLabel();
    m_aiCircleTitleLabel->setObjectName(QStringLiteral("aiCircleTitleLabel"));
    m_aiCirclePublishButton = new QPushButton(QStringLiteral("+ 发布"));
    m_aiCirclePublishButton->setObjectName(QStringLiteral("aiCirclePublishButton"));
    m_aiCirclePublishButton->setAttribute(Qt::WA_StyledBackground);
    m_aiCirclePublishButton->setCursor(Qt::PointingHandCursor);
    m_aiCirclePublishButton->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $accent; color: $onAccent; border: none; "
        "border-radius: 14px; padding: 6px 16px; font-size: 12px; font-weight: 600; }"
        "QPushButton:hover { background-color: $accentLight; }"));

    header->addTrailing(m_aiCirclePublishButton);
    connect(header, &PageHeader::backRequested, this, &AiCirclePage::backRequested);
    connect(m_aiCirclePublishButton, &QPushButton::clicked, this, &AiCirclePage::publishPost);
    return header;
}

QWidget *AiCirclePage::buildPostsTab()
{
    QVBoxLayout *layout = nullptr;
    QWidget *tab = tabHolder(layout);
    // Has to run first, as it creates the list that the next line puts into the layout.
    buildPostList();
    layout->addWidget(m_aiCirclePostList);
    return tab;
}

QWidget *AiCirclePage::buildDiaryTab()
{
    QVBoxLayout *layout = nullptr;
    QWidget *tab = tabHolder(layout);
    auto *toolbar = new QWidget;
    toolbar->setFixedHeight(kToolbarHeight);
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch();
    auto *write = new QPushButton(QStringLiteral("+ 写日记"));
    write->setObjectName(QStringLiteral("aiCircleWriteButton"));
    write->setCursor(Qt::PointingHandCursor);
    write->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $diaryButton; color: $onAccent; border: none; "
        "border-radius: 12px; padding: 4px 14px; font-size: 11px; font-weight: 600; }"
        "QPushButton:hover { background-color: $diaryButtonHover; }"));
    row->addWidget(write);
    connect(write, &QPushButton::clicked, this, &AiCirclePage::showPublishDiaryDialog);
    layout->addWidget(toolbar);
    buildDiaryList();
    layout->addWidget(m_aiCircleDiaryList);
    return tab;
}

void AiCirclePage::connectService()
{
    // Both connections last as long as the page, so a diary list that arrives while another tab
    // shows still fills the diary model.
    connect(m_services.memos, &MemoApi::diaryListLoaded, this,
            &AiCirclePage::refreshAiCircleDiaryList);
    connect(m_services.memos, &MemoApi::diaryOperationResult, this,
            &AiCirclePage::onOperationResult);
}

int AiCirclePage::currentTab() const
{
    return m_aiCircleTabs->currentIndex();
}

// The tab is switched silently and loaded explicitly, so one opening causes one load, even when
// the tab was already current and no change would have been signalled. An empty title leaves the
// previous one standing.
void AiCirclePage::open(int tab, const QString &title)
{
    setAiCircleTab(tab);
    if (!title.isEmpty())
        m_aiCircleTitleLabel->setText(title);
    m_aiCirclePublishButton->setVisible(tab == PostsTab);
    loadTab(tab);
}

void AiCirclePage::setAiCircleTab(int index)
{
    if (index < 0 || index >= m_aiCircleTabs->count() || index == m_aiCircleTabs->currentIndex())
        return;
    // Silences the tab widget only; its inner tab bar still tells it to switch pages. Without the
    // blocker, onTabChanged() would load the tab and open() would load it a second time.
    const QSignalBlocker quiet(m_aiCircleTabs);
    m_aiCircleTabs->setCurrentIndex(index);
}

void AiCirclePage::onTabChanged(int index)
{
    m_aiCirclePublishButton->setVisible(index == PostsTab);
    loadTab(index);
}

void AiCirclePage::loadTab(int index)
{
    switch (index) {
    case PostsTab:
        loadAiCirclePosts();
        break;
    case DiaryTab:
        m_services.memos->fetchDiaryList(1, aicirclerules::kDiaryPageSize);
        break;
    case LocalDiaryTab:
        emit localDiaryShown();
        break;
    default:
        break;
    }
}

// Straight to the primary host: neither the failover nor the session-expiry hook sees it.
QNetworkReply *AiCirclePage::sendToBoard(const QString &path, const QByteArray &body)
{
    // value(0) gives an empty string instead of failing when the host list is empty.
    QNetworkRequest request(QUrl(m_services.backend->baseUrls().value(0) + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The token is read for each request, so a new sign-in counts from the next call on. Both
    // callers return before this point when it is empty.
    request.setRawHeader(QByteArrayLiteral("Authorization"),
                         QByteArrayLiteral("Bearer ") + m_services.session->user().token.toUtf8());
    // A null body means GET and anything else means POST: QByteArray() fetches, while an empty but
    // non-null array would still be posted.
    return body.isNull() ? m_network->get(request) : m_network->post(request, body);
}

void AiCirclePage::loadAiCirclePosts()
{
    // Emptied before anything is sent, so no old posts stay on show while loading, after a failure
    // or when signed out.
    m_postModel->reset();
    if (m_postsReply) {
        // Only the latest load fills the tab.
        m_postsReply->disconnect(this);
        // abort() emits finished at once, so the disconnect must come before it, or onPostsReply()
        // would run for the dropped reply. As that handler no longer runs, the reply has to be
        // released here.
        m_postsReply->abort();
        m_postsReply->deleteLater();
    }
    // Tested after the abort, so a load begun before signing out cannot fill the list later.
    if (m_services.session->user().token.isEmpty())
        return;
    QNetworkReply *reply = sendToBoard(kPostsPath, QByteArray());
    m_postsReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onPostsReply(reply); });
}

void AiCirclePage::onPostsReply(QNetworkReply *reply)
{
    // Deferred, because the reply is still emitting its signal and is read below. Once it is
    // deleted, the QPointer m_postsReply turns null by itself.
    reply->deleteLater();
    const QJsonObject json = restcall::parseObject(reply->readAll());
    // A missing or non-boolean "success" reads as false and takes this branch too; the model then
    // stays as empty as the load left it.
    if (!json.value(QLatin1String("success")).toBool()) {
        qDebug().noquote() << "[AiCirclePage] post list not loaded:"
                           << servertext::logged(reply->errorString()) << restcall::outline(json);
        return;
    }
    // A missing "data" or "list" turns into an empty array here, which gives no rows.
    m_postModel->setPosts(
        json.value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray());
}

void AiCirclePage::publishPost()
{
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(
        this, QStringLiteral("发布动态"), QStringLiteral("分享你的AI发现:"), QString(), &ok);
    // Cancelling is tested first, so it shows no toast. Blanks count only for the test: "  " is
    // refused, while " hi " is sent with its blanks.
    if (!ok || refuseBlank(text))
        return;
    if (m_services.session->user().token.isEmpty()) {
        qDebug().noquote() << "[AiCirclePage] not signed in: post not sent";
        return;
    }
    QNetworkReply *reply =
        sendToBoard(kPublishPath, restcall::indented({{QStringLiteral("content"), text}}));
    // This reply is not kept in m_postsReply, so a reload of the tab does not abort a post on its
    // way. Its body is not read; the reload shows what the board holds now.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        loadAiCirclePosts();
    });
}

// Cancelled or blank input sends nothing. The outcome of a sent reply comes later, through
// onOperationResult().
void AiCirclePage::replyToDiary(int commentId)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, QStringLiteral("回复"), QStringLiteral("回复内容:"),
                              QLineEdit::Normal, QString(), &ok);
    if (ok && !refuseBlank(text))
        m_services.memos->replyDiary(commentId, text);
}

void AiCirclePage::confirmDeleteDiary(int commentId)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认删除"),
                    QStringLiteral("确定删除这条动态？"), QMessageBox::Yes | QMessageBox::No, this);
    // Any result other than Yes, such as closing the box, leaves the post alone.
    if (runBox(box) == QMessageBox::Yes)
        m_services.memos->deleteDiary(commentId);
}

// Returns true when the text was refused, so a caller has to stop on true; the toast has been
// shown by then.
bool AiCirclePage::refuseBlank(const QString &text)
{
    if (!text.trimmed().isEmpty())
        return false;
    ToastManager::instance()->showToast(QStringLiteral("请输入内容"), ToastManager::Info, this);
    return true;
}

// Whichever tab shows, a change that worked reloads the "日记" tab.
void AiCirclePage::onOperationResult(bool success, const QString &msg)
{
    if (success) {
        // The signal carries just a flag and a message, not the changed rows, so the first page is
        // fetched again.
        m_services.memos->fetchDiaryList(1, aicirclerules::kDiaryPageSize);
        return;
    }
    qDebug().noquote() << "[AiCirclePage] 操作失败" << servertext::logged(msg);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("操作失败"), servertext::shown(msg),
                    QMessageBox::Ok, this);
    // With the default automatic format, a message that looks like HTML would be rendered as
    // markup instead of shown literally.
    box.setTextFormat(Qt::PlainText);
    runBox(box);
}

int AiCirclePage::runBox(QMessageBox &box)
{
    // Calling an empty std::function would throw, hence the test before the call.
    return m_runBox ? m_runBox(box) : box.exec();
}
