#include "app/Startup.h"

#include "app/NimService.h"
#include "app/ServicesOf.h"
#include "core/AfterFirstPaint.h"
#include "core/CrashReport.h"
#include "core/DarkLooks.h"
#include "core/DebugLog.h"
#include "core/DesktopKeyStore.h"
#include "core/DialogStyle.h"
#include "core/FontWarmUp.h"
#include "core/HandleMonitor.h"
#include "core/LoginDialog.h"
#include "core/MapStamp.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "core/PrivateFiles.h"
#include "core/Records.h"
#include "discover/WeatherService.h"
#include "im/Conversations.h"
#include "im/ImLink.h"
#include "im/MessageStore.h"
#include "mainwindow/MainWindow.h"
#include "platform/os/TerminationSignals.h"

#include <BuildConfig.h>

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QPointer>
#include <QSettings>
#include <QTranslator>

#include <algorithm>
#include <functional>
#include <utility>

namespace startup {
namespace {

const char *const kImAppKeySetting = "im/appKey";
// The map web service's key is not compiled in: it is a setting of the deployment, and the
// environment variable (what scripts/run.sh passes the demo) wins over it.
const char *const kAmapKeySetting = "amap/webKey";
const char *const kAmapKeyVariable = "NUVARIN_AMAP_KEY";
// The AI bot's key: the build setting, which the key store's entry overrides; the environment
// variable (what scripts/run.sh passes the demo, where the desktop key store may be missing) wins
// over both.
const char *const kAiBotKeyEntry = "ai/botKey";
const char *const kAiBotKeyVariable = "NUVARIN_AI_BOT_KEY";
// The summaries' completion key, read the same way.
const char *const kAiCompletionKeyEntry = "ai/completionKey";
const char *const kAiCompletionKeyVariable = "NUVARIN_AI_COMPLETION_KEY";
constexpr int kMaxNestedModals = 16;

// "app_debug_*.log", matched by hand: a name filter compiles a regular expression, and this runs
// before the first window.
const QLatin1String kDebugLogPrefix("app_debug_");
const QLatin1String kDebugLogSuffix(".log");

bool isDebugLog(const QString &name)
{
    return name.size() >= kDebugLogPrefix.size() + kDebugLogSuffix.size() &&
           name.startsWith(kDebugLogPrefix) && name.endsWith(kDebugLogSuffix);
}

// True once the login dialog was accepted. The dialog is gone on return: nothing of it is shown
// again, and the signed-in window does not carry its pages and pictures. The dialog is built
// before it is mapped, so its first frame shows the sign-in page; the real start does the set-up
// the page does not need once that frame is drawn; tests run the dialog with the set-up done.
bool signIn(const Seams &seams, const std::function<void()> &setUpBehind)
{
    const bool setUpAfterFrame = !seams.runLoginDialog;
    if (!setUpAfterFrame)
        setUpBehind();
    LoginDialog loginDialog(loginServices(NimService::instance()));
    bool setUp = !setUpAfterFrame;
    const auto setUpOnce = [&setUp, &setUpBehind] {
        if (!std::exchange(setUp, true))
            setUpBehind();
    };
    if (setUpAfterFrame)
        new AfterFirstPaint(&loginDialog, setUpOnce);
    qDebug() << "显示登录对话框...";
    const int result =
        seams.runLoginDialog ? seams.runLoginDialog(loginDialog) : loginDialog.exec();
    if (result != QDialog::Accepted)
        return false;
    setUpOnce();
    return true;
}

// The folders of ours outside the settings folder: the data folder, the IM layer's per-instance
// data folders beside it ("<data>_<slot>") and the cache folder.
QStringList dataRoots()
{
    const QFileInfo data(paths::appDataDir());
    QStringList roots = {data.filePath(), paths::cacheDir()};
    const QDir parent = data.dir();
    for (const QString &name :
         parent.entryList({data.fileName() + QStringLiteral("_*")}, QDir::Dirs | QDir::Hidden))
        roots.append(parent.filePath(name));
    return roots;
}

void configureWeather()
{
    QString key = qEnvironmentVariable(kAmapKeyVariable);
    if (key.isEmpty())
        key = QSettings().value(QLatin1String(kAmapKeySetting)).toString();
    WeatherService::instance()->setKey(key);
}

// The environment's key, else the key store's entry, goes into the service's member; without
// either the member stays empty and the build setting applies.
using KeyField = QString &(*)(NimService &);

void configureKey(NimService *service, KeyField member, const char *variable, const char *entry)
{
    const QString fromEnvironment = qEnvironmentVariable(variable);
    if (!fromEnvironment.isEmpty()) {
        member(*service) = fromEnvironment;
        return;
    }
    QPointer<NimService> target(service);
    KeyStore::current().read(QLatin1String(entry),
                             [target, member](bool found, const QString &secret) {
                                 if (target && found && !secret.isEmpty())
                                     member(*target) = secret;
                             });
}

void configureAiBot(NimService *service)
{
    configureKey(
        service, [](NimService &s) -> QString & { return s.aiBotKey; }, kAiBotKeyVariable,
        kAiBotKeyEntry);
    configureKey(
        service, [](NimService &s) -> QString & { return s.aiCompletionKey; },
        kAiCompletionKeyVariable, kAiCompletionKeyEntry);
}

} // namespace

LoginServices loginServices(NimService *service)
{
    LoginServices services;
    services.session = service->session();
    services.account = service->account();
    ImLink *link = service->imLink();
    services.onImSignIn = [link](QObject *context, std::function<void()> slot) {
        QObject::connect(link, &ImLink::loginSuccess, context, std::move(slot));
    };
    Conversations *conversations = service->conversations();
    services.fetchConversations = [conversations] { conversations->fetchConversationList(); };
    return services;
}

bool installQtTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qt_zh_CN"), folder) &&
        !translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        qDebug().noquote() << "[Startup] Qt 中文翻译未找到:" << folder;
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool openDebugLog(const QString &homeDir)
{
    auto *file = new QFile(debugLogPath(homeDir));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        delete file;
        return false;
    }
    return debuglog::install(file);
}

QString debugLogPath(const QString &homeDir)
{
    return homeDir + QStringLiteral("/app_debug_%1.log").arg(QCoreApplication::applicationPid());
}

void endOnTerminationSignals(QApplication &app)
{
    ossignals::onTerminationSignal(&app, [] {
        qDebug() << "收到终止信号，退出程序";
        // The login dialog runs before the application's own loop, where quit() does not reach:
        // end the modal dialogs first, past any refusal of a reject.
        for (int i = 0; i < kMaxNestedModals; ++i) {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                break;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->QDialog::done(QDialog::Rejected);
            else
                modal->close();
        }
        QCoreApplication::quit();
    });
}

void pruneDebugLogs(const QString &homeDir, int keep)
{
    const QString own = QFileInfo(debugLogPath(homeDir)).fileName();
    QFileInfoList logs = QDir(homeDir).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    logs.removeIf([](const QFileInfo &file) { return !isDebugLog(file.fileName()); });
    // Newest first; the name breaks ties so the order is the same on every start.
    std::sort(logs.begin(), logs.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        return ta != tb ? ta > tb : a.fileName() > b.fileName();
    });
    int kept = 0;
    for (const QFileInfo &log : std::as_const(logs)) {
        if (log.fileName() == own || kept < keep) {
            ++kept;
            continue;
        }
        QFile::remove(log.filePath());
    }
}

// The interface asks for the Windows UI font; on Linux the installed CJK family stands in.
void mapWindowsFonts()
{
    const QStringList cjk = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                             QStringLiteral("WenQuanYi Micro Hei"),
                             QLatin1String(darklooks::kEmojiFontFamily)};
    QFont::insertSubstitutions(QLatin1String(palette::kFontFamily), cjk);
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"), cjk);
}

int runWithApplication(QApplication &app, const Seams &seams)
{
    // Messages queued less than a batch window before the end are written as the loop quits, for
    // a second at most: what is not written by then stays unacknowledged, the user's own messages
    // kept beside the store's file for the next start. Once for the application, however often it
    // runs a session.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &MessageStore::instance(),
                     &MessageStore::quit, Qt::UniqueConnection);

    registerRecordMetaTypes();
    mapWindowsFonts();
    DialogStyle::install(app);
    installQtTranslations(app);

    // Handle monitor: a 10-second timer owned by the application object.
    handlemonitor::startHandleMonitor(&app);

    QCoreApplication::setApplicationName(QStringLiteral("Nuvarin"));
    QCoreApplication::setApplicationVersion(buildconfig::appVersion());
    QCoreApplication::setOrganizationName(QStringLiteral("brellon"));
    // The data folders are named after the application, so they are known only now.
    privatefiles::tighten(dataRoots());

    qDebug() << "创建 NimService...";
    // The real start takes the instance slot, and sets the IM layer up in the slot's folder, with
    // the rest of the set-up the sign-in page does not show: after its first frame.
    NimService::setInstanceSlotDeferred(!seams.runLoginDialog);
    NimService *service = NimService::instance();
    NimService::setInstanceSlotDeferred(false);
    service->appKey =
        QSettings().value(kImAppKeySetting, buildconfig::defaultImAppKey()).toString();
    // The message store's trouble is told in the main window (StoreNoticeBar), not on the
    // sign-in dialog, which closes.

    const auto setUpBehind = [service] {
        service->takeInstanceSlot();
        qDebug() << "尝试初始化 NIM SDK...";
        if (service->initSDK())
            qDebug() << "NIM SDK 初始化成功";
        else
            qDebug() << "NIM SDK 初始化失败，将使用HTTP模式";
        QApplication::setWindowIcon(QIcon(QStringLiteral("resources/icons/logo.png")));
        configureWeather();
        configureAiBot(service);
    };
    if (!signIn(seams, setUpBehind)) {
        qDebug() << "用户取消登录，退出程序";
        service->cleanup();
        return 0;
    }
    qDebug() << "登录成功，创建主窗口...";
    MainWindow mainWindow(windowServicesOf(NimService::instance()));
    mainWindow.show();
    return seams.runEventLoop ? seams.runEventLoop() : app.exec();
}

int run(int argc, char **argv)
{
    privatefiles::restrictNewFiles();
    // The font configuration is read while the application object connects to the display; the
    // sign-in page's text needs it. After the line above: a cache it writes is private too.
    FontWarmUp fonts;
    const QString homeDir = paths::appHome();
    QDir().mkpath(homeDir);
    privatefiles::tighten({homeDir});
    openDebugLog(homeDir);
    pruneDebugLogs(homeDir);
    qDebug() << "========== Nuvarin启动 ==========";

    // Crash filter: before the application object, so a crash while it is built is reported too.
    crashreport::installCrashFilter();

    QApplication app(argc, argv);
    fonts.finish();
    mapstamp::installIfAsked(app);
    qDebug() << "QApplication 构造完成";
    KeyStore::setCurrent(std::make_unique<DesktopKeyStore>());
    endOnTerminationSignals(app);
    return runWithApplication(app);
}

} // namespace startup
