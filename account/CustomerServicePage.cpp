/*
 * Lays out a fixed column from top to bottom: title, round badge, name, two caption cards, service
 * hours and, below a stretch, the button. The texts are set in the constructor, so nothing is
 * loaded or kept in fields. The button is the one control wired here; it leads to contact(), which
 * shows a modal message.
 */
#include "account/CustomerServicePage.h"

#include "account/SettingsWidgets.h"
#include "core/Palette.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

CustomerServicePage::CustomerServicePage(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("customerServicePage"));
    // The layout's own spacing is zero so that each addSpacing() below is the entire gap; the two
    // cards, for example, stand 10 px apart.
    layout->setSpacing(0);
    layout->addWidget(settingsui::title(QStringLiteral("客服中心")));
    layout->addSpacing(20);
    QLabel *badge = settingsui::centred(QStringLiteral("客服"),
                                        "background: $accent; color: $onAccent; font-size: 24px; "
                                        "font-weight: 600; border-radius: 40px;");
    // The 40px radius in the style sheet is half of 80, which turns the square into a circle;
    // change the two together.
    badge->setFixedSize(80, 80);
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(settingsui::centred(QStringLiteral("Nuvarin官方客服"),
                                          "color: $menuText; font-size: 16px; font-weight: 500; "
                                          "background: transparent;"));
    layout->addSpacing(24);
    QLabel *phone =
        settingsui::centred(QStringLiteral("400-000-0000"),
                            "color: $accent; font-size: 14px; background: transparent;");
    phone->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QWidget *phoneCard = settingsui::captionCard(50, QStringLiteral("客服电话"), phone);
    // The caption label is made inside captionCard(), so it is looked up here as the card's first
    // QLabel. The phone number is a QLabel too, so this relies on the caption being found before
    // it.
    phoneCard->findChild<QLabel *>()->setStyleSheet(
        palette::sheet("color: $cardHint; font-size: 14px; background: transparent;"));
    layout->addWidget(phoneCard);
    layout->addSpacing(10);
    layout->addWidget(
        settingsui::captionCard(50, QStringLiteral("在线客服"),
                                settingsui::note(QStringLiteral("›"), 18, "$placeholderText")));
    layout->addSpacing(16);
    layout->addWidget(settingsui::centred(QStringLiteral("服务时间：周一至周日 9:00-22:00"),
                                          "color: $placeholderText; font-size: 12px; "
                                          "background: transparent;"));
    layout->addStretch();
    QPushButton *button = settingsui::accentButton(QStringLiteral("联系在线客服"));
    button->setObjectName(QStringLiteral("contactServiceButton"));
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &CustomerServicePage::contact);
}

void CustomerServicePage::contact()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("客服"),
                    QStringLiteral("在线客服功能开发中，请拨打客服电话。"), QMessageBox::Ok,
                    window());
    // Blocks until the box is closed; Ok is the sole button, so the result is not read.
    box.exec();
}
