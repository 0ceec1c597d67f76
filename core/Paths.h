#pragma once

#include <QString>

// Where the program keeps its files: the one place these folders are spelled.
namespace paths {

QString appHome();              // ~/.nuvarin: debug logs, login.ini, instance lock, crash reports
QString crashDir();             // ~/.nuvarin/crash
QString loginSettingsFile();    // ~/.nuvarin/login.ini
QString instancesDir();         // ~/.nuvarin/instances
QString intranetCacheDir();     // ~/.nuvarin/IntranetCache
QString intranetRegistryFile(); // intranetCacheDir() + "/registry.ini"
QString chatBackgroundDir();    // ~/.nuvarin/ChatBackgrounds
QString appDataDir();     // the application's data location: message store, SDK data, voice clips
QString audioDir();       // appDataDir() + "/audio": the IM layer's recordings
QString cacheDir();       // the application's cache location
QString avatarCacheDir(); // cacheDir() + "/avatars"
QString imageCacheDir();  // cacheDir() + "/images"
QString voiceCacheDir();  // cacheDir() + "/voices"
// cacheDir() + "/payment": the payment pages of wallet orders, for the user alone
QString paymentPageDir();
// appDataDir() + "/images_<account>", with the account as fileNamePart gives it: a copy of every
// picture the account sent or received (see picturecopies). Empty for an empty account.
QString accountImageDir(const QString &account);
// appDataDir() + "/calendar_<account>.json", with the account as fileNamePart gives it
QString calendarFile(const QString &accountId);
// The RTC engine's log folder, made if missing: programDir + "/rtc_logs", else, when that cannot
// be made or written, appDataDir() + "/rtc_logs".
QString rtcLogDir(const QString &programDir);
// Text from outside (an account or conversation id) made safe as part of one file name: "%",
// "/" and backslash percent-encoded, so it can neither reach another folder nor collide with a
// different text.
QString fileNamePart(const QString &text);
QString holidayCacheFile(int year);         // appDataDir() + "/holiday_cn_<year>.json"
QString aiSessionsFile();                   // appDataDir() + "/tuppo_sessions.json"
// appDataDir() + "/diaries_<account>.json", with the account as fileNamePart gives it: the local
// diary, one per account so one user's diary is never shown to another
QString diaryFilePath(const QString &account);
QString iconPath(const QString &fileName);  // the program's folder + "/resources/icons/" + name
QString emojiPath(const QString &fileName); // the program's folder + "/resources/emoji/" + name
// The download caches' file name for a URL: lower-case hex MD5 of its UTF-8 bytes, no suffix.
QString urlCacheName(const QString &url);

} // namespace paths
