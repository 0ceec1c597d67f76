#pragma once

#include <QLabel>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

namespace testsupport {

// Everything a transcript row shows as text, its labels first, one per line.
inline QString shownText(const QWidget *row)
{
    QStringList texts;
    for (const QLabel *label : row->findChildren<QLabel *>())
        texts.append(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
    for (const QTextEdit *area : row->findChildren<QTextEdit *>())
        texts.append(area->toPlainText());
    return texts.join(QLatin1Char('\n'));
}

} // namespace testsupport
