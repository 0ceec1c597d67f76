/*
 * Lets the user set or clear one chat background and reports each result. The constructor builds a
 * row of preset swatches and two buttons, and fixes the account and key that each later store call
 * uses. A swatch leads to chooseColour, the file dialog through pickPicture to choosePicture; both
 * write through the background store first and reach announceChange only when that succeeded.
 * restoreDefault takes a shorter way, with the signal but no toast. The dialog keeps no copy of
 * the chosen background, so a receiver of changed() has to read it from the store.
 */
#include "mainwindow/ChatBackgroundDialog.h"

#include "core/FileChooser.h"
#include "core/Palette.h"
#include "core/ToastManager.h"
#include "mainwindow/ChatBackgroundStore.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Created without a parent; the layout it is added to hands it to the dialog. The height of 40 is
// twice the 20px radius in the callers' sheets, which makes the ends full half circles.
QPushButton *roundButton(const char *name, const QString &text, const char *sheet)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(sheet));
    return button;
}

} // namespace

ChatBackgroundDialog::ChatBackgroundDialog(const QString &account, const QString &key,
                                           QWidget *parent)
    : QDialog(parent)
    , m_account(account)
    , m_key(key)
{
    // The key decides the wording alone; storing and removing treat the global key like a
    // conversation id.
    const bool global = key == QLatin1String(kGlobalChatBackgroundKey);
    setObjectName(QStringLiteral("chatBackgroundDialog"));
    setWindowTitle(global ? QStringLiteral("全局聊天背景") : QStringLiteral("聊天背景"));
    setFixedSize(420, 300);
    setStyleSheet(palette::sheet("QDialog { background-color: $pane; } QLabel { color: $menuText; "
                                 "background: transparent; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    auto *hint = new QLabel(global ? QStringLiteral("对所有会话生效（会话单独设置优先）")
                                   : QStringLiteral("仅对当前会话生效"));
    hint->setStyleSheet(palette::sheet("color: $textSecondary; font-size: 12px;"));
    layout->addWidget(hint);
    addColourRow(layout);

    QPushButton *picture = roundButton(
        "backgroundPictureButton", QStringLiteral("从图片选择…"),
        "QPushButton { background-color: $accent; color: $onAccent; border: none; border-radius: "
        "20px; font-size: 14px; } QPushButton:hover { background-color: $accentHover; }");
    connect(picture, &QPushButton::clicked, this, &ChatBackgroundDialog::pickPicture);
    layout->addWidget(picture);

    QPushButton *reset =
        roundButton("backgroundDefaultButton", QStringLiteral("恢复默认"),
                    "QPushButton { background-color: $switchOff; color: $menuText; border: none; "
                    "border-radius: 20px; font-size: 14px; } QPushButton:hover { background-color: "
                    "$disabled; }");
    connect(reset, &QPushButton::clicked, this, &ChatBackgroundDialog::restoreDefault);
    layout->addWidget(reset);
    layout->addStretch();
}

void ChatBackgroundDialog::addColourRow(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    for (const QString &colour : chatBackgroundPresetColours()) {
        auto *swatch = new QPushButton;
        swatch->setObjectName(QStringLiteral("backgroundColour"));
        swatch->setFixedSize(48, 48);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setToolTip(colour);
        // palette::sheet fills in the $ names and the swatch's own colour then replaces %1.
        swatch->setStyleSheet(
            palette::sheet("QPushButton { background-color: %1; border: 1px solid $swatchBorder; "
                           "border-radius: 8px; } QPushButton:hover { border: 2px solid $accent; }")
                .arg(colour));
        // The colour is captured by value because the list behind the loop's reference is gone
        // once the loop ends, long before a click.
        connect(swatch, &QPushButton::clicked, this, [this, colour] { chooseColour(colour); });
        row->addWidget(swatch);
    }
    row->addStretch();
    layout->addLayout(row);
}

// When the colour is invalid or its tile cannot be written, nothing is emitted and no toast
// appears.
void ChatBackgroundDialog::chooseColour(const QString &colour)
{
    if (setChatBackgroundColour(m_account, m_key, colour))
        announceChange();
}

void ChatBackgroundDialog::announceChange()
{
    emit changed();
    ToastManager::instance()->showToast(QStringLiteral("背景已更新"), ToastManager::Success, this);
}

void ChatBackgroundDialog::pickPicture()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择背景图片"), filechooser::startDir(),
                                     QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.webp)"));
    // Cancelling the file dialog gives an empty path, which ends here without a failure toast.
    if (!path.isEmpty())
        choosePicture(path);
}

void ChatBackgroundDialog::choosePicture(const QString &path)
{
    // False also covers a picture that loaded but could not be written, so both cases share this
    // toast and leave changed() unsent.
    if (!setChatBackgroundImage(m_account, m_key, path)) {
        ToastManager::instance()->showToast(QStringLiteral("图片加载失败"), ToastManager::Info,
                                            this);
        return;
    }
    announceChange();
}

// For a conversation key the result may still be a picture: chatBackgroundFor falls back to the
// global entry once the own one is gone. changed() is emitted even when nothing was stored.
void ChatBackgroundDialog::restoreDefault()
{
    removeChatBackground(m_account, m_key);
    emit changed();
}
