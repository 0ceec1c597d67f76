#include "core/DialogStyle.h"

#include "core/Palette.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>

namespace {

const char kInstalledName[] = "dialogStyle";
const char kAppliedProperty[] = "darkDialog";

constexpr int kIconSize = 32;
// Also for the buttons a dialog adds after it was styled.
const char kNoButtonIcons[] = "QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }";

// Qt's stock message-box icons are drawn for a light window; ours are a filled disc in the
// program's colours with a light mark, as the toasts are.
QPixmap drawBoxIcon(QMessageBox::Icon icon, qreal ratio)
{
    const char *fill = palette::kAccent;
    QString mark = QStringLiteral("?");
    switch (icon) {
    case QMessageBox::Information:
        mark = QStringLiteral("i");
        break;
    case QMessageBox::Warning:
        fill = palette::kWarning;
        mark = QStringLiteral("!");
        break;
    case QMessageBox::Critical:
        fill = palette::kError;
        mark = QStringLiteral("\u00D7");
        break;
    default:
        break;
    }
    QPixmap pixmap(QSize(kIconSize, kIconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QLatin1String(fill)));
    const QRectF disc(1, 1, kIconSize - 2, kIconSize - 2);
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(QLatin1String(palette::kOnAccent)));
    painter.drawText(disc, Qt::AlignCenter, mark);
    return pixmap;
}

// Desktop themes hang Qt's stock pictures on dialog buttons (coloured balls, arrows, crosses):
// beside the program's own icons, our buttons carry text alone.
void dropStockButtonIcons(QWidget *dialog)
{
    for (QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>()) {
        for (QAbstractButton *button : box->buttons())
            button->setIcon(QIcon());
    }
}

void giveOwnIcon(QMessageBox *box)
{
    const QMessageBox::Icon icon = box->icon();
    if (icon == QMessageBox::NoIcon)
        return;
    box->setIconPixmap(drawBoxIcon(icon, box->devicePixelRatioF()));
}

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
    dialog->setStyleSheet(palette::sheet(palette::kStandardDialogSheet) +
                          QLatin1String(kNoButtonIcons) + dialog->styleSheet());
    dropStockButtonIcons(dialog);
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        giveOwnIcon(box);
}

// Before the dialog is first polished, so it is laid out and sized with its dark sheet.
bool DialogStyle::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish && isStandardDialog(watched))
        apply(static_cast<QWidget *>(watched));
    return false;
}
