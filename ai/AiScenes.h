#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The chat AI panel's scenes: {"label", "value", "remark"} maps, where the remark is a prompt
// template in which "$message" stands for the composed text.
namespace aiscenes {

// The six scenes used when the back end's dictionary yields none.
QVariantList builtIn();

// The scenes of a dictionary reply's body; the built-in ones when it yields none (not JSON, a
// code other than 200, no "data" array, or no entry with both a label and a value).
QVariantList fromReply(const QByteArray &body);

// The prompt for a scene and the trimmed input text: the remark with every "$message" replaced,
// or the input alone when the scene has no remark.
QString promptFor(const QVariantMap &scene, const QString &input);

} // namespace aiscenes
