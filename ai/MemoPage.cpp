#include "ai/MemoPage.h"

#include "ai/MemoRules.h"
#include "core/NimService.h"
#include "core/Palette.h"
#include "core/ServerText.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// The page's frame, its two views and what the service's answers do to them. The cards and the
// editor are in MemoPage_cards.cpp.

namespace {

constexpr int kHeaderHeight = 44;
constexpr int kFolderView = 0;
constexpr int kMemoView = 1;
constexpr int kFolderNameRole = Qt::UserRole + 1;
const QString kPageTitle = QStringLiteral("备忘录");
const QString kFolderNameLabel = QStringLiteral("文件夹名称:");

constexpr char kListSheet[] =
    "QListWidget { background: transparent; border: none; outline: none; }"
    "QListWidget::item { padding: 0px; margin: 4px 8px; border-radius: 10px; }";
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

QListWidget *memoListWidget(const char *name)
{
    auto *list = new QListWidget;
    list->setObjectName(QLatin1String(name));
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(palette::sheet(kListSheet));
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return list;
}

} // namespace

MemoPage::MemoPage(NimService *service, BoxRunner runBox, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_runBox(std::move(runBox))
{
    setObjectName(QStringLiteral("memoPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("#memoPage { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    m_memoStack = new QStackedWidget;
    m_memoStack->setObjectName(QStringLiteral("memoStack"));
    m_memoFolderList = memoListWidget("memoFolderList");
    m_memoFolderList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_memoList = memoListWidget("memoList");
    m_memoStack->addWidget(m_memoFolderList);
    m_memoStack->addWidget(m_memoList);
    layout->addWidget(m_memoStack, 1);

    connect(m_memoFolderList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QVariant id = item->data(Qt::UserRole);
        if (id.isValid())
            openFolder(id.toInt(), item->data(kFolderNameRole).toString());
    });
    connect(m_memoFolderList, &QWidget::customContextMenuRequested, this,
            &MemoPage::showMemoFolderMenu);
    connectService();
}

QWidget *MemoPage::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("memoHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setFixedHeight(kHeaderHeight);
    header->setStyleSheet(palette::sheet(
        "#memoHeader { background-color: $pane; border-bottom: 1px solid $separator; }"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);

    auto *back = linkButton(QStringLiteral("← 返回"), 13);
    back->setObjectName(QStringLiteral("memoBackButton"));
    m_memoTitleLabel = new QLabel(kPageTitle);
    m_memoTitleLabel->setObjectName(QStringLiteral("memoTitleLabel"));
    m_memoTitleLabel->setTextFormat(Qt::PlainText);
    m_memoTitleLabel->setStyleSheet(
        palette::sheet("color: $menuText; font-size: 15px; font-weight: 600;"));
    m_addMemoFolderButton = linkButton(QStringLiteral("+文件夹"), 12);
    m_addMemoFolderButton->setObjectName(QStringLiteral("addMemoFolderButton"));
    m_newMemoButton = new QPushButton(QStringLiteral("+ 新建"));
    m_newMemoButton->setObjectName(QStringLiteral("newMemoButton"));
    m_newMemoButton->setCursor(Qt::PointingHandCursor);
    m_newMemoButton->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $accent; color: $onAccent; border: none; "
        "border-radius: 14px; padding: 6px 16px; font-size: 12px; font-weight: 600; }"
        "QPushButton:hover { background-color: $accentLight; }"));
    m_newMemoButton->hide();

    row->addWidget(back);
    row->addWidget(m_memoTitleLabel, 1);
    row->addWidget(m_addMemoFolderButton);
    row->addWidget(m_newMemoButton);

    connect(back, &QPushButton::clicked, this, &MemoPage::goBack);
    connect(m_addMemoFolderButton, &QPushButton::clicked, this, &MemoPage::addFolder);
    connect(m_newMemoButton, &QPushButton::clicked, this,
            [this] { showMemoEditDialog(QJsonObject()); });
    return header;
}

void MemoPage::connectService()
{
    connect(m_service, &NimService::memoFoldersLoaded, this, &MemoPage::refreshMemoFolderList);
    connect(m_service, &NimService::memoListLoaded, this, &MemoPage::refreshMemoList);
    connect(m_service, &NimService::memoOperationResult, this, &MemoPage::onOperationResult);
}

bool MemoPage::showingMemos() const
{
    return m_memoStack->currentIndex() == kMemoView;
}

void MemoPage::open()
{
    showFolderView();
    m_service->fetchMemoFolders();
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
    if (!showingMemos()) {
        emit backRequested();
        return;
    }
    showFolderView();
    m_service->fetchMemoFolders();
}

void MemoPage::openFolder(int folderId, const QString &name)
{
    m_currentMemoFolderId = folderId;
    m_memoTitleLabel->setText(servertext::name(name));
    m_addMemoFolderButton->hide();
    m_newMemoButton->show();
    m_memoStack->setCurrentIndex(kMemoView);
    loadMemoList();
}

void MemoPage::loadMemoList()
{
    m_service->fetchMemoList(1, memorules::kPageSize, m_currentMemoFolderId, QString());
}

void MemoPage::refreshMemoFolderList(const QJsonArray &folders)
{
    m_memoFolderList->clear();
    if (folders.isEmpty())
        addEmptyRow(m_memoFolderList, QStringLiteral("暂无文件夹，点击右上角“+文件夹”创建"));
    for (const QJsonValue &value : folders) {
        const QJsonObject folder = value.toObject();
        const int id = folder.value(QLatin1String("folderId")).toInt();
        const QString name = folder.value(QLatin1String("memoDirName")).toString();
        auto *item = new QListWidgetItem(m_memoFolderList);
        item->setData(Qt::UserRole, id);
        item->setData(kFolderNameRole, name);
        item->setSizeHint(QSize(260, 52));
        m_memoFolderList->setItemWidget(
            item, folderCard(id, name, folder.value(QLatin1String("memoCount")).toInt()));
    }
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
    m_memoList->clear();
    if (memos.isEmpty())
        addEmptyRow(m_memoList, QStringLiteral("暂无备忘，点击右上角新建"));
    for (const QJsonValue &value : memos) {
        auto *item = new QListWidgetItem(m_memoList);
        QWidget *card = memoCard(value.toObject());
        item->setSizeHint(QSize(260, card->minimumHeight() + 10));
        m_memoList->setItemWidget(item, card);
    }
}

void MemoPage::addEmptyRow(QListWidget *list, const QString &text)
{
    auto *item = new QListWidgetItem(list);
    item->setFlags(Qt::ItemIsEnabled);
    item->setSizeHint(QSize(260, 80));
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(20, 40, 20, 40);
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("memoEmptyLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(palette::sheet("color: $placeholderText; font-size: 13px;"));
    layout->addWidget(label);
    list->setItemWidget(item, holder);
}

void MemoPage::showMemoFolderMenu(const QPoint &pos)
{
    QListWidgetItem *item = m_memoFolderList->itemAt(pos);
    if (!item || !item->data(Qt::UserRole).isValid())
        return;
    const int id = item->data(Qt::UserRole).toInt();
    const QString name = item->data(kFolderNameRole).toString();

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("memoFolderMenu"));
    menu.setStyleSheet(palette::sheet(kMenuSheet));
    QAction *rename = menu.addAction(QStringLiteral("重命名"));
    QAction *remove = menu.addAction(QStringLiteral("删除"));
    rename->setEnabled(id > 0);
    remove->setEnabled(id > 0);
    QAction *chosen = menu.exec(m_memoFolderList->viewport()->mapToGlobal(pos));
    if (chosen == rename) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("重命名文件夹"),
                                                   kFolderNameLabel, QLineEdit::Normal, name, &ok);
        if (ok && !text.isEmpty())
            m_service->updateMemoFolder(id, text);
    } else if (chosen == remove) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("删除文件夹"),
                        QStringLiteral("文件夹内的所有备忘录都将删除，确定？"),
                        QMessageBox::Yes | QMessageBox::No, this);
        if (runBox(box) == QMessageBox::Yes)
            m_service->deleteMemoFolder(id);
    }
}

void MemoPage::addFolder()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("新建文件夹"), kFolderNameLabel,
                                               QLineEdit::Normal, QString(), &ok);
    if (ok && !text.isEmpty())
        m_service->addMemoFolder(text);
}

void MemoPage::confirmDeleteMemo(int memoId)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认删除"),
                    QStringLiteral("确定删除这条备忘？"), QMessageBox::Yes | QMessageBox::No, this);
    if (runBox(box) == QMessageBox::Yes)
        m_service->deleteMemo(memoId);
}

void MemoPage::onOperationResult(bool success, const QString &msg)
{
    if (success) {
        m_service->fetchMemoFolders();
        if (showingMemos())
            loadMemoList();
        return;
    }
    qDebug().noquote() << "[MemoPage] 操作失败" << servertext::logged(msg);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("操作失败"), servertext::shown(msg),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    runBox(box);
}

int MemoPage::runBox(QMessageBox &box)
{
    return m_runBox ? m_runBox(box) : box.exec();
}
