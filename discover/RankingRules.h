#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// The ranking board without widgets: the value readers of its replies, the error texts, its
// records and their parsers, the time helpers and the content fingerprint.
namespace rankingrules {

// The page configuration; the defaults hold whenever the config reply fails.
struct RankConfig
{
    QString boardTitle = QStringLiteral("金币冲榜");
    bool showAvatar = true;
    bool showRechargeSplit = true;
    QString timezone = QStringLiteral("Asia/Shanghai");
};

// Instants are milliseconds since the epoch; each has a flag telling whether it was read.
struct RankActivity
{
    QString id;
    QString name;
    qint64 startAt = 0;
    bool hasStartAt = false;
    qint64 endAt = 0;
    bool hasEndAt = false;
    QStringList periodTypes; // never empty: "day" when the reply names none
    int rankSize = 0;
    bool hasRankSize = false;
    qint64 snapshotAt = 0;
    bool hasSnapshotAt = false;
};

struct BoardMeta
{
    QString activityId;
    QString activityName;
    QString periodType;
    QString periodKey;
    QString periodLabel;
    QString coinScope;
    QString emptyReason;
    QString timezone;
    QString dataSource;
    QString note;
    int rankSize = 0;
    bool hasRankSize = false;
    bool fromSnapshot = false;
    bool windowClipped = false;
    bool hasWindowClipped = false;
    qint64 computedAt = 0;
    bool hasComputedAt = false;
    qint64 activityStartAt = 0;
    qint64 activityEndAt = 0;
    bool hasActivityStartAt = false;
    bool hasActivityEndAt = false;
};

struct RankEntry
{
    int rank = 0;
    QString nickname;
    QString avatarUrl;
    qint64 rechargeCoins = 0;
    qint64 nonrechargeCoins = 0;
    qint64 totalCoins = 0;
    QString prize;
    QString userId; // empty: the row opens no profile
};

struct MyRank
{
    bool ranked = false;
    int rank = 0;
    bool hasRank = false;
    qint64 totalCoins = 0;
};

// What the page shows of the last board results.
struct BoardState
{
    BoardMeta meta;
    QList<RankEntry> entries;
    MyRank myRank;
    bool hasBoard = false;
    bool boardLoading = false;
    QString errorText;
    QString staleNotice;
};

// Value readers
bool readInt64(const QJsonObject &o, const QString &key, qint64 &out);
// Success is a "code" of 200 or 0; *code gets the code, or -1 when there is none.
bool readApiCode(const QJsonObject &body, int *code = nullptr);
// The first non-blank text or number of the keys; numbers with six significant digits.
QString pickString(const QJsonObject &o, const QStringList &keys);
// As pickString, with numbers as whole decimals: for identifiers.
QString pickText(const QJsonObject &o, const QStringList &keys);
QJsonValue dataValue(const QJsonObject &body);
bool readBool(const QJsonObject &o, const QString &key);
bool readBoolIfPresent(const QJsonObject &o, const QString &key, bool &out);
// The user's text of a failed reply.
QString errorMessage(const QJsonObject *body, int httpStatus);
// Trimmed, with a leading "http://" made "https://".
QString secureUrl(const QString &url);

// Parsers
RankConfig parseConfig(const QJsonObject &data);
bool parseActivity(const QJsonObject &o, RankActivity &out);
QList<RankActivity> parseActivities(const QJsonArray &a);
BoardMeta parseBoardMeta(const QJsonObject *meta);
MyRank parseMyRank(const QJsonObject &data);

// Time helpers
qint64 parseIsoDateTime(const QString &text, bool *ok);
QString formatInZone(qint64 ms, const QString &zoneId, const QString &format);
// "1 天 2 时 3 分", "2 时 3 分 4 秒" or "3 分 4 秒" until the target; empty under a second.
QString countdownText(qint64 targetMs);

// Applies one board load's three replies (board, top three, the user's own rank). With `keep`
// a failed board leaves the previous result under a stale notice; the user's own row opens no
// profile.
void applyBoard(BoardState &state, const QJsonObject &board, const QJsonObject &top,
                const QJsonObject &me, bool keep, const QString &myUserId);
// Equal for results that look the same; avatar URLs and the error text are not part of it.
QString contentSignature(const QString &periodType, const BoardState &state,
                         const RankConfig &config);

// What the page shows
// The state page: 0 loading, 1 error, 2 no activity, 3 content. Rows once shown win over the
// loading and error pages.
int statePage(bool loading, const QString &errorText, bool noActivity, bool hasEntries,
              bool hasBoard);
// "日榜", "周榜", "月榜", or an unknown period as it is.
QString periodLabel(const QString &periodType);
// The board's top-N size: the meta's when it has one (even 0), else the activity's; 0 for none.
int topSize(const BoardMeta &meta, const RankActivity &activity, bool hasActivity);
// The zone the board's times are shown in.
QString boardZone(const BoardMeta &meta, const RankConfig &config);
// When the board opens: the meta's start, else the activity's; 0 for none.
qint64 openingInstant(const BoardMeta &meta, const RankActivity &activity, bool hasActivity);
// The activity card's chips: "前 N 名", then the board's time ("快照于 …", "更新于 …", "快照").
QStringList boardChips(const BoardState &state, const RankActivity &activity, bool hasActivity,
                       const RankConfig &config);
// The user counts as on the board when ranked with coins.
bool onBoard(const MyRank &myRank);
// "第 N 名", "已上榜" or "未上榜".
QString myPlaceText(const MyRank &myRank);
// "距上榜还差 N 位，继续冲" beyond the top N; empty otherwise.
QString gapText(const MyRank &myRank, int topN);

// Colours and initials
// "#rrggbb" or "rrggbb" alike.
QColor parseColor(const QString &text);
// The colour at a tenth of its strength, as CSS "rgba(r,g,b,0.1)".
QString translucentColor(const QString &color);
// The first character of the trimmed name (a surrogate pair whole); "?" for a blank name.
QString initialOf(const QString &name);

} // namespace rankingrules
