#include "ai/AiCirclePage.h"

#include "ai/AiCircleRules.h"
#include "ai/MemoRules.h"
#include "core/AvatarLoader.h"
#include "core/NimService.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The rows of the "动态" and "日记" tabs, and the "日记" tab's publish dialog.

namespace {

constexpr int kRowWidth = 260;
constexpr int kThumbnailSide = 60;
constexpr int kThumbnailRadius = 6;
constexpr int kBadgeSide = 28;

QLabel *textLabel(const QString &text, const QString &style)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(palette::sheet(qPrintable(style)));
    return label;
}

QWidget *rowCard(QVBoxLayout *&column)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("aiCircleCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(palette::sheet(
        "#aiCircleCard { background-color: $overlayFaint; border-radius: 10px; }"));
    column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    return card;
}

QPushButton *rowLink(const QString &text, const char *name, const char *sheet)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(sheet));
    return button;
}

QListWidgetItem *placeRow(QListWidget *list, QWidget *row, int extraHeight)
{
    auto *item = new QListWidgetItem(list);
    item->setSizeHint(QSize(kRowWidth, row->sizeHint().height() + extraHeight));
    list->setItemWidget(item, row);
    return item;
}

} // namespace

void AiCirclePage::addPostRow(const QJsonObject &post)
{
    const QString name = aicirclerules::authorName(post.value(QLatin1String("userName")).toString());
    QVBoxLayout *column = nullptr;
    QWidget *card = rowCard(column);
    auto *line = new QHBoxLayout;
    QLabel *badge = textLabel(aicirclerules::badgeText(name),
                              QStringLiteral("background-color: $circleBadge; color: $onAccent; "
                                             "font-size: 12px; font-weight: 600; "
                                             "border-radius: 14px;"));
    badge->setObjectName(QStringLiteral("aiCircleBadge"));
    badge->setFixedSize(kBadgeSide, kBadgeSide);
    badge->setAlignment(Qt::AlignCenter);
    QLabel *author = textLabel(
        name, QStringLiteral("color: $circleAuthor; font-size: 12px; font-weight: 500;"));
    author->setObjectName(QStringLiteral("aiCircleAuthor"));
    line->addWidget(badge);
    line->addWidget(author, 1);
    column->addLayout(line);

    QLabel *content =
        textLabel(post.value(QLatin1String("content")).toString(),
                  QStringLiteral("color: $menuText; font-size: 13px; margin-top: 6px;"));
    content->setObjectName(QStringLiteral("aiCircleContent"));
    content->setWordWrap(true);
    column->addWidget(content);
    QLabel *time = textLabel(
        aicirclerules::postTimeText(post.value(QLatin1String("createTime")).toString()),
        QStringLiteral("color: $placeholderText; font-size: 11px; margin-top: 4px;"));
    time->setObjectName(QStringLiteral("aiCircleTime"));
    column->addWidget(time);
    placeRow(m_aiCirclePostList, card, 0);
}

void AiCirclePage::refreshAiCircleDiaryList(const QJsonArray &diaries)
{
    m_aiCircleDiaryList->clear();
    if (diaries.isEmpty()) {
        auto *holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(20, 40, 20, 40);
        QLabel *label = textLabel(QStringLiteral("暂无动态，点击右上角发布"),
                                  QStringLiteral("color: $placeholderText; font-size: 13px;"));
        label->setObjectName(QStringLiteral("aiCircleEmptyLabel"));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        auto *item = new QListWidgetItem(m_aiCircleDiaryList);
        item->setSizeHint(QSize(kRowWidth, 80));
        m_aiCircleDiaryList->setItemWidget(item, holder);
        return;
    }
    for (const aicirclerules::MonthGroup &group : aicirclerules::groupByMonth(diaries)) {
        addMonthHeader(group.key);
        for (const QJsonObject &post : group.posts)
            addDiaryRow(post);
    }
}

void AiCirclePage::addMonthHeader(const QString &key)
{
    QLabel *label = textLabel(key, QStringLiteral("color: $textSecondary; font-size: 13px; "
                                                  "font-weight: 600; padding: 6px 4px;"));
    label->setObjectName(QStringLiteral("aiCircleMonthHeader"));
    auto *item = new QListWidgetItem(m_aiCircleDiaryList);
    item->setFlags(Qt::NoItemFlags);
    item->setSizeHint(QSize(kRowWidth, 30));
    m_aiCircleDiaryList->setItemWidget(item, label);
}

void AiCirclePage::addDiaryRow(const QJsonObject &post)
{
    const int commentId = post.value(QLatin1String("commentId")).toInt();
    QVBoxLayout *column = nullptr;
    QWidget *card = rowCard(column);
    column->setSpacing(6);
    const QString content = post.value(QLatin1String("content")).toString();
    if (!content.isEmpty()) {
        QLabel *label = textLabel(content, QStringLiteral("color: $menuText; font-size: 13px;"));
        label->setObjectName(QStringLiteral("aiCircleContent"));
        label->setWordWrap(true);
        column->addWidget(label);
    }
    const QJsonArray pictures = post.value(QLatin1String("imgPathList")).toArray();
    if (!pictures.isEmpty())
        column->addWidget(thumbnailLine(pictures));
    const QJsonArray replies = post.value(QLatin1String("replyCommentInfoList")).toArray();
    for (const QString &line : aicirclerules::replyLines(replies)) {
        QLabel *reply = textLabel(line, QStringLiteral("color: $textSecondary; font-size: 12px; "
                                                       "background-color: $circleReply; "
                                                       "border-radius: 6px; padding: 4px 8px;"));
        reply->setObjectName(QStringLiteral("aiCircleReply"));
        reply->setWordWrap(true);
        column->addWidget(reply);
    }

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(
        textLabel(memorules::dateText(post.value(QLatin1String("createTime")).toString()),
                  QStringLiteral("color: $placeholderText; font-size: 11px;")));
    bottom->addStretch();
    QPushButton *reply = rowLink(
        QStringLiteral("回复"), "aiCircleReplyButton",
        "QPushButton { background: transparent; border: none; color: $accent; font-size: 11px; }"
        "QPushButton:hover { color: $accentLight; }");
    QPushButton *remove =
        rowLink(QStringLiteral("删除"), "aiCircleDeleteButton",
                "QPushButton { background: transparent; border: none; color: $memoDelete; "
                "font-size: 11px; }"
                "QPushButton:hover { color: $memoDeleteHover; }");
    bottom->addWidget(reply);
    bottom->addWidget(remove);
    column->addLayout(bottom);
    connect(reply, &QPushButton::clicked, this, [this, commentId] { replyToDiary(commentId); });
    connect(remove, &QPushButton::clicked, this,
            [this, commentId] { confirmDeleteDiary(commentId); });
    placeRow(m_aiCircleDiaryList, card, 10);
}

QWidget *AiCirclePage::thumbnailLine(const QJsonArray &imgPathList)
{
    const aicirclerules::Thumbnails shown = aicirclerules::thumbnailsOf(imgPathList);
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const QString &url : shown.urls) {
        auto *thumbnail = new QLabel;
        thumbnail->setObjectName(QStringLiteral("aiCircleThumbnail"));
        thumbnail->setFixedSize(kThumbnailSide, kThumbnailSide);
        thumbnail->setStyleSheet(
            palette::sheet("background-color: $field; border-radius: 6px;"));
        AvatarLoader::instance()->load(
            thumbnail, url, QString(),
            AvatarLoader::windowStyle(kThumbnailSide, kThumbnailRadius));
        row->addWidget(thumbnail);
    }
    if (shown.more > 0) {
        QLabel *more = textLabel(QStringLiteral("+%1").arg(shown.more),
                                 QStringLiteral("color: $textSecondary; font-size: 12px;"));
        more->setObjectName(QStringLiteral("aiCircleMoreLabel"));
        row->addWidget(more);
    }
    row->addStretch();
    return line;
}

void AiCirclePage::showPublishDiaryDialog()
{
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
        if (text.isEmpty()) {
            ToastManager::instance()->showToast(QStringLiteral("请输入内容"), ToastManager::Info,
                                                &dialog);
            return;
        }
        m_service->publishDiary(text, {});
        dialog.accept();
    });
    dialog.exec();
}
