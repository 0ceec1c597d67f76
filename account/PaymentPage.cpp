/*
 * Writes the pay text of an order as an HTML file in a folder kept for the user alone. write()
 * prepares the folder, opens a file under an unused name, writes the page and only then removes
 * the older ones. A failure at any step is logged and gives an empty path.
 */
#include "account/PaymentPage.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace paymentpage {

namespace {

const QString kPrefix = QStringLiteral("brellonpay_");
const QString kSuffix = QStringLiteral(".html");
constexpr int kMaxNameTries = 100;
constexpr QFile::Permissions kFolderMode =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;

bool makePrivateFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // Checked first, because isDir() and setPermissions() below would follow the link to its
    // target.
    if (info.isSymLink())
        return false;
    if (!info.exists()) {
        // Only the parents are made here; the folder itself is made next, with its own mode.
        QDir().mkpath(info.absolutePath());
        // mkdir() also fails when something else has just made the folder, which is fine as long
        // as it is a directory.
        if (!QDir().mkdir(folder, kFolderMode) && !QFileInfo(folder).isDir())
            return false;
    }
    // A folder that was already there gets the private mode too.
    return QFileInfo(folder).isDir() && QFile::setPermissions(folder, kFolderMode);
}

// Opens a new file under the first free name; never one that already exists.
bool openNew(QFile &file, const QString &folder, qint64 msecs)
{
    // For 1000 the names tried are "brellonpay_1000.html", "brellonpay_1000_2.html" and so on up
    // to "_100".
    const QString stem = folder + QLatin1Char('/') + kPrefix + QString::number(msecs);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        file.setFileName(n == 1 ? stem + kSuffix : QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(kSuffix));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text, kFileMode))
            return true;
        // The name is free and the open still failed, so other names would not help.
        if (!QFileInfo::exists(file.fileName()))
            return false;
    }
    return false;
}

void removeOlderPages(const QString &folder, const QString &keep)
{
    const QDir dir(folder);
    const QStringList pages =
        dir.entryList({kPrefix + QLatin1Char('*') + kSuffix}, QDir::Files | QDir::System);
    for (const QString &name : pages) {
        // The listing gives bare names, so keep must be a file name without its folder.
        if (name != keep)
            QFile::remove(dir.filePath(name));
    }
}

} // namespace

QByteArray html(const QString &payInfo)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><title>支付</title>"
                          "</head><body>%1</body></html>")
        .arg(payInfo)
        .toUtf8();
}

QString write(const QString &folder, const QString &payInfo, qint64 msecs)
{
    if (!makePrivateFolder(folder)) {
        qWarning().noquote() << "[Payment] 支付页面目录不可用";
        return QString();
    }
    QFile file;
    if (!openNew(file, folder, msecs)) {
        qWarning().noquote() << "[Payment] 支付页面无法创建:" << file.errorString();
        return QString();
    }
    const QByteArray bytes = html(payInfo);
    // A short write or a failed flush both count as failure; closing may add an error, hence the
    // second check below.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        qWarning().noquote() << "[Payment] 支付页面写入失败:" << file.errorString();
        // No half-written page is left behind.
        file.remove();
        return QString();
    }
    removeOlderPages(folder, QFileInfo(file.fileName()).fileName());
    return file.fileName();
}

} // namespace paymentpage
