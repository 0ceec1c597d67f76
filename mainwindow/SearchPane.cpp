/*
 * Turns typed text into a delayed search and the answer into the rows of a list. setKeyword
 * restarts a timer, whose timeout goes through runSearch and showResults to Messages::startSearch;
 * the ticket it returns is the state that ties an answer to the latest search. showAnswer drops
 * answers with another ticket, looks up contacts and teams for the same keyword, builds the rows
 * section by section and hands them to the model in one go. Clicks leave through openRow as
 * signals.
 */
#include "mainwindow/SearchPane.h"

#include "core/AvatarLoader.h"
#include "core/Palette.h"
#include "im/Contacts.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "mainwindow/PaneWidgets.h"
#include "mainwindow/SearchResultDelegate.h"
#include "mainwindow/SearchResultModel.h"
#include "mainwindow/SearchRules.h"

#include <QFileInfo>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Row = SearchResultModel::Row;

const char kListStyle[] =
    "QListView { background-color: $content; border: none; } QScrollBar:vertical { background: "
    "transparent; width: 6px; } QScrollBar::handle:vertical { background: $scrollHandleHover; "
    "border-radius: 3px; min-height: 20px; } QScrollBar::add-line:vertical, "
    "QScrollBar::sub-line:vertical { height: 0px; }";

bool isWebUrl(const QString &url)
{
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

// The initial shows until a picture replaces it. Only web URLs are tried for teams; people also
// take a local picture file.
void setAvatar(Row &row, const QString &url, const QString &initial, bool localFiles)
{
    // At most one of avatarUrl and pictureFile is filled here. If neither is, the delegate paints
    // the initial. The file is looked for while the row is built, not at each painting.
    row.initial = initial;
    if (isWebUrl(url))
        row.avatarUrl = url;
    else if (localFiles && !url.isEmpty() && QFileInfo(url).isFile())
        row.pictureFile = url;
}

Row textRow(SearchResultModel::Kind kind, const QString &text, bool onPane = false)
{
    Row row;
    row.kind = kind;
    row.title = text;
    // Selects the pane's background colour in the delegate instead of the content colour.
    row.onPane = onPane;
    return row;
}

Row contactRow(const FriendInfo &info)
{
    Row row = textRow(SearchResultModel::Contact,
                      info.name.isEmpty() ? QStringLiteral("未知联系人") : info.name, true);
    // The initial is taken from the real name, not from the placeholder title, so a nameless
    // contact shows "?".
    setAvatar(row, info.avatarUrl, searchrules::initial(info.name, QStringLiteral("?")), true);
    row.subtitle = searchrules::contactSubtitle(info);
    row.subtitleMarked = true;
    // The whole contact travels with the row, because contactChosen sends it on when the row is
    // clicked.
    row.contact = info;
    return row;
}

Row teamRow(const TeamInfoData &team)
{
    Row row = textRow(SearchResultModel::Team,
                      team.name.isEmpty() ? QStringLiteral("未命名群聊") : team.name, true);
    setAvatar(row, team.icon, searchrules::initial(team.name, QStringLiteral("群")), false);
    // The subtitle isn't flagged for marking: a search for "1" must not light up the 1 in "12 人".
    row.subtitle = QStringLiteral("%1 人").arg(team.memberCount);
    row.conversationId = team.teamId;
    return row;
}

Row recordRow(const Contacts *contacts, const MessageInfo &message, const QString &keyword)
{
    // The title names the conversation the message belongs to, not its sender.
    const QString name = contacts->getDisplayName(message.sessionId);
    Row row =
        textRow(SearchResultModel::Record, name.isEmpty() ? QStringLiteral("未知会话") : name);
    setAvatar(row, contacts->getAvatarUrl(message.sessionId),
              searchrules::initial(name, QStringLiteral("?")), true);
    // A message of 5 March at 14:07 shows "03-05 14:07".
    row.time = message.time.toString(QStringLiteral("MM-dd HH:mm"));
    row.subtitle = searchrules::messagePreview(message, keyword);
    row.subtitleMarked = true;
    row.conversationId = message.sessionId;
    return row;
}

} // namespace

SearchPane::SearchPane(const ChatServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_model(new SearchResultModel(this))
{
    setObjectName(QStringLiteral("searchResultPage"));
    // A QWidget subclass without its own paintEvent draws a style sheet's background only with
    // this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps the background from passing on to the child widgets.
    setStyleSheet(palette::sheet("QWidget#searchResultPage { background: $content; }"));
    m_debounce = new QTimer(this);
    m_debounce->setObjectName(QStringLiteral("chatSearchTimer"));
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(searchrules::kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, &SearchPane::runSearch);

    m_view = new QListView;
    m_view->setObjectName(QStringLiteral("searchResultList"));
    m_view->setFrameShape(QFrame::NoFrame);
    // Rows are clicked, not selected; clicked() is emitted all the same.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row heights run from 36 to 200 px, so scrolling by whole items would move in uneven jumps.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, entered() would come only while a mouse button is down, and the cursor
    // below would not change.
    m_view->setMouseTracking(true);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->setStyleSheet(palette::sheet(kListStyle));
    // A view doesn't own its delegate; as a child of the view it is deleted with it.
    m_view->setItemDelegate(new SearchResultDelegate(m_view));
    m_view->setModel(m_model);
    panes::column(this)->addWidget(m_view);

    connect(m_view, &QListView::clicked, this, &SearchPane::openRow);
    // The model's enabled flag decides which rows look clickable.
    connect(m_view, &QListView::entered, this, [this](const QModelIndex &index) {
        m_view->viewport()->setCursor(index.flags() & Qt::ItemIsEnabled ? Qt::PointingHandCursor
                                                                        : Qt::ArrowCursor);
    });
    // The whole viewport is repainted, as the finished download isn't traced to its rows; visible
    // rows then ask the loader again. With the viewport as context the connection ends when the
    // viewport goes.
    connect(AvatarLoader::instance(), &AvatarLoader::downloadFinished, m_view->viewport(),
            [viewport = m_view->viewport()] { viewport->update(); });
    connect(m_services.messages, &Messages::searchAnswered, this, &SearchPane::showAnswer);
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
        // Forgets a search still under way, so that its answer can't fill the page after closed().
        m_ticket = 0;
        emit closed();
        return;
    }
    showResults(keyword);
}

void SearchPane::showResults(const QString &keyword)
{
    // The new ticket replaces the old: if 8 follows 7, the answer to 7 no longer matches. The
    // answer must arrive after this assignment, or it would be compared with the previous ticket.
    m_ticket = m_services.messages->startSearch(keyword);
}

void SearchPane::showAnswer(quint64 ticket, const QString &keyword,
                            const QList<MessageInfo> &messages)
{
    // While nothing is awaited m_ticket is 0, so an answer numbered 0 would match without the
    // first test.
    if (ticket == 0 || ticket != m_ticket)
        return;
    // Cleared at once, so a second answer with this ticket is dropped.
    m_ticket = 0;
    // Contacts and teams are searched now, with the answer's keyword rather than m_text, which may
    // have changed since. All three sections therefore belong to one keyword.
    const QList<FriendInfo> contacts = m_services.contacts->searchFriends(keyword);
    const QStringList cardIds = searchrules::nameCardIds(contacts, messages);
    if (!cardIds.isEmpty())
        m_services.contacts->fetchUserInfoFromSDK(cardIds);
    const QList<TeamInfoData> teams =
        searchrules::matchingTeams(m_services.teams->teamList(), keyword);
    // The counts alone decide the layout. An empty title leaves its section out, and the same
    // holds for the texts of the last two rows.
    const searchrules::Sections shown =
        searchrules::sections(contacts.size(), teams.size(), messages.size(), keyword);

    QList<Row> rows;
    if (!shown.contactsTitle.isEmpty()) {
        rows << textRow(SearchResultModel::SectionTitle, shown.contactsTitle, true);
        for (const FriendInfo &info : contacts)
            rows << contactRow(info);
    }
    if (!shown.teamsTitle.isEmpty()) {
        rows << textRow(SearchResultModel::SectionTitle, shown.teamsTitle, true);
        for (const TeamInfoData &team : teams)
            rows << teamRow(team);
    }
    if (!shown.messagesTitle.isEmpty()) {
        rows << textRow(SearchResultModel::SectionTitle, shown.messagesTitle);
        // messageRows may be less than the number of messages, with moreText telling of the rest;
        // it must not be greater, as at() needs a valid index.
        for (int i = 0; i < shown.messageRows; ++i)
            rows << recordRow(m_services.contacts, messages.at(i), keyword);
        if (!shown.moreText.isEmpty())
            rows << textRow(SearchResultModel::More, shown.moreText);
    }
    if (!shown.emptyText.isEmpty())
        rows << textRow(SearchResultModel::Empty, shown.emptyText);
    // The keyword goes along with the rows because the delegate reads it from the model to mark
    // the matches.
    m_model->setRows(keyword, rows);
    // The scroll position of the previous results means nothing for the new ones.
    m_view->scrollToTop();
    emit resultsShown();
}

void SearchPane::openRow(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const Row &row = m_model->row(index.row());
    // Titles, the more row and the empty notice match neither branch, so a click on them emits
    // nothing.
    if (row.kind == SearchResultModel::Contact)
        emit contactChosen(row.contact);
    else if (row.kind == SearchResultModel::Team || row.kind == SearchResultModel::Record)
        emit conversationChosen(row.conversationId);
}
