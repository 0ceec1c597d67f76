#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Short coloured labels near the top of a window that fade away by themselves.
class ToastManager : public QObject
{
    Q_OBJECT

public:
    enum Kind { Info = 0, Success = 1, Error = 2 };

    static constexpr int kFadeMs = 300;
    static constexpr int kFirstTop = 80;
    static constexpr int kSpacing = 10;

    static ToastManager *instance();

    void showToast(const QString &text, int kind = Info, QWidget *parent = nullptr);

    static QString colorForKind(int kind);
    static int displayTimeMs(const QString &text);
    static int toastWidth(int windowWidth, int wantedWidth);

private:
    ToastManager() = default;
};
