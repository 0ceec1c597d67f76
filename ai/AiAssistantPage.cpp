/*
 * Shows one conversation as a column of bubbles and streams each answer into the newest. A
 * question goes from sendAiAssistantMessage() to the stream, and fragments return through
 * onChunk() to m_answer, which passes them to the bubble frame by frame until the reply finishes
 * or fails. m_waiting admits one question at a time; m_replyBubble tells whether its answer still
 * has a place on screen. A finished answer puts the conversation's records in the sessions file,
 * and m_currentSessionIndex marks their entry there, so it has to follow deletions.
 */
#include "ai/AiAssistantPage.h"

#include "ai/AiAnswerText.h"
#include "ai/AiSessionHistoryDialog.h"
#include "ai/AiSessions.h"
#include "ai/AiStream.h"
#include "ai/AiStreamFollow.h"
#include "ai/AiStyle.h"
#include "ai/AiTextView.h"
#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/PageHeader.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "core/ToastManager.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBubbleMaxWidth = 300;
constexpr int kBubblePaddingX = 12; // the bubbles' padding left and right
constexpr int kBubblePaddingY = 8;
constexpr int kDocumentMargin = 4;
constexpr int kBubbleRadius = 10;
constexpr int kBubbleSlack = 10;
constexpr int kBubbleFontPx = 13;
constexpr int kPillHeight = 36; // the input line and 发送, whose corners are 18 px
const char *const kUserRole = "user";
const char *const kBotRole = "ai";

// The button has no parent yet; the layout or header it is added to must take it over.
QPushButton *flatButton(const char *name, const QString &text, const char *sheet)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(sheet));
    return button;
}

// A bubble is as wide as its longest line, up to kBubbleMaxWidth, where its text wraps. The
// text is inset 4 px more than the padding on the left and right.
AiTextView *bubbleLabel(bool user, const QString &text)
{
    AiTextView::Looks looks;
    looks.background = QColor(user ? palette::kAiUserBubble : palette::kAiBotBubble);
    looks.text = QColor(user ? palette::kOnAccent : palette::kAiBotBubbleText);
    looks.radius = kBubbleRadius;
    looks.fontPx = kBubbleFontPx;
    // Left and right come to 12 + 4 = 16 px, above and below to 8.
    looks.padding = QMargins(kBubblePaddingX + kDocumentMargin, kBubblePaddingY,
                             kBubblePaddingX + kDocumentMargin, kBubblePaddingY);
    looks.maxWidth = kBubbleMaxWidth;
    // The 4 px on each side are already in the padding, so they come off the slack here: 10 - 2 *
    // 4 = 2.
    looks.slack = kBubbleSlack - 2 * kDocumentMargin;
    auto *label = new AiTextView(looks, text);
    label->setObjectName(QStringLiteral("aiBubble"));
    return label;
}

} // namespace

AiAssistantPage::AiAssistantPage(AiStream *stream, QWidget *parent)
    : QWidget(parent)
    , m_stream(stream)
{
    setObjectName(QStringLiteral("aiAssistantPage"));
    // A plain QWidget subclass doesn't paint a style sheet background without this attribute. The
    // sheet names the object so that child widgets don't take on the background.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("QWidget#aiAssistantPage { background: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    m_messageArea = new QScrollArea;
    m_messageArea->setObjectName(QStringLiteral("aiMessageArea"));
    m_messageArea->setFrameShape(QFrame::NoFrame);
    m_messageArea->setWidgetResizable(true);
    m_messageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messageArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") +
                                 palette::sheet(palette::kThinScrollBarSheet));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("aiMessageContent"));
    // An opaque column that only grows at its end: a scroll moves what is drawn and paints only
    // the strip it uncovers, and a bubble growing paints its own lines, not the column around it.
    QPalette columnPalette = content->palette();
    columnPalette.setColor(QPalette::Window, QColor(palette::kPane));
    content->setPalette(columnPalette);
    content->setAutoFillBackground(true);
    content->setAttribute(Qt::WA_StaticContents);
    m_messageColumn = new QVBoxLayout(content);
    m_messageColumn->setContentsMargins(4, 8, 4, 8);
    m_messageColumn->setSpacing(2);
    // This stretch stays the column's last item: bubbles are inserted before it, and clearColumn()
    // stops when it alone is left.
    m_messageColumn->addStretch();
    m_messageArea->setWidget(content);
    QScrollBar *bar = m_messageArea->verticalScrollBar();
    // Fires when the column's height changes. The view goes along only if it was at the end, so
    // someone reading further up is not pulled down by a growing answer.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (!m_followsEnd || bar->value() == maximum)
            return;
        // The lines that grew the column are painted where they stand before the view goes
        // along: a move over lines still to be painted paints the whole view, one over painted
        // lines copies them and paints only the strip it uncovers.
        QEvent paintNow(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(window(), &paintNow);
        bar->setValue(maximum);
    });
    // Scrolling up stops the following and scrolling back to the end resumes it.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_followsEnd = value >= bar->maximum(); });
    layout->addWidget(m_messageArea, 1);
    layout->addWidget(buildInputBar());

    m_answer = new AiAnswerText(
        [this](const QString &part, bool fresh) {
            // The user may have moved to another conversation while the answer was still arriving.
            if (!m_replyBubble)
                return;
            // The first part replaces the "…" placeholder; later ones are added behind it.
            if (fresh)
                m_replyBubble->setText(part);
            else
                m_replyBubble->append(part);
            scrollToEnd();
        },
        this);
    m_replyTimer = new QTimer(this);
    m_replyTimer->setSingleShot(true);
    connect(m_replyTimer, &QTimer::timeout, this, [this] {
        if (!m_waiting)
            return;
        // The failure comes first: it clears m_waiting, so any callback the abort sets off is
        // ignored and the timeout message stays in the bubble.
        failReply(QStringLiteral("请求超时"));
        // The stream is shared, so it is aborted only while it works for this page.
        if (ownsStream())
            m_stream->abort();
    });
    // These two come last: the callbacks use m_answer and m_replyTimer, and the greeting goes into
    // the column built above.
    connectService();
    startNewAiSession();
}

QWidget *AiAssistantPage::buildHeader()
{
    PageHeaderOptions options;
    options.spacing = 8;
    options.barSheet = "background: transparent; border-bottom: 1px solid $separator;";
    auto *header =
        new PageHeader(QStringLiteral("aiAssistantHeader"), QStringLiteral("Tuppo"), options);
    header->backButton()->setObjectName(QStringLiteral("aiBackButton"));
    QPushButton *sessions = flatButton("aiSessionsButton", QStringLiteral("会话"),
                                       "QPushButton { background: transparent; border: none; "
                                       "color: $textSecondary; font-size: 13px; }");
    QPushButton *fresh = flatButton("aiNewSessionButton", QStringLiteral("+ 新会话"),
                                    "QPushButton { background: $aiNewSession; color: $onAccent; "
                                    "border: none; border-radius: 14px; padding: 6px 14px; "
                                    "font-size: 12px; font-weight: bold; }");
    // The buttons with a filled background take back the flat look flatButton() sets; the
    // text-only one keeps it.
    fresh->setFlat(false);
    connect(header, &PageHeader::backRequested, this, &AiAssistantPage::backRequested);
    connect(sessions, &QPushButton::clicked, this, &AiAssistantPage::showAiSessionHistoryDialog);
    connect(fresh, &QPushButton::clicked, this, &AiAssistantPage::startNewAiSession);
    header->addTrailing(sessions);
    header->addTrailing(fresh);
    return header;
}

QWidget *AiAssistantPage::buildInputBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("aiInputBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(palette::sheet(
        "QWidget#aiInputBar { background: $content; border-top: 1px solid $separator; }"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    m_input = new QLineEdit;
    m_input->setObjectName(QStringLiteral("aiInputLine"));
    m_input->setPlaceholderText(QStringLiteral("输入消息…"));
    m_input->setStyleSheet(palette::sheet(
        "QLineEdit { background: $field; color: $text; border: 1px solid transparent; "
        "border-radius: 18px; padding: 0px 14px; font-size: 13px; }"
        "QLineEdit:focus { border: 1px solid $accent; }"));
    QPushButton *send = flatButton("aiSendButton", QStringLiteral("发送"),
                                   "QPushButton { background: $accent; color: $onAccent; "
                                   "border: none; border-radius: 18px; padding: 0px 18px; "
                                   "font-size: 13px; font-weight: bold; }");
    send->setFlat(false);
    // Twice the corner radius high: the line and the button are pills, not rounded boxes.
    m_input->setFixedHeight(kPillHeight);
    send->setFixedHeight(kPillHeight);
    connect(m_input, &QLineEdit::returnPressed, this, &AiAssistantPage::sendAiAssistantMessage);
    connect(send, &QPushButton::clicked, this, &AiAssistantPage::sendAiAssistantMessage);
    row->addWidget(m_input, 1);
    row->addWidget(send);
    return bar;
}

void AiAssistantPage::connectService()
{
    // The handlers are matched by position: fragment, cut, finished, failed, interrupted. Swapping
    // two of the same signature would still compile.
    aistream::follow(m_stream, this,
                     {[this](const QString &text) { onChunk(text); },
                      [this] { m_answer->markCut(); }, [this] { finishAiAssistantReply(); },
                      [this](const QString &message) { failReply(message); },
                      // The chat AI panel's start or its closing ended this page's stream.
                      [this] { failReply(QStringLiteral("已中断")); }});
}

bool AiAssistantPage::ownsStream() const
{
    return m_stream->owner() == this;
}

// Any role but "user" is drawn on the left with the assistant's name, so an unknown role in a
// stored record appears as an answer.
void AiAssistantPage::appendAiAssistantBubble(const QString &role, const QString &text)
{
    const bool user = role == QLatin1String(kUserRole);
    auto *row = new QWidget;
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    row->setAttribute(Qt::WA_StaticContents);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(10, 4, 10, 4);
    rowLayout->setSpacing(6);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    if (!user) {
        auto *name = new QLabel(QStringLiteral("Tuppo"));
        name->setStyleSheet(
            palette::sheet("color: $textSecondary; font-size: 11px; background: transparent;"));
        column->addWidget(name);
    }
    AiTextView *bubble = bubbleLabel(user, text);
    column->addWidget(bubble);
    if (user)
        rowLayout->addStretch();
    rowLayout->addLayout(column);
    if (!user)
        rowLayout->addStretch();
    // Goes in just before the closing stretch: with two bubbles and the stretch the count is 3 and
    // the new row gets index 2.
    m_messageColumn->insertWidget(std::max(0, m_messageColumn->count() - 1), row);
    // Set for every bubble, the user's too. Sending adds the question and then the placeholder, so
    // the placeholder is what remains; code that only fills the column must clear the pointer
    // afterwards.
    m_replyBubble = bubble;
    // The new row has no geometry yet, so the scroll waits until the event loop runs again.
    QTimer::singleShot(0, this, &AiAssistantPage::scrollToEnd);
}

void AiAssistantPage::scrollToEnd()
{
    // Set even if the range is still out of date: when the layout then grows it, the rangeChanged
    // handler carries the view the rest of the way.
    m_followsEnd = true;
    QScrollBar *bar = m_messageArea->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void AiAssistantPage::clearColumn()
{
    while (m_messageColumn->count() > 1) {
        // takeAt() hands over the layout item but not its widget, so both have to be disposed of.
        // The widget is detached at once and deleted later, from the event loop.
        QLayoutItem *item = m_messageColumn->takeAt(0);
        if (QWidget *widget = item->widget()) {
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

// A question still waiting keeps its stream, but its answer no longer belongs on screen or in
// this session: the reply bubble is forgotten and the answer dropped when it ends.
void AiAssistantPage::startNewAiSession()
{
    m_currentRecords = QJsonArray();
    // -1 means the conversation has no entry in the file. It gets one only when its first answer
    // finishes, and the greeting is never recorded.
    m_currentSessionIndex = -1;
    // Cleared by hand because the old bubbles are deleted later; until then the pointer would
    // still lead to one of them.
    m_replyBubble.clear();
    clearColumn();
    appendAiAssistantBubble(QLatin1String(kBotRole),
                            QStringLiteral("你好，我是Tuppo，有什么可以帮你的吗？"));
    // Otherwise an answer still on its way would be written over the greeting.
    m_replyBubble.clear();
}

void AiAssistantPage::sendAiAssistantMessage()
{
    // Holds after a switch to another conversation too: until the earlier question finishes, fails
    // or times out, no new one can be sent.
    if (m_waiting) {
        ToastManager::instance()->showToast(QStringLiteral("Tuppo正在回复，请稍候"),
                                            ToastManager::Info, window());
        return;
    }
    const QString text = m_input->text().trimmed();
    if (text.isEmpty())
        return;
    m_input->clear();
    appendAiAssistantBubble(QLatin1String(kUserRole), text);
    m_currentRecords.append(aisessions::record(QLatin1String(kUserRole), text, clock::now()));
    // All state is ready before start() is called at the end, so a callback that came during that
    // call would find the page waiting, with an empty answer and its placeholder bubble.
    m_waiting = true;
    m_answer->clear();
    appendAiAssistantBubble(QLatin1String(kBotRole), QStringLiteral("…"));
    m_replyTimer->start(m_replyTimeoutMs);
    m_stream->start(text, this);
}

void AiAssistantPage::onChunk(const QString &text)
{
    // Without a bubble the fragments are not even collected, since the answer would be dropped at
    // the end anyway.
    if (!m_waiting || !m_replyBubble)
        return;
    m_answer->append(text);
}

void AiAssistantPage::finishAiAssistantReply()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_replyTimer->stop();
    // The bubble is gone when the user left the conversation the question was asked in.
    const bool onScreen = !m_replyBubble.isNull();
    // A cut answer without text is not an empty reply: it shows the notice instead.
    const bool none = m_answer->text().isEmpty() && !m_answer->cut();
    if (onScreen && none) {
        m_replyBubble->setText(QStringLiteral("(无回复)"));
    } else if (onScreen) {
        // The bubble has the answer but its last frame; the notice of a cut one goes behind it.
        m_answer->flush();
        // With no text nothing was flushed and the bubble still has its "…", so the notice
        // replaces it. After text, tail() starts with a line break and is appended.
        if (m_answer->text().isEmpty())
            m_replyBubble->setText(m_answer->tail());
        else if (m_answer->cut())
            m_replyBubble->append(m_answer->tail());
    }
    // Must be taken before clear(), which wipes both the text and the cut mark.
    const QString answer = none ? QStringLiteral("(无回复)") : m_answer->finished();
    m_answer->clear();
    if (!onScreen)
        return;
    m_replyBubble.clear();
    m_currentRecords.append(aisessions::record(QLatin1String(kBotRole), answer, clock::now()));
    // Read from the file again rather than kept in memory, so deletions made meanwhile are
    // respected.
    QJsonArray sessions = loadAiSessions();
    // The index that comes back is kept, so the next answer in this conversation goes to the same
    // entry.
    m_currentSessionIndex =
        aisessions::store(sessions, m_currentSessionIndex, m_currentRecords, clock::now());
    saveAiSessions(sessions);
}

// Does nothing unless a question is waiting, so a second failure can't overwrite the first
// message. The question stays in m_currentRecords and reaches the file with the next answer that
// finishes in this conversation.
void AiAssistantPage::failReply(const QString &message)
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_replyTimer->stop();
    if (m_replyBubble)
        m_replyBubble->setText(QStringLiteral("请求失败：%1").arg(message));
    m_replyBubble.clear();
    m_answer->clear();
}

QString AiAssistantPage::aiSessionsFilePath()
{
    return paths::aiSessionsFile();
}

QJsonArray AiAssistantPage::loadAiSessions() const
{
    QString keptAs;
    // keptAs is filled when the file was set aside under another name, and the user is told which.
    const QJsonArray sessions = aisessions::load(aiSessionsFilePath(), &keptAs);
    if (!keptAs.isEmpty())
        ToastManager::instance()->showToast(
            atomicfile::keptAsideText(QStringLiteral("会话文件"), keptAs), ToastManager::Error,
            window());
    return sessions;
}

bool AiAssistantPage::saveAiSessions(const QJsonArray &sessions)
{
    if (aisessions::save(aiSessionsFilePath(), sessions))
        return true;
    ToastManager::instance()->showToast(QStringLiteral("会话保存失败"), ToastManager::Error,
                                        window());
    return false;
}

void AiAssistantPage::showAiSessionHistoryDialog()
{
    auto *dialog = new AiSessionHistoryDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    m_historyDialog = dialog;
    connect(dialog, &AiSessionHistoryDialog::sessionChosen, this, &AiAssistantPage::loadAiSession);
    connect(dialog, &AiSessionHistoryDialog::deleteRequested, this,
            &AiAssistantPage::deleteSession);
    // m_historyDialog must be set by now, as refreshAiSessionList() fills the list through it;
    // doing so before open() shows the dialog complete.
    refreshAiSessionList();
    // open() returns at once, so an answer can go on arriving while the dialog is up.
    dialog->open();
}

void AiAssistantPage::refreshAiSessionList()
{
    if (m_historyDialog)
        m_historyDialog->setSessions(loadAiSessions());
}

void AiAssistantPage::deleteSession(int index)
{
    QJsonArray sessions = loadAiSessions();
    if (index >= 0 && index < sessions.size()) {
        sessions.removeAt(index);
        // The index changes only once the shorter list is saved, or it would no longer fit the
        // file. With entry 3 open, deleting 1 makes it 2 and deleting 3 starts a new conversation;
        // an unsaved one at -1 is untouched.
        if (saveAiSessions(sessions)) {
            if (index == m_currentSessionIndex)
                startNewAiSession();
            else if (index < m_currentSessionIndex)
                --m_currentSessionIndex;
        }
    }
    // Runs after a failed save as well, so the dialog shows what the file really holds.
    refreshAiSessionList();
}

void AiAssistantPage::loadAiSession(int index)
{
    const QJsonArray sessions = loadAiSessions();
    // An index outside the list leaves the current conversation as it is.
    if (index < 0 || index >= sessions.size())
        return;
    // The stored records become the working ones, so a new question continues this entry rather
    // than starting another.
    m_currentRecords = sessions.at(index).toObject().value(QLatin1String("records")).toArray();
    m_currentSessionIndex = index;
    m_replyBubble.clear();
    clearColumn();
    for (const QJsonValue &entry : std::as_const(m_currentRecords)) {
        const QJsonObject record = entry.toObject();
        appendAiAssistantBubble(record.value(QLatin1String("role")).toString(),
                                record.value(QLatin1String("text")).toString());
    }
    // The last stored bubble must not receive the fragments of an answer that belongs to another
    // conversation.
    m_replyBubble.clear();
}
