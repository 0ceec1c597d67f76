#include "devserver/RequestHead.h"

#include <algorithm>

namespace {

constexpr int kMaxLengthDigits = 18; // stays inside qint64

bool isPlainDecimal(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > kMaxLengthDigits)
        return false;
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A header name: visible characters with neither a separator nor a space among them.
bool isToken(const QByteArray &name)
{
    static const QByteArray separators = QByteArrayLiteral("()<>@,;:\\\"/[]?={} \t");
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return c > ' ' && c < 127 && !separators.contains(c);
    });
}

bool listHas(const QByteArray &value, const QByteArray &token)
{
    const QList<QByteArray> items = value.split(',');
    return std::any_of(items.begin(), items.end(), [&token](const QByteArray &item) {
        return item.trimmed().compare(token, Qt::CaseInsensitive) == 0;
    });
}

struct Seen
{
    int lengths = 0;
    int encodings = 0;
    int upgrades = 0;
    bool websocket = false;
    bool connectionUpgrade = false;
};

// One header line of `head`; false when it cannot be read one way.
bool readHeader(const QByteArray &line, RequestHead &head, Seen &seen)
{
    // A folded line continues the one before it for some readers and not for others.
    if (line.startsWith(' ') || line.startsWith('\t'))
        return false;
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = line.left(colon);
    if (colon <= 0 || !isToken(name))
        return false;
    const QByteArray value = line.mid(colon + 1).trimmed();
    head.headers.append({name, value});
    const QByteArray lower = name.toLower();
    if (lower == "content-length") {
        head.contentLength = value.toLongLong();
        return isPlainDecimal(value) && ++seen.lengths == 1;
    }
    if (lower == "transfer-encoding") {
        // Only a lone "chunked" is read the same way by everyone.
        head.chunked = true;
        return ++seen.encodings == 1 && value.compare("chunked", Qt::CaseInsensitive) == 0;
    }
    if (lower == "upgrade") {
        seen.websocket = value.compare("websocket", Qt::CaseInsensitive) == 0;
        return ++seen.upgrades == 1;
    }
    if (lower == "connection")
        seen.connectionUpgrade = seen.connectionUpgrade || listHas(value, "upgrade");
    else if (lower == "authorization" && value.startsWith("Bearer "))
        head.bearer = value.mid(7).trimmed();
    return true;
}

QByteArray pathOf(const QByteArray &target)
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

} // namespace

bool RequestHead::hasBareLineEnd(const QByteArray &bytes, qsizetype from)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n' && (i == 0 || bytes.at(i - 1) != '\r'))
            return true;
        if (bytes.at(i) == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) != '\n')
            return true;
    }
    return false;
}

RequestHead RequestHead::read(const QByteArray &bytes, const QByteArray &upgradePath)
{
    RequestHead head;
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &line : lines)
        line.chop(1); // its CR
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    head.method = requestLine.value(0);
    head.target = requestLine.value(1);
    head.ambiguous = hasBareLineEnd(bytes, 0) || requestLine.size() != 3 || head.method.isEmpty() ||
                     head.target.isEmpty() || !requestLine.at(2).startsWith("HTTP/1.");
    Seen seen;
    // The head ends in an empty line, and split() adds one more after it.
    for (qsizetype i = 1; i + 2 < lines.size() && !head.ambiguous; ++i)
        head.ambiguous = !readHeader(lines.at(i), head, seen);
    // A body both chunked and counted can be read two ways.
    if (head.chunked && head.contentLength >= 0)
        head.ambiguous = true;
    if (seen.upgrades > 0) {
        const bool bodyless = !head.chunked && head.contentLength <= 0;
        head.upgrade = seen.websocket && seen.connectionUpgrade && bodyless &&
                       head.method == "GET" && !upgradePath.isEmpty() &&
                       pathOf(head.target) == upgradePath;
        // Any other upgrade is one the HTTP server behind may or may not take.
        head.ambiguous = head.ambiguous || !head.upgrade;
    }
    return head;
}
