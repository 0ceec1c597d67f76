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

    // Any row a rowSpec describes, after a time separator when the view's rule asks for one
    // (MessageDisplayWidget_append.cpp). The row's effect is not played here.
    void append(const BubbleSpec &rowSpec);
    // A local image drawn from a picture already decoded in place of the file's; the row's
    // imagePath stays what a click opens and save-as copies. Other kinds ignore the picture.
    void append(const BubbleSpec &rowSpec, const QPixmap &picture);
    // Puts the failure mark beside the row of an own message, or takes it away.
    void setMessageFailed(const QString &msgId, bool failed);

    // Text rows (MessageDisplayWidget_text.cpp)
    void updateSenderName(const QString &msgId, const QString &name);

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
    // The signed-in account's picture folder: each downloaded picture is kept there under its
    // message id (picturecopies). Empty keeps nothing.
    void setPictureFolder(const QString &folder) { m_pictureFolder = folder; }
    void openImageViewer(const QStringList &paths, int index);

    // Voice clips (MessageDisplayWidget_voice.cpp)
    void playVoice(const QString &source);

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
    void appendSpec(const BubbleSpec &rowSpec, const QPixmap *picture);
    // Puts a message row into the column, with the failure mark when the rowSpec asks for it.
    void addMessageRow(QWidget *row, const BubbleSpec &rowSpec);

    // Shared by every row builder (MessageDisplayWidget.cpp): the separator and time steps
    // before a row, the insertion rule, and the scroll rule after it.
    void beginAppend(const QDateTime &time, bool showTime = true);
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
    void appendText(const BubbleSpec &rowSpec);
    void addTextBubble(const BubbleSpec &rowSpec);
    QWidget *buildQuoteBlock(const QJsonObject &reply, bool isSelf, int *width);

    // Bubble menu (MessageDisplayWidget_menu.cpp)
    void installBubbleMenu(QWidget *bubble, const QString &msgId, const QString &content,
                           bool isSelf, const QString &msgType);
    void saveAs(const QString &content, const QString &msgType);

    // Avatars (MessageDisplayWidget_avatars.cpp)
    QLabel *createAvatarLabel(const BubbleSpec &rowSpec);
    void loadAvatarImage(QLabel *label, const QString &url, const QString &fallbackText);

    // Tip lines (MessageDisplayWidget_tips.cpp)
    void appendTip(const QString &text, const QDateTime &time, bool showTime);

    // Chain and check-in cards (MessageDisplayWidget_cards.cpp)
    void addChainCard(const BubbleSpec &rowSpec);
    void addCheckinCard(const BubbleSpec &rowSpec);
    void addCardRow(QWidget *card, const BubbleSpec &rowSpec);

    // Message effects (MessageDisplayWidget_effects.cpp)
    void startAnimatedEffect(QWidget *row, const QString &effect);
    void startInvisibleInk(QWidget *row);
    int nextEffectDirection() const;
    QSet<QString> m_playedEffects;
    std::function<int()> m_effectDirection;

    // Images (MessageDisplayWidget_images.cpp)
    void appendPicture(const BubbleSpec &rowSpec, const QPixmap *picture);
    void appendRemotePicture(const BubbleSpec &rowSpec);
    void addImageBubble(const QPixmap &pixmap, const QString &filePath, const BubbleSpec &rowSpec);
    void addImagePlaceholder(const BubbleSpec &rowSpec);
    void onRemotePicture(const LimitedDownloader::Result &result, const QString &basePath,
                         const QString &folder, const BubbleSpec &rowSpec);
    void replacePlaceholder(const QPixmap &picture, const QString &filePath, BubbleSpec rowSpec);

    // Save-as (MessageDisplayWidget_saveas.cpp)
    void saveDownloaded(const QUrl &url, const QString &target);

    // Voice clips (MessageDisplayWidget_voice.cpp)
    void addVoiceBubble(const BubbleSpec &rowSpec);
    void downloadVoice(const QString &url, const QString &filePath);

    // Call records (MessageDisplayWidget_calls.cpp)
    void addCallRecordBubble(const BubbleSpec &rowSpec);

    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QPushButton *m_newMessageButton = nullptr;
    QNetworkAccessManager *m_network = nullptr; // files saved from a URL
    QString m_pictureFolder;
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
