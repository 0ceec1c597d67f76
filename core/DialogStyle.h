#pragma once

#include <QObject>

class QApplication;
class QWidget;

// Gives Qt's standard dialogs (message boxes, file choosers, input dialogs) the program's dark
// look wherever they are opened, static helpers such as QMessageBox::warning included. The look
// goes into the dialog's own style sheet, ahead of any the dialog already has: a page's sheet
// that paints everything under it (and so every dialog parented to it) cannot turn it back.
class DialogStyle : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void install(QApplication &app);
    // Puts the dark look in front of the dialog's own sheet; once per dialog.
    static void apply(QWidget *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit DialogStyle(QObject *parent);
};
