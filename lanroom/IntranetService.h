#pragma once

#include "core/Records.h"
#include "lanroom/IntranetRecords.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class MdnsTransport;
namespace mdns {
struct Datagram;
}
class QNetworkAccessManager;
class QTcpServer;
class QTcpSocket;
class QTimer;

// What a service takes from its surroundings. Left empty, each falls back to the process's own:
// the IM service's user record, the LAN-room cache folder, the system clock, UDP port 5353, the
// host's first suitable IPv4 address and the any-address for the link server.
struct IntranetSeams
{
    std::function<UserInfo()> identity;
    QString cacheDir;
    std::function<qint64()> clock; // ms since the epoch
    std::function<MdnsTransport *(QObject *parent)> transport;
    std::optional<QString> announcedAddress; // an empty text: no IPv4 address to announce
    QHostAddress listenAddress = QHostAddress::Any;
    int tickIntervalMs = 1000; // 0: no timers; the caller drives onTick and onMonitorTick
};

// The LAN room: announces this client and finds the others by multicast DNS, keeps the peer table
// and the room's domain, and counts nearby clients for the Discover page while the room is closed.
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

    static IntranetService *instance();

    explicit IntranetService(const IntranetSeams &seams = IntranetSeams(),
                             QObject *parent = nullptr);
    ~IntranetService() override;

    // Replaces the seams; only while neither the room nor the monitor runs.
    bool setSeams(const IntranetSeams &seams);

    // Registry of the IM teams of LAN rooms, per account.
    static bool isIntranetTeam(const QString &teamId);
    static void addIntranetTeamId(const QString &accountKey, const QString &teamId);

    void onTeamMessage(const IntranetRawMsg &msg);
    // True when the relay text was taken (or came from our own account).
    bool onImRelayMessage(const QString &fromAccid, const QString &text);
    QList<IntranetRawMsg> teamHistory(const QString &teamId) const
    {
        return m_teamHistory.value(teamId);
    }
    QList<QJsonObject> relayHistory() const { return m_relayHistory; }

    void start();
    void stop();
    void startMonitor();
    void stopMonitor();

    QList<IntranetPeer> teamMemberPeers() const;
    QString cacheDir() const;

    static QString localIPv4Address();
    // The address announced from the host's addresses, in the order the system lists them.
    static QString chooseIPv4Address(const QList<QHostAddress> &addresses);

    // One datagram of the room's socket (also the entry point of tests and fuzzing).
    void handleMdnsPacket(const QByteArray &datagram, const QString &senderAddress);
    void readMonitorDatagram(const QByteArray &datagram);

    bool running = false;
    QString selfAccid;
    QHash<QString, IntranetPeer> peers;
    QList<IntranetPeer> peerList;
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
    QHash<QTcpSocket *, QString> linkAccids;
    QHash<QString, QTcpSocket *> outgoingLinks;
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
    static QString ownAccount();
    UserInfo userInfo() const;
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
    static void sortByAccid(QList<IntranetPeer> &list);

    // Monitor mode (IntranetService_monitor.cpp).
    void teardownMonitor();
    void updateMonitorCount();
    void sendMonitorQuery(const QString &name, quint16 type);

    // Filled by the links, history, outbox and binding work (IntranetService_hooks.cpp).
    void hookImService();
    void connectToPeer(const IntranetPeer &peer);
    void pingLinks(qint64 now);
    void closeLinks();
    void loadOutbox();
    void flushOutbox();
    void loadHistory(const QString &roomDomain);
    void bindIntranetGroup();
    void myRooms();
    void resetBinding();

    IntranetSeams m_seams;
    QSet<QString> m_seenIds;
    QHash<QString, QList<IntranetRawMsg>> m_teamHistory;
    QList<QJsonObject> m_relayHistory;
};
