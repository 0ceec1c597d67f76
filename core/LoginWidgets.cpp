/*
 * Builds the styled widgets of the login pages and their child dialogs, and holds the checks, code
 * countdown and status messages that go with them. Except for the child dialog's style sheet,
 * styles are strings with $names that pass through palette::sheet on their way to a widget. The
 * makers return plain pointers: the Qt parent passed in owns the widget, and a null parent leaves
 * that to the caller.
 */
#include "core/LoginWidgets.h"

#include "core/Palette.h"
#include "core/ServerText.h"

#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace loginui {

const char *const kPrimaryButtonStyle =
    "QPushButton { background-color: $accent; color: $onAccent; border: none; border-radius: 22px;"
    " font-size: 15px; }"
    "QPushButton:hover, QPushButton:pressed { background-color: $accentHover; }"
    "QPushButton:disabled { background-color: $disabled; color: $textMuted; }";
const char *const kSmallButtonStyle =
    "QPushButton { background-color: $accent; color: $onAccent; border: none; border-radius: "
    "$radiusField;"
    " font-size: 12px; font-weight: 500; }"
    "QPushButton:hover { background-color: $accentHover; }"
    "QPushButton:disabled { background-color: $disabled; color: $textMuted; }";
// With no selector, these declarations hold in every state, so a link has no hover or disabled
// look of its own.
const char *const kLinkStyle =
    "color: $accent; border: none; font-size: 13px; background: transparent;";
const char *const kFieldLabelStyle = "color: $textSecondary; font-size: 13px;";
const char *const kTitleStyle = "color: $text; font-size: 18px; font-weight: 600;";
const char *const kStatusStyle = "color: $error; font-size: 13px;";

namespace {

const char *const kFieldStyle =
    "QLineEdit { background-color: $field; border: 1px solid $separator;"
    " border-radius: $radiusField; padding-left: 16px; padding-right: 16px; color: $text;"
    " font-size: 14px; }"
    "QLineEdit:focus { border: 1px solid $accent; }"
    "QLineEdit::placeholder { color: $textMuted; }";
const char *const kRevealStyle =
    "QPushButton { background-color: $field; color: $textSecondary;"
    " border: 1px solid $separator; border-radius: $radiusField; font-size: 12px; }"
    "QPushButton:checked { color: $accent; }";

// The design's family under the name the font database holds: itself, else the first installed of
// its stand-ins. Asked for by a name the database lacks, each size and script of the text went
// through a search of the fallbacks before it found that same stand-in.
QString installedDesignFamily()
{
    const QString design = QLatin1String(palette::kFontFamily);
    const QStringList installed = QFontDatabase::families();
    // The design's own family is tried first, so a substitute is used only where it is not
    // installed.
    for (const QString &family : QStringList(design) + QFont::substitutes(design)) {
        for (const QString &name : installed) {
            if (name.compare(family, Qt::CaseInsensitive) == 0)
                return name;
        }
    }
    // With no match, the design's name goes back unchanged and Qt's font matching picks the face.
    return design;
}

} // namespace

QLineEdit *makeLineEdit(QWidget *parent, const QString &placeholder, bool password)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumHeight(kButtonHeight);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(palette::sheet(kFieldStyle));
    return edit;
}

QWidget *makePasswordRow(QWidget *parent, QLineEdit *field)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The row now owns both field and button, so the pointers the toggle handler captures go away
    // together with the row.
    field->setParent(row);
    layout->addWidget(field, 1);
    auto *reveal = new QPushButton(QStringLiteral("显示"), row);
    reveal->setCheckable(true);
    reveal->setFixedSize(52, kButtonHeight);
    reveal->setCursor(Qt::PointingHandCursor);
    reveal->setStyleSheet(palette::sheet(kRevealStyle));
    // The handler runs only on a change and the button starts unchecked. The field must therefore
    // arrive in Password mode, as makeLineEdit leaves it with password true; otherwise its text
    // shows until the button has been switched on and off.
    QObject::connect(reveal, &QPushButton::toggled, row, [field, reveal](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setText(shown ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    });
    layout->addWidget(reveal);
    return row;
}

QPushButton *makeButton(QWidget *parent, const QString &text, const char *style, int minHeight)
{
    auto *button = new QPushButton(text, parent);
    button->setMinimumHeight(minHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(style));
    // This compares addresses, not text: an equal style string held elsewhere would not bring the
    // emphasised font.
    if (style == kPrimaryButtonStyle)
        emphasise(button);
    return button;
}

void emphasise(QWidget *widget, bool on)
{
    if (!on) {
        // A default QFont sets no attribute explicitly, which is what lets the parent's font
        // through again.
        widget->setFont(QFont());
        return;
    }
    QFont font(installedDesignFamily());
    font.setStyleName(QStringLiteral("Regular"));
    // From Bold up, Qt emboldens a face that has no weight of its own.
    font.setWeight(QFont::Bold);
    widget->setFont(font);
}

QPushButton *makeLink(QWidget *parent, const QString &text, const char *style)
{
    auto *link = new QPushButton(text, parent);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(palette::sheet(style));
    return link;
}

QLabel *makeStatusLine(QWidget *parent)
{
    auto *line = new QLabel(parent);
    // Status lines carry the back end's messages: never markup.
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setStyleSheet(palette::sheet(kStatusStyle));
    return line;
}

ChildDialog makeChildDialog(QWidget *parent, const QString &objectName, const QString &title,
                            QSize size, const QString &styleSheet, QMargins margins)
{
    ChildDialog ui;
    ui.dialog = new QDialog(parent);
    ui.dialog->setObjectName(objectName);
    // Neither pointer in the returned struct may be used once the dialog has closed.
    ui.dialog->setAttribute(Qt::WA_DeleteOnClose);
    ui.dialog->setWindowTitle(title);
    ui.dialog->setFixedSize(size);
    // Set as given, without palette::sheet, so the caller must already have replaced any $names.
    ui.dialog->setStyleSheet(styleSheet);
    ui.layout = new QVBoxLayout(ui.dialog);
    ui.layout->setContentsMargins(margins);
    ui.layout->setSpacing(12);
    return ui;
}

// The counter belongs to the caller and is written at each tick, so it and the button must outlive
// the countdown. The timer is the owner's child, so destroying the owner ends the ticks. From 60,
// the first tick shows "59s", the 59th "1s", and the 60th restores the button.
void startCodeCountdown(QObject *owner, QPushButton *button, int *counter,
                        const QString &restoreText)
{
    *counter = kCountdownSeconds;
    // While disabled, the button cannot be clicked to start a second timer on the same counter.
    button->setEnabled(false);
    button->setText(QStringLiteral("%1s").arg(*counter));
    auto *timer = new QTimer(owner);
    timer->setInterval(1000);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, button, counter, restoreText] {
        --*counter;
        // Not a test for equality: if the caller sets the counter to 0 early, the next tick makes
        // it -1 and still restores the button.
        if (*counter <= 0) {
            timer->stop();
            // The timer is still emitting its signal here, so its deletion waits for the event
            // loop.
            timer->deleteLater();
            button->setEnabled(true);
            button->setText(restoreText);
        } else {
            button->setText(QStringLiteral("%1s").arg(*counter));
        }
    });
    timer->start();
}

bool isValidEmail(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    return pattern.match(text).hasMatch();
}

QString passwordProblem(const QString &password, const QString &confirmation)
{
    constexpr int kMinPasswordLength = 6;
    constexpr int kMaxPasswordLength = 30;
    // Both 6 and 30 pass. The size counts UTF-16 units, so an emoji outside the basic plane counts
    // as two. Length is checked first, so a short password that also differs from its confirmation
    // reports its length.
    if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength)
        return QStringLiteral("密码长度为6-30位");
    if (password != confirmation)
        return QStringLiteral("两次密码输入不一致");
    return QString();
}

void showStatus(QLabel *line, const QString &text, Status kind)
{
    // Indexed by Status, so the entries must keep the enum's order: Working is 2 and takes the
    // warning colour. A new status needs an entry here.
    static const char *const colours[] = {"color: $error;", "color: $success;", "color: $warning;"};
    line->setStyleSheet(palette::sheet(colours[static_cast<int>(kind)]));
    line->setText(servertext::shown(text));
}

} // namespace loginui
