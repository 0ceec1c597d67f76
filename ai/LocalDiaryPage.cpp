/*
 * Shows the account's diary file as a filterable list and writes, edits and deletes entries in it.
 * Typing in the search box or calling reload() reads the file, turns its entries into cards and
 * hands those to the model, while clicks come back through the delegate's signals to the editor or
 * the delete question. Each change reads the file afresh, alters that array, writes it whole and
 * then rebuilds the list, so the file stays the one source and no entry array is kept between
 * calls. Building the page loads nothing: the list is filled by the first reload or search.
 */
#include "ai/LocalDiaryPage.h"

#include "ai/AiStyle.h"
#include "ai/DiaryEditorDialog.h"
#include "ai/LocalDiaryDelegate.h"
#include "ai/LocalDiaryModel.h"
#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "core/Session.h"
#include "core/ToastManager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kToolbarHeight = 36;
const QString kSaveFailed = QStringLiteral("日记保存失败，请检查磁盘后重试");
const QString kDeleteFailed = QStringLiteral("日记删除失败，请检查磁盘后重试");

} // namespace

LocalDiaryPage::LocalDiaryPage(Session *session, BoxRunner runBox, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_runBox(std::move(runBox))
{
    setObjectName(QStringLiteral("localDiaryPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("#localDiaryPage { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    layout->addWidget(buildSearchBar());
    // Has to run before the next line, which puts the m_list made here into the layout; the
    // stretch of 1 gives the list the height the two bars leave over.
    buildList();
    layout->addWidget(m_list, 1);
}

QWidget *LocalDiaryPage::buildToolbar()
{
    auto *bar = new QWidget;
    bar->setFixedHeight(kToolbarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch();
    auto *write = new QPushButton(QStringLiteral("+ 写本地日记"));
    write->setObjectName(QStringLiteral("writeLocalDiaryButton"));
    write->setCursor(Qt::PointingHandCursor);
    write->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $diaryButton; color: $onAccent; border: none; "
        "border-radius: 12px; padding: 4px 14px; font-size: 11px; font-weight: 600; }"
        "QPushButton:hover { background-color: $diaryButtonHover; }"));
    // An empty object stands for "no entry yet", which makes the editor's save append instead of
    // edit.
    connect(write, &QPushButton::clicked, this, [this] { showDiaryEditor(QJsonObject()); });
    row->addWidget(write);
    return bar;
}

QWidget *LocalDiaryPage::buildSearchBar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 6);
    m_searchEdit = new QLineEdit;
    m_searchEdit->setObjectName(QStringLiteral("localDiarySearchEdit"));
    m_searchEdit->setPlaceholderText(QStringLiteral("搜索日记标题或内容"));
    m_searchEdit->setStyleSheet(
        palette::sheet("QLineEdit { background-color: $field; color: $menuText; border: 1px solid "
                       "$overlaySubtle; border-radius: 8px; padding: 7px 12px; font-size: 13px; }"
                       "QLineEdit:focus { border-color: $accent; }"));
    // Runs at each change of the text, file read included. Trimming makes a search of blanks alone
    // the same as no search, so the whole list shows.
    connect(m_searchEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { loadLocalDiaryList(text.trimmed()); });
    row->addWidget(m_searchEdit);
    return bar;
}

void LocalDiaryPage::buildList()
{
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("localDiaryList"));
    // Model and delegate are children of the list and are destroyed with it. The list itself gets
    // its parent when the constructor adds it to the layout.
    m_model = new LocalDiaryModel(m_list);
    m_delegate = new LocalDiaryDelegate(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setStyleSheet(palette::sheet(palette::kThinScrollBarSheet) +
                          QStringLiteral("QListView { background: transparent; outline: none; }"));
    // Queued: the editor and the question run their own loops, outside the view's mouse handling.
    connect(m_delegate, &LocalDiaryDelegate::openClicked, this, &LocalDiaryPage::showDiaryEditor,
            Qt::QueuedConnection);
    connect(m_delegate, &LocalDiaryDelegate::deleteClicked, this, &LocalDiaryPage::deleteFromList,
            Qt::QueuedConnection);
}

QString LocalDiaryPage::diaryFilePath() const
{
    // Worked out at each call from the session's current user, so after a change of account the
    // next read or write goes to that account's file.
    return paths::diaryFilePath(m_session->user().accid);
}

QJsonArray LocalDiaryPage::loadLocalDiaries()
{
    return loadFile().diaries;
}

localdiary::Loaded LocalDiaryPage::loadFile()
{
    // Loading can move an unreadable file aside, so even a plain refresh may change the disk.
    // keptAs is set just for the load that moved it, which is why the message belongs here and not
    // with the callers.
    localdiary::Loaded loaded = localdiary::load(diaryFilePath());
    if (!loaded.keptAs.isEmpty())
        toast(atomicfile::keptAsideText(QStringLiteral("日记文件"), loaded.keptAs),
              ToastManager::Error);
    return loaded;
}

bool LocalDiaryPage::saveLocalDiaries(const QJsonArray &diaries)
{
    if (localdiary::save(diaryFilePath(), diaries))
        return true;
    toast(kSaveFailed, ToastManager::Error);
    return false;
}

void LocalDiaryPage::loadLocalDiaryList(const QString &keyword)
{
    // The same keyword goes to both calls, so an empty result is told apart: no diaries at all, or
    // none that match.
    m_model->setCards(localdiary::cards(loadLocalDiaries(), keyword),
                      localdiary::emptyText(keyword));
}

void LocalDiaryPage::reload()
{
    loadLocalDiaryList(m_searchEdit->text().trimmed());
}

void LocalDiaryPage::showDiaryEditor(const QJsonObject &diary)
{
    // exec() runs a nested event loop in which the parent window, and the dialog with it, may be
    // destroyed. The QPointer then turns null, and the final delete of a null pointer does
    // nothing.
    QPointer<DiaryEditorDialog> dialog = new DiaryEditorDialog(diary, window());
    connect(dialog, &DiaryEditorDialog::saveRequested, this,
            [this, dialog] { saveFromEditor(dialog); });
    connect(dialog, &DiaryEditorDialog::deleteRequested, this, [this, dialog] {
        const QString id = dialog->diary().value(QLatin1String("id")).toString();
        // The question runs its own event loop, so the dialog is checked again after it. A refusal
        // or a failed write leaves the editor open.
        if (confirmAndRemove(id) && dialog)
            dialog->accept();
    });
    dialog->exec();
    delete dialog;
}

void LocalDiaryPage::saveFromEditor(DiaryEditorDialog *dialog)
{
    const localdiary::Fields fields = dialog->fields();
    // Either one is enough: a title without content is saved, and so is content without a title.
    if (fields.title.isEmpty() && fields.content.isEmpty()) {
        toast(QStringLiteral("请输入标题或内容"), ToastManager::Info);
        return;
    }
    // Read again at the moment of saving, since the file may have changed while the editor was
    // open; writing back an array from before would undo those changes.
    QJsonArray diaries;
    if (!readForWrite(&diaries, kSaveFailed))
        return;
    // Taken once, so that a new entry's id and its two dates come from the same instant.
    const QDateTime now = clock::now();
    if (dialog->editing()) {
        const QString id = dialog->diary().value(QLatin1String("id")).toString();
        if (!localdiary::applyEdit(diaries, id, fields, now)) {
            // Deleted meanwhile: there is nothing left to save it into.
            reload();
            toast(QStringLiteral("这篇日记已不存在"), ToastManager::Error);
            dialog->reject();
            return;
        }
    } else {
        diaries.append(localdiary::newEntry(fields, now));
    }
    // On a failed write the dialog stays open with the text.
    if (!saveLocalDiaries(diaries))
        return;
    // The search stays in force, so a saved entry that does not match the keyword is stored but
    // not listed.
    reload();
    toast(QStringLiteral("已保存"), ToastManager::Success);
    dialog->accept();
}

// Only success is announced here. A "no" passes silently, and failures have already shown their
// own toast inside confirmAndRemove().
void LocalDiaryPage::deleteFromList(const QString &id)
{
    if (confirmAndRemove(id))
        toast(QStringLiteral("已删除"), ToastManager::Success);
}

// Asks first and reads the file only after a "yes", so the array is as fresh as possible when
// written. An id that is no longer in the file also returns true: with 0 removed the write is
// skipped, and the reload drops the stale card.
bool LocalDiaryPage::confirmAndRemove(const QString &id)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("删除日记"),
                    QStringLiteral("确定删除这篇日记吗？"), QMessageBox::Yes | QMessageBox::No,
                    window());
    // Any result other than Yes counts as a refusal, closing the box included.
    if ((m_runBox ? m_runBox(box) : box.exec()) != QMessageBox::Yes)
        return false;
    QJsonArray diaries;
    if (!readForWrite(&diaries, kDeleteFailed))
        return false;
    // Calls localdiary::save directly because saveLocalDiaries() would show the message for a
    // failed save instead of a failed delete.
    if (localdiary::removeById(diaries, id) > 0 && !localdiary::save(diaryFilePath(), diaries)) {
        toast(kDeleteFailed, ToastManager::Error);
        return false;
    }
    reload();
    return true;
}

// On false the caller's array is untouched and the toast is already shown, so callers just return.
// A bad file that was moved aside gives true with an empty array, and the next write then starts a
// new file.
bool LocalDiaryPage::readForWrite(QJsonArray *diaries, const QString &failure)
{
    const localdiary::Loaded loaded = loadFile();
    if (!loaded.writable) {
        toast(failure, ToastManager::Error);
        return false;
    }
    *diaries = loaded.diaries;
    return true;
}

void LocalDiaryPage::toast(const QString &text, int kind)
{
    ToastManager::instance()->showToast(text, kind, window());
}
