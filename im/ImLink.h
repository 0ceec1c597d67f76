#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <list>

class ImLink;
class MessageStore;
class Session;

namespace nim {
struct IMMessage;
struct RecallMsgNotify;
struct SendMessageArc;
struct SessionData;
struct TeamEvent;
} // namespace nim

// What the IM layer's set-up, sign-in and clean-up hand to the IM services around them and do to
// their state; the defaults do nothing.
struct ImLinkSeams
{
    // This process's instance slot: its IM data lives in a folder of its own.
    std::function<int()> instanceSlot = [] { return 0; };
    // The link that hears the connection notices and finished voice clips, asked on the IM
    // layer's thread as each comes; empty means this link.
    std::function<ImLink *()> programLink;
    // IM notices, on the GUI thread.
    // `body` is the message's body as text, decoded on the IM layer's thread.
    std::function<void(const nim::IMMessage &message, const QString &body)> messageReceived =
        [](const nim::IMMessage &, const QString &) {};
    std::function<void(const nim::SendMessageArc &arc)> sendAck = [](const nim::SendMessageArc &) {
    };
    std::function<void(int code, const nim::SessionData &data, int totalUnread)> sessionChanged =
        [](int, const nim::SessionData &, int) {};
    // Recall and team notices, on the IM layer's thread.
    void (*recallNotify)(int code, const std::list<nim::RecallMsgNotify> &notices) =
        [](int, const std::list<nim::RecallMsgNotify> &) {};
    void (*teamEvent)(const nim::TeamEvent &event) = [](const nim::TeamEvent &) {};
    // After the IM callbacks, at the set-up: the call signalling registers its own.
    std::function<void()> registerSignaling = [] {};
    // A push's keeper, on the GUI thread: `kept` once the messages held before the push were
    // handed on (a team's, until it is known whether it is a LAN room's).
    std::function<void(std::function<void()> kept)> afterHeld = [](std::function<void()> kept) {
        kept();
    };
    // The user's message store was opened at the sign-in: what it kept is read back.
    std::function<void(MessageStore *store)> storeOpened = [](MessageStore *) {};
    // The IM sign-in succeeded, after nimSDKLoginSuccess: the lists it brings are read.
    std::function<void()> signedIn = [] {};
    // The clean-up, before the IM sign-out: own sends still waiting for their turn go now.
    std::function<void()> signingOut = [] {};
    // The clean-up, after the user record was emptied and before the store closes: conversation
    // rows, friends, messages and name cards go.
    std::function<void()> clearState = [] {};
};

// The IM layer's set-up and the callbacks it hands to the IM services, the IM sign-in and its
// connection notices, the clean-up, voice clips, and the user's message store.
class ImLink : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ImLink)

public:
    // The IM engine client this link acts for: 0 is the program's. Tests bind a second link to
    // client 1 to sign a second account in beside the first; it keeps no message store and
    // leaves the audio module alone.
    static constexpr int kProgramSdkClient = 0;

    ImLink(Session *session, const ImLinkSeams &seams = ImLinkSeams(), QObject *parent = nullptr);

    void setAppKey(const QString &appKey) { m_appKey = appKey; }
    QString appKey() const { return m_appKey; }

    bool initSDK();
    void setupSDKCallbacks();
    // Signs the session's user in; answered by nimSDKLoginSuccess or nimSDKLoginFailed.
    void doSDKLogin();
    void cleanup();

    void initAudio();
    void cleanupAudio();
    // Records a clip until stopVoiceCapture(); voiceRecordFinished brings its file.
    bool startVoiceCapture();
    void stopVoiceCapture();
    void playVoice(const QString &filePath);

    // The program's message store; null for a link bound to another IM client.
    MessageStore *messageStore() const;
    // The IM engine client this link acts for, and whether its sign-in has succeeded.
    int sdkClient() const { return m_sdkClient; }
    bool sdkLoggedIn() const { return m_sdkLoggedIn; }

signals:
    void nimSDKLoginSuccess();
    void nimSDKLoginFailed(const QString &reason);
    // The IM layer reconnected, or the account was signed in elsewhere.
    void loginSuccess();
    void logoutSuccess();
    void connectionStatusChanged(bool connected);
    void voiceRecordFinished(const QString &filePath, int duration);
    // A recording ended without a clip: its input never gave sound, or its file was not written.
    void voiceRecordFailed();
    // The message store opened after the IM sign-in (its file was moved into shape first): what
    // the sign-in reads from it is read again.
    void storeOpenedAfterSignIn();
    // The message store did not open at the IM sign-in: nothing received is acknowledged until it
    // does. Once a run.
    void storeUnavailable();

private:
    friend class NimService; // binds its named fields to this state

    void onLoginResult(int code);
    void onStoreMoved();
    // The store did not open: nothing received is acknowledged, and the user hears it once.
    void tellStoreUnavailable();
    std::function<ImLink *()> noticeReceiver();

    Session *const m_session;
    const ImLinkSeams m_seams;
    QString m_appKey;
    bool m_sdkInitialized = false;
    bool m_sdkLoggedIn = false;
    bool m_storeUnavailable = false; // at this sign-in
    bool m_toldStoreUnavailable = false;
    int m_sdkClient = kProgramSdkClient;
};
