#pragma once

#include "chatview/BubbleSpec.h"
#include "core/LimitedDownloader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QScrollArea;
class QTimer;
class QUrl;
class QVBoxLayout;

// The transcript of the open conversation: a scrolling column of message rows, time separators
// and tips that follows the newest message while the reader is at the bottom, offers a button
// to new messages while they read further up, and takes older history in above without moving
// what they look at. Each row kind is built in its own MessageDisplayWidget_<kind>.cpp.
class MessageDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MessageDisplayWidget(QWidget *parent = nullptr);
    ~MessageDisplayWidget() override;

    // Any row a spec describes, after a time separator when the view's rule asks for one
    // (MessageDisplayWidget_append.cpp). The spec's effect is not played here.
    void append(const BubbleSpec &spec);
    // Puts the failure mark beside the row of an own message, or takes it away.
    void setMessageFailed(const QString &msgId, bool failed);

    // The positional calls below build a spec for the view's own tests and take the same road;
    // showTime false never asks for a separator. The chat page appends specs.

    // Text rows (MessageDisplayWidget_text.cpp)
    void appendMessage(const QString &content, bool isSelf, const QDateTime &time, bool showTime,
                       const QString &senderName, const QString &avatarUrl, const QString &msgId,
                       const QJsonObject &reply = QJsonObject());
    void updateSenderName(const QString &msgId, const QString &name);

    // Tip lines (MessageDisplayWidget_tips.cpp)
    void appendTipMessage(const QString &text, const QDateTime &time, bool showTime);

    // Chain and check-in cards (MessageDisplayWidget_cards.cpp)
    void appendChainMessage(const QString &rawJson, bool isSelf, const QDateTime &time,
                            bool showTime, const QString &senderName, const QString &avatarUrl,
                            const QString &msgId);
    void appendCheckinMessage(const QString &rawJson, bool isSelf, const QDateTime &time,
                              bool showTime, const QString &senderName, const QString &avatarUrl,
                              const QString &msgId);

    // Message effects (MessageDisplayWidget_effects.cpp). Each message's effect plays once per
    // view. The direction source picks the side "slam" tilts to (+1 or -1); random when unset.
    void playMessageEffect(const QString &msgId, const QString &effect);
    void setEffectDirectionSource(std::function<int()> source);

    // Avatars (MessageDisplayWidget_avatars.cpp), through AvatarLoader::instance()
    void updateMessageAvatar(const QString &msgId, const QString &avatarUrl);
    void updatePeerAvatar(const QString &avatarUrl);
    static QPixmap roundedAvatar(const QPixmap &picture);

    // The transcript as a whole (MessageDisplayWidget.cpp)
    QWidget *findMessageWidget(const QString &msgId) const;
    void removeMessage(const QString &msgId);
    void scrollToMessage(const QString &msgId);
    void clearMessages();
    // Rows, time separators and tips in the column.
    int shownItemCount() const;
    void requestScrollToBottom();
    void setBulkLoading(bool on);
    void beginPrependHistory();
    void endPrependHistory();
    void setBackgroundImage(const QString &path);

    // Images (MessageDisplayWidget_images.cpp)
    void appendImage(const QPixmap &pixmap, const QString &filePath, bool isSelf,
                     const QDateTime &time, bool showTime, const QString &senderName,
                     const QString &avatarUrl, const QString &msgId);
    void appendRemoteImage(const QString &url, bool isSelf, const QDateTime &time, bool showTime,
                           const QString &senderName, const QString &avatarUrl,
                           const QString &msgId);
    void openImageViewer(const QStringList &paths, int index);

    // Voice clips (MessageDisplayWidget_voice.cpp)
    void appendVoiceMessage(const QString &source, int duration, bool isSelf, const QDateTime &time,
                            bool showTime, const QString &senderName, const QString &avatarUrl,
                            const QString &msgId);
    void playVoice(const QString &source);

    // Call records (MessageDisplayWidget_calls.cpp)
    void appendCallRecord(bool isVideo, int status, int duration, bool isSelf,
                          const QDateTime &time, bool showTime, const QString &senderName,
                          const QString &avatarUrl, const QString &msgId);

public slots:
    // Images (MessageDisplayWidget_images.cpp)
    void onImageClicked(const QString &filePath);

signals:
    void callRecordRedial(bool isVideo);
    void reachedTop();
    void messageAction(const QString &action, const QString &msgId, const QString &content,
                       bool isSelf, const QString &msgType);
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
    void appendSpec(const BubbleSpec &spec, bool showTime, const QPixmap *picture = nullptr);
    static BubbleSpec rowSpec(bool isSelf, const QDateTime &time, const QString &senderName,
                              const QString &avatarUrl, const QString &msgId);
    // Puts a message row into the column, with the failure mark when the spec asks for it.
    void addMessageRow(QWidget *row, const BubbleSpec &spec);

    // Shared by every row builder (MessageDisplayWidget.cpp): the separator and time steps
    // before a row, the insertion rule, and the scroll rule after it.
    void beginAppend(const QDateTime &time, bool showTime);
    void appendTimeSeparator(const QDateTime &time);
    void addRowWidget(QWidget *row, Qt::Alignment alignment = {});
    void afterAppend(bool isSelf);
    bool inPrependMode() const { return m_insertIndex >= 0; }
    void scheduleScrollToBottom();
    void placeNewMessageButton();
    void onScrollValueChanged(int value);
    void onScrollRangeChanged(int minimum, int maximum);
    void showHighlightFrame(const QString &msgId);
    // The first label inside the row of that message whose boolean property is set.
    QLabel *taggedLabel(const QString &msgId, const char *property) const;
    void paintBackground();

    // Text rows (MessageDisplayWidget_text.cpp)
    void appendText(const BubbleSpec &spec, bool showTime);
    void addTextBubble(const BubbleSpec &spec);
    QWidget *buildQuoteBlock(const QJsonObject &reply, bool isSelf, int *width);

    // Bubble menu (MessageDisplayWidget_menu.cpp)
    void installBubbleMenu(QWidget *bubble, const QString &msgId, const QString &content,
                           bool isSelf, const QString &msgType);
    void saveAs(const QString &content, const QString &msgType);

    // Avatars (MessageDisplayWidget_avatars.cpp)
    QLabel *createAvatarLabel(const BubbleSpec &spec);
    void loadAvatarImage(QLabel *label, const QString &url, const QString &fallbackText);

    // Tip lines (MessageDisplayWidget_tips.cpp)
    void appendTip(const QString &text, const QDateTime &time, bool showTime);

    // Chain and check-in cards (MessageDisplayWidget_cards.cpp)
    void addChainCard(const BubbleSpec &spec);
    void addCheckinCard(const BubbleSpec &spec);
    void addCardRow(QWidget *card, const BubbleSpec &spec);

    // Message effects (MessageDisplayWidget_effects.cpp)
    void startAnimatedEffect(QWidget *row, const QString &effect);
    void startInvisibleInk(QWidget *row);
    int nextEffectDirection() const;
    QSet<QString> m_playedEffects;
    std::function<int()> m_effectDirection;

    // Images (MessageDisplayWidget_images.cpp)
    void appendPicture(const BubbleSpec &spec, bool showTime, const QPixmap *picture);
    void appendRemotePicture(const BubbleSpec &spec, bool showTime);
    void addImageBubble(const QPixmap &pixmap, const QString &filePath, const BubbleSpec &spec);
    void addImagePlaceholder(const BubbleSpec &spec);
    void onRemotePicture(const LimitedDownloader::Result &result, const QString &basePath,
                         const BubbleSpec &spec);
    void replacePlaceholder(const QPixmap &picture, const QString &filePath, BubbleSpec spec);

    // Save-as (MessageDisplayWidget_saveas.cpp)
    void saveDownloaded(const QUrl &url, const QString &target);

    // Voice clips (MessageDisplayWidget_voice.cpp)
    void addVoiceBubble(const BubbleSpec &spec);
    void downloadVoice(const QString &url, const QString &filePath);

    // Call records (MessageDisplayWidget_calls.cpp)
    void addCallRecordBubble(const BubbleSpec &spec);

    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QPushButton *m_newMessageButton = nullptr;
    QNetworkAccessManager *m_network = nullptr; // files saved from a URL
    QTimer *m_scrollTimer = nullptr; // active while a coalesced scroll to the bottom is pending

    QDateTime m_lastMessageTime;
    QDateTime m_savedLastMessageTime;
    int m_insertIndex = -1;
    int m_savedDistanceFromBottom = 0;
    bool m_followsBottom = true;
    bool m_bulkLoading = false;
    QPixmap m_background;
    QPixmap m_scaledBackground;
    QSize m_scaledForSize;
};
