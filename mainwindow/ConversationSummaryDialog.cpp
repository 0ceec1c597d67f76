/*
 * Runs a conversation summary as a walk through four stacked pages. A range button calls
 * startSummary, which shows the progress page and hands the job to the summary service; onProgress
 * rewrites the label, and onFinished fills the result or the error page and turns to it. The
 * reports themselves name no conversation, so both handlers ask acceptsReport first, with
 * m_waiting telling whether this dialog has a job running. The result page's text box is the one
 * store of the summary, read back by both save actions, whose answers arrive later as signals.
 */
#include "mainwindow/ConversationSummaryDialog.h"

#include "ai/MemoApi.h"
#include "ai/MemoRules.h"
#include "ai/Summaries.h"
#include "core/ConnectOnce.h"
#include "core/Palette.h"
#include "core/ToastManager.h"
#include "im/Contacts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace summaryrules;

namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 560;
constexpr int kRetryWidth = 140;
// Set when the button is built and again by onFinished, so a saved summary's changed label returns
// to exactly this text.
const QString kAddMemoText = QStringLiteral("添加到备忘录");

// The $ names are palette colours, not style sheet syntax: these strings have to pass through
// palette::sheet, as styledButton does, before Qt sees them.
const char *const kRangeButtonStyle = "QPushButton { background-color: $summaryTile; color: "
                                      "$menuText; border: none; border-radius: 8px; "
                                      "font-size: 14px; text-align: left; padding: 14px 16px; } "
                                      "QPushButton:hover { background-color: $summaryTileHover; }";
const char *const kAddButtonStyle =
    "QPushButton { background-color: $summaryActionFill; color: $summaryAction; border: none; "
    "border-radius: 10px; font-size: 13px; padding: 10px 8px; } "
    "QPushButton:hover { background-color: $summaryActionHover; } "
    "QPushButton:disabled { color: $summaryHint; }";
const char *const kRetryStyle =
    "QPushButton { background-color: $accent; color: $onAccent; border: none; border-radius: 18px; "
    "font-size: 14px; padding: 9px 0; } QPushButton:hover { background-color: $summaryRetryHover; "
    "}";

QPushButton *styledButton(const QString &text, const char *style, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setStyleSheet(palette::sheet(style));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Only the target taken from conv is kept. The range page is built once from its unread count, so
// the choices offered do not change while the dialog is open.
ConversationSummaryDialog::ConversationSummaryDialog(const ConversationInfo &conv,
                                                     const ChatServices &services, QWidget *parent)
    : QDialog(parent)
    , m_target(targetOf(conv))
    , m_services(services)
{
    setWindowTitle(QStringLiteral("总结聊天记录"));
    resize(kWidth, kHeight);
    // Closing the dialog deletes it, so it has to be created with new. The service connections
    // name it as their receiver and end with it, which keeps a late report from reaching a dead
    // dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(palette::sheet("QDialog { background-color: $summaryBackground; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("summaryStack"));
    // The pages are addressed by index, through RangePage, ProgressPage and pageAfterFinished, so
    // the order in which they are added here has to match those values.
    m_stack->addWidget(buildRangePage());
    m_stack->addWidget(buildProgressPage());
    m_stack->addWidget(buildResultPage());
    m_stack->addWidget(buildErrorPage());
    m_stack->setCurrentIndex(RangePage);
    layout->addWidget(m_stack);
    // Last, because the report handlers write to labels and buttons that the page builders create.
    connectService();
}

QWidget *ConversationSummaryDialog::buildRangePage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto *hint = new QLabel(QStringLiteral("选择要总结的消息范围"), page);
    hint->setStyleSheet(
        palette::sheet("color: $summaryHint; font-size: 13px; background: transparent;"));
    layout->addWidget(hint);

    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *inner = new QWidget(scroll);
    inner->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(8);
    for (const RangeChoice &choice : rangeChoices(m_target.unreadCount)) {
        QPushButton *button = styledButton(choice.label, kRangeButtonStyle, inner);
        // Copied for the click: choice refers into a list that is gone once the loop ends.
        const int count = choice.count;
        connect(button, &QPushButton::clicked, this, [this, count] { startSummary(count); });
        innerLayout->addWidget(button);
    }
    innerLayout->addStretch();
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);
    return page;
}

QWidget *ConversationSummaryDialog::buildProgressPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setAlignment(Qt::AlignCenter);
    m_progressLabel = new QLabel(QStringLiteral("正在拉取聊天记录…"), page);
    m_progressLabel->setObjectName(QStringLiteral("summaryProgressLabel"));
    m_progressLabel->setAlignment(Qt::AlignCenter);
    m_progressLabel->setStyleSheet(
        palette::sheet("color: $summaryStatus; font-size: 15px; background: transparent;"));
    layout->addWidget(m_progressLabel, 0, Qt::AlignCenter);
    return page;
}

QWidget *ConversationSummaryDialog::buildResultPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    m_resultEdit = new QTextEdit(page);
    m_resultEdit->setObjectName(QStringLiteral("summaryResultEdit"));
    m_resultEdit->setReadOnly(true);
    m_resultEdit->setStyleSheet(palette::sheet(
        "QTextEdit { background-color: $summaryTile; color: $menuText; border: none; "
        "border-radius: 10px; font-size: 14px; padding: 12px; }"));
    layout->addWidget(m_resultEdit, 1);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_memoButton = styledButton(kAddMemoText, kAddButtonStyle, page);
    m_memoButton->setObjectName(QStringLiteral("summaryMemoButton"));
    connect(m_memoButton, &QPushButton::clicked, this, &ConversationSummaryDialog::addToMemo);
    row->addWidget(m_memoButton);
    // addToContactRemark repeats this test, since it is public and can be called without the
    // button.
    if (m_target.type == kOneToOneType) {
        QPushButton *remark =
            styledButton(QStringLiteral("添加到联系人备注"), kAddButtonStyle, page);
        connect(remark, &QPushButton::clicked, this,
                &ConversationSummaryDialog::addToContactRemark);
        row->addWidget(remark);
    }
    layout->addLayout(row);
    return page;
}

QWidget *ConversationSummaryDialog::buildErrorPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(16);
    m_errorLabel = new QLabel(page);
    m_errorLabel->setObjectName(QStringLiteral("summaryErrorLabel"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(
        palette::sheet("color: $summaryStatus; font-size: 14px; background: transparent;"));
    layout->addWidget(m_errorLabel);
    QPushButton *retry = styledButton(QStringLiteral("重新选择"), kRetryStyle, page);
    retry->setFixedWidth(kRetryWidth);
    // Only the page changes. onFinished has already cleared m_waiting, and the next job starts
    // when a range is picked.
    connect(retry, &QPushButton::clicked, this, [this] { m_stack->setCurrentIndex(RangePage); });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    return page;
}

// The connections last as long as the dialog, across repeated summaries. Without a summary service
// nothing is connected: no result can arrive, the text box stays empty and addToContactRemark
// returns before saving, so its answer is not needed either.
void ConversationSummaryDialog::connectService()
{
    if (!m_services.summaries)
        return;
    connect(m_services.summaries, &Summaries::summaryProgress, this,
            &ConversationSummaryDialog::onProgress);
    connect(m_services.summaries, &Summaries::summaryFinished, this,
            &ConversationSummaryDialog::onFinished);
    connect(m_services.contacts, &Contacts::contactRemarkSaved, this,
            &ConversationSummaryDialog::onRemarkSaved);
}

void ConversationSummaryDialog::startSummary(int count)
{
    // The page is reused, so the last progress text of an earlier job has to be replaced.
    m_progressLabel->setText(QStringLiteral("正在拉取聊天记录…"));
    m_stack->setCurrentIndex(ProgressPage);
    // Set before the call, so a report the service sends from within summarize already finds the
    // dialog waiting.
    m_waiting = true;
    if (m_services.summaries)
        m_services.summaries->summarize(m_target.conversationId, m_target.type == kTeamType, count,
                                        m_target.displayName);
}

void ConversationSummaryDialog::onProgress(const QString &text)
{
    // The service needs no null test here: this handler is connected only when it exists. It is
    // asked for the conversation it is working on, because the signal brings text alone.
    if (!acceptsReport(m_target.conversationId, m_waiting, m_services.summaries->conversationId()))
        return;
    m_progressLabel->setText(text);
}

void ConversationSummaryDialog::onFinished(bool success, const QString &text)
{
    if (!acceptsReport(m_target.conversationId, m_waiting, m_services.summaries->conversationId()))
        return;
    // The job is over for this dialog; later reports meet a cleared flag until startSummary sets
    // it again.
    m_waiting = false;
    if (success) {
        m_resultEdit->setPlainText(text);
        // A new summary is a new text to save.
        m_memoButton->setText(kAddMemoText);
        m_memoButton->setEnabled(true);
    } else
        m_errorLabel->setText(text);
    m_stack->setCurrentIndex(pageAfterFinished(success));
}

// Also guards direct calls: a disabled button means this summary is being saved or has been saved,
// and then nothing is sent.
void ConversationSummaryDialog::addToMemo()
{
    const QString text = m_resultEdit->toPlainText();
    if (text.isEmpty() || !m_services.memos || !m_memoButton->isEnabled())
        return;
    // One save per summary: the button waits for the answer and stays off once it is saved.
    m_memoButton->setEnabled(false);
    // Connected before the save is sent, so an answer given within saveMemo is not missed.
    connectOnce(m_services.memos, &MemoApi::memoSaved, this,
                [this](bool success, const QString &) { onMemoSaved(success); });
    m_services.memos->saveMemo(memoTitle(m_target.displayName), text);
}

// Success leaves the button off, relabelled, until the next summary; failure turns it on again so
// the same text can be sent once more.
void ConversationSummaryDialog::onMemoSaved(bool success)
{
    if (success)
        m_memoButton->setText(QStringLiteral("已添加"));
    else
        m_memoButton->setEnabled(true);
    // Over the dialog: under it the answer would go unseen.
    ToastManager::instance()->showToast(success ? memorules::savedToast()
                                                : QStringLiteral("存备忘录失败"),
                                        success ? ToastManager::Success : ToastManager::Info, this);
}

void ConversationSummaryDialog::addToContactRemark()
{
    const QString text = m_resultEdit->toPlainText();
    if (text.isEmpty() || !m_services.contacts || m_target.type != kOneToOneType)
        return;
    // Counted before the call, for an answer that comes at once. This button stays enabled, so
    // saves can overlap: two quick clicks make the count 2.
    ++m_remarkSavesPending;
    m_services.contacts->saveSummaryToContactRemark(m_target.peerAccount, text);
}

void ConversationSummaryDialog::onRemarkSaved(bool success, const QString &message)
{
    // Another dialog's save is that dialog's to report.
    if (m_remarkSavesPending == 0)
        return;
    // Each answer uses up one pending save: from 2, two answers bring it to 1 and then 0, each
    // with its toast, and a further signal is ignored above.
    --m_remarkSavesPending;
    // Over the dialog, as the memo's answer: under it the outcome would go unseen.
    ToastManager::instance()->showToast(message,
                                        success ? ToastManager::Success : ToastManager::Info, this);
}
