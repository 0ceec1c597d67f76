#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AiCircleDiaryDelegate;
class AiCircleDiaryModel;
class AiCirclePostModel;
class BackendClient;
class BackendNetworkManager;
class MemoApi;
class QLabel;
class QListView;
class QMessageBox;
class QNetworkReply;
class QPushButton;
class QTabWidget;
class Session;

// What the AI circle reads: the diary calls, the primary host and the signed-in user's token.
struct AiCircleServices
{
    MemoApi *memos = nullptr;
    BackendClient *backend = nullptr;
    Session *session = nullptr;
};

// The AI circle: the comment board's posts on the "动态" tab (loaded straight from the primary API
// host on the page's own network manager), the same board grouped by month on the "日记" tab
// (through the service's AI-circle calls), and the local diary on the "本地日记" tab, whose
// content the page is given. Kept for the window's life; every opening and every change of tab
// reloads the tab that becomes current.
class AiCirclePage : public QWidget
{
    Q_OBJECT

public:
    enum Tab { PostsTab = 0, DiaryTab = 1, LocalDiaryTab = 2 };
    // Runs a question or warning box and returns the button pressed; empty: the box's exec().
    using BoxRunner = std::function<int(QMessageBox &)>;

    // The page takes `localDiary` as the "本地日记" tab's content (an empty placeholder when
    // null) and asks it to reload through localDiaryShown().
    explicit AiCirclePage(const AiCircleServices &services, QWidget *localDiary = nullptr,
                          BoxRunner runBox = {}, QWidget *parent = nullptr);

    // Selects the tab without the change signal, sets a non-empty title, shows "+ 发布" on the
    // "动态" tab only, and loads the tab.
    void open(int tab, const QString &title);
    // Makes a tab current without the tab widget's change signal; an index out of range or
    // already current does nothing.
    void setAiCircleTab(int index);
    void loadAiCirclePosts();
    void refreshAiCircleDiaryList(const QJsonArray &diaries);
    void showPublishDiaryDialog();
    // "+ 发布": a text post sent straight to the board.
    void publishPost();
    // "回复" and "删除" of a "日记" row.
    void replyToDiary(int commentId);
    void confirmDeleteDiary(int commentId);

    int currentTab() const;
    // Tests only: the manager the "动态" tab's requests go out on.
    BackendNetworkManager *networkManager() const { return m_network; }
    QListView *postList() const { return m_aiCirclePostList; }
    AiCirclePostModel *postModel() const { return m_postModel; }
    QListView *diaryList() const { return m_aiCircleDiaryList; }
    AiCircleDiaryModel *diaryModel() const { return m_diaryModel; }

signals:
    void backRequested();
    // The "本地日记" tab became current: its list reloads with its search text.
    void localDiaryShown();

protected:
private:
    QWidget *buildHeader();
    QWidget *buildPostsTab();
    QWidget *buildDiaryTab();
    void connectService();
    void loadTab(int index);
    void onTabChanged(int index);
    void onPostsReply(QNetworkReply *reply);
    void onOperationResult(bool success, const QString &msg);
    QNetworkReply *sendToBoard(const QString &path, const QByteArray &body);
    void buildPostList();
    void buildDiaryList();
    // The pointer over the "日记" list: the links' hover colour and cursor.
    // A blank text gets the toast and is not sent.
    bool refuseBlank(const QString &text);
    int runBox(QMessageBox &box);

    AiCircleServices m_services;
    BoxRunner m_runBox;
    BackendNetworkManager *m_network = nullptr;
    QPointer<QNetworkReply> m_postsReply;
    QLabel *m_aiCircleTitleLabel = nullptr;
    QPushButton *m_aiCirclePublishButton = nullptr;
    QTabWidget *m_aiCircleTabs = nullptr;
    QListView *m_aiCirclePostList = nullptr;
    AiCirclePostModel *m_postModel = nullptr;
    QListView *m_aiCircleDiaryList = nullptr;
    AiCircleDiaryModel *m_diaryModel = nullptr;
    AiCircleDiaryDelegate *m_diaryDelegate = nullptr;
};
