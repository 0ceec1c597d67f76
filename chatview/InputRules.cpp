/*
 * Decides what a key press means to the chat input and takes pictures and files out of pasted
 * data, from the arguments alone and with no state kept.
 */
#include "chatview/InputRules.h"

#include <QImage>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QVariant>

namespace inputrules {

EnterOutcome enterOutcome(const QVariant &sendWithEnter, Qt::KeyboardModifiers modifiers)
{
    const bool withEnter = sendWithEnter.isValid() ? sendWithEnter.toBool() : true;
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // Ctrl is looked at before Shift in both modes: Ctrl+Shift+Enter breaks the line with the
    // setting on and sends with it off.
    if (withEnter) {
        if (ctrl)
            return EnterOutcome::InsertNewline;
        return shift ? EnterOutcome::EditorDefault : EnterOutcome::Send;
    }
    return ctrl ? EnterOutcome::Send : EnterOutcome::EditorDefault;
}

bool isAtText(const QString &text)
{
    return text == QStringLiteral("@") || text == QStringLiteral("＠");
}

bool isPlainPaste(int key, Qt::KeyboardModifiers modifiers)
{
    // The remaining modifiers must equal Ctrl exactly, so Ctrl+Shift+V is not a plain paste.
    return key == Qt::Key_V && (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

QImage imageOf(const QMimeData *data)
{
    if (!data || !data->hasImage())
        return QImage();
    return qvariant_cast<QImage>(data->imageData());
}

QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        // Web links are left out, so a mixed drop gives just its files.
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace inputrules
