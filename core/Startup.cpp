/*
 * Brings the program up in a fixed order: home folder, debug log, crash filter, application
 * object, key store, then the steps that need the application. Those register types, fonts and
 * translations, set the application's names, start the IM service and show the login dialog. An
 * accepted login leads to the main window and the event loop, whose result is the exit code; a
 * cancelled one cleans up the service and returns 0.
 */
#include "core/Startup.h"

#include "core/CrashReport.h"
#include "core/DebugLog.h"
#include "core/DesktopKeyStore.h"
#include "core/HandleMonitor.h"
#include "core/LoginDialog.h"
#include "core/NimService.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "core/Records.h"
#include "im/MessageStore.h"
#include "mainwindow/MainWindow.h"

#include <BuildConfig.h>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

namespace startup {
namespace {

const char *const kImAppKeySetting = "im/appKey";

void openDebugLog(const QString &homeDir)
{
    // applicationPid() is static and works before the application object exists. The process id
    // gives instances running side by side separate logs.
    const QString path =
        homeDir + QStringLiteral("/app_debug_%1.log").arg(QCoreApplication::applicationPid());
    auto *file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        // A log that cannot be opened does not stop the start: no handler is installed and the
        // program goes on.
        delete file;
        return;
    }
    debuglog::install(file);
}

} // namespace

// The interface asks for the Windows UI font; on Linux the installed CJK family stands in.
void mapWindowsFonts()
{
    const QStringList cjk = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                             QStringLiteral("WenQuanYi Micro Hei"),
                             QStringLiteral("Noto Color Emoji")};
    // Qt turns to substitutes only when the named family is not installed, so a machine that has
    // the font keeps it.
    QFont::insertSubstitutions(QLatin1String(palette::kFontFamily), cjk);
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"), cjk);
}

bool installQtTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        qDebug().noquote() << "[Startup] Qt 中文翻译未找到:" << folder;
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

int runWithApplication(QApplication &app, const Seams &seams)
{
    // Messages queued less than a batch window before the end are written as the loop quits.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [] { MessageStore::instance().flush(); });

    registerRecordMetaTypes();
    mapWindowsFonts();
    installQtTranslations(app);

    // Handle monitor: a 10-second timer owned by the application object.
    handlemonitor::startHandleMonitor(&app);

    // A default-constructed QSettings finds its storage by organization and application name, so
    // both are set before the app key is read below.
    QCoreApplication::setApplicationName(QStringLiteral("Nuvarin"));
    QCoreApplication::setApplicationVersion(buildconfig::appVersion());
    QCoreApplication::setOrganizationName(QStringLiteral("brellon"));
    const QIcon windowIcon(QStringLiteral("resources/icons/logo.png"));
    QApplication::setWindowIcon(windowIcon);

    qDebug() << "创建 NimService...";
    NimService *service = NimService::instance();
    service->appKey =
        QSettings().value(kImAppKeySetting, buildconfig::defaultImAppKey()).toString();

    qDebug() << "尝试初始化 NIM SDK...";
    // A failed initialisation is only logged; login goes ahead either way.
    if (service->initSDK())
        qDebug() << "NIM SDK 初始化成功";
    else
        qDebug() << "NIM SDK 初始化失败，将使用HTTP模式";

    LoginDialog loginDialog;
    qDebug() << "显示登录对话框...";
    const int result =
        seams.runLoginDialog ? seams.runLoginDialog(loginDialog) : loginDialog.exec();
    if (result != QDialog::Accepted) {
        qDebug() << "用户取消登录，退出程序";
        service->cleanup();
        return 0;
    }
    qDebug() << "登录成功，创建主窗口...";
    // Declared after loginDialog, so it is destroyed first, and both go before the application
    // object, which the caller owns.
    MainWindow mainWindow;
    mainWindow.show();
    return seams.runEventLoop ? seams.runEventLoop() : app.exec();
}

int run(int argc, char **argv)
{
    const QString homeDir = paths::appHome();
    QDir().mkpath(homeDir);
    openDebugLog(homeDir);
    qDebug() << "========== Nuvarin启动 ==========";

    // Crash filter: before the application object, so a crash while it is built is reported too.
    crashreport::installCrashFilter();

    QApplication app(argc, argv);
    qDebug() << "QApplication 构造完成";
    // Set here and not in runWithApplication, so a caller that enters there keeps the key store it
    // chose.
    KeyStore::setCurrent(std::make_unique<DesktopKeyStore>());
    return runWithApplication(app);
}

} // namespace startup
