#include "mainwindow/SearchPane.h"

#include "core/AvatarLoader.h"
#include "core/Palette.h"
#include "im/Contacts.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "mainwindow/PaneWidgets.h"
#include "mainwindow/SearchRules.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int kAvatarSize = 44;

const char kContentStyle[] = "background-color: $content;";
const char kPaneSectionStyle[] = "background-color: $pane;";
const char kSectionTitleStyle[] = "color: $sectionTitle; font-size: 12px; font-weight: 500;";
const char kRowStyle[] = "background: transparent; border-bottom: 1px solid $overlayFaint;";
const char kRowButtonStyle[] = "QPushButton { background: transparent; border: none; } "
                               "QPushButton:hover { background: $overlayHover; }";
const char kPersonAvatarStyle[] = "QLabel { background: $accent; border-radius: 22px; color: "
                                  "$onAccent; font-size: 18px; font-weight: 600; }";
const char kTeamAvatarStyle[] = "QLabel { background: $teamTile; border-radius: 22px; color: "
                                "$onAccent; font-size: 18px; font-weight: 600; }";
const char kNameStyle[] = "color: $menuText; font-size: 14px; font-weight: 500;";
const char kMessageNameStyle[] = "color: $menuText; font-size: 13px; font-weight: 500;";
const char kSecondLineStyle[] = "color: $sectionTitle; font-size: 12px;";
const char kTimeStyle[] = "color: $placeholderText; font-size: 11px;";
const char kPreviewStyle[] = "color: $cardHint; font-size: 12px;";
const char kQuietStyle[] = "color: $placeholderText; font-size: 12px;";
const char kEmptyStyle[] = "color: $placeholderText; font-size: 14px;";
const char kScrollStyle[] =
    "QScrollArea { background-color: $content; border: none; } QScrollBar:vertical { background: "
    "transparent; width: 6px; } QScrollBar::handle:vertical { background: $scrollHandleHover; "
    "border-radius: 3px; min-height: 20px; } QScrollBar::add-line:vertical, "
    "QScrollBar::sub-line:vertical { height: 0px; }";
const char kPictureStyle[] = "QLabel { border-radius: 22px; }";

bool isWebUrl(const QString &url)
{
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

void showPicture(QLabel *label, const QPixmap &picture)
{
    label->setPixmap(
        picture.scaled(kAvatarSize, kAvatarSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setStyleSheet(QString::fromLatin1(kPictureStyle));
}

// The initial in its coloured circle until a picture replaces it. Only web URLs are tried for
// teams; people also take a local picture file.
QLabel *resultAvatar(const QString &url, const QString &initial, const char *placeholderStyle,
                     bool localFiles)
{
    auto *label = new QLabel(initial);
    label->setObjectName(QStringLiteral("searchAvatar"));
    label->setFixedSize(kAvatarSize, kAvatarSize);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(palette::sheet(placeholderStyle));
    if (url.isEmpty())
        return label;
    if (isWebUrl(url)) {
        AvatarLoader::instance()->load(label, url, QString(),
                                       AvatarLoader::windowStyle(kAvatarSize, kAvatarSize / 2));
    } else if (localFiles && QFileInfo(url).isFile()) {
        QPixmap picture;
        if (picture.load(url))
            showPicture(label, picture);
    }
    return label;
}

QLabel *styledLabel(const QString &text, const char *style, const char *objectName,
                    bool richText = false)
{
    auto *label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setStyleSheet(palette::sheet(style));
    label->setTextFormat(richText ? Qt::RichText : Qt::PlainText);
    return label;
}

// A result row: the whole row is one flat button laid over the avatar and the texts.
class ResultRow : public QWidget
{
public:
    ResultRow(int height, const std::function<void()> &onClick)
        : button(new QPushButton(this))
    {
        setFixedHeight(height);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(palette::sheet(kRowStyle));
        button->setObjectName(QStringLiteral("searchRowButton"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(palette::sheet(kRowButtonStyle));
        QObject::connect(button, &QPushButton::clicked, this, onClick);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 8, 16, 8);
        layout->setSpacing(12);
    }

    // The avatar, then a column for the texts that takes the rest of the width.
    QVBoxLayout *addColumn(QLabel *avatar)
    {
        auto *row = static_cast<QHBoxLayout *>(layout());
        row->addWidget(avatar);
        auto *column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        row->addLayout(column, 1);
        button->raise();
        return column;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        button->setGeometry(0, 0, width(), height());
        button->raise();
    }

private:
    QPushButton *button;
};

// A section: its title bar, then the rows the caller adds to the returned layout.
QWidget *section(const QString &title, const char *style, QVBoxLayout **rows)
{
    auto *box = new QWidget;
    box->setStyleSheet(palette::sheet(style));
    QVBoxLayout *column = panes::column(box);
    auto *header = new QWidget;
    header->setFixedHeight(36);
    header->setStyleSheet(palette::sheet(style));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 0, 16, 0);
    headerLayout->addWidget(styledLabel(title, kSectionTitleStyle, "searchSectionTitle"));
    headerLayout->addStretch();
    column->addWidget(header);
    *rows = column;
    return box;
}

QWidget *contactRow(const FriendInfo &info, const QString &keyword,
                    const std::function<void()> &onClick)
{
    auto *row = new ResultRow(60, onClick);
    row->setObjectName(QStringLiteral("searchContactRow"));
    QVBoxLayout *column = row->addColumn(
        resultAvatar(info.avatarUrl, searchrules::initial(info.name, QStringLiteral("?")),
                     kPersonAvatarStyle, true));
    const QString name = info.name.isEmpty() ? QStringLiteral("未知联系人") : info.name;
    column->addWidget(styledLabel(searchrules::highlightKeyword(name, keyword), kNameStyle,
                                  "searchRowTitle", true));
    column->addWidget(
        styledLabel(searchrules::highlightKeyword(searchrules::contactSubtitle(info), keyword),
                    kSecondLineStyle, "searchRowSubtitle", true));
    return row;
}

QWidget *teamRow(const TeamInfoData &team, const QString &keyword,
                 const std::function<void()> &onClick)
{
    auto *row = new ResultRow(60, onClick);
    row->setObjectName(QStringLiteral("searchTeamRow"));
    const QString icon = isWebUrl(team.icon) ? team.icon : QString();
    QVBoxLayout *column = row->addColumn(resultAvatar(
        icon, searchrules::initial(team.name, QStringLiteral("群")), kTeamAvatarStyle, false));
    const QString name = team.name.isEmpty() ? QStringLiteral("未命名群聊") : team.name;
    column->addWidget(styledLabel(searchrules::highlightKeyword(name, keyword), kNameStyle,
                                  "searchRowTitle", true));
    column->addWidget(styledLabel(QStringLiteral("%1 人").arg(team.memberCount), kSecondLineStyle,
                                  "searchRowSubtitle"));
    return row;
}

QWidget *messageRow(const Contacts *contacts, const MessageInfo &message, const QString &keyword,
                    const std::function<void()> &onClick)
{
    const QString name = contacts->getDisplayName(message.sessionId);
    auto *row = new ResultRow(68, onClick);
    row->setObjectName(QStringLiteral("searchMessageRow"));
    QVBoxLayout *column = row->addColumn(
        resultAvatar(contacts->getAvatarUrl(message.sessionId),
                     searchrules::initial(name, QStringLiteral("?")), kPersonAvatarStyle, true));
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(styledLabel(
        searchrules::highlightKeyword(name.isEmpty() ? QStringLiteral("未知会话") : name, keyword),
        kMessageNameStyle, "searchRowTitle", true));
    top->addStretch();
    top->addWidget(styledLabel(message.time.toString(QStringLiteral("MM-dd HH:mm")), kTimeStyle,
                               "searchRowTime"));
    column->addLayout(top);
    const QString shown = searchrules::messagePreview(message, keyword);
    QLabel *preview = styledLabel(searchrules::highlightKeyword(shown, keyword), kPreviewStyle,
                                  "searchRowSubtitle", true);
    preview->setWordWrap(true);
    preview->setMaximumHeight(32);
    column->addWidget(preview);
    return row;
}

QWidget *moreRow(const QString &text)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("searchMoreRow"));
    row->setFixedHeight(40);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(styledLabel(text, kQuietStyle, "searchMoreLabel"));
    layout->addStretch();
    return row;
}

QWidget *emptyBlock(const QString &text)
{
    auto *block = new QWidget;
    block->setFixedHeight(200);
    auto *layout = new QVBoxLayout(block);
    QLabel *label = styledLabel(text, kEmptyStyle, "searchEmptyLabel");
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return block;
}

// Deletes every widget of the layout; nested layouts go with their widgets.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *nested = item->layout())
            clearLayout(nested);
        delete item;
    }
}

} // namespace

SearchPane::SearchPane(const ChatServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("searchResultPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("QWidget#searchResultPage { background: $content; }"));
    panes::column(this);
    m_debounce = new QTimer(this);
    m_debounce->setObjectName(QStringLiteral("chatSearchTimer"));
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(searchrules::kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, &SearchPane::runSearch);
}

void SearchPane::setKeyword(const QString &text)
{
    m_text = text;
    // A start on the running timer restarts it: one search after the last keystroke.
    m_debounce->start();
}

void SearchPane::runSearch()
{
    const QString keyword = searchrules::keyword(m_text);
    if (keyword.isEmpty()) {
        emit closed();
        return;
    }
    showResults(keyword);
}

void SearchPane::showResults(const QString &keyword)
{
    clearLayout(layout());

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("searchResultContent"));
    content->setStyleSheet(palette::sheet(kContentStyle));
    QVBoxLayout *contentLayout = panes::column(content);

    const QList<FriendInfo> contacts = m_services.contacts->searchFriends(keyword);
    const QList<MessageInfo> messages = m_services.messages->searchMessages(keyword);
    const QStringList cardIds = searchrules::nameCardIds(contacts, messages);
    if (!cardIds.isEmpty())
        m_services.contacts->fetchUserInfoFromSDK(cardIds);
    const QList<TeamInfoData> teams =
        searchrules::matchingTeams(m_services.teams->teamList(), keyword);
    const searchrules::Sections shown =
        searchrules::sections(contacts.size(), teams.size(), messages.size(), keyword);

    QVBoxLayout *rows = nullptr;
    if (!shown.contactsTitle.isEmpty()) {
        contentLayout->addWidget(section(shown.contactsTitle, kPaneSectionStyle, &rows));
        for (const FriendInfo &info : contacts)
            rows->addWidget(contactRow(info, keyword, [this, info] { emit contactChosen(info); }));
    }
    if (!shown.teamsTitle.isEmpty()) {
        contentLayout->addWidget(section(shown.teamsTitle, kPaneSectionStyle, &rows));
        for (const TeamInfoData &team : teams) {
            const QString id = team.teamId;
            rows->addWidget(teamRow(team, keyword, [this, id] { emit conversationChosen(id); }));
        }
    }
    if (!shown.messagesTitle.isEmpty()) {
        contentLayout->addWidget(section(shown.messagesTitle, kContentStyle, &rows));
        for (int i = 0; i < shown.messageRows; ++i) {
            const QString id = messages.at(i).sessionId;
            rows->addWidget(messageRow(m_services.contacts, messages.at(i), keyword,
                                       [this, id] { emit conversationChosen(id); }));
        }
        if (!shown.moreText.isEmpty())
            rows->addWidget(moreRow(shown.moreText));
    }
    if (!shown.emptyText.isEmpty())
        contentLayout->addWidget(emptyBlock(shown.emptyText));
    contentLayout->addStretch();

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("searchResultScroll"));
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(palette::sheet(kScrollStyle));
    scroll->setWidget(content);
    layout()->addWidget(scroll);
    emit resultsShown();
}
