#pragma once

// Our IM layer in one include. Each class header lists the flat operations it carries, by flat
// name ("nim_client_login" ...); the engine behind them lives in Engine.h, and tests drive it
// through testing.h.
//
//   Client      Client.h      set-up, login, logout, connection notices
//   Talk        Talk.h        sending, recall, acknowledgements, received messages, recall notices
//   MsgLog      MsgLog.h      the local message log
//   Session     Session.h     recent sessions: query, changes, pin, unread reset, delete
//   Team        Team.h        team events and team information
//   User        User.h        name cards
//   Signaling   Signaling.h   call signalling: channels, invitations and their notices
//   Audio       Audio.h       voice clip capture and playback
#include "platform/nim/Audio.h"
#include "platform/nim/Client.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Session.h"
#include "platform/nim/Signaling.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"
#include "platform/nim/Types.h"
#include "platform/nim/User.h"
