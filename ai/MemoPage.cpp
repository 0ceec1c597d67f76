/*
 * Shows the memo folders and the memos of an opened folder as two views of one stack, under a
 * header whose title and buttons change with the view. The stack's index records which view is up,
 * and m_currentMemoFolderId which folder's memos to ask for. Changes are sent to MemoApi without
 * touching the lists; its result signal triggers fresh loads, and the load signals refill the
 * models. Menus, input dialogs and questions run nested event loops, so answers may arrive while
 * one is open.
 */
#include "ai/MemoPage.h"

#include "ai/MemoApi.h"
#include "ai/MemoCardDelegate.h"
#include "ai/MemoFolderDelegate.h"
#include "ai/MemoFolderModel.h"
#include "ai/MemoListModel.h"
#include "ai/MemoRules.h"
#include "core/PageHeader.h"
#include "core/Palette.h"
#include "core/ServerText.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// The page's frame, its two views and what the service's answers do to them. The editor is in
// MemoPage_editor.cpp.

namespace {

constexpr int kFolderView = 0;
constexpr int kMemoView = 1;
const QString kPageTitle = QStringLiteral("备忘录");
const QString kFolderNameLabel = QStringLiteral("文件夹名称:");

constexpr char kListSheet[] = "QListView { background: transparent; border: none; outline: none; }";
constexpr char kLinkSheet[] =
    "QPushButton { background: transparent; border: none; color: $accent; font-size: %1px; }"
    "QPushButton:hover { color: $accentLight; }";
constexpr char kMenuSheet[] =
    "QMenu { background-color: $field; color: $menuText; border: 1px solid $menuBorder; }"
    "QMenu::item { padding: 6px 24px; }"
    "QMenu::item:selected { background-color: $menuSelected; }"
    "QMenu::item:disabled { color: $textMuted; }";

QPushButton *linkButton(const QString &text, int fontPx)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(kLinkSheet).arg(fontPx));
    return button;
}

// The cards are as wide as the view: their height follows the width.
QListView *memoListView(const char *name)
{
    auto *list = new QListView;
    list->setObjectName(QLatin1String(name));
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(palette::sheet(palette::kThinScrollBarSheet) + QLatin1String(kListSheet));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust);
    return list;
}

} // namespace

MemoPage::MemoPage(MemoApi *memos, BoxRunner runBox, QWidget *parent)
    : QWidget(parent)
    , m_memos(memos)
    , m_runBox(std::move(runBox))
{
    setObjectName(QStringLiteral("memoPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("#memoPage { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    buildLists();
    layout->addWidget(m_memoStack, 1);
    // Comes after buildLists because the count signal is connected straight to m_folderModel,
    // which is created there.
    connectService();
}

void MemoPage::buildLists()
{
    m_memoStack = new QStackedWidget;
    m_memoStack->setObjectName(QStringLiteral("memoStack"));
    m_memoFolderList = memoListView("memoFolderList");
    m_memoFolderList->setContextMenuPolicy(Qt::CustomContextMenu);
    // setModel and setItemDelegate take no ownership, so each list is made the parent of its model
    // and delegate and deletes them with itself.
    m_folderModel = new MemoFolderModel(m_memoFolderList);
    m_folderDelegate = new MemoFolderDelegate(m_memoFolderList);
    m_memoFolderList->setModel(m_folderModel);
    m_memoFolderList->setItemDelegate(m_folderDelegate);
    m_memoList = memoListView("memoList");
    m_memoModel = new MemoListModel(m_memoList);
    m_memoDelegate = new MemoCardDelegate(m_memoList);
    m_memoList->setModel(m_memoModel);
    m_memoList->setItemDelegate(m_memoDelegate);
    // The order of these two calls fixes the indexes: the folder list gets 0, kFolderView, and the
    // memo list 1, kMemoView.
    m_memoStack->addWidget(m_memoFolderList);
    m_memoStack->addWidget(m_memoList);

    connect(m_folderDelegate, &MemoFolderDelegate::folderClicked, this, &MemoPage::openFolder);
    connect(m_memoFolderList, &QWidget::customContextMenuRequested, this,
            &MemoPage::showMemoFolderMenu);
    // Queued: the editor and the question run their own loops, outside the view's mouse handling.
    connect(m_memoDelegate, &MemoCardDelegate::openClicked, this, &MemoPage::showMemoEditDialog,
            Qt::QueuedConnection);
    connect(m_memoDelegate, &MemoCardDelegate::deleteClicked, this, &MemoPage::confirmDeleteMemo,
            Qt::QueuedConnection);
}

QWidget *MemoPage::buildHeader()
{
    PageHeaderOptions options;
    options.backHoverColour = "accentLight";
    options.barSheet = "background-color: $pane; border-bottom: 1px solid $separator;";
    auto *header = new PageHeader(QStringLiteral("memoHeader"), kPageTitle, options);
    header->backButton()->setObjectName(QStringLiteral("memoBackButton"));
    m_memoTitleLabel = header->titleLabel();
    m_memoTitleLabel->setObjectName(QStringLiteral("memoTitleLabel"));
    m_addMemoFolderButton = linkButton(QStringLiteral("+文件夹"), 12);
    m_addMemoFolderButton->setObjectName(QStringLiteral("addMemoFolderButton"));
    m_newMemoButton = new QPushButton(QStringLiteral("+ 新建"));
    m_newMemoButton->setObjectName(QStringLiteral("newMemoButton"));
    m_newMemoButton->setCursor(Qt::PointingHandCursor);
    m_newMemoButton->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $accent; color: $onAccent; border: none; "
        "border-radius: 14px; padding: 6px 16px; font-size: 12px; font-weight: 600; }"
        "QPushButton:hover { background-color: $accentLight; }"));
    // Hidden at first because the stack starts on the folder view, where no folder is open to put
    // a memo in.
    m_newMemoButton->hide();

    header->addTrailing(m_addMemoFolderButton);
    header->addTrailing(m_newMemoButton);

    connect(header, &PageHeader::backRequested, this, &MemoPage::goBack);
    connect(m_addMemoFolderButton, &QPushButton::clicked, this, &MemoPage::addFolder);
    connect(m_newMemoButton, &QPushButton::clicked, this,
            [this] { showMemoEditDialog(QJsonObject()); });
    return header;
}

void MemoPage::connectService()
{
    connect(m_memos, &MemoApi::memoFoldersLoaded, this, &MemoPage::refreshMemoFolderList);
    connect(m_memos, &MemoApi::memoListLoaded, this, &MemoPage::refreshMemoList);
    connect(m_memos, &MemoApi::memoCountLoaded, m_folderModel, &MemoFolderModel::setAllMemosCount);
    connect(m_memos, &MemoApi::memoOperationResult, this, &MemoPage::onOperationResult);
}

bool MemoPage::showingMemos() const
{
    return m_memoStack->currentIndex() == kMemoView;
}

void MemoPage::open()
{
    showFolderView();
    loadFolders();
}

void MemoPage::loadFolders()
{
    // These are separate requests whose answers may come in either order, since the model keeps
    // the count apart from its rows.
    m_memos->fetchMemoFolders();
    m_memos->fetchMemoCount();
}

void MemoPage::showFolderView()
{
    m_memoStack->setCurrentIndex(kFolderView);
    m_memoTitleLabel->setText(kPageTitle);
    m_addMemoFolderButton->show();
    m_newMemoButton->hide();
}

void MemoPage::goBack()
{
    // From the folder view, back leaves the page through the signal; from the memo view it returns
    // to the folders and loads them again, as their counts may have changed.
    if (!showingMemos()) {
        emit backRequested();
        return;
    }
    showFolderView();
    loadFolders();
}

void MemoPage::openFolder(int folderId, const QString &name)
{
    // Set before loadMemoList, which reads it, and kept for the reloads that follow a change.
    m_currentMemoFolderId = folderId;
    m_memoTitleLabel->setText(servertext::name(name));
    m_addMemoFolderButton->hide();
    m_newMemoButton->show();
    m_memoStack->setCurrentIndex(kMemoView);
    loadMemoList();
}

void MemoPage::loadMemoList()
{
    // Asks for page 1 alone, with kPageSize as its size and an empty keyword.
    m_memos->fetchMemoList(1, memorules::kPageSize, m_currentMemoFolderId, QString());
}

void MemoPage::refreshMemoFolderList(const QJsonArray &folders)
{
    m_folderModel->setFolders(folders, QStringLiteral("暂无文件夹，点击右上角“+文件夹”创建"));
    // The folder rows are refilled even while hidden. The rest keeps the open folder's title
    // current: if folder 7 is open and its record now has another name, the header takes it over.
    // With no matching record the title stays as it was.
    if (!showingMemos())
        return;
    for (const QJsonValue &value : folders) {
        const QJsonObject folder = value.toObject();
        if (folder.value(QLatin1String("folderId")).toInt() == m_currentMemoFolderId) {
            m_memoTitleLabel->setText(
                servertext::name(folder.value(QLatin1String("memoDirName")).toString()));
            return;
        }
    }
}

void MemoPage::refreshMemoList(const QJsonArray &memos)
{
    m_memoModel->setMemos(memos, QStringLiteral("暂无备忘，点击右上角新建"));
}

void MemoPage::showMemoFolderMenu(const QPoint &pos)
{
    const QModelIndex row = m_memoFolderList->indexAt(pos);
    // Between rows and on the notice row this comes back invalid, which the check below uses to
    // show no menu.
    const QVariant folderId = row.data(MemoFolderModel::IdRole);
    // The row of every memo is no folder: nothing to rename or delete.
    if (!folderId.isValid() || row.data(MemoFolderModel::AllMemosRole).toBool())
        return;
    // Copied now, because the menu and dialogs below run event loops in which a folder answer can
    // replace the rows and leave this index stale.
    const int id = folderId.toInt();
    const QString name = row.data(MemoFolderModel::NameRole).toString();

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("memoFolderMenu"));
    menu.setStyleSheet(palette::sheet(kMenuSheet));
    QAction *rename = menu.addAction(QStringLiteral("重命名"));
    QAction *remove = menu.addAction(QStringLiteral("删除"));
    // A record without a usable folderId reads as 0, the id that stands for no particular folder,
    // so both actions are greyed out.
    rename->setEnabled(id > 0);
    remove->setEnabled(id > 0);
    // The position is relative to the viewport, so it is mapped from there. A dismissed menu
    // returns null, which matches neither action.
    QAction *chosen = menu.exec(m_memoFolderList->viewport()->mapToGlobal(pos));
    if (chosen == rename) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("重命名文件夹"),
                                                   kFolderNameLabel, QLineEdit::Normal, name, &ok);
        // A cancelled dialog or an empty name sends nothing. The list is not edited here; it
        // changes once the result signal leads to a reload.
        if (ok && !text.isEmpty())
            m_memos->updateMemoFolder(id, text);
    } else if (chosen == remove) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("删除文件夹"),
                        QStringLiteral("文件夹内的所有备忘录都将删除，确定？"),
                        QMessageBox::Yes | QMessageBox::No, this);
        // Closing the box without choosing counts as No, since just Yes goes on to the delete.
        if (runBox(box) == QMessageBox::Yes)
            m_memos->deleteMemoFolder(id);
    }
}

void MemoPage::addFolder()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("新建文件夹"), kFolderNameLabel,
                                               QLineEdit::Normal, QString(), &ok);
    if (ok && !text.isEmpty())
        m_memos->addMemoFolder(text);
}

void MemoPage::confirmDeleteMemo(int memoId)
{
    // The id is held by value, so it still names the same memo if the list is reloaded while the
    // question is open.
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认删除"),
                    QStringLiteral("确定删除这条备忘？"), QMessageBox::Yes | QMessageBox::No, this);
    if (runBox(box) == QMessageBox::Yes)
        m_memos->deleteMemo(memoId);
}

void MemoPage::onOperationResult(bool success, const QString &msg)
{
    if (success) {
        // Folders are loaded in both views because adding or deleting a memo changes their counts
        // and the total; the memo list is loaded just when it is on screen.
        loadFolders();
        if (showingMemos())
            loadMemoList();
        return;
    }
    qDebug().noquote() << "[MemoPage] 操作失败" << servertext::logged(msg);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("操作失败"), servertext::shown(msg),
                    QMessageBox::Ok, this);
    // Without this QMessageBox guesses the format, and a server message containing tags could be
    // shown as rich text.
    box.setTextFormat(Qt::PlainText);
    runBox(box);
}

int MemoPage::runBox(QMessageBox &box)
{
    // A runner given to the constructor takes the place of exec, so it has to return a button code
    // such as QMessageBox::Yes for the callers' comparisons to work.
    return m_runBox ? m_runBox(box) : box.exec();
}
