#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// Chat backgrounds kept on disk per account: a map file from key (a conversation id, or
// kGlobalChatBackgroundKey) to the path of that key's image. Nothing is held in memory; every
// call reads or writes the files.

inline constexpr const char kGlobalChatBackgroundKey[] = "__global__";

QString chatBackgroundDir();
QString chatBackgroundMapPath(const QString &account);
// The image file of one key for one account. The name carries the account, so two accounts on
// one computer never share (and never delete) each other's files.
QString chatBackgroundImagePath(const QString &account, const QString &key);
QStringList chatBackgroundPresetColours();

// Missing, unreadable, malformed or non-object map files read as an empty map.
QVariantMap loadChatBackgroundMap(const QString &account);
void saveChatBackgroundMap(const QString &account, const QVariantMap &map);

// The key's own picture, else the global one, else empty; an entry whose file is gone is skipped.
QString chatBackgroundFor(const QString &account, const QString &key);
// Stores the picture (fitted into 1600 x 1600) or a 4 x 4 tile of the colour as the key's image;
// false when the source or colour is unusable or the image cannot be written.
bool setChatBackgroundImage(const QString &account, const QString &key, const QString &sourcePath);
bool setChatBackgroundColour(const QString &account, const QString &key, const QString &colour);
void removeChatBackground(const QString &account, const QString &key);
// Deletes every image the account's map names and the map file; for the logout.
void clearChatBackgrounds(const QString &account);
