/*
 * Builds the two list views with their models and delegates, fills the diary list and runs the
 * dialog that writes a diary post. The build methods run once, while the page constructs its tabs,
 * and have to precede any load because they create the models. Afterwards data enters through
 * refreshAiCircleDiaryList(), and clicks in the diary rows leave the delegate as queued signals to
 * the page. A post from the dialog goes to MemoApi, whose result the page handles elsewhere.
 */
#include "ai/AiCirclePage.h"

#include "ai/AiCircleDiaryDelegate.h"
#include "ai/AiCircleDiaryModel.h"
#include "ai/AiCirclePostDelegate.h"
#include "ai/AiCirclePostModel.h"
#include "ai/MemoApi.h"
#include "core/AvatarLoader.h"
#include "core/Palette.h"
#include "core/Session.h"
#include "core/ToastManager.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The lists of the "动态" and "日记" tabs, and the "日记" tab's publish dialog.

namespace {

QListView *circleList(const char *name)
{
    auto *list = new QListView;
    list->setObjectName(QLatin1String(name));
    list->setFrameShape(QFrame::NoFrame);
    // Both sheets are joined into one call because a second setStyleSheet() would replace the
    // first.
    list->setStyleSheet(palette::sheet(palette::kThinScrollBarSheet) +
                        QStringLiteral("QListView { background: transparent; outline: none; }"));
    // Cards differ in height, so scrolling row by row would jump by uneven steps.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Lays the items out again when the view is resized, as the wrapped text's height depends on
    // the width.
    list->setResizeMode(QListView::Adjust);
    // Hover events on the viewport give the delegates State_MouseOver and a repaint when the
    // pointer moves between rows.
    list->viewport()->setAttribute(Qt::WA_Hover);
    return list;
}

} // namespace

void AiCirclePage::buildPostList()
{
    m_aiCirclePostList = circleList("aiCirclePostList");
    // Neither setModel() nor setItemDelegate() takes ownership; the list as parent is what frees
    // the model and the delegate.
    m_postModel = new AiCirclePostModel(m_aiCirclePostList);
    m_aiCirclePostList->setModel(m_postModel);
    m_aiCirclePostList->setItemDelegate(new AiCirclePostDelegate(m_aiCirclePostList));
}

// The picture loader is shared and not owned by the page, so its connection uses the list as
// context and ends when the list is destroyed.
void AiCirclePage::buildDiaryList()
{
    m_aiCircleDiaryList = circleList("aiCircleDiaryList");
    m_diaryModel = new AiCircleDiaryModel(m_aiCircleDiaryList);
    m_diaryDelegate = new AiCircleDiaryDelegate(m_aiCircleDiaryList);
    m_aiCircleDiaryList->setModel(m_diaryModel);
    m_aiCircleDiaryList->setItemDelegate(m_diaryDelegate);
    // Queued: the reply and delete questions run their own loops, outside the view's mouse
    // handling.
    connect(m_diaryDelegate, &AiCircleDiaryDelegate::replyClicked, this,
            &AiCirclePage::replyToDiary, Qt::QueuedConnection);
    connect(m_diaryDelegate, &AiCircleDiaryDelegate::deleteClicked, this,
            &AiCirclePage::confirmDeleteDiary, Qt::QueuedConnection);
    // A thumbnail's picture came: the rows paint it.
    connect(AvatarLoader::instance(), &AvatarLoader::downloadFinished, m_aiCircleDiaryList,
            [this] { m_aiCircleDiaryList->viewport()->update(); });
}

void AiCirclePage::refreshAiCircleDiaryList(const QJsonArray &diaries)
{
    // The user id is read at each refresh, so after a change of user the next list is built with
    // the new id.
    m_diaryModel->setPosts(diaries, m_services.session->user().userId);
}

void AiCirclePage::showPublishDiaryDialog()
{
    // The dialog lives on the stack, and exec() below blocks until it closes. That is why the
    // publish handler may capture the local variables by reference.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("aiCirclePublishDialog"));
    dialog.setModal(true);
    dialog.setWindowTitle(QStringLiteral("发布动态"));
    dialog.setFixedSize(450, 340);
    dialog.setStyleSheet(palette::sheet(
        "QDialog { background-color: $field; }"
        "QLabel { color: $menuText; font-size: 13px; }"
        "QPlainTextEdit { background-color: $pane; color: $menuText; "
        "border: 1px solid $menuBorder; border-radius: 6px; padding: 8px; font-size: 14px; }"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setSpacing(12);
    auto *field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("aiCirclePublishField"));
    field->setPlaceholderText(QStringLiteral("分享新鲜事..."));
    layout->addWidget(field, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("aiCircleCancelButton"));
    cancel->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $menuBorder; color: $menuText; border: none; "
        "border-radius: 6px; padding: 8px 20px; }"));
    auto *publish = new QPushButton(QStringLiteral("发布"));
    publish->setObjectName(QStringLiteral("aiCircleSendButton"));
    publish->setStyleSheet(
        palette::sheet("QPushButton { background-color: $accent; color: $onAccent; border: none; "
                       "border-radius: 6px; padding: 8px 20px; font-weight: 600; }"));
    buttons->addWidget(cancel);
    buttons->addWidget(publish);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(publish, &QPushButton::clicked, &dialog, [&] {
        const QString text = field->toPlainText().trimmed();
        // The dialog stays open, so the user can go on typing; the toast is attached to the dialog
        // because it is the window in front.
        if (text.isEmpty()) {
            ToastManager::instance()->showToast(QStringLiteral("请输入内容"), ToastManager::Info,
                                                &dialog);
            return;
        }
        // Closes without waiting for the service. The outcome arrives later in
        // onOperationResult(), which reloads the list or shows the failure.
        m_services.memos->publishDiary(text, {});
        dialog.accept();
    });
    dialog.exec();
}
