#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What the stand-in's IM service keeps, in one SQLite file (WAL): the back end's session tokens,
// its accounts' profiles and uploaded pictures, name cards, friendships, teams and members, every
// message, each account's inbox (the ordered pushes it is owed), how far each device of an account
// has acknowledged its inbox, the replies already given to client frames, the signalling channels
// and each account's recent sessions. Records are JSON objects with the keys the IM layer uses.
// Everything written inside begin()/commit() lands together or not at all.
class ImStore
{
public:
    struct InboxEntry
    {
        qint64 seq = 0;
        QString kind;
        QJsonObject data;
    };

    // path ":memory:" keeps nothing on disk.
    explicit ImStore(const QString &path);
    ~ImStore();
    ImStore(const ImStore &) = delete;
    ImStore &operator=(const ImStore &) = delete;
    bool isOpen() const { return m_open; }

    void begin();
    void commit();

    // Back-end sessions: token -> the account's IM id.
    void addSession(const QString &token, const QString &accid);
    void removeSession(const QString &token);
    QList<QPair<QString, QString>> sessions() const;

    // Name cards ("accid", "name", "icon_url", "signature", "gender").
    void putCard(const QJsonObject &card, bool onlyIfMissing = false);
    QJsonObject card(const QString &accid) const; // empty when unknown

    // A back-end account's profile as its profile routes last changed it: the fields, and its
    // password as a salted digest (both empty while the password is the one it started with).
    struct Profile
    {
        QJsonObject fields;
        QByteArray passwordSalt;
        QByteArray passwordDigest;
    };
    void putProfile(const QString &accid, const Profile &profile);
    Profile profile(const QString &accid) const; // empty when none was kept
    QHash<QString, Profile> profiles() const;    // by accid

    // Pictures uploaded to the back end, by the name it serves them under.
    void putPicture(const QString &name, const QByteArray &bytes);
    QList<QPair<QString, QByteArray>> pictures() const;

    void addFriendship(const QString &a, const QString &b);
    QStringList friendsOf(const QString &accid) const;

    // Teams: information objects and members ("tid", "accid", "nick", "type", ...).
    void putTeam(const QString &tid, const QJsonObject &info, bool onlyIfMissing = false);
    QJsonObject team(const QString &tid) const;
    void putMember(const QString &tid, const QJsonObject &member, bool onlyIfMissing = false);
    void removeMember(const QString &tid, const QString &accid);
    QJsonArray members(const QString &tid) const;
    QStringList teamsOf(const QString &accid) const;
    QString newTeamId();

    // Messages, named by sender and client message id; the stored form carries "server_msg_id".
    QJsonObject message(const QString &from, const QString &clientId) const;
    qint64 addMessage(const QJsonObject &message);
    void markRecalled(const QString &from, const QString &clientId);
    // A session's stored messages that are not recalled, as the IM layer's history query asks
    // for them: one-to-one between account and id, or the team id's.
    struct HistoryQuery
    {
        QString account;
        int type = 0;
        QString id;
        qint64 fromTime = 0; // 0: no lower bound; else time >= fromTime
        qint64 endTime = 0;  // 0: no upper bound; else time < endTime
        qint64 excludedServerId = 0;
        bool oldestFirst = false;
        int limit = 0;
    };
    QList<QJsonObject> history(const HistoryQuery &query) const;

    // The inbox's messages after seq, counted by their "to_type", "from_id" and "to_accid",
    // without loading them.
    struct OwedCount
    {
        int type = 0;
        QString from;
        QString to;
        int count = 0;
    };
    QList<OwedCount> owedMessages(const QString &account, qint64 seq) const;

    // Who may join a team: an account invited, or one that asked and waits for the owner.
    enum class TeamRequest { Invitation, Application };
    void addTeamRequest(const QString &tid, const QString &accid, TeamRequest kind);
    // False when there was no such request; it is gone afterwards either way.
    bool takeTeamRequest(const QString &tid, const QString &accid, TeamRequest kind);

    qint64 appendInbox(const QString &account, const QString &kind, const QJsonObject &data);
    // At most `limit` entries, and none past the one that brings their data to `bytes`.
    QList<InboxEntry> inboxAfter(const QString &account, qint64 seq, int limit, qint64 bytes) const;
    qint64 lastInboxSeq(const QString &account) const;

    // How far a device acknowledged its account's inbox; -1 for a device never seen.
    qint64 deviceAcked(const QString &account, const QString &device) const;
    void setDeviceAcked(const QString &account, const QString &device, qint64 seq);
    // The furthest any device of the account acknowledged; 0 when none.
    qint64 accountAcked(const QString &account) const;

    bool reply(const QString &account, const QString &frameId, QJsonObject *out) const;
    void putReply(const QString &account, const QString &frameId, const QJsonObject &reply);

    // Each account's recent sessions, in the IM layer's session keys ("id", "type", "unread_count",
    // "msg_timetag", "msg_type", "msg_content", "stick_top", "mute"); newest first.
    QJsonObject recent(const QString &account, int type, const QString &id) const;
    void putRecent(const QString &account, const QJsonObject &session);
    void removeRecent(const QString &account, int type, const QString &id);
    QList<QJsonObject> recents(const QString &account) const;

    // Files of messages, by the id the server gave them, and the accounts that may read each: its
    // owner, and the receivers of the messages that named it.
    // A file is unsent until a message names it; one unsent too long is removed.
    void addFile(const QString &id, const QString &owner, qint64 size, const QString &md5,
                 qint64 created);
    void markFileSent(const QString &id);
    qint64 unsentFileBytes(const QString &owner) const;
    QStringList unsentFilesBefore(qint64 time) const;
    void removeFile(const QString &id);
    void allowFile(const QString &id, const QString &accid);
    bool mayReadFile(const QString &id, const QString &accid) const;

    QJsonObject channel(const QString &id) const; // empty when unknown
    void putChannel(const QString &id, const QJsonObject &channel);
    void removeChannel(const QString &id);
    QList<QJsonObject> channels() const;

private:
    QString m_connection;
    bool m_open = false;
};
