#pragma once

#include <QDateTime>
#include <QString>

// What a row shows in place of its last message once that message was recalled or the chat
// cleared, until a message newer than `after` comes.
struct PreviewNotice
{
    QString text;
    QDateTime after;
};
