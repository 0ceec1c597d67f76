#pragma once

#include "core/Records.h"

#include <QDateTime>
#include <QString>

class QWidget;

// Saving a message's file or picture under a name the person chooses. The copy never destroys
// data: a target that is the source itself is left alone, and an existing target is replaced
// only once the new copy is whole.
namespace saveas {

// What a bubble's content offers to save, and the name proposed for it.
struct Proposal
{
    QString localSource; // an existing local file
    QString remoteUrl;   // or the address to download
    QString name;        // a bare file name, never a path

    bool hasSource() const { return !localSource.isEmpty() || !remoteUrl.isEmpty(); }
};

// content: a local path (for a picture, file or voice clip only), an attachment JSON ("url",
// "name", "ext") or an http(s) address.
// An image's name gets a picture suffix: from a local file's bytes, else it is left to the
// attachment's "ext"; names fall back to "Nuvarin_<kind>_<yyyyMMdd_HHmmss>[.ext]".
Proposal propose(const QString &content, MessageKind kind, const QDateTime &now);

// Only the last part of a name that came with a message: it must not lead the proposed path
// out of the start folder.
QString bareName(const QString &name);

// The name a file or picture was sent under replaces the proposed one (a picture's only when it
// has a picture suffix): a kept copy's name is an id.
void proposeSentName(Proposal &proposal, const QString &sentName, bool isImage);

// Asks where to save, under the name the file or picture was sent with (proposeSentName): a
// picture starts in the pictures folder as the other file dialogs do, any other file in the
// documents folder. The name the person confirms is the name written. Empty when they cancel.
QString chooseTarget(QWidget *parent, Proposal &proposal, const QString &sentName, bool isImage);

enum class Outcome { Saved, AlreadyThere, Failed };

// A new target gets the person's usual file modes, not the program's private ones; a replaced
// file keeps its own.
// Copies a local file to the chosen target.
Outcome copyLocal(const QString &source, const QString &target);

// Writes downloaded bytes as the chosen target.
Outcome writeBytes(const QString &target, const QByteArray &bytes);

// Tells the person that the file could not be saved.
void reportFailure(QWidget *parent, const QString &target);

// Tells the person where the file went.
void reportSaved(QWidget *parent, const QString &target);

} // namespace saveas
