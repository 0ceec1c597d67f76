/*
 * Lays out a scrolling column with the profile card on top, the menu in the middle and the logout
 * button at the end. The constructor builds the card, the logout area and an empty menu, and
 * queues one build step per menu row; the first show event starts that queue. The labels exist as
 * soon as the constructor returns, so setUser works before the rows do. Clicks leave the page as
 * signals, and pictures are put in through the callback given at construction.
 */
#include "account/MePage.h"

#include "account/AccountStyle.h"
#include "account/SettingsRules.h"
#include "core/ElidedLabel.h"
#include "core/Palette.h"
#include "core/SlicedBuild.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kCardHeight = 96;
constexpr int kRowHeight = 52;
// Twice the 24px corner radius in the logout button's style, which gives the button fully round
// ends.
constexpr int kLogoutHeight = 48;

// Makes a label that lies on a button without getting in its way: mouse events pass through it, so
// clicks, hover and the hand cursor belong to the button beneath. Plain text format matters
// because nicknames are shown here, and QLabel would otherwise render markup found in them. The
// style goes through palette::sheet because it names its colours with $ tokens, which Qt's style
// sheets don't understand.
QLabel *passiveLabel(const QString &text, const char *styleSheet, bool elided = false)
{
    QLabel *label = nullptr;
    if (elided) {
        auto *cut = new ElidedLabel(text);
        cut->setEndRoom(0);
        label = cut;
    } else {
        label = new QLabel(text);
    }
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(palette::sheet(styleSheet));
    return label;
}

// Two sizes are supported: 20 gives the 20px arrow and any other value the 18px one, so
// chevron(24) would also be drawn at 18px.
QLabel *chevron(int pixelSize)
{
    return passiveLabel(QStringLiteral("›"),
                        pixelSize == 20
                            ? "color: $textMuted; font-size: 20px; background: transparent;"
                            : "color: $textMuted; font-size: 18px; background: transparent;");
}

// Returns the row unconnected; the step in buildMenu that calls this connects the click. The title
// takes the stretch, which keeps the arrow at the right edge.
QPushButton *menuRow(const settingsrules::MenuRow &row)
{
    auto *button = new QPushButton;
    button->setObjectName(QStringLiteral("meRow_%1").arg(QLatin1String(row.tag)));
    button->setFixedHeight(kRowHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        palette::sheet("QPushButton { background: transparent; border: none; text-align: left; }"
                       "QPushButton:hover { background: $overlayFaint; }"));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 0, 14, 0);
    layout->addWidget(passiveLabel(QString::fromUtf8(row.title),
                                   "color: $text; font-size: 14px; background: transparent;"),
                      1);
    layout->addWidget(chevron(18));
    return button;
}

// The left margin of 16 equals the one in menuRow, so the line starts under the row's title and
// runs to the card's right edge.
QWidget *divider()
{
    auto *strip = new QWidget;
    strip->setFixedHeight(1);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(16, 0, 0, 0);
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("meDivider"));
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(palette::sheet("QWidget#meDivider { background: $scrollHandle; }"));
    layout->addWidget(line);
    return strip;
}

// The card starts empty and gets its rows through layout(). With no spacing its height is the sum
// of its parts: three rows with two dividers take 3 * 52 + 2 * 1 + 2 + 2 = 162 pixels.
QWidget *groupCard()
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("meGroupCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        palette::sheet("QWidget#meGroupCard { background: $meCard; border-radius: 12px; }"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    return card;
}

} // namespace

// m_build has to exist before buildMenu runs, since that already adds steps to it. As a child of
// the page it is deleted together with it.
MePage::MePage(AvatarFill fillAvatar, QWidget *parent)
    : QWidget(parent)
    , m_fillAvatar(std::move(fillAvatar))
    , m_build(new SlicedBuild(this))
{
    setObjectName(QStringLiteral("mePage"));
    // A QWidget subclass doesn't paint the background from its style sheet without this attribute.
    // The #mePage selector keeps that background from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("QWidget#mePage { background: $content; }"));

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(palette::sheet("QScrollArea { background: transparent; border: none; }") +
                          palette::sheet(palette::kThinScrollBarSheet));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("meContent"));
    content->setStyleSheet(palette::sheet("QWidget#meContent { background: $content; }"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 0);
    layout->setSpacing(0);
    layout->addWidget(buildProfileCard());
    layout->addWidget(buildMenu(), 1);
    layout->addStretch();
    layout->addWidget(buildLogoutArea());
    layout->addSpacing(4);
    scroll->setWidget(content);

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(scroll);
}

// Qt sends a show event each time the page becomes visible again; the flag lets the first one
// alone start the queue, so rows aren't built twice.
void MePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Built where it is shown: each row's style is worked out as it goes in, inside its slice.
    if (!m_buildStarted) {
        m_buildStarted = true;
        m_build->start();
    }
}

bool MePage::isBuilt() const
{
    // Before the first show the builder is idle too, so isRunning() alone would report a page
    // without rows as built.
    return m_buildStarted && !m_build->isRunning();
}

QWidget *MePage::buildProfileCard()
{
    auto *card = new QPushButton;
    card->setObjectName(QStringLiteral("profileCard"));
    card->setFixedHeight(kCardHeight);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(palette::sheet(
        "QPushButton#profileCard { background: $pane; border: none; border-radius: 12px; "
        "text-align: left; }"
        "QPushButton#profileCard:hover { background: $meCard; }"));
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 0, 14, 0);
    layout->setSpacing(14);

    // The avatar, name and account labels start out empty and are kept as members for setUser to
    // fill.
    m_avatarLabel = passiveLabel(QString(), "background: $accent; color: $onAccent; "
                                            "font-size: 22px; font-weight: bold; "
                                            "border-radius: 14px;");
    m_avatarLabel->setObjectName(QStringLiteral("meAvatarLabel"));
    m_avatarLabel->setFixedSize(kAvatarSize, kAvatarSize);
    m_avatarLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_avatarLabel);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->addStretch();
    m_nameLabel = passiveLabel(QString(),
                               "color: $text; font-size: 17px; font-weight: bold; "
                               "background: transparent;",
                               true);
    m_nameLabel->setObjectName(QStringLiteral("meNameLabel"));
    texts->addWidget(m_nameLabel);
    m_accountLabel =
        passiveLabel(QString(), "color: $timeText; font-size: 12px; background: transparent;", true);
    m_accountLabel->setObjectName(QStringLiteral("meAccountLabel"));
    texts->addWidget(m_accountLabel);
    texts->addStretch();
    layout->addLayout(texts, 1);
    layout->addWidget(chevron(20));

    // The card reports through the same signal as the menu rows, so the receiver needs no separate
    // path for it.
    connect(card, &QPushButton::clicked, this,
            [this] { emit itemRequested(QLatin1String(settingsrules::kProfileTag)); });
    return card;
}

QWidget *MePage::buildMenu()
{
    auto *menu = new QWidget;
    menu->setObjectName(QStringLiteral("meMenu"));
    menu->setStyleSheet(QStringLiteral("QWidget#meMenu { background: transparent; }"));
    auto *layout = new QVBoxLayout(menu);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(10);
    // A row at a time: the first show is the card and what the turn's budget leaves room for.
    auto card = std::make_shared<QWidget *>(nullptr);
    // Starts at a value meant to match no group, so that the first row opens a card. Rows of
    // groups 0, 0, 1 give opensGroup true, false, true: two cards, the first with two rows. Rows
    // of one group must be adjacent in the menu, or the group is split over several cards.
    int group = -1;
    for (const settingsrules::MenuRow &row : settingsrules::meMenu()) {
        const bool opensGroup = row.group != group;
        group = row.group;
        // The step runs after buildMenu has returned, so it holds copies of the row and of
        // opensGroup. The steps share the pointer to the current card: one that opens a group sets
        // it and the following ones add to it, which is why they must run in the order they were
        // added.
        m_build->add([this, layout, card, row, opensGroup] {
            if (opensGroup) {
                *card = groupCard();
                layout->addWidget(*card);
            }
            QPushButton *button = menuRow(row);
            // QLatin1String only refers to the tag's characters, so the menu's strings have to
            // live as long as the button.
            connect(button, &QPushButton::clicked, this,
                    [this, tag = QLatin1String(row.tag)] { emit itemRequested(tag); });
            (*card)->layout()->addWidget(button);
            if (row.divider)
                (*card)->layout()->addWidget(divider());
        });
    }
    return menu;
}

QWidget *MePage::buildLogoutArea()
{
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("logoutArea"));
    area->setStyleSheet(palette::sheet("QWidget#logoutArea { background: $content; }"));
    auto *layout = new QHBoxLayout(area);
    layout->setContentsMargins(20, 10, 20, 20);
    auto *button = new QPushButton(QStringLiteral("退出登录"));
    button->setObjectName(QStringLiteral("logoutButton"));
    button->setFixedHeight(kLogoutHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        palette::sheet("QPushButton { color: $danger; background: $logoutFill; border: none; "
                       "border-radius: 24px; font-size: 15px; font-weight: 500; }"
                       "QPushButton:hover { background: $logoutHover; }"
                       "QPushButton:pressed { background: $logoutPressed; }"));
    layout->addWidget(button);
    // Nothing is asked or ended here; the window's onLogout shows the confirmation.
    connect(button, &QPushButton::clicked, this, &MePage::logoutRequested);
    return area;
}

void MePage::setUser(const UserInfo &user)
{
    const QString letter = settingsrules::cardLetter(user.nickname);
    // Setting text on a QLabel clears its picture, so a user without an avatar address gets the
    // letter even if a picture was shown before. The same letter goes to the callback as its
    // fallback text.
    m_avatarLabel->setText(letter);
    m_nameLabel->setText(settingsrules::cardName(user.nickname));
    m_accountLabel->setText(settingsrules::cardAccount(user.account));
    if (!user.avatarUrl.isEmpty() && m_fillAvatar)
        m_fillAvatar(m_avatarLabel, user.avatarUrl, letter, kAvatarSize);
}
