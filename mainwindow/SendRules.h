#pragma once

#include "chatview/BubbleSpec.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the chat page sends, decided without widgets: clip lengths, file size texts, which files
// go as pictures, the names of pasted pictures and the effect menu's rows.
namespace sendrules {

// A recorded clip's length in whole seconds: at least one, otherwise rounded half up.
int voiceSeconds(int durationMs);

// A file whose suffix after the last dot is a picture suffix, in any case.
bool isImageFile(const QString &path);

// The name of the n-th try (from 0) for a pasted picture saved at that millisecond:
// "im_img_<ms>.png", then "im_img_<ms>_<n>.png".
QString pastedImageName(qint64 msecsSinceEpoch, int attempt);

// The local echo of a sent file, and of a picture file that does not decode.
QString fileEchoText(const QString &name, qint64 bytes);
QString undecodedImageEchoText(const QString &name);

// The bubble that echoes a message the user has just sent: the IM service's record of it (its
// time and send status) with the user's avatar. A picture, file or voice clip shows the file it
// was sent from, whatever the record holds; `type` is what was sent.
BubbleSpec echoFor(const MessageInfo &record, const QString &ownAvatar, MsgType type,
                   const QString &sentFile);

// The send took the message: it has an id and has not failed already.
bool wentOut(const MessageInfo &record);

// The effect menu, in menu order: the key that travels with a message, the menu text, and the
// name the confirmation toast uses. The first row is "no effect".
struct EffectRow
{
    QString key;
    QString menuText;
    QString name;
};
const QList<EffectRow> &effectRows();
// The toast after a choice in the effect menu.
QString effectChosenToast(const QString &key);

// Account ids of the picked members whose "@name" the text still holds, in name order, without
// duplicates; mentionAll when everyone was picked and "@所有人" is still there.
QStringList mentionedAccounts(const QString &text, const QMap<QString, QString> &picked,
                              bool allPicked, bool &mentionAll);

} // namespace sendrules
