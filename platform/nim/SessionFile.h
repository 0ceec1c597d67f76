#pragma once

#include "platform/nim/Types.h"

#include <json/value.h>

#include <string>
#include <vector>

// Each account's recent sessions on disk, so the list survives a restart:
// "<data folder>/<account folder>/sessions.json", the account folder being the 32 lowercase hex
// digits of the MD5 of the account. The file is replaced whole at each change; one that does not
// read is renamed aside ("sessions.json.unreadable-<time>") and the list starts empty. The IM
// server's frames carry sessions in the same JSON shape.
namespace nim::sessionfile {

std::string path(const std::string &dataDir, const std::string &account);

Json::Value toJson(const SessionData &session);
// False for anything but an object with a non-empty string "id"; other keys of the wrong type
// read as their defaults.
bool fromJson(const Json::Value &json, SessionData &session);
// The sessions of a JSON array, skipping entries that are not sessions.
std::vector<SessionData> listFrom(const Json::Value &array);
Json::Value listJson(const std::vector<SessionData> &sessions);

enum class ReadResult { Missing, Loaded, Damaged };
// A damaged file is renamed aside before this returns, with `sessions` empty.
ReadResult read(const std::string &filePath, std::vector<SessionData> &sessions);
bool write(const std::string &filePath, const std::vector<SessionData> &sessions);

// For the acting client, at a successful login: a session list the IM server sent wins;
// otherwise the account's file is read, unless the client's sessions are already this account's.
// The sessions then belong to the account and are written to its file.
void restore(const std::string &account, const Json::Value &serverList);
// Writes the acting client's sessions to its account's file; nothing before a login or without a
// data folder.
void save();
// The acting client's sessions changed: written behind the tasks queued on the engine's thread
// (the notices of the change) when the last write is a second old, otherwise once that second is
// over, so a burst of changes costs one write per second. The write itself runs on a thread of
// its own, so the engine's next tasks do not wait for a long list's. What is pending is written
// at clean-up (flushActing) and as the application quits (flushAll).
void saveSoon();
void flushActing();
void flushAll();
// Waits for the writes handed to that thread; false at the time limit.
bool waitForWrites(int timeoutMs);
// Files written by this process so far.
int writeCount();

// Deletes every file written by this process since the last call (tests: a fresh engine).
void removeWrittenFiles();

} // namespace nim::sessionfile
