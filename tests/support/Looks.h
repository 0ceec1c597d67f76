#pragma once

#include <QImage>
#include <QString>

class QCheckBox;
class QWidget;

// What a person reads off the dark pages' small parts in a picture: tool tips and check boxes.
namespace testsupport {

// Asks the widget for its tool tip as the pointer resting on it does, and saves the tip shown as
// saveScreenshot does; a null picture when no tip came.
QImage saveToolTip(QWidget *widget, const QString &name);
// Whether the picture has a pixel of that lightness or more (HSL, 0 to 255): text drawn light.
bool hasLightPixel(const QImage &shot, int lightness = 180);

// What a check box's box shows in the picture: an accent fill with a white tick, a light frame
// with no fill, or neither (nothing to see).
enum class CheckBoxLook { Ticked, Empty, Invisible };
CheckBoxLook checkBoxLook(const QImage &shot, const QWidget *root, QCheckBox *box);

} // namespace testsupport
