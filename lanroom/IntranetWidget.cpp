#include "lanroom/IntranetWidget.h"

#include "core/SubPageFrame.h"

#include <QDebug>
#include <QPushButton>

IntranetWidget::IntranetWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("intranetWidget"));
    QPushButton *back = buildSubPageFrame(this, QStringLiteral("局域网聊天室"), nullptr);
    connect(back, &QPushButton::clicked, this, &IntranetWidget::backRequested);
}

void IntranetWidget::syncFromService()
{
    qDebug().noquote() << "[IntranetWidget] syncFromService: built with the LAN rooms";
}
