/*
 * Accounts for request bodies held in memory, per holder, per account and in total. A holder calls
 * begin(), then charge() before it keeps more bytes, and end() when done. When a charge does not
 * fit, makeRoom() drops other holders' bodies or refuses it. An empty account name stands for the
 * open requests, which share a cap of their own.
 */
#include "devserver/BodyBudget.h"

#include <algorithm>

bool BodyBudget::begin(Holder *holder, const QByteArray &account)
{
    // Only named accounts are refused here; open requests are counted but limited by memory alone.
    if (!account.isEmpty() && m_unfinished.value(account) >= m_caps.unfinishedPerAccount)
        return false;
    ++m_unfinished[account];
    m_entries.insert(holder, Entry{account, 0, ++m_charges});
    return true;
}

bool BodyBudget::charge(Holder *holder, qint64 bytes)
{
    const auto it = m_entries.constFind(holder);
    if (it == m_entries.constEnd() || !makeRoom(holder, bytes))
        return false;
    // Looked up again, because makeRoom() may have removed other entries since the iterator was
    // taken.
    Entry &entry = m_entries[holder];
    entry.held += bytes;
    entry.lastCharge = ++m_charges;
    m_held[entry.account] += bytes;
    m_inMemory += bytes;
    m_most = std::max(m_most, m_inMemory);
    return true;
}

void BodyBudget::end(Holder *holder)
{
    const auto it = m_entries.find(holder);
    if (it == m_entries.end())
        return;
    m_inMemory -= it->held;
    if ((m_held[it->account] -= it->held) <= 0)
        m_held.remove(it->account);
    if (--m_unfinished[it->account] <= 0)
        m_unfinished.remove(it->account);
    m_entries.erase(it);
}

bool BodyBudget::makeRoom(Holder *holder, qint64 bytes)
{
    const QByteArray account = m_entries.value(holder).account;
    // With a cap of 100, 80 held and 30 asked, open bodies go, longest without a charge first,
    // until at most 70 remain.
    while (account.isEmpty() && m_held.value(account) + bytes > m_caps.openInMemory) {
        Holder *quietest = quietestOpen(holder);
        if (!quietest)
            return false;
        drop(quietest);
    }
    while (m_inMemory + bytes > m_caps.inMemory) {
        const QByteArray most = holdingMost();
        // A caller whose own account holds the most is refused, so it cannot push out smaller
        // ones.
        Holder *largest = most == account ? nullptr : largestOf(most);
        if (!largest)
            return false;
        drop(largest);
    }
    return true;
}

BodyBudget::Holder *BodyBudget::quietestOpen(const Holder *except) const
{
    Holder *quietest = nullptr;
    quint64 oldest = 0;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        // Dropping a holder with nothing held would free no room.
        if (it.key() == except || !it->account.isEmpty() || it->held == 0)
            continue;
        if (!quietest || it->lastCharge < oldest) {
            quietest = it.key();
            oldest = it->lastCharge;
        }
    }
    return quietest;
}

BodyBudget::Holder *BodyBudget::largestOf(const QByteArray &account) const
{
    Holder *largest = nullptr;
    qint64 most = 0;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->account == account && it->held > most) {
            largest = it.key();
            most = it->held;
        }
    }
    return largest;
}

QByteArray BodyBudget::holdingMost() const
{
    QByteArray most;
    qint64 bytes = -1;
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it) {
        if (it.value() > bytes) {
            most = it.key();
            bytes = it.value();
        }
    }
    return most;
}

void BodyBudget::drop(Holder *holder)
{
    holder->dropBody(503);
    // A second end() finds no entry and changes nothing; the removal also lets makeRoom()'s loops
    // come to an end.
    end(holder); // in case the holder did not
}
