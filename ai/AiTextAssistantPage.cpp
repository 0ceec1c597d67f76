/*
 * Builds a page where the user types a text, picks a scene and gets a rewritten version back.
 * startOptimizing() checks the text, the scene and the key in that order, posts one request and
 * leaves the rest to finishReply(), which runs when the reply ends. Answers and notices share the
 * result box: showResult() sets its text and the use button together, so the button's state tells
 * the two apart. useResult() reads the text back from the box, not from a stored copy. The stream
 * supplies the bot key and origin here, while the request goes through the page's own network
 * manager.
 */
#include "ai/AiTextAssistantPage.h"

#include "ai/AiBotRequest.h"
#include "ai/AiStream.h"
#include "ai/AiStyle.h"
#include "ai/AiTextRules.h"
#include "core/PageHeader.h"
#include "core/Palette.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kEditorHeight = 120;
constexpr int kStartHeight = 44;
constexpr int kUseHeight = 40;
constexpr int kSceneMinWidth = 60;

const char *const kStartText = "开始优化";
const char *const kResultPlaceholder = "优化后的文字将显示在这里...";

// The transparent border takes up the same 1px as the focus border, so the text does not shift
// when the editor gains focus. The $ names are palette colours that palette::sheet() fills in.
const char *const kEditorSheet =
    "QPlainTextEdit { background: $field; color: $text; border: 1px solid transparent; "
    "border-radius: 8px; padding: 12px; font-size: 14px; }"
    "QPlainTextEdit:focus { border: 1px solid $accent; }";

// Returned without a parent, as are the editors and buttons below: adding them to a layout that
// belongs to a widget gives them their owner.
QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(palette::sheet("color: $menuText; font-size: 14px; font-weight: 500;"));
    return label;
}

QPlainTextEdit *editor(const char *name, const char *placeholder)
{
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(QString::fromUtf8(placeholder));
    edit->setFixedHeight(kEditorHeight);
    edit->setStyleSheet(palette::sheet(kEditorSheet) +
                        palette::sheet(palette::kThinScrollBarSheet));
    return edit;
}

QPushButton *button(const char *name, const QString &text, int height, const char *sheet)
{
    auto *push = new QPushButton(text);
    push->setObjectName(QLatin1String(name));
    push->setFixedHeight(height);
    push->setCursor(Qt::PointingHandCursor);
    push->setStyleSheet(palette::sheet(sheet));
    return push;
}

} // namespace

// The stream is borrowed and must outlive the page's use of it, since each start reads the key and
// origin from it. The network manager is the page's child and goes with it.
AiTextAssistantPage::AiTextAssistantPage(AiStream *stream, QWidget *parent)
    : QWidget(parent)
    , m_stream(stream)
    , m_network(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("aiTextAssistantPage"));
    // A plain QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("QWidget#aiTextAssistantPage { background: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(buildContent(), 1);
}

QWidget *AiTextAssistantPage::buildHeader()
{
    auto *header = new PageHeader(QStringLiteral("aiTextHeader"), QStringLiteral("AI文字助手"));
    header->backButton()->setObjectName(QStringLiteral("aiTextBackButton"));
    connect(header, &PageHeader::backRequested, this, &AiTextAssistantPage::backRequested);
    return header;
}

QWidget *AiTextAssistantPage::buildContent()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    m_input = editor("aiTextInput", "请输入需要优化的文字...");
    m_result = editor("aiTextResult", kResultPlaceholder);
    m_result->setReadOnly(true);
    m_startButton = button("aiTextStartButton", QString::fromUtf8(kStartText), kStartHeight,
                           "QPushButton { background: $accent; color: $onAccent; border: none; "
                           "border-radius: 10px; font-size: 15px; font-weight: bold; }"
                           "QPushButton:disabled { background: $disabled; }");
    m_useButton = button("aiTextUseButton", QStringLiteral("使用优化后的文字"), kUseHeight,
                         "QPushButton { background: $aiTextUse; color: $onAccent; border: none; "
                         "border-radius: 10px; font-size: 14px; }"
                         "QPushButton:disabled { background: $disabled; "
                         "color: $aiTextUseDisabledText; }");
    // Nothing to use yet; showResult() enables it once an answer has arrived.
    m_useButton->setEnabled(false);
    connect(m_startButton, &QPushButton::clicked, this, &AiTextAssistantPage::startOptimizing);
    connect(m_useButton, &QPushButton::clicked, this, &AiTextAssistantPage::useResult);
    column->addWidget(caption(QStringLiteral("输入要优化的文字：")));
    column->addWidget(m_input);
    column->addWidget(caption(QStringLiteral("选择优化场景：")));
    column->addWidget(buildSceneRow());
    column->addWidget(m_startButton);
    column->addWidget(caption(QStringLiteral("优化结果：")));
    column->addWidget(m_result);
    column->addWidget(m_useButton);
    column->addStretch();
    return content;
}

// Button ids run from 0 to kSceneCount - 1 because startOptimizing() hands the checked id straight
// to aitext::sceneName(). No scene is checked at first, so the user has to choose one.
QWidget *AiTextAssistantPage::buildSceneRow()
{
    auto *rowWidget = new QWidget;
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_scenes = new QButtonGroup(this);
    m_scenes->setExclusive(true);
    for (int id = 0; id < aitext::kSceneCount; ++id) {
        auto *scene = new QPushButton(aitext::sceneName(id));
        scene->setObjectName(QStringLiteral("aiTextScene%1").arg(id));
        scene->setCheckable(true);
        scene->setMinimumWidth(kSceneMinWidth);
        scene->setCursor(Qt::PointingHandCursor);
        scene->setStyleSheet(palette::sheet(
            "QPushButton { background: $field; color: $text; border: 1px solid $separator; "
            "border-radius: 8px; padding: 6px 12px; font-size: 13px; }"
            "QPushButton:checked { background: $accent; color: $onAccent; "
            "border: 1px solid $accent; }"));
        m_scenes->addButton(scene, id);
        row->addWidget(scene);
    }
    row->addStretch();
    return rowWidget;
}

void AiTextAssistantPage::showResult(const QString &text, bool usable)
{
    m_result->setPlainText(text);
    m_useButton->setEnabled(usable);
}

// A failed check puts its notice in the result box and returns before the start button is touched,
// so the user can correct the input and press again. Text of spaces and line breaks alone is
// trimmed to nothing and counts as missing.
void AiTextAssistantPage::startOptimizing()
{
    const QString text = m_input->toPlainText().trimmed();
    if (text.isEmpty()) {
        showResult(QStringLiteral("请先输入需要优化的文字"), false);
        return;
    }
    // With no button checked the id is -1, for which sceneName() returns an empty string; that is
    // how a missing choice is noticed.
    const QString scene = aitext::sceneName(m_scenes->checkedId());
    if (scene.isEmpty()) {
        showResult(QStringLiteral("请先选择优化场景"), false);
        return;
    }
    const QString key = aibot::key(m_stream->botKey());
    if (key.isEmpty()) {
        qDebug().noquote() << "[AI优化] AI 服务密钥未配置，不发送请求";
        showResult(QStringLiteral("未配置 AI 服务密钥"), false);
        return;
    }
    // Stays disabled until finishReply(), so a second click cannot send another request while this
    // one is pending. The notice also replaces the previous answer and disables the use button, so
    // an old result is not taken for the new one.
    m_startButton->setEnabled(false);
    m_startButton->setText(QStringLiteral("优化中..."));
    showResult(QStringLiteral("正在优化中..."), false);
    QNetworkRequest request = aibot::completionRequest(m_stream->botOrigin(), key);
    // Aborts the request when no bytes move for this long, by default 120000 ms, or two minutes.
    // The abort still emits finished with an error, so finishReply() runs and the start button
    // comes back.
    request.setTransferTimeout(m_replyTimeoutMs);
    QNetworkReply *reply =
        m_network->post(request, aibot::completionBody(aitext::prompt(scene, text), false,
                                                       QJsonDocument::Indented));
    // With the page as context the lambda is not called once the page is gone. The reply is
    // sending this signal, so it is deleted later, from the event loop, and can still be read
    // below. The body is read just for a reply without error.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        finishReply(reply->error(), reply->errorString(),
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                    reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray());
    });
}

// Restores the start button before looking at the outcome, so both the failure and the success
// path leave the page ready for another try. Qt reports HTTP error statuses as reply errors too: a
// 401 or a 500 ends in the same notice as a lost connection. The status is 0 when no HTTP response
// came at all.
void AiTextAssistantPage::finishReply(int error, const QString &errorText, int status,
                                      const QByteArray &body)
{
    m_startButton->setEnabled(true);
    m_startButton->setText(QString::fromUtf8(kStartText));
    qDebug().noquote() << "[AI优化] HTTP状态:" << status;
    qDebug().noquote() << "[AI优化] 错误:" << error << errorText;
    if (error != QNetworkReply::NoError) {
        showResult(QStringLiteral("网络连接失败，请稍后重试"), false);
        return;
    }
    // The answer is the user's text rewritten: only its size goes to the log.
    qDebug().noquote() << "[AI优化] 响应数据:" << body.size() << "字节";
    // An empty text covers a body that is not JSON as well as one with none of the known fields.
    const QString text = aitext::replyText(body);
    if (text.isEmpty())
        showResult(QStringLiteral("优化失败，请稍后重试"), false);
    else
        showResult(text, true);
}

// Does not look at the button: what keeps notices from being used on a click is that showResult()
// disabled it. Before the first result the box is empty, since toPlainText() does not include a
// placeholder, and nothing happens.
void AiTextAssistantPage::useResult()
{
    const QString text = m_result->toPlainText();
    if (text.isEmpty() || text == QString::fromUtf8(kResultPlaceholder))
        return;
    // The clipboard is filled before the signal goes out, so a receiver already finds the text
    // there.
    QGuiApplication::clipboard()->setText(text);
    emit useRequested(text);
}
