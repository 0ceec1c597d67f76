#pragma once

#include <QList>
#include <QPixmap>
#include <QString>

// What the main window shows, decided without widgets.
namespace mainrules {

// The side bar icon of a main page, lit or not; empty for a page whose button keeps its icon.
QString navIconFile(int page, bool on);

// What the content pane shows after a main page was chosen.
enum class Content {
    Unchanged,   // the pane keeps its page
    ChatOrEmpty, // the open chat's page, else the empty page
    StackPage,   // the last sub-page again, when it is still in the pane
    Settings,    // the settings placeholder
};
Content contentForMainPage(int page);

// Avatars of the main window: the corner radius for an edge in pixels, and the memory cache's key.
int avatarRadius(int size);
QString avatarRequestKey(const QString &url, int size);
// The source scaled to cover size x size, its centred square drawn with rounded corners.
QPixmap makeRoundedAvatar(int size, int radius, const QPixmap &source);

// An AI partner read from the back end's partner list.
struct AiPartner
{
    QString accid;
    QString name; // "noteName", else "nickName", else "username"
    QString icon;
};
// The partners of a "/friend/list/ai" reply body, members of "data" in key order; entries
// without an account id or a name are left out.
QList<AiPartner> aiPartnersFromReply(const QByteArray &body);

} // namespace mainrules
