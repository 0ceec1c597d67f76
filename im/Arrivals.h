#pragma once

#include "core/Records.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>

class SlicedBuild;

// What the announcement asks of the store that keeps received messages.
struct ArrivalsSeams
{
    // Whether a store keeps received messages now and will tell which of their rows are new.
    std::function<bool()> storeKeeps = [] { return false; };
    // Runs `kept` once what was queued before is written; the store tells the new rows of a batch
    // (freshRowsWritten) before it calls the batch kept.
    std::function<void(std::function<void()> kept)> whenKept = [](std::function<void()>) {};
};

// Announces each new message once: one made here at once; a received one once the store wrote it
// as a row it did not hold, so one the IM server hands on again after a restart, stored already,
// is announced once; at once when no store keeps messages. Announcements go in the order the
// messages came, a slice a frame: a burst's batch is thousands of rows.
class Arrivals : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Arrivals)

public:
    explicit Arrivals(const ArrivalsSeams &seams, QObject *parent = nullptr);

    // A message for the chat: `madeHere` an own record made by this run, else a received one.
    void take(const MessageInfo &message, bool madeHere);
    // The store wrote these rows (MessageStore::rowKey) as rows it did not hold.
    void freshRowsWritten(const QStringList &rowKeys);
    // The IM sign-out: what waits is dropped unannounced (its pushes stay unacknowledged, so the
    // IM server hands them on again).
    void drop();

signals:
    void announced(const MessageInfo &message);

private:
    // The store kept what came up to `order`: what it did not call new it held already.
    void keptUpTo(quint64 order);
    // Held messages that came in up to `order` and were not called new: the store held them.
    void forgetUpTo(quint64 order);
    // A step: the first of the rows called new, in the order they came.
    void announceNext();

    const ArrivalsSeams m_seams;
    // Received messages waiting for the store's word, by MessageStore::rowKey, and the order
    // they came in.
    struct Waiting
    {
        quint64 order = 0;
        MessageInfo message;
        bool fresh = false; // the store called its row new
    };
    QHash<QString, Waiting> m_waiting;
    std::deque<std::pair<quint64, QString>> m_arrivalOrder;
    quint64 m_arrivals = 0;
    // The rows called new and not announced yet, by the order they came in.
    std::map<quint64, QString> m_freshOrder;
    // The keep step queued last, while no mark was queued behind it: later keeps join it.
    std::shared_ptr<quint64> m_openKeep;
    SlicedBuild *m_steps = nullptr;
};
