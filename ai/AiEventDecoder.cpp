#include "ai/AiEventDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QStringList AiEventDecoder::feed(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    QStringList fragments;
    // Lines are taken by offset and the buffer shortened once: a chunk of many lines stays linear.
    qsizetype start = 0;
    while (start < m_buffer.size()) {
        const qsizetype end = m_buffer.indexOf('\n', start);
        if (end < 0)
            break;
        const QString fragment =
            fragmentOf(QByteArrayView(m_buffer.constData() + start, end - start));
        if (!fragment.isEmpty())
            fragments.append(fragment);
        start = end + 1;
    }
    m_buffer.remove(0, start);
    return fragments;
}

QString AiEventDecoder::fragmentOf(QByteArrayView line)
{
    const QString text = QString::fromUtf8(line).trimmed();
    if (!text.startsWith(QLatin1String("data:")))
        return QString();
    const QString payload = text.mid(5).trimmed();
    if (payload == QLatin1String("[DONE]"))
        return QString();
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    if (!document.isObject())
        return QString();
    const QJsonArray choices = document.object().value(QLatin1String("choices")).toArray();
    if (choices.isEmpty())
        return QString();
    return choices.first()
        .toObject()
        .value(QLatin1String("delta"))
        .toObject()
        .value(QLatin1String("content"))
        .toString();
}
