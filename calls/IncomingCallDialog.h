#pragma once

#include "calls/CallRules.h"

#include <QDialog>

class CallSignaling;
class QHBoxLayout;

// Rings for one invitation: the caller's letter in two pulsing rings, the name, the kind of call,
// and the reject and answer buttons. The caller's cancel closes it without a rejection.
class IncomingCallDialog : public QDialog
{
    Q_OBJECT

public:
    IncomingCallDialog(CallSignaling *signaling, const callrules::Invitation &invitation,
                       const QString &displayName, QWidget *parent);

    // Rings until the user answers or rejects or the caller cancels. Returns exec()'s result;
    // after an answer, only once the call that answered.
    int run();

signals:
    // The invitation was accepted and the dialog has closed: the call is to be joined. Handlers
    // may run the call window from here.
    void answered();

private:
    QWidget *buildAvatar(const QString &displayName);
    QHBoxLayout *buildButtons();
    void onReject();
    void onAnswer();
    void onCallEnded(const QString &channelId);

    CallSignaling *m_signaling = nullptr;
    const callrules::Invitation m_invitation;
};
