#pragma once

#include <QString>

// What a tile of the Discover page opens, by the tile's tag: the one table of the Discover apps.
namespace discoverapps {

enum class Action {
    Notice,         // only the notice: the app is not on this client yet
    Calendar,       // the calendar sub-page
    Ranking,        // the ranking board
    LanRoom,        // the LAN rooms
    RealNameNotice, // the notice, once the real-name check has passed
    Memo,           // the memo page
    Assistant,      // the Tuppo assistant page
    AiPartners,     // the AI partner page of `partnerType`
    AiCircle,       // the AI circle page on its posts
    Diary,          // the AI circle page on its diaries
};

struct App
{
    Action action = Action::Notice;
    // The info toast of Notice and RealNameNotice; empty for the others.
    QString notice;
    // The partner type of AiPartners; empty for the others.
    QString partnerType;
};

// The app of a tile's tag; a tag the table does not hold gives the notice that the app is only
// on the phone.
App appFor(int tag);

} // namespace discoverapps
