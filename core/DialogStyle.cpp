#include "core/DialogStyle.h"

#include "core/Palette.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

const char kInstalledName[] = "dialogStyle";
const char kAppliedProperty[] = "darkDialog";

bool isStandardDialog(const QObject *object)
{
    return qobject_cast<const QMessageBox *>(object) || qobject_cast<const QFileDialog *>(object) ||
           qobject_cast<const QInputDialog *>(object);
}

} // namespace

DialogStyle::DialogStyle(QObject *parent)
    : QObject(parent)
{
    setObjectName(QLatin1String(kInstalledName));
}

void DialogStyle::install(QApplication &app)
{
    if (app.findChild<DialogStyle *>(QLatin1String(kInstalledName), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new DialogStyle(&app));
}

void DialogStyle::apply(QWidget *dialog)
{
    if (dialog->property(kAppliedProperty).toBool())
        return;
    dialog->setProperty(kAppliedProperty, true);
    dialog->setStyleSheet(palette::sheet(palette::kStandardDialogSheet) + dialog->styleSheet());
}

// Before the dialog is first polished, so it is laid out and sized with its dark sheet.
bool DialogStyle::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish && isStandardDialog(watched))
        apply(static_cast<QWidget *>(watched));
    return false;
}
