/*
 * Replaces files through QSaveFile, whose temporary file takes the target's place at commit(), and
 * reads JSON files. Both writers give up before commit() on a short write, so the old content
 * stays. readJson() tells a missing file, which is normal, from a damaged one, which it has moved
 * aside.
 */
#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace atomicfile {

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Unbuffered, so a short write (disk full, size limit) shows here: a buffered QSaveFile
    // flushes at commit and lets a short write through as success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool copy(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        // The loop saw more data to come, so an empty chunk means a failed read; a commit would
        // replace the target with a truncated copy.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

JsonRead readJson(const QString &path, QJsonValue::Type expected)
{
    JsonRead result;
    QByteArray bytes;
    const Read found = read(path, &bytes);
    if (found == Read::Missing)
        return result;
    // An unreadable file gets a null document, which fails both checks below and so counts as
    // damaged.
    const QJsonDocument document =
        found == Read::Whole ? QJsonDocument::fromJson(bytes) : QJsonDocument();
    if ((expected == QJsonValue::Array && document.isArray()) ||
        (expected == QJsonValue::Object && document.isObject())) {
        result.document = document;
        return result;
    }
    result.damaged = true;
    result.keptAs = keepAside(path);
    return result;
}

QString keptAsideText(const QString &file, const QString &keptAs)
{
    return file + QStringLiteral("无法读取，已另存为 ") + QDir::toNativeSeparators(keptAs);
}

} // namespace atomicfile
