#include "discover/RankingWidget.h"

#include "core/SubPageFrame.h"

#include <QDebug>
#include <QPushButton>

RankingWidget::RankingWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rankingWidget"));
    QPushButton *back = buildSubPageFrame(this, QStringLiteral("排行榜"), nullptr);
    connect(back, &QPushButton::clicked, this, &RankingWidget::backRequested);
}

void RankingWidget::reload()
{
    qDebug().noquote() << "[RankingWidget] reload: built with the ranking board";
}
