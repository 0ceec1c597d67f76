#pragma once

#include <QString>

// Older versions gave the IM SDK the application data folder itself; its account folders (32
// lowercase hex digits) move into the per-instance SDK folder.
namespace sdkdata {

// An existing account folder is replaced only when the old message database is clearly bigger
// than the new one: above both twice its size and this floor.
constexpr qint64 kMigrateFloorBytes = 204800;

// Copies every account folder of base into sdkDataDir that qualifies; returns how many. The old
// folders stay; existing files are never overwritten.
int migrateOldAccountFolders(const QString &base, const QString &sdkDataDir);

bool isAccountFolderName(const QString &name);

} // namespace sdkdata
