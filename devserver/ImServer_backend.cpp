/*
 * Carries the back end's state across runs, in both directions. At start it reads the store and
 * rebuilds accounts, then sessions, then profiles and pictures in the back end. Only then does it
 * connect to the back end's signals, so nothing emitted during the restore is written back. From
 * there on, each new session, changed account and uploaded picture goes into the store as it is
 * signalled. Passwords are kept apart from the other profile fields, as a salt and a digest.
 */
#include "devserver/FakeBackend.h"
#include "devserver/ImServer.h"

#include <QRandomGenerator>

// What the back end acknowledged that the state file keeps across a restart of the stand-in: its
// sessions, the accounts it registered, what its profile routes changed and the pictures
// uploaded to it.

namespace {

constexpr int kSaltBytes = 16;

// The array starts uninitialised because generate() overwrites every byte of it. The system
// generator draws on the operating system's randomness, so salts do not follow from a seed.
QByteArray newSalt()
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt;
}

QJsonObject profileFields(const FakeAccount &account)
{
    QJsonObject fields{{QStringLiteral("nickname"), account.nickname},
                       {QStringLiteral("avatar"), account.avatar},
                       {QStringLiteral("account"), account.account},
                       {QStringLiteral("area"), account.area},
                       {QStringLiteral("sign"), account.sign},
                       {QStringLiteral("gender"), account.gender},
                       {QStringLiteral("hasPwd"), account.hasPwd},
                       {QStringLiteral("userInfoComplete"), account.userInfoComplete}};
    // restoreRegistered needs these three to make the account anew. Without the flag it skips the
    // entry, and the profile applies only if the back end already has the account.
    if (account.registered) {
        fields.insert(QStringLiteral("registered"), true);
        fields.insert(QStringLiteral("username"), account.username);
        fields.insert(QStringLiteral("userId"), account.userId);
    }
    return fields;
}

// An account "/register" made in an earlier run, made again before its sessions and profile.
void restoreRegistered(FakeBackend &backend, const QString &accid, const QJsonObject &fields)
{
    const QString username = fields.value(QLatin1String("username")).toString();
    const int userId = fields.value(QLatin1String("userId")).toInt();
    // A missing flag reads as false and a missing userId as 0, so incomplete entries are skipped.
    // An accid or username already taken is left alone rather than added twice.
    if (!fields.value(QLatin1String("registered")).toBool() || username.isEmpty() || userId <= 0 ||
        backend.accountByAccid(accid) || backend.accountByUsername(username))
        return;
    FakeAccount account;
    account.userId = userId;
    account.username = username;
    account.accid = accid;
    account.registered = true;
    backend.addAccount(account);
}

// Each field falls back to the account's present value when the stored one is missing or of
// another type, so an incomplete profile never blanks anything.
void applyProfile(FakeAccount &account, const ImStore::Profile &profile)
{
    const QJsonObject &fields = profile.fields;
    account.nickname = fields.value(QLatin1String("nickname")).toString(account.nickname);
    account.avatar = fields.value(QLatin1String("avatar")).toString(account.avatar);
    account.account = fields.value(QLatin1String("account")).toString(account.account);
    account.area = fields.value(QLatin1String("area")).toString(account.area);
    account.sign = fields.value(QLatin1String("sign")).toString(account.sign);
    account.gender = fields.value(QLatin1String("gender")).toInt(account.gender);
    account.hasPwd = fields.value(QLatin1String("hasPwd")).toBool(account.hasPwd);
    account.userInfoComplete =
        fields.value(QLatin1String("userInfoComplete")).toBool(account.userInfoComplete);
    // An empty digest means no password change was kept, and the present password stays. Otherwise
    // the plain text is cleared, since it cannot be had back from the digest.
    if (!profile.passwordDigest.isEmpty()) {
        account.password.clear();
        account.keptPasswordSalt = profile.passwordSalt;
        account.keptPasswordDigest = profile.passwordDigest;
    }
}

} // namespace

void ImServer::keepBackendState()
{
    const QHash<QString, ImStore::Profile> profiles = m_store.profiles();
    for (auto it = profiles.begin(); it != profiles.end(); ++it)
        restoreRegistered(*m_backend, it.key(), it.value().fields);
    // Sessions need their accounts to exist, hence the pass above. A token whose accid has no
    // account is passed over.
    for (const auto &[token, accid] : m_store.sessions()) {
        if (FakeAccount *account = m_backend->accountByAccid(accid))
            m_backend->restoreSession(*account, token);
    }
    for (auto it = profiles.begin(); it != profiles.end(); ++it) {
        if (FakeAccount *account = m_backend->accountByAccid(it.key()))
            applyProfile(*account, it.value());
    }
    for (const auto &[name, bytes] : m_store.pictures())
        m_backend->setPicture(name, bytes);

    // With this object as context, the connections end when it is destroyed, so the lambdas never
    // reach a store that is gone.
    connect(
        m_backend, &FakeBackend::sessionStarted, this,
        [this](const QString &token, const QString &accid) { m_store.addSession(token, accid); });
    connect(m_backend, &FakeBackend::accountChanged, this, &ImServer::keepProfile);
    connect(
        m_backend, &FakeBackend::pictureUploaded, this,
        [this](const QString &name, const QByteArray &bytes) { m_store.putPicture(name, bytes); });
}

// Starts from the stored profile, so the salt and digest of an earlier password change survive a
// change of, say, the nickname.
void ImServer::keepProfile(const FakeAccount &account, bool passwordChanged)
{
    ImStore::Profile profile = m_store.profile(account.accid);
    profile.fields = profileFields(account);
    // A password is kept only once a route changed it: until then the one the stand-in was
    // started with holds.
    if (passwordChanged) {
        profile.passwordSalt = newSalt();
        profile.passwordDigest =
            FakeBackend::passwordDigest(account.password, profile.passwordSalt);
    }
    m_store.putProfile(account.accid, profile);
}
