/*
 * Incoming bytes pile up in one buffer. feed() takes whole lines off its front, has each reduced
 * to its answer text and passes that through keep(), which counts it against the answer's bound.
 * m_tooLong is the shared stop flag: once it is set, feed() ignores its input until reset().
 */
#include "ai/AiEventDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The UTF-8 length of the character starting at `at` (two units for a surrogate pair).
int utf8Bytes(const QString &text, qsizetype at, int *units)
{
    const char16_t u = text.at(at).unicode();
    *units = 1;
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    // A surrogate without its partner is counted alone, as one unit of 3 bytes.
    if (QChar::isHighSurrogate(u) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    return 3;
}

} // namespace

QStringList AiEventDecoder::feed(QByteArrayView bytes)
{
    QStringList fragments;
    if (m_tooLong)
        return fragments;
    m_buffer.append(bytes);
    // Lines are taken by offset and the buffer shortened once: a chunk of many lines stays linear,
    // and a line that grows over many chunks is searched only in its new bytes.
    qsizetype start = 0;
    while (!m_tooLong) {
        // After 10 bytes without a line feed m_scanned is 10, so the next call searches from the
        // 11th byte on; once a line is found, start takes over.
        const qsizetype lineEnd = m_buffer.indexOf('\n', std::max(start, m_scanned));
        if (lineEnd < 0)
            break;
        m_scanned = 0;
        if (lineEnd - start > kMaxLineBytes) {
            end();
            return fragments;
        }
        const QString fragment =
            keep(fragmentOf(QByteArrayView(m_buffer.constData() + start, lineEnd - start)));
        if (!fragment.isEmpty())
            fragments.append(fragment);
        start = lineEnd + 1;
    }
    // What keep() let through of the last fragment is already in the list, so the caller still
    // gets the part that fitted.
    if (m_tooLong) {
        end();
        return fragments;
    }
    m_buffer.remove(0, start);
    m_scanned = m_buffer.size();
    if (m_buffer.size() > kMaxLineBytes)
        end();
    return fragments;
}

void AiEventDecoder::reset()
{
    m_buffer.clear();
    m_scanned = 0;
    m_answerBytes = 0;
    m_tooLong = false;
}

void AiEventDecoder::end()
{
    m_tooLong = true;
    m_buffer.clear();
    m_buffer.squeeze();
    m_scanned = 0;
}

QString AiEventDecoder::keep(const QString &fragment)
{
    qsizetype at = 0;
    while (at < fragment.size()) {
        int units = 1;
        const int bytes = utf8Bytes(fragment, at, &units);
        // With 2 bytes left, a 3-byte character does not fit and the text before it is returned.
        // An answer that fills the bound exactly is not cut.
        if (m_answerBytes + bytes > m_maxAnswerBytes) {
            m_tooLong = true;
            return fragment.left(at);
        }
        m_answerBytes += bytes;
        at += units;
    }
    return fragment;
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
