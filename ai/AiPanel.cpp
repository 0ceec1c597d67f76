/*
 * Turns the current draft into a prompt, streams the reply into a text view and hands the finished
 * text back to the draft. A scene button leads to requestAiScene(), which starts the stream; its
 * chunks go into m_answer, which passes them to the view through a callback, and onEnded() shows
 * the rest and decides whether the answer can be adopted. m_aiWaiting spans the time from the
 * start to whichever end comes, and holds off a second request meanwhile.
 */
#include "ai/AiPanel.h"

#include "ai/AiAnswerText.h"
#include "ai/AiScenes.h"
#include "ai/AiStream.h"
#include "ai/AiStreamFollow.h"
#include "ai/AiStyle.h"
#include "ai/AiTextView.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kPanelHeight = 180;
constexpr int kSceneRowHeight = 40;
constexpr int kSceneButtonHeight = 28;
constexpr int kAdoptHeight = 26;
constexpr int kResultFontPx = 13;

// The radius of 14 is half of kSceneButtonHeight, which gives the buttons fully round ends; change
// the two together. palette::sheet() has to fill in the $ names before Qt sees the text.
const char *const kSceneSheet =
    "QPushButton { background: $field; color: $aiAnswer; border: none; border-radius: 14px; "
    "padding: 0 16px; font-size: 13px; }"
    "QPushButton:hover { background: $aiSceneHover; }"
    "QPushButton:pressed { background: $accent; color: $onAccent; }";

void info(QWidget *over, const QString &text)
{
    ToastManager::instance()->showToast(text, ToastManager::Info, over);
}

} // namespace

AiPanel::AiPanel(AiStream *stream, Draft draft, QWidget *parent)
    : QWidget(parent)
    , m_stream(stream)
    , m_draft(std::move(draft))
{
    // The callback reads m_aiResultLabel when it is called, not now: the label is made further
    // down, in buildResultArea(), so no text may be appended before the constructor is through. A
    // fresh part replaces what the label shows, a later one is added to it.
    m_answer = new AiAnswerText(
        [this](const QString &part, bool fresh) {
            if (fresh)
                showResult(palette::kAiAnswer, part);
            else
                m_aiResultLabel->append(part);
        },
        this);
    setObjectName(QStringLiteral("aiPanel"));
    setFixedHeight(kPanelHeight);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("QWidget#aiPanel { background: $pane; }"));
    // The explicit hide keeps the panel closed when its parent is shown, and makes the first
    // toggleAiPanel() open it.
    hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("AI 助手"));
    title->setStyleSheet(palette::sheet(
        "color: $textSecondary; font-size: 12px; font-weight: 600; background: transparent;"));
    m_adoptBtn = new QPushButton(QStringLiteral("采用"));
    m_adoptBtn->setObjectName(QStringLiteral("aiAdoptBtn"));
    m_adoptBtn->setFixedHeight(kAdoptHeight);
    m_adoptBtn->setCursor(Qt::PointingHandCursor);
    m_adoptBtn->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; border: none; border-radius: 13px; "
        "padding: 0 16px; font-size: 12px; font-weight: 600; }"
        "QPushButton:hover { background: $accentHover; }"
        "QPushButton:disabled { background: $overlaySubtle; color: $textMuted; }"));
    m_adoptBtn->setEnabled(false);
    connect(m_adoptBtn, &QPushButton::clicked, this, &AiPanel::adoptAiResult);
    top->addWidget(title);
    top->addStretch();
    top->addWidget(m_adoptBtn);
    layout->addLayout(top);
    // The stretch gives the result area what the fixed rows leave: 180 less 20 of margins, 26 for
    // the top row, 40 for the scenes and two gaps of 8 is 78 pixels.
    layout->addWidget(buildResultArea(), 1);
    layout->addWidget(buildSceneRow());
    connectService();
}

QWidget *AiPanel::buildResultArea()
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(palette::sheet("QScrollArea { background: $content; border-radius: 8px; }"
                                       "QScrollArea > QWidget > QWidget { background: $content; }"));
    AiTextView::Looks looks;
    looks.text = QColor(palette::kTextSecondary);
    looks.fontPx = kResultFontPx;
    looks.padding = QMargins(10, 8, 10, 8);
    m_aiResultLabel = new AiTextView(looks, QStringLiteral("选择下方功能，让 AI 帮你优化话术"));
    m_aiResultLabel->setObjectName(QStringLiteral("aiResultLabel"));
    area->setWidget(m_aiResultLabel);
    return area;
}

QWidget *AiPanel::buildSceneRow()
{
    auto *area = new QScrollArea;
    area->setFixedHeight(kSceneRowHeight);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("aiSceneRow"));
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    m_sceneLayout = new QHBoxLayout(row);
    m_sceneLayout->setContentsMargins(0, 0, 0, 0);
    m_sceneLayout->setSpacing(8);
    m_sceneLayout->addStretch();
    area->setWidget(row);
    return area;
}

void AiPanel::connectService()
{
    connect(m_stream, &AiStream::aiDictListLoaded, this, [this](const QVariantList &items) {
        m_aiScenes = items;
        rebuildAiFunctionButtons();
    });
    aistream::follow(m_stream, this,
                     {[this](const QString &text) { onChunk(text); },
                      [this] { m_answer->markCut(); }, [this] { onEnded(false, QString()); },
                      [this](const QString &message) { onEnded(true, message); },
                      // Another feature's start ended the panel's stream: nothing more comes.
                      [this] {
                          // Without this, requestAiScene() would turn down every later click with
                          // its notice to wait.
                          m_aiWaiting = false;
                          m_answer->finished();
                      }});
}

void AiPanel::showResult(const char *colour, const QString &text)
{
    // Appending sets no colour, so the first part of an answer has to come through here or it
    // would keep the grey of the progress text.
    m_aiResultLabel->setTextColour(QColor(colour));
    m_aiResultLabel->setText(text);
}

void AiPanel::toggleAiPanel()
{
    // isHidden() asks about the panel's own state: a panel that is open on a page not on screen
    // still counts as open and gets closed.
    if (!isHidden()) {
        m_stream->abort();
        m_aiWaiting = false;
        hide();
        return;
    }
    show();
    // The scenes are fetched only while none are held. An empty list is therefore asked for again
    // at the next opening, and the buttons follow when aiDictListLoaded arrives.
    if (!m_aiScenes.isEmpty())
        rebuildAiFunctionButtons();
    else
        m_stream->fetchScenes();
}

void AiPanel::rebuildAiFunctionButtons()
{
    // takeAt() hands over the layout item but not the button inside it, so each is disposed of
    // separately. The button goes by deleteLater(), which lets a click handler still running on it
    // return first, and is hidden at once so that it does not linger beside the new ones. The
    // stretch is an item without a widget and is removed here too.
    while (QLayoutItem *item = m_sceneLayout->takeAt(0)) {
        if (QWidget *button = item->widget()) {
            button->hide();
            button->deleteLater();
        }
        delete item;
    }
    for (const QVariant &entry : std::as_const(m_aiScenes)) {
        const QVariantMap scene = entry.toMap();
        auto *button = new QPushButton(scene.value(QStringLiteral("label")).toString());
        button->setFixedHeight(kSceneButtonHeight);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(palette::sheet(kSceneSheet));
        // The scene is captured by value, so a button keeps its own prompt data when m_aiScenes is
        // replaced.
        connect(button, &QPushButton::clicked, this, [this, scene] { requestAiScene(scene); });
        m_sceneLayout->addWidget(button);
    }
    m_sceneLayout->addStretch();
}

void AiPanel::requestAiScene(const QVariantMap &item)
{
    if (m_aiWaiting) {
        info(window(), QStringLiteral("AI 正在思考，请稍候"));
        return;
    }
    // The callback may be unset, and calling an empty std::function throws; a missing draft is
    // treated as an empty one.
    const QString input = m_draft.text ? m_draft.text().trimmed() : QString();
    if (input.isEmpty()) {
        info(window(), QStringLiteral("请先输入内容"));
        return;
    }
    m_answer->clear();
    showResult(palette::kTextSecondary, QStringLiteral("AI 正在生成…"));
    m_adoptBtn->setEnabled(false);
    // Set before start(), so that an end reported during that call is not overwritten by a late
    // true.
    m_aiWaiting = true;
    m_stream->start(aiscenes::promptFor(item, input), this);
}

QString AiPanel::aiResultText() const
{
    return m_answer->text();
}

void AiPanel::onChunk(const QString &text)
{
    m_answer->append(text);
}

// A partial answer stays shown after a failure and can be adopted either way; the notice of a
// cut answer is shown, not adopted.
void AiPanel::onEnded(bool failed, const QString &message)
{
    m_aiWaiting = false;
    // An answer of nothing but white space counts as none: it cannot be adopted, and a failure
    // message may replace it.
    const bool hasAnswer = !m_answer->text().trimmed().isEmpty();
    if (failed && !hasAnswer) {
        m_answer->finished();
        showResult(palette::kAiFailure, QStringLiteral("AI 请求失败：%1").arg(message));
    } else {
        // The label has the answer but its last frame; the notice of a cut one goes behind it.
        m_answer->flush();
        const QString tail = m_answer->tail();
        // With no answer text the label still holds the progress line, so the notice must replace
        // it instead of being appended to it.
        if (m_answer->text().isEmpty() && !tail.isEmpty())
            showResult(palette::kAiAnswer, tail);
        else if (!tail.isEmpty())
            m_aiResultLabel->append(tail);
        m_answer->finished();
    }
    m_adoptBtn->setEnabled(hasAnswer);
}

void AiPanel::adoptAiResult()
{
    // Only the outer white space is dropped: "  Hi all \n" goes into the draft as "Hi all".
    const QString answer = m_answer->text().trimmed();
    if (answer.isEmpty() || !m_draft.replace)
        return;
    m_draft.replace(answer);
    hide();
}
