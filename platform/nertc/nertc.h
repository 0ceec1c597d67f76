#pragma once

// Everything a user of the engine includes.
#include "platform/nertc/IRtcEngine.h"
#include "platform/nertc/IRtcEngineEventHandler.h"
#include "platform/nertc/RtcEngineContext.h"
#include "platform/nertc/Types.h"
