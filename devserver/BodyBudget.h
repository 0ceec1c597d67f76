#pragma once

#include <QByteArray>
#include <QHash>

// What unfinished request bodies hold in memory, charged by the bytes that came (never by what
// a head announces), and per account across all its tokens. Bodies without an account have a
// small share of their own; past it, the one silent longest makes way. Past the total, the
// account holding the most makes way; a body of that account itself is refused instead.
class BodyBudget
{
public:
    // A body under way that can be given up to make room.
    class Holder
    {
    public:
        virtual ~Holder() = default;
        // Ends the body with `status` and calls end(): nothing of it stays charged.
        virtual void dropBody(int status) = 0;
    };

    struct Caps
    {
        qint64 inMemory = 64 * 1024 * 1024;
        qint64 openInMemory = 2 * 1024 * 1024; // bodies of no account
        int unfinishedPerAccount = 3;
    };

    void setCaps(const Caps &caps) { m_caps = caps; }
    const Caps &caps() const { return m_caps; }

    // A body of `account` ("": none) begins; false when the account has as many unfinished as
    // it may.
    bool begin(Holder *holder, const QByteArray &account);
    // `bytes` more of `holder`'s body are held in memory; false when it is refused, nothing
    // charged then.
    bool charge(Holder *holder, qint64 bytes);
    void end(Holder *holder);

    qint64 inMemory() const { return m_inMemory; }
    // The most held at once since the start.
    qint64 mostInMemory() const { return m_most; }
    qint64 heldBy(const QByteArray &account) const { return m_held.value(account); }
    int unfinished() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        QByteArray account;
        qint64 held = 0;
        quint64 lastCharge = 0;
    };

    bool makeRoom(Holder *holder, qint64 bytes);
    Holder *quietestOpen(const Holder *except) const;
    Holder *largestOf(const QByteArray &account) const;
    QByteArray holdingMost() const;
    void drop(Holder *holder);

    Caps m_caps;
    QHash<Holder *, Entry> m_entries;
    QHash<QByteArray, int> m_unfinished; // by account
    QHash<QByteArray, qint64> m_held;    // by account
    qint64 m_inMemory = 0;
    qint64 m_most = 0;
    quint64 m_charges = 0;
};
