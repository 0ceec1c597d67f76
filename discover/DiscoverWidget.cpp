#include "discover/DiscoverWidget.h"

#include "core/Palette.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

DiscoverWidget::DiscoverWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("discoverWidget"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(QStringLiteral("发现"));
    title->setStyleSheet(palette::sheet(
        "color: $text; font-size: 16px; font-weight: 600; background: transparent;"));
    layout->addWidget(title);
    layout->addStretch();
}

void DiscoverWidget::refresh()
{
    qDebug().noquote() << "[DiscoverWidget] refresh: built with the Discover apps";
}
