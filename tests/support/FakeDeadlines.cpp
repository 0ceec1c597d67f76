/*
 * Installs a deadline timer in replyguard that only records: each deadline becomes an entry in
 * m_started, updated by its reply's signals, and its expire callback waits for pass().
 */
#include "support/FakeDeadlines.h"

#include "core/ReplyGuard.h"

#include <QNetworkReply>

namespace testsupport {

FakeDeadlines::FakeDeadlines()
{
    replyguard::setDeadlineTimer(
        [this](QNetworkReply *reply, int deadlineMs, std::function<void()> expire) {
            const std::size_t index = m_started.size();
            m_started.push_back({reply, reply->url().path(), deadlineMs, 0, 0, std::move(expire)});
            // The lambdas capture the index, since a later push_back may move the entries.
            QObject::connect(
                reply, &QNetworkReply::downloadProgress, &m_context,
                [this, index](qint64 received, qint64) { m_started[index].received = received; });
            QObject::connect(reply, &QNetworkReply::finished, &m_context, [this, index, reply] {
                m_started[index].peakBuffered = replyguard::peakBufferedBytes(reply);
            });
        });
}

FakeDeadlines::~FakeDeadlines()
{
    // The installed callback captures this, so it must be replaced before the object goes.
    replyguard::setDeadlineTimer({});
}

int FakeDeadlines::indexOf(const QString &path) const
{
    for (std::size_t i = 0; i < m_started.size(); ++i) {
        if (m_started[i].path.endsWith(path))
            return int(i);
    }
    return -1;
}

void FakeDeadlines::pass(int index)
{
    // at() throws for the -1 that indexOf returns when nothing matches.
    m_started.at(index).expire();
}

} // namespace testsupport
