#pragma once

#include "chatview/BubbleSpec.h"
#include "chatview/TranscriptDelegate.h"
#include "core/LimitedDownloader.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;
class QScrollBar;
class QTextDocument;
class QTextEdit;
class QTimer;
class QUrl;
class TranscriptModel;
class TranscriptView;
struct TranscriptRow;

// The transcript of the open conversation: a scrolling column of message rows, time separators
// and tips that follows the newest message while the reader is at the bottom, offers a button
// to new messages while they read further up, and takes older history in above without moving
// what they look at. Rows live in a TranscriptModel and are painted by a TranscriptDelegate; a
// widget is made only while a person acts on one row (a text selection, the bubble menu, the
// reveal of invisible ink) or for the length of a message effect.
class MessageDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MessageDisplayWidget(QWidget *parent = nullptr);
    ~MessageDisplayWidget() override;

    // Any row a rowSpec describes, after a time separator when the view's rule asks for one
    // (MessageDisplayWidget_append.cpp). The row's effect is not played here.
    void append(const BubbleSpec &rowSpec);
    // A local image drawn from a picture already decoded in place of the file's; the row's
    // imagePath stays what a click opens and save-as copies. Other kinds ignore the picture.
    void append(const BubbleSpec &rowSpec, const QPixmap &picture);
    // A live row older than rows shown already (a file that waited for its upload while a later
    // text went ahead) goes in among them by its time, as the chat read again shows it; any
    // other row is appended.
    void appendInTimeOrder(const BubbleSpec &rowSpec);
    // A row of each kind by its own name (MessageDisplayWidget_kinds.cpp): each builds the row's
    // BubbleSpec and appends it. Without showTime no time separator goes before the row; extra is
    // not read.
    void appendMessage(const QString &content, bool isSelf, const QDateTime &time, bool showTime,
                       const QString &senderName, const QString &avatarUrl, const QString &msgId,
                       const QString &extra, const QJsonObject &reply);
    void appendTipMessage(const QString &text, const QDateTime &time, bool showTime);
    void appendChainMessage(const QString &rawJson, bool isSelf, const QDateTime &time,
                            bool showTime, const QString &senderName, const QString &avatarUrl,
                            const QString &msgId);
    void appendCheckinMessage(const QString &rawJson, bool isSelf, const QDateTime &time,
                              bool showTime, const QString &senderName, const QString &avatarUrl,
                              const QString &msgId);
    void appendImage(const QPixmap &pixmap, const QString &filePath, bool isSelf,
                     const QDateTime &time, bool showTime, const QString &senderName,
                     const QString &avatarUrl, const QString &msgId);
    void appendRemoteImage(const QString &url, bool isSelf, const QDateTime &time, bool showTime,
                           const QString &senderName, const QString &avatarUrl,
                           const QString &msgId);
    // A duration above 360 counts in milliseconds, otherwise in seconds.
    void appendVoiceMessage(const QString &source, int duration, bool isSelf, const QDateTime &time,
                            bool showTime, const QString &senderName, const QString &avatarUrl,
                            const QString &msgId);
    void appendCallRecord(bool isVideo, int status, int duration, bool isSelf,
                          const QDateTime &time, bool showTime, const QString &senderName,
                          const QString &avatarUrl, const QString &msgId);

    // The IM layer answered an own message's send: its pending mark goes, and the failure mark
    // shows beside the row when the send failed (or goes when it did not).
    void setMessageFailed(const QString &msgId, bool failed);

    void updateSenderName(const QString &msgId, const QString &name);
    // That sender's message alone: in a team another member may use the same id.
    void updateSenderName(const QString &senderId, const QString &msgId, const QString &name);

    // Message effects (MessageDisplayWidget_effects.cpp). Each message's effect plays once per
    // view. The direction source picks the side "slam" tilts to (+1 or -1); random when unset.
    // The effect clock (milliseconds, any origin) tells an animated effect how far it has run;
    // a steady clock when unset.
    void playMessageEffect(const QString &msgId, const QString &effect);
    void setEffectDirectionSource(std::function<int()> source);
    void setEffectClock(std::function<qint64()> clock);

    // Avatars (MessageDisplayWidget_avatars.cpp), through AvatarLoader::instance()
    void updateMessageAvatar(const QString &msgId, const QString &avatarUrl);
    void updateMessageAvatar(const QString &senderId, const QString &msgId,
                             const QString &avatarUrl);
    void updatePeerAvatar(const QString &avatarUrl);
    static QPixmap roundedAvatar(const QPixmap &picture);
    // The picture the message's row shows as its avatar; null while it shows the placeholder.
    QPixmap messageAvatar(const QString &msgId) const;

    // The transcript as a whole (MessageDisplayWidget.cpp)
    bool hasMessage(const QString &msgId) const;
    // That sender's message: ids are chosen by senders, so two may share one.
    bool hasMessage(const QString &senderId, const QString &msgId) const;
    void removeMessage(const QString &msgId);
    // The recall notice takes the message's place; appended at `time` when it is not shown. By
    // id alone the first row of the id is taken; with the sender, only that sender's message.
    void showRecallNotice(const QString &msgId, const QString &text, const QDateTime &time);
    void showRecallNotice(const QString &senderId, const QString &msgId, const QString &text,
                          const QDateTime &time);
    // The notice in the place of the user's own message with that id.
    void showOwnRecallNotice(const QString &msgId, const QString &text, const QDateTime &time);
    void scrollToMessage(const QString &msgId);
    void clearMessages();
    // Rows, time separators and tips in the column, each tip with its spacing counted apart.
    int shownItemCount() const;
    // The time of the oldest message or tip in the column; null when it shows none.
    QDateTime oldestMessageTime() const;
    void requestScrollToBottom();
    void setBulkLoading(bool on);
    // Older history goes in above the rows shown, the view keeping its place. A page drawn over
    // several turns goes on below the rows of the last bracket with continuePrependHistory();
    // false when the column was cleared or that row went since, and the rest is not drawn.
    void beginPrependHistory();
    bool continuePrependHistory();
    void endPrependHistory();
    void setBackgroundImage(const QString &path);

    // What is shown, for the pages and tests that look at the rows.
    TranscriptModel *model() const { return m_model; }
    QWidget *viewport() const;
    QScrollBar *verticalScrollBar() const;
    // The first row of that message; -1 for none.
    int rowOfMessage(const QString &msgId) const;
    // The message row's rectangle, and the parts of it, in the viewport's coordinates; null or
    // empty when the message is not shown.
    QRect messageRect(const QString &msgId) const;
    TranscriptDelegate::Geometry messageGeometry(const QString &msgId) const;
    // The laid-out text of a text row; null for other rows.
    QTextDocument *messageDocument(const QString &msgId) const;
    // The row of that message is painted blurred (invisible ink) or not at all (an effect's
    // picture stands in for it).
    qreal messageBlur(const QString &msgId) const;
    bool isMessageHidden(const QString &msgId) const;
    // The message whose row carries the highlight frame; empty for none.
    QString highlightedMessage() const;

    // Images (MessageDisplayWidget_images.cpp)
    // The signed-in account's picture folder: each downloaded picture is kept there under its
    // message id (picturecopies). Empty keeps nothing.
    void setPictureFolder(const QString &folder) { m_pictureFolder = folder; }
    // The conversation the rows belong to: a saved copy is the copy of one message of it.
    void setConversation(const QString &conversationId) { m_conversationId = conversationId; }
    // sentNames: the names the pictures were sent with, proposed by the viewer's "另存为".
    void openImageViewer(const QStringList &paths, int index,
                         const QStringList &sentNames = QStringList());

    // Voice clips (MessageDisplayWidget_voice.cpp)
    void playVoice(const QString &source);

public slots:
    // Images (MessageDisplayWidget_images.cpp)
    void onImageClicked(const QString &filePath, const QString &sentName = QString());

signals:
    void callRecordRedial(bool isVideo);
    void reachedTop();
    void messageAction(const QString &action, const QString &msgId, const QString &content,
                       bool isSelf, MessageKind kind);
    void replyQuoteClicked(const QString &msgId);
    void chainCardClicked(const QString &rawJson);
    void checkinCardClicked(const QString &date);
    // A voice clip's file is ready to be played.
    void voicePlaybackRequested(const QString &filePath);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The one road of every row (MessageDisplayWidget_append.cpp). A picture given for a local
    // image is shown in place of the file's.
    void appendSpec(const BubbleSpec &rowSpec, const QPixmap *picture);
    // append() with the time separator left out unless showTime.
    void appendShowingTime(const BubbleSpec &rowSpec, bool showTime,
                           const QPixmap *picture = nullptr);
    TranscriptRow messageRow(const BubbleSpec &rowSpec) const;
    void appendText(const BubbleSpec &rowSpec);
    void appendTip(const BubbleSpec &rowSpec);
    // Adds a message row after the separator its time asks for, then the scroll rule.
    void addMessage(TranscriptRow row);
    void renameSender(int row, const QString &name);
    void changeAvatar(int row, const QString &avatarUrl);

    // Shared steps (MessageDisplayWidget.cpp): the separator and time steps before a row, the
    // insertion rule, and the scroll rule after it.
    void beginAppend(const QDateTime &time, bool showTime = true);
    int addRow(TranscriptRow row);
    void afterAppend(bool isSelf);
    bool inPrependMode() const { return m_insertIndex >= 0; }
    void scheduleScrollToBottom();
    void placeNewMessageButton();
    void onScrollValueChanged();
    void onScrollRangeChanged();
    void showHighlight(const QString &msgId);
    // The notice in the place of `row`, or at the end when it is negative.
    void putRecallNotice(int row, const QString &msgId, const QString &text, const QDateTime &time);

    // The avatar picture of a URL, null while there is none; starts its download once.
    QPixmap avatarPicture(const QString &url) const;
    mutable QHash<QString, QPixmap> m_avatars;

    // A person acting on a row (MessageDisplayWidget_input.cpp)
    bool viewportMouse(QEvent *event);
    void leftPress(int row, const QPoint &point, QMouseEvent *event);
    void showBubbleMenu(int row);
    void updateHoverCursor(const QPoint &point);
    void openSelection(int row, QMouseEvent *press);
    void closeSelection();
    void placeOverlays();
    // sentName: the name the file or picture was sent under, proposed in place of the content's;
    // savedKey: the message whose saved copy a double-click opens later (savedKeyOf), or empty.
    void saveAs(const QString &content, MessageKind kind, const QString &sentName = QString(),
                const QString &savedKey = QString());

    // Message effects (MessageDisplayWidget_effects.cpp)
    void startAnimatedEffect(quint64 key, const QString &effect);
    void startInvisibleInk(quint64 key);
    int nextEffectDirection() const;
    QSet<QString> m_playedEffects;
    std::function<int()> m_effectDirection;
    std::function<qint64()> m_effectClock;

    // Images (MessageDisplayWidget_images.cpp)
    void appendPicture(const BubbleSpec &rowSpec, const QPixmap *picture);
    void appendRemotePicture(const BubbleSpec &rowSpec);
    void onRemotePicture(const LimitedDownloader::Result &result, const QString &basePath,
                         const QString &folder, const QString &msgId, quint64 key);
    void replacePlaceholder(quint64 key, const QPixmap &picture, const QString &filePath);

    // Save-as (MessageDisplayWidget_saveas.cpp)
    void saveDownloaded(const QUrl &url, const QString &target, const QString &savedKey);
    // A file bubble double-clicked: its saved copy, or the user's own file, opens; else it is
    // offered for saving.
    void openOrSaveFile(const BubbleSpec &message);
    void rememberSaved(const QString &savedKey, const QString &target);
    // Ids are chosen by senders: a message is its conversation's, its sender's and its id; empty
    // for a row without an id.
    QString savedKeyOf(const BubbleSpec &message) const;
    // savedKeyOf -> the copy saved in this session
    QHash<QString, QString> m_savedFiles;
    QString m_conversationId;

    // Voice clips (MessageDisplayWidget_voice.cpp)
    void downloadVoice(const QString &url, const QString &filePath);

    TranscriptModel *m_model = nullptr;
    TranscriptDelegate *m_delegate = nullptr;
    TranscriptView *m_view = nullptr;
    QPushButton *m_newMessageButton = nullptr;
    QString m_pictureFolder;
    QTimer *m_scrollTimer = nullptr; // active while a coalesced scroll to the bottom is pending
    QTimer *m_highlightTimer = nullptr;
    QPointer<QTextEdit> m_selection; // the selectable copy of one text row's text
    quint64 m_selectionKey = 0;

    QDateTime m_lastMessageTime;
    QDateTime m_savedLastMessageTime;
    int m_insertIndex = -1;
    int m_savedDistanceFromBottom = 0;
    // Where the last bracket of older history ended: its last row and time.
    bool m_prependResumable = false;
    quint64 m_prependResumeKey = 0;
    QDateTime m_prependResumeTime;
    bool m_followsBottom = true;
    int m_seenScrollValue = 0;   // the bar's value as the scroll handlers last took it
    int m_seenScrollMaximum = 0; // its maximum before the latest range change
    bool m_bulkLoading = false;
    bool m_timeSeparators = true; // off while a row that asks for none goes in
};
