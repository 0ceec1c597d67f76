/*
 * Turns how widgets look into something a test can check: a picture of a tooltip, the presence of
 * light pixels, and the state a check box appears to have. The pixel checks use thresholds rather
 * than exact colours, so antialiasing and small theme differences do not upset them.
 */
#include "Looks.h"

#include "Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

namespace testsupport {

QImage saveToolTip(QWidget *widget, const QString &name)
{
    QToolTip::hideText();
    const QPoint at(widget->width() / 2, widget->height() / 2);
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    // Sending the event directly brings the tip up without the hover delay.
    QCoreApplication::sendEvent(widget, &help);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Qt shows its tip in a separate top-level label with this object name; if none is visible
        // the result is a null image.
        if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
            return saveScreenshot(top, name);
    }
    return QImage();
}

bool hasLightPixel(const QImage &shot, int lightness)
{
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixelColor(x, y).lightness() >= lightness)
                return true;
        }
    }
    return false;
}

CheckBoxLook checkBoxLook(const QImage &shot, const QWidget *root, QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    bool accent = false, white = false, frame = false;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
        for (int x = indicator.left(); x <= indicator.right(); ++x) {
            const QColor colour = colorAt(shot, root, box, x, y);
            const int hue = colour.hsvHue();
            accent = accent || (colour.hsvSaturation() > 140 && hue > 200 && hue < 250);
            white = white || colour.lightness() > 230;
            frame = frame || (colour.hsvSaturation() < 60 && colour.lightness() > 120);
        }
    }
    // White alone is no tick: it also meets the frame test, so a plain white box reads as Empty.
    // Accent without white is Invisible.
    if (accent && white)
        return CheckBoxLook::Ticked;
    if (frame && !accent)
        return CheckBoxLook::Empty;
    return CheckBoxLook::Invisible;
}

} // namespace testsupport
