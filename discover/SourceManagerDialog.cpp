/*
 * Builds a scrolling list of calendars with a small form for new ones, and passes the user's
 * clicks on to the store. The constructor creates the fixed parts first and then fills the two
 * lists and paints the swatches. Adding or deleting changes the store and then rebuilds both lists
 * from it, so the rows hold no state to keep in step. Ticking a row's box changes the store
 * without a rebuild. The chosen colour lives in m_selectedColor and reaches the store when a
 * calendar is added.
 */
#include "discover/SourceManagerDialog.h"

#include "core/Palette.h"
#include "discover/CalendarParts.h"
#include "discover/CalendarStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Pixels kept clear above and below the error label when addClicked scrolls to it.
constexpr int kErrorMargin = 8;

// Index -1 from the end is the last entry of the swatch array, the colour selected when the dialog
// opens.
const QString kFirstColor = QLatin1String(std::end(palette::kCalendarSwatches)[-1]);

QLabel *makeSectionLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(palette::sheet(
        "QLabel { color: $discoverMuted; font-size: 12px; font-weight: 600; }"));
    return label;
}

// Adds an empty container to `into` and returns the container's own layout. rebuildLists clears
// and refills that inner layout, so the section labels and the form around it keep their places.
QVBoxLayout *makeListHost(QVBoxLayout *into)
{
    auto *host = new QWidget;
    // The sheet selects by this name, so the transparent, borderless look stays on the host and
    // does not spread to the rows inside it. A plain QWidget paints a style sheet background when
    // WA_StyledBackground is set.
    host->setObjectName(QStringLiteral("srcListHost"));
    host->setAttribute(Qt::WA_StyledBackground);
    host->setStyleSheet(QStringLiteral("#srcListHost { background: transparent; border: none; }"));
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    into->addWidget(host);
    return layout;
}

QString secondaryButtonStyle()
{
    return calendarui::dialogButtonStyle(
        QLatin1String(palette::kDiscoverCard),
        QStringLiteral("1px solid ") + QLatin1String(palette::kDiscoverCardBorder),
        QLatin1String(palette::kDiscoverSoft));
}

// The button has no parent yet; the layout it is added to hands it to the widget that owns that
// layout.
QPushButton *pointingButton(const QString &text, const QString &name, const QString &sheet)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(sheet);
    return button;
}

} // namespace

// An empty runBox is allowed: deleteClicked then runs the question itself. The store pointer is
// used without a null test from the first rebuildLists on.
SourceManagerDialog::SourceManagerDialog(CalendarStore *store, BoxRunner runBox, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_runBox(std::move(runBox))
    , m_selectedColor(kFirstColor)
{
    setWindowTitle(QStringLiteral("日历管理"));
    setStyleSheet(calendarui::dialogSheet());
    resize(390, 470);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(calendarui::makeDialogTitle(QStringLiteral("日历管理")));
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // buildBody sets the list layouts and m_swatches, so it has to come before refreshSwatches and
    // rebuildLists below.
    m_scroll->setWidget(buildBody());
    layout->addWidget(m_scroll, 1);
    layout->addLayout(buildFooter());
    refreshSwatches();
    rebuildLists();
}

QWidget *SourceManagerDialog::buildBody()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("mgmtBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("#mgmtBody { background: transparent; border: none; }"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(8);
    layout->addWidget(makeSectionLabel(QStringLiteral("我的日历")));
    m_myListLayout = makeListHost(layout);
    layout->addWidget(makeSectionLabel(QStringLiteral("订阅日历")));
    m_subListLayout = makeListHost(layout);
    auto *note = new QLabel(QStringLiteral(
        "说明：日程与日历配置只存在本机（按当前账号隔离）。隐藏日历仅影响展示；删除日历时，"
        "其下任务不会删除，而是归入默认日历。中国节假日来自 holiday-cn 年度数据。"));
    note->setWordWrap(true);
    note->setStyleSheet(palette::sheet("QLabel { color: $discoverMuted; font-size: 11px; }"));
    layout->addWidget(note);
    layout->addWidget(makeSectionLabel(QStringLiteral("新建日历")));
    layout->addLayout(buildInputRow());
    // Creates m_swatchRow, which is null until then, so it must precede the addLayout that uses
    // it.
    buildSwatchRow();
    layout->addLayout(m_swatchRow);
    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setStyleSheet(
        palette::sheet("QLabel { color: $calendarOffDay; font-size: 11px; }"));
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);
    // Takes up the spare height, so short lists sit at the top instead of spreading over the area.
    layout->addStretch();
    return body;
}

QHBoxLayout *SourceManagerDialog::buildInputRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_nameEdit = new QLineEdit;
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setPlaceholderText(QStringLiteral("日历名称"));
    row->addWidget(m_nameEdit, 1);
    QPushButton *add = pointingButton(
        QStringLiteral("添加"), QStringLiteral("addButton"),
        calendarui::dialogButtonStyle(QLatin1String(palette::kAccent), QStringLiteral("none"),
                                      QLatin1String(palette::kOnAccent)));
    connect(add, &QPushButton::clicked, this, [this] { addClicked(); });
    row->addWidget(add);
    return row;
}

void SourceManagerDialog::buildSwatchRow()
{
    m_swatchRow = new QHBoxLayout;
    m_swatchRow->setContentsMargins(0, 0, 0, 0);
    m_swatchRow->setSpacing(8);
    for (const char *hex : palette::kCalendarSwatches) {
        // A copy for the connection and the swatch entry. The same text ends the button's object
        // name, which makes a swatch findable by its colour.
        const QString colorHex = QLatin1String(hex);
        QPushButton *button =
            pointingButton(QString(), QStringLiteral("swatch_") + colorHex, QString());
        button->setFixedSize(24, 24);
        connect(button, &QPushButton::clicked, this,
                [this, colorHex] { swatchClicked(colorHex); });
        m_swatchRow->addWidget(button);
        // The entry borrows the button, which belongs to the dialog's widget tree. The buttons are
        // never rebuilt, so these pointers stay good while the dialog lives.
        m_swatches.append({button, colorHex});
    }
    m_swatchRow->addStretch();
}

QHBoxLayout *SourceManagerDialog::buildFooter()
{
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addStretch();
    QPushButton *close =
        pointingButton(QStringLiteral("关闭"), QStringLiteral("closeButton"), secondaryButtonStyle());
    // There is nothing to commit or roll back on closing, since earlier clicks have already
    // reached the store.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(close);
    return footer;
}

void SourceManagerDialog::rebuildLists()
{
    // Both lists are emptied before filling, or the old rows would stay beside the new ones. This
    // also drops the connections of the old rows, so new rows must be wired again in
    // buildSourceRow.
    calendarui::clearLayout(m_myListLayout);
    calendarui::clearLayout(m_subListLayout);
    for (const CalendarSource &source : m_store->mySources())
        m_myListLayout->addWidget(buildSourceRow(source));
    for (const CalendarSource &source : m_store->subscribedSources())
        m_subListLayout->addWidget(buildSourceRow(source));
}

// Restyles every swatch, so the previous choice loses its thick border in the same pass that gives
// it to the new one. Must run after each change of m_selectedColor.
void SourceManagerDialog::refreshSwatches()
{
    const QColor fallback = palette::colour(palette::kAccent);
    for (const Swatch &swatch : std::as_const(m_swatches)) {
        // The texts are compared exactly, so m_selectedColor has to be spelled as in the swatch
        // array, letter case included. Both places that set it take the text from there.
        const char *border = swatch.colorHex == m_selectedColor
                                 ? "2px solid $discoverTitle"
                                 : "1px solid $discoverCardBorder";
        swatch.button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; border: %2; border-radius: 6px; }")
                .arg(calendarui::colorFromHex(swatch.colorHex, fallback).name(),
                     palette::sheet(border)));
    }
}

// Builds one row from left to right: colour chip, name, badge for the default calendar, show box
// and, unless it is a system calendar, the delete button.
QWidget *SourceManagerDialog::buildSourceRow(const CalendarSource &source)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("srcRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    // Selecting by name keeps the card's border off the labels and buttons inside the row.
    row->setStyleSheet(palette::sheet("#srcRow { background-color: $discoverCard; "
                                      "border: 1px solid $discoverCardBorder; "
                                      "border-radius: 8px; }"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 8, 6);
    layout->setSpacing(8);

    auto *chip = new QLabel;
    chip->setFixedSize(10, 10);
    chip->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; border: none; border-radius: 5px; }")
            .arg(calendarui::colorFromHex(source.colorHex, palette::colour(palette::kAccent))
                     .name()));
    layout->addWidget(chip, 0, Qt::AlignVCenter);

    // The name takes all spare width and is elided when it does not fit, so a long one cannot push
    // the controls out of the row; the area has no horizontal scroll bar.
    QLabel *name = calendarui::makeElidedLabel(source.name);
    name->setObjectName(QStringLiteral("srcName"));
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    name->setStyleSheet(palette::sheet(
        "QLabel { color: $discoverTitle; font-size: 13px; font-weight: 600; }"));
    layout->addWidget(name, 1);

    if (source.id == CalendarStore::kDefaultCalendarId) {
        auto *badge = new QLabel(QStringLiteral("默认"));
        badge->setObjectName(QStringLiteral("srcBadge"));
        badge->setStyleSheet(
            QStringLiteral("QLabel { background-color: %1; border: none; border-radius: 4px; "
                           "color: %2; font-size: 10px; padding: 1px 5px; }")
                .arg(calendarui::rgbaText(QLatin1String(palette::kAccent), 0.14),
                     QLatin1String(palette::kAccent)));
        layout->addWidget(badge, 0, Qt::AlignVCenter);
    }

    auto *show = new QCheckBox(QStringLiteral("显示"));
    show->setObjectName(QStringLiteral("srcShow"));
    // Set before the signal is connected, so filling in the stored state does not toggle the
    // store.
    show->setChecked(source.isVisible);
    // Copied because `source` refers to an element of the list rebuildLists is looping over, which
    // is gone by the time the user clicks.
    const QString id = source.id;
    connect(show, &QCheckBox::toggled, this, [this, id](bool visible) {
        // The store offers a flip, not a set, so the current state is read first. If the calendar
        // was hidden elsewhere while this box still shows a tick, unticking gives false on both
        // sides and the store is left alone; a blind flip would show the calendar again.
        if (visible != m_store->sourceById(id).isVisible)
            m_store->toggleSourceVisible(id);
    });
    layout->addWidget(show, 0, Qt::AlignVCenter);

    if (!source.isSystem) {
        QPushButton *remove = pointingButton(
            QStringLiteral("删除"), QStringLiteral("srcDelete"),
            palette::sheet("QPushButton { background: transparent; "
                           "border: 1px solid $discoverCardBorder; border-radius: 6px; "
                           "color: $calendarOffDay; font-size: 11px; padding: 3px 8px; }"));
        // The calendar's full name for the question, hiding the label pointer called `name` in the
        // outer scope.
        const QString name = source.name;
        connect(remove, &QPushButton::clicked, this,
                [this, id, name] { deleteClicked(id, name); });
        layout->addWidget(remove, 0, Qt::AlignVCenter);
    }
    return row;
}

void SourceManagerDialog::addClicked()
{
    // Spaces alone count as empty, and a name is stored without its outer spaces.
    const QString name = m_nameEdit->text().trimmed();
    if (name.isEmpty()) {
        m_errorLabel->setText(QStringLiteral("请填写日历名称"));
        m_errorLabel->show();
        m_nameEdit->setFocus();
        // The refusal sits under the input, below the area's lower edge when the lists are long:
        // once the body has made room for it, the area scrolls it into view.
        QTimer::singleShot(0, this, [this] {
            m_scroll->widget()->layout()->activate();
            m_scroll->ensureWidgetVisible(m_errorLabel, 0, kErrorMargin);
        });
        return;
    }
    // An earlier refusal stays on screen while the user types and goes here, once a name is
    // accepted.
    m_errorLabel->hide();
    m_store->addSource(name, m_selectedColor);
    // The name is cleared but the colour is kept, so the next calendar starts with the same swatch
    // selected.
    m_nameEdit->clear();
    rebuildLists();
}

// Both arguments refer to strings held by the clicked button's connection. rebuildLists discards
// that row, so it comes last and nothing reads them afterwards.
void SourceManagerDialog::deleteClicked(const QString &id, const QString &name)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("删除日历"),
                    QStringLiteral("删除「%1」后，其下任务会归入默认日历。确定删除？").arg(name),
                    QMessageBox::Yes | QMessageBox::No, this);
    // The name is the user's own text; as plain text, a name such as "<b>x</b>" appears as typed
    // instead of being rendered.
    box.setTextFormat(Qt::PlainText);
    // Pressing Enter straight away therefore deletes nothing.
    box.setDefaultButton(QMessageBox::No);
    const int answer = m_runBox ? m_runBox(box) : box.exec();
    // Any other result, including closing the box, leaves the store and the lists untouched.
    if (answer != QMessageBox::Yes)
        return;
    m_store->removeSource(id);
    rebuildLists();
}

// Changes the choice for the next calendar added; existing calendars keep their colours.
void SourceManagerDialog::swatchClicked(const QString &colorHex)
{
    m_selectedColor = colorHex;
    refreshSwatches();
}
