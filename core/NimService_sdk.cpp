/*
 * Runs the IM SDK through its life: set-up, login, event callbacks and teardown. doSDKLogin reads
 * accid and token from currentUser, calls initSDK if needed, opens the local message store and
 * starts the login, whose result arrives in onLoginResult. SDK events are moved to the GUI thread
 * before they touch the service or emit signals. The flags sdkInitialized and sdkLoggedIn decide
 * what cleanup has to undo. Audio, the message store and the download token belong to the client
 * kProgramSdkClient alone, so other clients skip those steps.
 */
#include "core/NimService.h"

#include "core/AppText.h"
#include "core/DeviceInfo.h"
#include "core/Paths.h"

#include "core/GuiThread.h"
#include "core/LimitedDownloader.h"
#include "core/SdkDataMigration.h"
#include "im/ConversationPreview.h"
#include "im/MessageStore.h"
#include "platform/nim/Client.h"
#include "platform/nim/Engine.h"
#include "platform/nim/Session.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"

#include <BuildConfig.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

constexpr int kSdkLogLevel = 6;

using apptext::boolText;

// The IM server the SDK connects to: the environment's NUVARIN_IM_SERVER when it is set (test
// programs set it empty), else the build setting; empty keeps the IM layer in this process.
QString imServer()
{
    if (qEnvironmentVariableIsSet("NUVARIN_IM_SERVER"))
        return qEnvironmentVariable("NUVARIN_IM_SERVER");
    return buildconfig::imServer();
}

void onLoginResult(NimService *service, int code)
{
    if (code == nim::kResSuccess) {
        service->sdkLoggedIn = true;
        qDebug() << "[NimService] NIM SDK 登录成功";
        // Pictures, clips and files of messages come from the IM server's store, for the token.
        if (service->sdkClient == NimService::kProgramSdkClient) {
            // The nim calls take no client argument, so this scoped object has to be alive while
            // they run for sdkClient.
            const nim::ActingClient acting(service->sdkClient);
            LimitedDownloader::instance()->setBearerFor(
                QString::fromStdString(nim::Client::FileStorePrefix()),
                service->currentUser.token.toUtf8());
        }
        // Comes after the flag and the download token are set, so slots and the fetches below can
        // already rely on both.
        emit service->nimSDKLoginSuccess();
        service->fetchConversationList();
        service->fetchTeamList();
        return;
    }
    qDebug() << "[NimService] NIM SDK 登录失败, code:" << code;
    emit service->nimSDKLoginFailed(QStringLiteral("SDK登录失败, 错误码: %1").arg(code));
}

void onRelogin(const nim::LoginRes &res)
{
    // The fields are copied out because the lambda may run after res is gone.
    const int code = res.res_code;
    const bool relogin = res.relogin;
    const bool retrying = res.retrying;
    guiCallback<>(NimService::instance(), [code, relogin, retrying](NimService *service) {
        qDebug().noquote() << "[NIM SDK] 重连结果:" << code << "relogin:" << boolText(relogin)
                           << "retrying:" << boolText(retrying);
        // Success emits two signals. A failure with retrying set leaves just the log line above,
        // since another attempt is coming; a final failure adds a second log line but no signal.
        if (code == nim::kResSuccess) {
            // The same signal is relayed from Session, so listeners can get it again after a
            // reconnect and must cope with repeats.
            emit service->loginSuccess();
            emit service->connectionStatusChanged(true);
            qDebug() << "[NIM SDK] 重连成功";
        } else if (!retrying) {
            qDebug() << "[NIM SDK] 重连失败，错误码:" << code;
        }
    })();
}

void onKickout(const nim::KickoutRes &res)
{
    const int reason = res.kick_reason;
    // Nothing is cleaned up: the user record, the token and the store stay as they are.
    guiCallback<>(NimService::instance(), [reason](NimService *service) {
        qDebug() << "[NIM SDK] 被踢原因:" << reason;
        emit service->logoutSuccess();
        emit service->connectionStatusChanged(false);
    })();
}

void onDisconnect()
{
    // Reports a lost connection and not a logout, so the user stays signed in while the SDK may
    // reconnect.
    guiCallback<>(NimService::instance(), [](NimService *service) {
        qDebug() << "[NIM SDK] 断线";
        emit service->connectionStatusChanged(false);
    })();
}

void onMultispotLogin(const nim::MultiSpotLoginRes &res)
{
    const int type = res.notify_type;
    runOnGuiThread([type] { qDebug() << "[NIM SDK] 多端登录通知类型:" << type; });
}

} // namespace

// Can be called repeatedly: once set up, it returns true without doing anything. A failure leaves
// sdkInitialized false, so a later call tries again from the start.
bool NimService::initSDK()
{
    if (sdkInitialized) {
        qDebug() << "[NimService] 已初始化";
        return true;
    }
    if (appKey.isEmpty()) {
        qDebug() << "[NimService] AppKey 为空，跳过 SDK 初始化";
        return false;
    }
    qDebug() << "[NimService] 正在初始化 NIM SDK...";
    const nim::ActingClient acting(sdkClient);
    const QString base = paths::appDataDir();
    // The slot is appended to the folder name, giving a sibling of base and not a subfolder: base
    // /data/app with slot 2 gives /data/app_2. Instances with different slots therefore don't
    // share SDK data.
    const QString sdkDataDir = base + QStringLiteral("_%1").arg(instanceSlot());
    // Has to happen before Client::Init, so that migrated data is in place when the SDK starts on
    // the folder.
    if (QFileInfo::exists(base))
        sdkdata::migrateOldAccountFolders(base, sdkDataDir);
    QDir().mkpath(sdkDataDir);
    QDir().mkpath(sdkDataDir + QStringLiteral("/logs"));

    nim::SDKConfig config;
    config.sdk_log_level = kSdkLogLevel;
    config.server_address = imServer().toStdString();
    const bool ok =
        nim::Client::Init(appKey.toStdString(), sdkDataDir.toStdString(), std::string(), config);
    if (!ok) {
        qDebug() << "[NimService] NIM SDK 初始化失败";
        return false;
    }
    // Callbacks are registered after Init has succeeded and before the flag is set, so
    // sdkInitialized also means that they are in place.
    setupSDKCallbacks();
    sdkInitialized = true;
    qDebug() << "[NimService] NIM SDK 初始化完成";
    registerSignalingCallbacks();
    // The audio module is the program's.
    if (sdkClient == kProgramSdkClient)
        initAudio();
    return true;
}

void NimService::setupSDKCallbacks()
{
    const nim::ActingClient acting(sdkClient);
    nim::Client::RegReloginCb(onRelogin);
    nim::Client::RegKickoutCb(onKickout);
    nim::Client::RegDisconnectCb(onDisconnect);
    nim::Client::RegMultispotLoginCb(onMultispotLogin);
    // This callback and the team one are registered without the guiCallback wrapper, so any move
    // to the GUI thread is up to those functions themselves.
    nim::Talk::RegRecallMsgsCallback(&NimService::onSdkRecallNotify);
    nim::Talk::RegReceiveCb(guiCallback<nim::IMMessage>(
        this, [](NimService *s, const nim::IMMessage &m) { s->onSdkMessageReceived(m); }));
    nim::Session::RegChangeCb(guiCallback<int, nim::SessionData, int>(
        this, [](NimService *s, int code, const nim::SessionData &data, int totalUnread) {
            s->onSdkSessionChanged(code, data, totalUnread);
        }));
    nim::Talk::RegSendMsgCb(guiCallback<nim::SendMessageArc>(
        this, [](NimService *s, const nim::SendMessageArc &arc) { s->onSdkSendAck(arc); }));
    nim::Team::RegTeamEventCb(&NimService::onSdkTeamEvent);
}

void NimService::doSDKLogin()
{
    const QString accid = currentUser.accid;
    const QString token = currentUser.token;
    // Both values come from the signed-in user's record. After cleanup has reset it, a login
    // attempt ends here until the record is filled again.
    if (accid.isEmpty() || token.isEmpty()) {
        qDebug() << "[NimService] SDK登录失败: accid或token为空";
        emit nimSDKLoginFailed(QStringLiteral("缺少IM账号信息"));
        return;
    }
    if (!sdkInitialized) {
        qDebug() << "[NimService] SDK未初始化，先初始化...";
        if (!initSDK()) {
            emit nimSDKLoginFailed(QStringLiteral("SDK初始化失败"));
            return;
        }
    }
    qDebug().noquote() << "[NimService] SDK 登录, accid:" << accid;
    // Serves the log only: the first IPv4 address is printed, and the login goes ahead even if no
    // interface is active.
    const NetworkInterfaceInfo active =
        deviceinfo::findActiveInterface(deviceinfo::systemInterfaces());
    if (active.valid) {
        for (const QHostAddress &address : active.addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                qDebug().noquote() << "[NimService] 活跃网卡IP:" << address.toString();
                break;
            }
        }
    }

    // Done before the login starts, so the stored previews are loaded by the time onLoginResult
    // fetches the conversation list. A store that fails to open costs the previews but doesn't
    // stop the login.
    if (MessageStore *store = messageStore()) {
        store->open(accid);
        if (store->isOpen()) {
            storedLastMessages = store->loadLastMessages();
            // The last messages have just been replaced, so rows built from the earlier ones no
            // longer count as matching.
            conversationRowsInStep = false;
            // A recalled last message reads as its notice again, until a newer one comes.
            for (const MessageInfo &last : std::as_const(storedLastMessages)) {
                if (isRecallNotice(last))
                    previewNotices.insert(last.sessionId, {last.content, last.time});
            }
            qDebug() << "[NimService] 本地库已回填会话预览:" << storedLastMessages.size()
                     << "个会话";
        }
    }
    const nim::ActingClient acting(sdkClient);
    nim::Client::Login(
        appKey.toStdString(), accid.toStdString(), token.toStdString(),
        guiCallback<nim::LoginRes>(
            this, [](NimService *s, const nim::LoginRes &res) { onLoginResult(s, res.res_code); }));
}

// Returns null for any client other than the program's, which keeps such clients from opening or
// closing the shared store. Callers must test the result.
MessageStore *NimService::messageStore() const
{
    return sdkClient == kProgramSdkClient ? &MessageStore::instance() : nullptr;
}

// Undoes login and set-up in reverse order: log out, stop audio, then shut down the SDK. The flags
// guard those steps, but the cached data is cleared in any case, even if the SDK was never
// started.
void NimService::cleanup()
{
    qDebug() << "[NimService] cleanup";
    const nim::ActingClient acting(sdkClient);
    if (sdkLoggedIn) {
        qDebug() << "[NimService] NIM SDK 登出...";
        // The callback captures nothing of the service, as the answer may come after the state
        // below has been cleared.
        nim::Client::Logout(nim::kLogoutChangeAccount, [](int code) {
            runOnGuiThread([code] { qDebug() << "[NIM SDK] 登出回调, code:" << code; });
        });
        sdkLoggedIn = false;
    }
    if (sdkInitialized) {
        qDebug() << "[NimService] NIM SDK 清理...";
        if (sdkClient == kProgramSdkClient)
            cleanupAudio();
        nim::Client::Cleanup();
    }
    sdkInitialized = false;
    // Withdraws the token set in onLoginResult, so later downloads don't carry the previous
    // user's.
    if (sdkClient == kProgramSdkClient)
        LimitedDownloader::instance()->setBearerFor(QString(), QByteArray());
    // From here on everything tied to the account is emptied, so the next user doesn't see the
    // last one's chats, friends or names.
    currentUser = UserInfo();
    conversationList.clear();
    conversationRowKeys.clear();
    conversationRowsInStep = false;
    changedSessions.clear();
    conversationChanges.noteAll();
    friendList.clear();
    recentMessages.clear();
    messageCache.clear();
    storedLastMessages.clear();
    previewNotices.clear();
    // Closing lets the next doSDKLogin open the store for a different accid.
    if (MessageStore *store = messageStore())
        store->close();
    avatarCache.clear();
    nameCache.clear();
    requestedNameCards.clear();
}
