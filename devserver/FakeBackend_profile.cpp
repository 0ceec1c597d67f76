/*
 * Answers the routes that set or change a password, read and edit the profile, take an upload and
 * report the newest version. Except for the version route, they are wrapped in signedIn, which
 * hands the handler the account to act on. Changes are made on that account first and then
 * announced with accountChanged, whose flag is true here after a password change and false after a
 * profile edit. An upload is cut out of the multipart body, stored as a picture and answered with
 * the address it can be fetched from.
 */
#include "devserver/FakeBackend.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QPasswordDigestor>
#include <QRegularExpression>

// The signed-in user's password, profile and uploads, and the latest release.

namespace {

// The first part of a multipart/form-data body: its file name, content type and content.
FakeBackend::Upload firstPart(const RecordedRequest &request)
{
    // Each failed step returns this upload still empty; the upload route recognises that by its
    // empty file name.
    FakeBackend::Upload upload;
    const QByteArray type = request.header("Content-Type");
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return upload;
    // 9 is the length of "boundary="; in the body the delimiter is the boundary value with two
    // hyphens before it.
    QByteArray boundary = "--" + type.mid(at + 9);
    // Strips the quotes of a quoted value: --"abc" has 7 characters, so mid(3, 3) leaves abc.
    if (boundary.size() > 3 && boundary.at(2) == '"')
        boundary = "--" + boundary.mid(3, boundary.size() - 4);
    // Each search starts where the one before it matched, so the blank line and the closing
    // delimiter belong to the first part. A miss gives -1, and the three results are tested
    // together before any is used for slicing.
    const int start = request.body.indexOf(boundary);
    const int headersEnd = request.body.indexOf("\r\n\r\n", start);
    const int end = request.body.indexOf("\r\n" + boundary, headersEnd);
    if (start < 0 || headersEnd < 0 || end < 0)
        return upload;
    const QString headers = QString::fromUtf8(request.body.mid(start, headersEnd - start));
    upload.fileName =
        QRegularExpression(QStringLiteral("filename=\"([^\"]*)\"")).match(headers).captured(1);
    upload.mimeType = QRegularExpression(QStringLiteral("(?i)content-type:\\s*([^\\r\\n]*)"))
                          .match(headers)
                          .captured(1)
                          .trimmed();
    // Skips the 4 bytes of the blank line and stops before the line break that precedes the next
    // delimiter: with headersEnd 100 and end 150 the content is the 46 bytes from 104.
    upload.content = request.body.mid(headersEnd + 4, end - headersEnd - 4);
    return upload;
}

// Both values shape the digest, so changing either makes digests kept from before stop matching
// their passwords.
constexpr int kPasswordRounds = 10000;
constexpr int kPasswordDigestBytes = 32;

} // namespace

QByteArray FakeBackend::passwordDigest(const QString &password, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kPasswordRounds, kPasswordDigestBytes);
}

bool FakeAccount::passwordIs(const QString &candidate) const
{
    // Without this, an account that has neither a password nor a digest would accept an empty
    // candidate in the comparison below.
    if (candidate.isEmpty())
        return false;
    // The digest counts only while no plain password is held; once setPassword has given one, the
    // plain comparison decides.
    if (password.isEmpty() && !keptPasswordDigest.isEmpty())
        return FakeBackend::passwordDigest(candidate, keptPasswordSalt) == keptPasswordDigest;
    return candidate == password;
}

void FakeAccount::setPassword(const QString &newPassword)
{
    password = newPassword;
    // The old digest goes with the old password; left in place, it would still match the old one
    // if the new password were empty.
    keptPasswordSalt.clear();
    keptPasswordDigest.clear();
}

void FakeBackend::installProfileRoutes()
{
    route("PUT", QStringLiteral("/user/setLoginPwd"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              const QJsonObject body = request.json();
              const QString password = body.value(QStringLiteral("pwd")).toString();
              // A missing confirmation reads as an empty string, so it counts as a mismatch.
              if (password.isEmpty() ||
                  password != body.value(QStringLiteral("comfirmPwd")).toString())
                  return FakeReply::envelope(400, QStringLiteral("两次密码不一致"));
              account->setPassword(password);
              account->hasPwd = true;
              emit accountChanged(*account, true);
              return FakeReply::ok();
          }));
    route("PUT", QStringLiteral("/user/setPassword"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              const QJsonObject body = request.json();
              // The old password is checked first, so a wrong one is reported before any
              // disagreement between the new ones. passwordIs also covers accounts that hold just
              // a digest.
              if (!account->passwordIs(body.value(QStringLiteral("oldPwd")).toString()))
                  return FakeReply::envelope(400, QStringLiteral("原密码错误"));
              const QString password = body.value(QStringLiteral("newPwd")).toString();
              if (password.isEmpty() ||
                  password != body.value(QStringLiteral("comfirmPwd")).toString())
                  return FakeReply::envelope(400, QStringLiteral("两次密码不一致"));
              account->setPassword(password);
              emit accountChanged(*account, true);
              return FakeReply::envelope(200, QStringLiteral("修改成功"));
          }));
    route("GET", QStringLiteral("/user/profile"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              return FakeReply::ok(QJsonObject{{QStringLiteral("avatar"), account->avatar},
                                               {QStringLiteral("nickname"), account->nickname},
                                               {QStringLiteral("area"), account->area},
                                               {QStringLiteral("account"), account->account},
                                               {QStringLiteral("introduction"), account->sign},
                                               {QStringLiteral("gender"), account->gender}});
          }));
    route("PUT", QStringLiteral("/user/improve"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              const QJsonObject body = request.json();
              // Only keys present in the body are written, so a client can send one field and keep
              // the others. A key that is present but null still counts: it empties a text field
              // or sets gender to 0.
              if (body.contains(QStringLiteral("nickname")))
                  account->nickname = body.value(QStringLiteral("nickname")).toString();
              if (body.contains(QStringLiteral("gender")))
                  account->gender = body.value(QStringLiteral("gender")).toInt();
              if (body.contains(QStringLiteral("icon")))
                  account->avatar = body.value(QStringLiteral("icon")).toString();
              if (body.contains(QStringLiteral("area")))
                  account->area = body.value(QStringLiteral("area")).toString();
              if (body.contains(QStringLiteral("introduction")))
                  account->sign = body.value(QStringLiteral("introduction")).toString();
              // Set whatever the body held, so even an empty edit completes the profile.
              account->userInfoComplete = true;
              emit accountChanged(*account, false);
              return FakeReply::ok();
          }));
    route("POST", QStringLiteral("/upload"),
          signedIn([this](FakeAccount *, const RecordedRequest &request) {
              Upload upload = firstPart(request);
              if (upload.fileName.isEmpty())
                  return FakeReply::envelope(400, QStringLiteral("缺少文件"));
              // Served back from the picture route, so an uploaded avatar shows. A name an
              // earlier run kept is not given again: its owner's avatar may still name it.
              QString name;
              // Starts one above the number of uploads held and counts on until the name is free:
              // with 2 uploads it tries uploads/3/a.png, then uploads/4/a.png if that is taken.
              // The empty name forces the first pass.
              for (int serial = uploaded.size() + 1; name.isEmpty() || pictures.contains(name);
                   ++serial)
                  name = QStringLiteral("uploads/%1/%2").arg(serial).arg(upload.fileName);
              upload.url = pictureUrl(name);
              setPicture(name, upload.content);
              uploaded.append(upload);
              // Emitted once the picture is stored, so a receiver can already fetch it by this
              // name.
              emit pictureUploaded(name, upload.content);
              return FakeReply::envelope(200, QStringLiteral("上传成功"), upload.url);
          }));
    route("GET", QStringLiteral("/app-update/last-version"), [this](const RecordedRequest &) {
        return FakeReply::ok(QJsonObject{{QStringLiteral("version"), latestVersion},
                                         {QStringLiteral("url"), latestUrl},
                                         {QStringLiteral("content"), latestDescription}});
    });
}
