#pragma once

#include "lanroom/IntranetRecords.h"
#include "lanroom/RoomMessageModel.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QSet>
#include <QWidget>

#include <functional>

class AvatarLoader;
class IntranetService;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RoomMessageDelegate;
class Session;
class Teams;

// What the room page asks of the person and the desktop. Tests answer in their place; empty
// members use the real thing (a modal file dialog, exec(), the primary screen).
struct IntranetPageSeams
{
    std::function<QString(QWidget *parent)> pickImage;
    std::function<int(QDialog &dialog)> runDialog;
    std::function<QRect()> screenArea;
};

// The LAN-room page: header with the status line and the members menu, the room's messages, the
// emoji panel and the composer. It drives the room service and redraws itself from its signals;
// the room runs while the page is shown.
class IntranetWidget : public QWidget
{
    Q_OBJECT

public:
    IntranetWidget(IntranetService *room, Session *session, Teams *teams, AvatarLoader *avatars,
                   QWidget *parent = nullptr);
    ~IntranetWidget() override;

    void setSeams(const IntranetPageSeams &seams) { m_seams = seams; }

    void syncFromService();
    void refreshStatus();
    void rebuildMessageList();
    void rebuildMoreMenu();

    // For tests and the screenshot
    QLabel *statusLabel() const { return m_statusLabel; }
    QLineEdit *input() const { return m_input; }
    QPushButton *sendButton() const { return m_sendButton; }
    QToolButton *moreButton() const { return m_moreButton; }
    QToolButton *emojiButton() const { return m_emojiButton; }
    QToolButton *imageButton() const { return m_imageButton; }
    QWidget *moreMenu() const { return m_moreMenu; }
    QWidget *emojiPanel() const { return m_emojiPanel; }
    QListView *messageView() const { return m_list; }
    RoomMessageModel *messageModel() const { return m_model; }
    RoomMessageDelegate *messageDelegate() const { return m_delegate; }
    // The join button over a card row; null for any other row.
    QPushButton *joinButton(int row) const;

signals:
    void backRequested();
    void openTeamChat(const QString &teamId);

public slots:
    void onPeersChanged(const QList<IntranetPeer> &peers);
    void onMessagesChanged();
    void onRunningChanged(bool running);
    void onSendClicked();
    void onPickImage();
    void toggleMoreMenu();
    void toggleAnon();
    void onCreateTeamClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildUi();
    QWidget *buildHeader();
    QWidget *buildEmojiPanel();
    QWidget *buildComposer();
    void connectService();
    void toggleEmojiPanel();
    void placeMoreMenu();
    void onTeamMembersLoaded(const QString &teamId);
    void scrollToBottom();

    // Rows (IntranetWidget_rows.cpp)
    RoomRow buildMessageRow(const IntranetMessage &message, bool &separatorAdded,
                            qint64 &previousMs, QVector<RoomRow> &rows);
    RoomRow buildGroupCard(const IntranetMessage &message);
    void fillPicture(RoomRow &row, const QString &source);
    QImage readLocalPicture(const QString &path) const;
    void fetchRemotePicture(const QString &url);
    void placeJoinButtons();
    bool hasAccount() const;
    // The members the menu and the status count: the bound team's, else the LAN peers.
    QList<IntranetPeer> memberList() const;

    // Members menu (IntranetWidget_menu.cpp)
    void clearMoreMenu();
    QWidget *buildAnonymityRow();
    int runDialog(QDialog &dialog);
    QRect screenArea() const;

    IntranetService *m_room;
    Session *m_session;
    Teams *m_teams;
    AvatarLoader *m_avatars;
    IntranetPageSeams m_seams;

    QVBoxLayout *m_rootLayout = nullptr;
    QLabel *m_statusLabel = nullptr;
    QListView *m_list = nullptr;
    RoomMessageModel *m_model = nullptr;
    RoomMessageDelegate *m_delegate = nullptr;
    QLineEdit *m_input = nullptr;
    QPushButton *m_sendButton = nullptr;
    QToolButton *m_moreButton = nullptr;
    QToolButton *m_emojiButton = nullptr;
    QToolButton *m_imageButton = nullptr;
    QWidget *m_moreMenu = nullptr;
    QWidget *m_emojiPanel = nullptr;
    bool m_emojiPanelVisible = false;

    QList<IntranetMessage> m_messages;
    QList<IntranetPeer> m_peers;
    bool m_running = false;

    // Pictures of remote sources, fetched once each.
    QHash<QString, QImage> m_remotePictures;
    QSet<QString> m_remoteRequested;
};
