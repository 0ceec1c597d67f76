/*
 * Shows a message as a child label of a host window, sized to its text and stacked below the
 * toasts already visible there. The labels themselves are the only record of what is showing: they
 * are found again by object name. Each one runs its own course, from a display timer through a
 * fade to closing, which deletes it.
 */
#include "core/ToastManager.h"

#include "core/Palette.h"
#include "core/ServerText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

const char *const kObjectName = "ToastLabel";
constexpr int kMaxWidth = 480;
constexpr int kMinRoom = 200;
constexpr int kMinWidth = 220;
constexpr int kMinHeight = 44;

QWidget *hostWindow(QWidget *parent)
{
    if (parent)
        return parent->window();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    // No window is active while the user works in another program; the first visible top-level
    // window then takes the toast.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

int nextTop(QWidget *host, const QLabel *self)
{
    int top = ToastManager::kFirstTop;
    const auto labels = host->findChildren<QLabel *>(QLatin1String(kObjectName));
    for (const QLabel *other : labels) {
        if (other == self || !other->isVisible())
            continue;
        // The last pixel row the toast covers: one at 80 and 44 high ends at 123, so the next
        // starts at 133. Taking the maximum means a gap left by a closed upper toast stays empty
        // while a lower one shows.
        const int bottom = other->y() + other->height() - 1;
        top = std::max(top, bottom + ToastManager::kSpacing);
    }
    return top;
}

void fadeOut(QLabel *label)
{
    auto *effect = new QGraphicsOpacityEffect(label);
    label->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", label);
    animation->setDuration(ToastManager::kFadeMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    // Closing deletes the label (WA_DeleteOnClose), and the effect and animation go with it as its
    // children.
    QObject::connect(animation, &QPropertyAnimation::finished, label, &QLabel::close);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

ToastManager *ToastManager::instance()
{
    static ToastManager *manager = new ToastManager();
    return manager;
}

QString ToastManager::colorForKind(int kind)
{
    switch (kind) {
    case Success:
        return QLatin1String(palette::kToastSuccess);
    case Error:
        return QLatin1String(palette::kToastError);
    default:
        return QLatin1String(palette::kAccent);
    }
}

int ToastManager::displayTimeMs(const QString &text)
{
    // 60 ms a character on top of a second: 5 characters give 1300, raised to 1500; 20 give 2200;
    // 50 or more stay at 4000.
    return std::clamp(int(text.size()) * 60 + 1000, 1500, 4000);
}

int ToastManager::toastWidth(int windowWidth, int wantedWidth)
{
    const int room = windowWidth - 40;
    // For a wanted width of 600, a window of 800 gives 480 and one of 400 gives 360. A window of
    // 200 has room for 160, raised to 200 here and to 220 by the minimum below.
    int width = room > kMaxWidth ? std::min(wantedWidth, kMaxWidth)
                                 : std::min(wantedWidth, std::max(room, kMinRoom));
    return std::max(width, kMinWidth);
}

void ToastManager::showToast(const QString &message, int kind, QWidget *parent)
{
    QWidget *host = hostWindow(parent);
    if (!host)
        return;
    // Toasts often carry the back end's "msg": plain text, cut to a readable length.
    const QString text = servertext::shown(message);
    auto *label = new QLabel(host);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(QLatin1String(kObjectName));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAttribute(Qt::WA_DeleteOnClose);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(
        palette::sheet("QLabel#ToastLabel { background-color: %1; color: $onAccent;"
                       " font-size: 14px; border-radius: $radiusSmall; padding: 6px 16px; }")
            .arg(colorForKind(kind)));
    // Applies the style sheet's font now; otherwise the metrics below would measure the default
    // one.
    label->ensurePolished();

    const QFontMetrics metrics(label->font());
    const int width = toastWidth(host->width(), metrics.horizontalAdvance(text) + 40);
    const QRect textRect = metrics.boundingRect(QRect(0, 0, width - 33, 1999),
                                                Qt::AlignCenter | Qt::TextWordWrap, text);
    const int height = std::max(textRect.height() + 24, kMinHeight);
    label->setFixedSize(width, height);

    const int spare = host->width() - width;
    // Centred, but never less than 10 pixels from the left edge, even when the toast is wider than
    // the window.
    const int left = spare > 21 ? spare / 2 : 10;
    label->move(left, nextTop(host, label));
    label->raise();
    label->show();

    // With the label as context, the timer's call is dropped if the host window takes the label
    // down first.
    QTimer::singleShot(displayTimeMs(text), label, [label] { fadeOut(label); });
}
