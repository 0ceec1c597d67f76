#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <functional>

class MemoApi;
class MemoCardDelegate;
class MemoFolderDelegate;
class MemoFolderModel;
class MemoListModel;
class QLabel;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;

// The memo page: the account's memo folders (index 0 of its stack) and the memos of one folder
// (index 1), kept for the window's life. Both lists are refilled by every answer of the service,
// shown or not, and show every row it gives.
class MemoPage : public QWidget
{
    Q_OBJECT

public:
    // Runs a question or warning box and returns the button pressed; empty: the box's exec().
    using BoxRunner = std::function<int(QMessageBox &)>;

    explicit MemoPage(MemoApi *memos, BoxRunner runBox = {}, QWidget *parent = nullptr);

    // Shows the folder view and loads the folders; the open folder's id is kept.
    void open();
    // One page of the open folder's memos.
    void loadMemoList();
    void refreshMemoFolderList(const QJsonArray &folders);
    void refreshMemoList(const QJsonArray &memos);
    // The folder list's context menu at a point in the list's coordinates.
    void showMemoFolderMenu(const QPoint &pos);
    // The modal editor; an empty object makes a new memo.
    void showMemoEditDialog(const QJsonObject &memo);
    // From the memo view back to the folders; from the folder view off the page.
    void goBack();

    int currentMemoFolderId() const { return m_currentMemoFolderId; }
    bool showingMemos() const;

    QListView *folderList() const { return m_memoFolderList; }
    QListView *memoList() const { return m_memoList; }
    MemoFolderModel *folderModel() const { return m_folderModel; }
    MemoListModel *memoModel() const { return m_memoModel; }
    MemoCardDelegate *memoDelegate() const { return m_memoDelegate; }

signals:
    void backRequested();

private:
    QWidget *buildHeader();
    void buildLists();
    void connectService();
    void showFolderView();
    // The folders and the count of every memo, asked anew.
    void loadFolders();
    void openFolder(int folderId, const QString &name);
    void addFolder();
    void confirmDeleteMemo(int memoId);
    void onOperationResult(bool success, const QString &msg);
    int runBox(QMessageBox &box);

    MemoApi *m_memos = nullptr;
    BoxRunner m_runBox;
    QStackedWidget *m_memoStack = nullptr;
    QListView *m_memoFolderList = nullptr;
    QListView *m_memoList = nullptr;
    MemoFolderModel *m_folderModel = nullptr;
    MemoListModel *m_memoModel = nullptr;
    MemoFolderDelegate *m_folderDelegate = nullptr;
    MemoCardDelegate *m_memoDelegate = nullptr;
    QLabel *m_memoTitleLabel = nullptr;
    QPushButton *m_addMemoFolderButton = nullptr;
    QPushButton *m_newMemoButton = nullptr;
    int m_currentMemoFolderId = 0;
};
