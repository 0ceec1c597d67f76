#pragma once

#include "core/Palette.h"

#include <QMargins>
#include <QSize>
#include <QString>

class QLabel;
class QLineEdit;
class QDialog;
class QObject;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Building blocks and palette shared by the login dialog's pages and child dialogs.
namespace loginui {

extern const char *const kPrimaryButtonStyle;
extern const char *const kSmallButtonStyle;
extern const char *const kLinkStyle;
extern const char *const kFieldLabelStyle;
extern const char *const kTitleStyle;
extern const char *const kStatusStyle;

constexpr int kCountdownSeconds = 60;
constexpr int kButtonHeight = palette::kFieldHeight;

QLineEdit *makeLineEdit(QWidget *parent, const QString &placeholder, bool password = false);
// The field beside a checkable "显示"/"隐藏" button that toggles its echo mode.
QWidget *makePasswordRow(QWidget *parent, QLineEdit *field);
// The primary style's buttons are emphasised as well (see emphasise).
QPushButton *makeButton(QWidget *parent, const QString &text, const char *style, int minHeight);
QPushButton *makeLink(QWidget *parent, const QString &text, const char *style = kLinkStyle);
// The weight-600 text of the primary button and the selected tab, drawn as the regular CJK face
// emboldened: the sign-in page then shows without opening the bold font collection. Off, the
// widget takes its parent's font again.
void emphasise(QWidget *widget, bool on = true);
// A centred, word-wrapped line that shows its text as plain text.
QLabel *makeStatusLine(QWidget *parent);

// A fixed-size child dialog that deletes itself on close, with its vertical layout (spacing 12).
struct ChildDialog
{
    QDialog *dialog = nullptr;
    QVBoxLayout *layout = nullptr;
};
ChildDialog makeChildDialog(QWidget *parent, const QString &objectName, const QString &title,
                            QSize size, const QString &styleSheet, QMargins margins);

// Disables the button and counts "60s" down to "1s", then restores it with the given text.
void startCodeCountdown(QObject *owner, QPushButton *button, int *counter,
                        const QString &restoreText);
bool isValidEmail(const QString &text);
// "密码长度为6-30位" or "两次密码输入不一致" for a password that cannot be sent, else empty.
QString passwordProblem(const QString &password, const QString &confirmation);

enum class Status { Error, Success, Working };
// Shows a message in a status line, cut like any server text; the colour replaces the line's
// whole style.
void showStatus(QLabel *line, const QString &text, Status kind);

} // namespace loginui
