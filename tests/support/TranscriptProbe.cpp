#include "support/TranscriptProbe.h"

#include <QLabel>
#include <QLayout>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>

namespace testsupport {

QList<QWidget *> transcriptRows(const QWidget *view)
{
    QList<QWidget *> out;
    for (QWidget *child : view->findChildren<QWidget *>()) {
        // A removed row leaves the column's layout at once, before it is deleted.
        const QLayout *column = child->parentWidget() ? child->parentWidget()->layout() : nullptr;
        if (child->property("msgId").isValid() && column && column->indexOf(child) >= 0)
            out.append(child);
    }
    std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) {
        return a->parentWidget()->layout()->indexOf(a) < b->parentWidget()->layout()->indexOf(b);
    });
    return out;
}

QStringList transcriptRowIds(const QWidget *view)
{
    QStringList ids;
    for (QWidget *row : transcriptRows(view))
        ids.append(row->property("msgId").toString());
    return ids;
}

QWidget *transcriptRow(const QWidget *view, const QString &msgId)
{
    for (QWidget *row : transcriptRows(view)) {
        if (row->property("msgId").toString() == msgId)
            return row;
    }
    return nullptr;
}

QString shownText(const QWidget *widget)
{
    QStringList texts;
    for (QLabel *label : widget->findChildren<QLabel *>())
        texts.append(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
    for (QTextEdit *area : widget->findChildren<QTextEdit *>())
        texts.append(area->toPlainText());
    return texts.join(QLatin1Char('\n'));
}

QString senderOf(const QWidget *row)
{
    for (QLabel *label : row->findChildren<QLabel *>()) {
        if (label->property("senderLabel").toBool())
            return label->text();
    }
    return QString();
}

} // namespace testsupport
