#pragma once

#include "core/Records.h"
#include "lanroom/IntranetRecords.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Contacts;
class Conversations;
class ImLink;
class MdnsTransport;
class Session;
class Teams;
namespace mdns {
struct Datagram;
}
namespace teamconvert {
struct RoomView;
}
class QFileInfo;
class QNetworkAccessManager;
class QTcpServer;
class QTcpSocket;
class QTimer;

// The IM services a room rides on: the signed-in user, the IM sign-in, the room's team and its
// members' names, and the conversation rows of the room's teams. Left null, the room has no IM
// link: it is never signed in and its user is empty.
struct IntranetIm
{
    Session *session = nullptr;
    ImLink *imLink = nullptr;
    Teams *teams = nullptr;
    Contacts *contacts = nullptr;
    Conversations *conversations = nullptr;
};

// What a service takes from its surroundings. Left empty, each falls back to the process's own:
// the IM session's user record, the LAN-room cache folder, the system clock, UDP port 5353, the
// host's first suitable IPv4 address, the any-address for the link server and the build's
// intranet API.
struct IntranetSeams
{
    std::function<UserInfo()> identity;
    QString cacheDir;
    std::function<qint64()> clock; // ms since the epoch
    std::function<MdnsTransport *(QObject *parent)> transport;
    std::optional<QString> announcedAddress; // an empty text: no IPv4 address to announce
    qint64 pictureCacheBytes = 0;            // 0: IntranetService::kPictureCacheBytes
    int seenGuidCap = 0;                     // 0: IntranetService::kSeenGuidCap
    qint64 maxBufferedBytes = 0;             // 0: IntranetService::kMaxBufferedBytes
    QHostAddress listenAddress = QHostAddress::Any;
    int tickIntervalMs = 1000; // 0: no timers; the caller drives onTick and onMonitorTick
    QString intranetApiBase;   // ends in "/"; empty: the build's setting
};

// The LAN room: announces this client and finds the others by multicast DNS, keeps the peer table
// and the room's domain, holds TCP links to the peers and the room's messages and history, and
// counts nearby clients for the Discover page while the room is closed.
class IntranetService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(IntranetService)

public:
    // Bounds against floods of names on the multicast group. A room holds a few dozen clients;
    // each needs one cache entry (two when its host name gets an A record of its own).
    static constexpr int kMaxCacheEntries = 256;
    static constexpr int kMaxKnownInstances = 128;
    static constexpr int kMaxMonitorIds = 256;
    static constexpr qint64 kPeerTimeoutMs = 40000;

    // Bounds on the peer links. Every peer holds one link to us, so a room of kMaxKnownInstances
    // clients fits; a few clients may share a host. Our own links are one per peer, bounded by
    // discovery. A link past a bound is closed, unless it comes from the address of a member
    // (a peer whose announced address answered our own link): then a stranger's link makes room
    // for it.
    static constexpr int kMaxAcceptedLinks = 128;
    static constexpr int kMaxLinksPerAddress = 8;
    // Bytes waiting in the links' buffers, all links together: one whole frame of the largest
    // size and 8 MiB for the others. Past it, strangers' links close before the links of members
    // (bound to a known peer, from its announced address, where our own link to it is up; an
    // announcement alone makes no member); among strangers' links,
    // each source address holding data has an equal share, and each of its links an equal part
    // of that; the largest link of the address holding most is closed first, so a sender of a
    // small frame keeps its link however much others hold, from however many links. A stranger
    // who listens at every address it announces passes for members there: among members' links,
    // those of the member proved last (our own link to it up most recently) close first, so the
    // members already in the room keep their frames whatever addresses newcomers hold.
    static constexpr qint64 kMaxBufferedBytes = 40 * 1024 * 1024;
    // A frame begun and not finished within this time closes its link.
    static constexpr qint64 kUnfinishedFrameMs = 10000;
    // What the socket itself buffers before the service takes it.
    static constexpr qint64 kLinkReadChunk = 1024 * 1024;

    static constexpr int kRecentCap = 300;
    static constexpr int kHistoryCap = 1000;
    static constexpr int kSeenGuidCap = 1024;
    // The cache folder's pictures ("lan_", "img_", "sticker_"): beyond this the oldest go first,
    // those still waiting in the outbox last.
    static constexpr qint64 kPictureCacheBytes = 512LL * 1024 * 1024;

    static IntranetService *instance();

    explicit IntranetService(const IntranetIm &im, const IntranetSeams &seams = IntranetSeams(),
                             QObject *parent = nullptr);
    ~IntranetService() override;

    // Replaces the seams; only while neither the room nor the monitor runs.
    bool setSeams(const IntranetSeams &seams);
    // Rides the room on other IM services from now on: the program binds its own to instance().
    void bindIm(const IntranetIm &im);

    // Registry of the IM teams of LAN rooms, per account; isIntranetTeam asks for the account
    // instance() is signed in as.
    static bool isIntranetTeam(const QString &teamId);
    static void addIntranetTeamId(const QString &accountKey, const QString &teamId);
    // Teams the user joined or created from a group card.
    static bool isTeamJoined(const QString &teamId);
    static void markTeamJoined(const QString &teamId);

    // The IM relay (IntranetService_relay.cpp).
    void onTeamMessage(const IntranetRawMsg &msg);
    // True when the relay text was taken (or came from our own account).
    bool onImRelayMessage(const QString &fromAccid, const QString &text);
    // An empty guid: the team message carries no room message.
    IntranetMessage convertTeamMessage(const IntranetRawMsg &raw) const;
    // The bound team's history replaces the room's message lists.
    void onTeamHistoryFetched(const QString &teamId, const QList<IntranetRawMsg> &msgs);
    void recordGroupCard(const IntranetMessage &message);
    // The "serverExtension" of a room message mirrored into the bound IM team.
    static QString buildTeamExtension(const QString &guid, const QString &kind, const QString &text,
                                      bool anon, const QString &nick);

    void start();
    void stop();
    void startMonitor();
    void stopMonitor();

    // Sending (IntranetService_outbox.cpp).
    void sendMessage(const QString &kind, const QString &text, const QString &localImagePath);
    void sendText(const QString &text);
    void sendImage(const QString &localImagePath);
    // The card of a team the user just created for the room.
    void sendGroupCard(const QString &teamId, const QString &teamName, const QString &icon);
    // Stores the bytes in the cache folder and sends them as a picture.
    void sendSticker(const QByteArray &bytes);
    // The picture scaled to fit 1280 and saved as JPEG in the cache folder; empty on failure.
    QString prepareImage(const QByteArray &bytes);
    void setAnonymous(bool on);
    void setMessageStatus(const QString &guid, const QString &status);
    void broadcastMessage(const QString &guid, const QString &kind, const QString &text,
                          const QString &localImagePath, bool anon, const QString &nick, double ts);
    void mirrorToTeam(const QString &guid, const QString &kind, const QString &text,
                      const QString &localImagePath, bool anon, const QString &nick);
    void flushOutbox();
    void loadOutbox();
    void saveOutbox();
    void appendOutbox(const IntranetOutboxItem &item);
    void removeFromOutbox(const IntranetOutboxItem &item);
    void onTeamSendResult(const QString &clientMsgId, bool ok);
    // A team is bound and the IM SDK is logged in.
    bool isTeamBound() const;
    bool anyPeerLinked() const;

    QList<IntranetPeer> teamMemberPeers() const;
    // The LAN-room cache folder, created when missing.
    QString cacheDir() const;

    // One frame to every connected link.
    void broadcastFrame(const QString &json);
    // The one road by which a message enters the room's lists.
    void appendMessage(const IntranetMessage &message);
    // The room's stored messages into recentMessages, beside those in memory.
    void loadHistory(const QString &roomDomain);
    // Removes pictures nothing references and holds the folder under its byte bound.
    void cleanupPictures();

    static QString localIPv4Address();
    // The address announced from the host's addresses, in the order the system lists them.
    static QString chooseIPv4Address(const QList<QHostAddress> &addresses);

    // One datagram of the room's socket (also the entry point of tests and fuzzing).
    void handleMdnsPacket(const QByteArray &datagram, const QString &senderAddress);
    // Each datagram of the monitor's socket, as the transport reads them.
    void readMonitorDatagrams(const QByteArray &datagram);

    bool running = false;
    QString selfAccid;
    QHash<QString, IntranetPeer> peers;
    QList<IntranetPeer> peerList;
    QList<IntranetMessage> recentMessages;
    QList<IntranetMessage> history;
    QList<IntranetOutboxItem> outbox;
    QString domain;
    bool anonymous = false;
    QString anonNick;
    QString boundTeamId;
    QString masterAccid;
    QString networkKey;
    bool ensureRequested = false;
    bool imHooked = false;
    QNetworkAccessManager *httpManager = nullptr;
    bool monitoring = false;
    int lastMonitorCount = -1;
    MdnsTransport *monitorSocket = nullptr;
    QTimer *monitorTimer = nullptr;
    int monitorTickCount = 0;
    QSet<QString> monitorSeenAccids;
    QSet<QString> acknowledgedAccids;
    QHash<QString, qint64> monitorLastSeen;
    QHash<QString, QList<QByteArray>> monitorInstances;
    QSet<QString> seenGuids;
    QStringList seenGuidOrder;
    QTcpServer *tcpServer = nullptr;
    QHash<QTcpSocket *, QByteArray> readBuffers;
    QHash<QTcpSocket *, qint64> frameStartedAt; // links holding part of a frame, since when
    QHash<QTcpSocket *, QString> linkAccids;
    QHash<QString, QTcpSocket *> outgoingLinks;
    // The order in which each peer's own link first came up, while the peer stays known.
    QHash<QString, quint64> provedOrder;
    quint64 proofSerial = 0;
    MdnsTransport *mdnsSocket = nullptr;
    QTimer *tickTimer = nullptr;
    int tickCount = 0;
    QSet<QString> knownInstances;
    QHash<QString, MdnsRecord> mdnsRecords;

signals:
    void peersChanged(QList<IntranetPeer> peers);
    void messagesChanged();
    void messageStatusChanged(QString guid);
    void runningChanged(bool running);
    void teamOperationMessage(QString text);
    void openTeamChat(QString teamId);
    void joinTeamResult(QString teamId, bool joined);
    void monitorPeerCountChanged(int count);

public slots:
    void onTick();
    void onMdnsReady(const QByteArray &datagram, const QString &senderAddress);
    void onTcpConnection();
    void onMonitorTick();

private:
    // The IM session's account, whatever identity the seams give.
    QString ownAccount() const;
    UserInfo userInfo() const;
    bool imSignedIn() const;
    // The name the user posts under: the anonymous one while anonymity is on.
    QString postingNick();
    qint64 now() const;
    MdnsTransport *openTransport();
    static void closeTransport(MdnsTransport *&transport);
    QString announcedAddress() const;

    // Discovery (IntranetService_discovery.cpp).
    void sendMdnsQuery(const QStringList &names, const QList<int> &types);
    void sendMdnsResponse(const QByteArray &query, int ownerOffset);
    int firstMatchingQuestion(const mdns::Datagram &packet) const;
    void storeRecords(const QByteArray &datagram, const mdns::Datagram &packet,
                      const QString &senderAddress, qint64 now, QSet<QString> &touched);
    void learnInstance(const QString &instance);
    MdnsRecord *cacheEntry(const QString &owner, qint64 now);
    void purgeExpiredRecords(qint64 now);
    bool applyCache(const QSet<QString> &touched, qint64 now);
    void rebuildPeerList();
    // The room's domain from the bound team, else from the peers; a change loads its history.
    QString currentDomain() const;
    void settleDomain();
    static void sortByAccid(QList<IntranetPeer> &list);

    // Monitor mode (IntranetService_monitor.cpp).
    void teardownMonitor();
    void updateMonitorCount();
    void sendMonitorQuery(const QString &name, quint16 type);

    // Peer links (IntranetService_links.cpp).
    void connectToPeer(const IntranetPeer &peer);
    void onLinkReadyRead(QTcpSocket *socket);
    void onLinkClosed(QTcpSocket *socket);
    void markPeerLinked(const QString &accid);
    void markPeerUnlinked(const QString &accid, QTcpSocket *closingSocket);
    void sendLinkControl(const QString &type, qint64 nowMs);
    void pingLinks(qint64 nowMs);
    void closeLinks();
    void releaseLink(QTcpSocket *socket);
    bool admitLink(const QTcpSocket *socket) const;
    bool makeRoomForMember(const QTcpSocket *socket);
    qint64 bufferedBytes() const;
    void closeLinksOverTheirShare();
    // The largest strangers' link of the address whose strangers' links hold the most.
    QTcpSocket *strangersLargestLink() const;
    void closeStalledFrames(qint64 nowMs);

    // Receiving and the room history (IntranetService_history.cpp).
    void hookImService();
    void handlePeerMessage(const IntranetWireMsg &msg, QTcpSocket *link);
    bool rememberGuid(const QString &guid);
    QString storePicture(const QString &guid, const QByteArray &bytes);
    enum class HistoryFile { Missing, Unreadable, Read };
    QList<IntranetMessage> readHistoryFile(HistoryFile *state = nullptr) const;
    void rememberStoredHistory(const QFileInfo &file, const QList<IntranetMessage> &items) const;
    void saveHistory();
    // Messages of one domain move to another, in both lists and in the history file.
    void adoptMessages(const QString &from, const QString &to);

    // What the relay's conversions need of the room and of the IM service.
    teamconvert::RoomView roomView() const;

    // Room binding (IntranetService_binding.cpp).
    void bindIntranetGroup();
    void myRooms();
    void resetBinding();

    IntranetIm m_im;
    IntranetSeams m_seams;
    // The history file's items as last written or read, and the file's size and time then.
    struct StoredHistory
    {
        QList<IntranetMessage> items;
        qint64 size = -1;
        QDateTime modified;
    };
    mutable StoredHistory m_storedHistory;
    // Outbox entries mirrored into the IM team and not answered yet; kept in memory only, so a
    // restart mirrors them again under the same client id.
    QSet<QString> m_mirrorsInFlight;

    // ---- Room binding to an IM team (IntranetService_binding.cpp, IntranetService_join.cpp,
    // registry lists in IntranetService_registry.cpp) ----
public:
    using IntraCallback = std::function<void(int code, const QJsonValue &data)>;
    // One request to the intranet API; done runs once, code -1 and null data on any failure.
    void intraHttp(const QString &method, const QString &path, const QJsonObject &body,
                   const IntraCallback &done, bool withAuth);
    // The bound team's last messages, answered through the IM service.
    void fetchTeamHistory();
    // The join button of a group card.
    void requestJoinTeam(const QString &teamId);

    // Room teams (from "room/ensure" and "my-rooms") per account. The stale-team step drops
    // only these.
    static QStringList intranetTeamIds(const QString &accountKey);
    static void removeIntranetTeamId(const QString &accountKey, const QString &teamId);
    // Teams of group cards the account joined or created; never dropped by the binding.
    static QStringList cardTeamIds(const QString &accountKey);
    static void addCardTeamId(const QString &accountKey, const QString &teamId);
    // Either list holds the team (exact comparison).
    static bool hasIntranetTeamId(const QString &accountKey, const QString &teamId);

    static constexpr int kIntranetTimeoutMs = 10000;
    static constexpr int kTeamHistoryCount = 50;

private:
    void onEnsureAnswer(int code, const QJsonValue &data);
    void onMyRoomsAnswer(const QString &account, int code, const QJsonValue &data);
    void onJoinAnswer(const QString &teamId, bool ok, int code);
    void bindTeam(const QString &teamId);
    void fetchTeamMembers(const QString &teamId);
    void dropStaleTeams(const QString &keepTeamId);
    void forgetTeam(const QString &teamId);
    QString intranetUrl(const QString &path) const;
    // The picture's canonical path when it lies inside the cache folder, else empty: the send
    // path reads no other file.
    QString pictureInCache(const QString &path) const;
    // ---- end of the room binding ----
};
