/*
 * Shows a strip with the message store's current trouble and hides it when there is none. The
 * wording is read from the store each time, so the bar keeps no trouble state of its own. The
 * store's troubleChanged signal and the constructor both lead to follow(), which sets the label
 * and the visibility together.
 */
#include "mainwindow/StoreNoticeBar.h"

#include "core/Palette.h"
#include "im/MessageStore.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QString noticeFor(MessageStore::Trouble trouble, const QString &setAsideAs)
{
    const QString notice = QString::fromUtf8(MessageStore::troubleWords(trouble).notice);
    // Only this notice takes the path of the file set aside, written with the platform's
    // separators.
    if (trouble == MessageStore::Trouble::SetAside)
        return notice.arg(QDir::toNativeSeparators(setAsideAs));
    return notice;
}

} // namespace

StoreNoticeBar::StoreNoticeBar(MessageStore *store, QWidget *parent)
    : QFrame(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("storeNoticeBar"));
    setStyleSheet(palette::sheet("QFrame#storeNoticeBar { background: $pane; border-bottom: 1px "
                                 "solid $warning; } QLabel { color: $warning; font-size: 12px; "
                                 "background: transparent; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 8, 6);
    m_label = new QLabel;
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_label, 1);
    auto *close = new QPushButton(QStringLiteral("知道了"));
    close->setObjectName(QStringLiteral("storeNoticeClose"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFlat(true);
    close->setStyleSheet(palette::sheet("color: $textSecondary; font-size: 12px; border: none;"));
    layout->addWidget(close);
    // Closing just hides the bar; the next troubleChanged shows it again if there is still a
    // notice.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    if (m_store)
        connect(m_store, &MessageStore::troubleChanged, this, &StoreNoticeBar::follow);
    // Picks up trouble that arose before the connection was made, and hides the bar if there is
    // none.
    follow();
}

QString StoreNoticeBar::text() const
{
    // Without a store the text is empty, so the bar stays hidden.
    return m_store ? noticeFor(m_store->trouble(), m_store->setAsideAs()) : QString();
}

void StoreNoticeBar::follow()
{
    const QString notice = text();
    m_label->setText(notice);
    setVisible(!notice.isEmpty());
}
