#include "im/ImLink.h"

#include "core/AppText.h"
#include "core/DeviceInfo.h"
#include "core/GuiThread.h"
#include "core/LimitedDownloader.h"
#include "core/LogCategories.h"
#include "core/Paths.h"
#include "core/SdkDataMigration.h"
#include "core/Session.h"
#include "im/ConversationPreview.h"
#include "im/MessageStore.h"
#include "platform/nim/Audio.h"
#include "platform/nim/Client.h"
#include "platform/nim/Engine.h"
#include "platform/nim/Session.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"

#include <BuildConfig.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

constexpr int kSdkLogLevel = 6;
const char kVoiceCallId[] = "voice_msg";
constexpr int kCaptureVolume = 180;

using apptext::boolText;

// The IM server the SDK connects to: the environment's NUVARIN_IM_SERVER when it is set (test
// programs set it empty), else the build setting; empty keeps the IM layer in this process.
QString imServer()
{
    if (qEnvironmentVariableIsSet("NUVARIN_IM_SERVER"))
        return qEnvironmentVariable("NUVARIN_IM_SERVER");
    return buildconfig::imServer();
}

void onRelogin(ImLink *receiver, const nim::LoginRes &res)
{
    const int code = res.res_code;
    const bool relogin = res.relogin;
    const bool retrying = res.retrying;
    guiCallback<>(receiver, [code, relogin, retrying](ImLink *link) {
        qCDebug(lcImLink).noquote()
            << "[NIM SDK] 重连结果:" << code << "relogin:" << boolText(relogin)
            << "retrying:" << boolText(retrying);
        if (code == nim::kResSuccess) {
            emit link->loginSuccess();
            emit link->connectionStatusChanged(true);
            qCDebug(lcImLink) << "[NIM SDK] 重连成功";
        } else if (!retrying) {
            qCDebug(lcImLink) << "[NIM SDK] 重连失败，错误码:" << code;
        }
    })();
}

void onKickout(ImLink *receiver, const nim::KickoutRes &res)
{
    const int reason = res.kick_reason;
    // Nothing is cleaned up: the user record, the token and the store stay as they are.
    guiCallback<>(receiver, [reason](ImLink *link) {
        qCDebug(lcImLink) << "[NIM SDK] 被踢原因:" << reason;
        emit link->logoutSuccess();
        emit link->connectionStatusChanged(false);
    })();
}

void onDisconnect(ImLink *receiver)
{
    guiCallback<>(receiver, [](ImLink *link) {
        qCDebug(lcImLink) << "[NIM SDK] 断线";
        emit link->connectionStatusChanged(false);
    })();
}

void onMultispotLogin(const nim::MultiSpotLoginRes &res)
{
    const int type = res.notify_type;
    runOnGuiThread([type] { qCDebug(lcImLink) << "[NIM SDK] 多端登录通知类型:" << type; });
}

void onCaptureStopped(ImLink *receiver, int code, const char *path, int duration)
{
    const QString filePath = QString::fromUtf8(path ? path : "");
    guiCallback<>(receiver, [code, filePath, duration](ImLink *link) {
        qCDebug(lcImLink).noquote() << "[NimService] 录音完成: rescode=" << code
                                    << "path=" << filePath << "duration=" << duration;
        if (!filePath.isEmpty() && code == nim::kResSuccess)
            emit link->voiceRecordFinished(filePath, duration);
        else
            emit link->voiceRecordFailed();
    })();
}

void onPlayStopped(int code, const char *path)
{
    const QString filePath = QString::fromUtf8(path ? path : "");
    runOnGuiThread([code, filePath] {
        qCDebug(lcImLink).noquote()
            << "[NimService] 播放完成: rescode=" << code << "path=" << filePath;
    });
}

} // namespace

ImLink::ImLink(Session *session, const ImLinkSeams &seams, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_seams(seams)
{}

// Asked on the IM layer's thread as each notice comes. A link of its own is held by a guarded
// pointer, so a notice after it is gone reaches nothing.
std::function<ImLink *()> ImLink::noticeReceiver()
{
    if (m_seams.programLink)
        return m_seams.programLink;
    const QPointer<ImLink> self(this);
    return [self] { return self.data(); };
}

bool ImLink::initSDK()
{
    if (m_sdkInitialized) {
        qCDebug(lcImLink) << "[NimService] 已初始化";
        return true;
    }
    if (m_appKey.isEmpty()) {
        qCDebug(lcImLink) << "[NimService] AppKey 为空，跳过 SDK 初始化";
        return false;
    }
    qCDebug(lcImLink) << "[NimService] 正在初始化 NIM SDK...";
    const nim::ActingClient acting(m_sdkClient);
    const QString base = paths::appDataDir();
    const QString sdkDataDir = base + QStringLiteral("_%1").arg(m_seams.instanceSlot());
    if (QFileInfo::exists(base))
        sdkdata::migrateOldAccountFolders(base, sdkDataDir);
    QDir().mkpath(sdkDataDir);
    QDir().mkpath(sdkDataDir + QStringLiteral("/logs"));

    nim::SDKConfig config;
    config.sdk_log_level = kSdkLogLevel;
    config.server_address = imServer().toStdString();
    const bool ok =
        nim::Client::Init(m_appKey.toStdString(), sdkDataDir.toStdString(), std::string(), config);
    if (!ok) {
        qCDebug(lcImLink) << "[NimService] NIM SDK 初始化失败";
        return false;
    }
    setupSDKCallbacks();
    m_sdkInitialized = true;
    qCDebug(lcImLink) << "[NimService] NIM SDK 初始化完成";
    m_seams.registerSignaling();
    // The audio module is the program's.
    if (m_sdkClient == kProgramSdkClient)
        initAudio();
    return true;
}

void ImLink::setupSDKCallbacks()
{
    const nim::ActingClient acting(m_sdkClient);
    const std::function<ImLink *()> receiver = noticeReceiver();
    nim::Client::RegReloginCb([receiver](const nim::LoginRes &res) { onRelogin(receiver(), res); });
    nim::Client::RegKickoutCb(
        [receiver](const nim::KickoutRes &res) { onKickout(receiver(), res); });
    nim::Client::RegDisconnectCb([receiver] { onDisconnect(receiver()); });
    nim::Client::RegMultispotLoginCb(onMultispotLogin);
    nim::Talk::RegRecallMsgsCallback(m_seams.recallNotify);
    // Decoded before the hop: a text of megabytes costs the GUI thread no turn of its own.
    nim::Talk::RegReceiveCb(
        [hop = guiCallback<nim::IMMessage, QString>(
             this, [](ImLink *link, const nim::IMMessage &m, const QString &body) {
                 link->m_seams.messageReceived(m, body);
             })](const nim::IMMessage &m) { hop(m, apptext::text(m.msg_body)); });
    // The server keeps a push until it is acknowledged: only once what it changed is on disk.
    if (MessageStore *store = messageStore()) {
        // A push acknowledges every one before it: one whose message is still held, unwritten,
        // waits for it.
        nim::Client::RegPushKeeper(
            [store, afterHeld = m_seams.afterHeld](std::function<void()> kept) {
                runOnGuiThread([store, afterHeld, kept] {
                    afterHeld([store, kept] { store->whenKept(kept); });
                });
            });
    }
    // Cut before the hop: the row needs a line of a text that may be megabytes.
    nim::Session::RegChangeCb(
        [hop = guiCallback<int, nim::SessionData, int>(
             this, [](ImLink *link, int code, const nim::SessionData &data, int totalUnread) {
                 link->m_seams.sessionChanged(code, data, totalUnread);
             })](int code, const nim::SessionData &data, int totalUnread) {
            hop(code, sessionForRow(data), totalUnread);
        });
    nim::Talk::RegSendMsgCb(guiCallback<nim::SendMessageArc>(
        this, [](ImLink *link, const nim::SendMessageArc &arc) { link->m_seams.sendAck(arc); }));
    nim::Team::RegTeamEventCb(m_seams.teamEvent);
}

void ImLink::doSDKLogin()
{
    const QString accid = m_session->user().accid;
    const QString token = m_session->user().token;
    if (accid.isEmpty() || token.isEmpty()) {
        qCDebug(lcImLink) << "[NimService] SDK登录失败: accid或token为空";
        emit nimSDKLoginFailed(QStringLiteral("缺少IM账号信息"));
        return;
    }
    if (!m_sdkInitialized) {
        qCDebug(lcImLink) << "[NimService] SDK未初始化，先初始化...";
        if (!initSDK()) {
            emit nimSDKLoginFailed(QStringLiteral("SDK初始化失败"));
            return;
        }
    }
    qCDebug(lcImLink).noquote() << "[NimService] SDK 登录, accid:" << accid;
    const NetworkInterfaceInfo active =
        deviceinfo::findActiveInterface(deviceinfo::systemInterfaces());
    if (active.valid) {
        for (const QHostAddress &address : active.addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                qCDebug(lcImLink).noquote() << "[NimService] 活跃网卡IP:" << address.toString();
                break;
            }
        }
    }

    if (MessageStore *store = messageStore()) {
        // A file of an older layout opens later, once it was moved into shape.
        connect(store, &MessageStore::opened, this, &ImLink::onStoreMoved, Qt::UniqueConnection);
        store->open(accid);
        if (store->isOpen())
            m_seams.storeOpened(store);
        // The store tries again on its own; opened() follows once it is open.
        m_storeUnavailable = !store->isOpen() && !store->isMoving();
    }
    const nim::ActingClient acting(m_sdkClient);
    nim::Client::Login(m_appKey.toStdString(), accid.toStdString(), token.toStdString(),
                       guiCallback<nim::LoginRes>(this, [](ImLink *link, const nim::LoginRes &res) {
                           link->onLoginResult(res.res_code);
                       }));
}

void ImLink::onLoginResult(int code)
{
    if (code == nim::kResSuccess) {
        m_sdkLoggedIn = true;
        qCDebug(lcImLink) << "[NimService] NIM SDK 登录成功";
        // The sound stack loads now, on a thread of its own, so the first voice clip does not wait
        // for it and the sign-in page's start did not pay for it.
        nim::Audio::Prepare();
        // Pictures, clips and files of messages come from the IM server's store, for the token.
        if (m_sdkClient == kProgramSdkClient) {
            const nim::ActingClient acting(m_sdkClient);
            LimitedDownloader::instance()->setBearerFor(
                QString::fromStdString(nim::Client::FileStorePrefix()),
                m_session->user().token.toUtf8());
        }
        emit nimSDKLoginSuccess();
        m_seams.signedIn();
        if (m_storeUnavailable)
            tellStoreUnavailable();
        return;
    }
    qCDebug(lcImLink) << "[NimService] NIM SDK 登录失败, code:" << code;
    emit nimSDKLoginFailed(QStringLiteral("SDK登录失败, 错误码: %1").arg(code));
}

void ImLink::tellStoreUnavailable()
{
    qCWarning(lcImLink) << "[ImLink] 本地消息库无法打开, 消息暂不确认, 下次登录再试";
    if (m_toldStoreUnavailable)
        return;
    m_toldStoreUnavailable = true;
    emit storeUnavailable();
}

void ImLink::onStoreMoved()
{
    MessageStore *store = messageStore();
    if (!store || !store->isOpen())
        return;
    m_seams.storeOpened(store);
    if (m_sdkLoggedIn)
        emit storeOpenedAfterSignIn();
}

MessageStore *ImLink::messageStore() const
{
    return m_sdkClient == kProgramSdkClient ? &MessageStore::instance() : nullptr;
}

void ImLink::cleanup()
{
    qCDebug(lcImLink) << "[NimService] cleanup";
    const nim::ActingClient acting(m_sdkClient);
    // Handed on while signed in: a send the IM layer had no answer for stays "sending" on disk
    // and goes again at the next sign-in.
    m_seams.signingOut();
    // Handed to the writer, not waited for: a push whose row is not written by the sign-out
    // stays unacknowledged, and the IM server hands it on again.
    if (MessageStore *store = messageStore())
        store->handOver();
    if (m_sdkLoggedIn) {
        qCDebug(lcImLink) << "[NimService] NIM SDK 登出...";
        nim::Client::Logout(nim::kLogoutChangeAccount, [](int code) {
            runOnGuiThread([code] { qCDebug(lcImLink) << "[NIM SDK] 登出回调, code:" << code; });
        });
        m_sdkLoggedIn = false;
    }
    if (m_sdkInitialized) {
        qCDebug(lcImLink) << "[NimService] NIM SDK 清理...";
        if (m_sdkClient == kProgramSdkClient)
            cleanupAudio();
        nim::Client::Cleanup();
    }
    m_sdkInitialized = false;
    if (m_sdkClient == kProgramSdkClient)
        LimitedDownloader::instance()->setBearerFor(QString(), QByteArray());
    m_session->user() = UserInfo();
    m_seams.clearState();
    if (MessageStore *store = messageStore())
        store->close();
}

void ImLink::initAudio()
{
    const QString audioDir = paths::audioDir();
    QDir().mkpath(audioDir);
    const bool ok = nim::Audio::Init(audioDir.toStdString(),
                                     QCoreApplication::applicationDirPath().toStdString());
    qCDebug(lcImLink) << "[NimService] initAudio:" << ok;
    if (!ok)
        return;
    const std::function<ImLink *()> receiver = noticeReceiver();
    nim::Audio::RegStopCaptureCb([receiver](int code, const char *path, int duration) {
        onCaptureStopped(receiver(), code, path, duration);
    });
    nim::Audio::RegStopPlayCb(onPlayStopped);
}

bool ImLink::startVoiceCapture()
{
    return nim::Audio::StartCapture(kVoiceCallId, std::string(), 0, kCaptureVolume);
}

void ImLink::stopVoiceCapture()
{
    nim::Audio::StopCapture();
}

void ImLink::playVoice(const QString &filePath)
{
    nim::Audio::PlayAudio(filePath.toStdString(), std::string(), std::string(), 0);
}

void ImLink::cleanupAudio()
{
    nim::Audio::Cleanup();
    qCDebug(lcImLink) << "[NimService] cleanupAudio done";
}
