#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace testsupport {

// What a transcript (the message view) shows, read from its widgets.
// Rows that stand for a message (they carry its id), in display order.
QList<QWidget *> transcriptRows(const QWidget *view);
QStringList transcriptRowIds(const QWidget *view);
QWidget *transcriptRow(const QWidget *view, const QString &msgId);
// The plain text of every label and text area inside the widget, one per line.
QString shownText(const QWidget *widget);
// The sender label of a row; empty when it has none.
QString senderOf(const QWidget *row);

} // namespace testsupport
