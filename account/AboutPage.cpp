/*
 * Lays out a fixed page from top to bottom: a title, a round "N" logo, the product name, the
 * version and a one-line description. The constructor does all the work and connects no signals,
 * so the page never changes once built.
 */
#include "account/AboutPage.h"

#include "account/SettingsWidgets.h"
#include "core/Palette.h"

#include <QLabel>
#include <QVBoxLayout>

AboutPage::AboutPage(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("aboutPage"));
    // Spacing is zero so that the explicit addSpacing calls below are the whole gap between two
    // items.
    layout->setSpacing(0);
    layout->addWidget(settingsui::title(QStringLiteral("关于Nuvarin")));
    layout->addSpacing(40);
    QLabel *logo =
        settingsui::centred(QStringLiteral("N"), "background: $accent; color: $onAccent; "
                                                 "font-size: 36px; font-weight: 600; "
                                                 "border-radius: 40px;");
    logo->setObjectName(QStringLiteral("aboutLogo"));
    // The 40px border radius in the sheet is half of this side, which makes the square a disc;
    // change both together.
    logo->setFixedSize(80, 80);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(settingsui::centred(QStringLiteral("Nuvarin IM"),
                                          "color: $menuText; font-size: 24px; font-weight: 600; "
                                          "background: transparent;"));
    layout->addSpacing(8);
    layout->addWidget(
        settingsui::centred(QStringLiteral("版本 1.0.0"),
                            "color: $sectionTitle; font-size: 14px; background: transparent;"));
    layout->addSpacing(40);
    layout->addWidget(settingsui::centred(QStringLiteral("一款简洁高效的即时通讯应用"),
                                          "color: $placeholderText; font-size: 14px; "
                                          "background: transparent;"));
    // Takes up the spare height, so the texts stay at the top in a tall window.
    layout->addStretch();
}
