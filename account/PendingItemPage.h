#pragma once

#include <QWidget>

// An item whose page is not built yet: its tag as title and "功能开发中...".
class PendingItemPage : public QWidget
{
    Q_OBJECT

public:
    explicit PendingItemPage(const QString &tag, QWidget *parent = nullptr);
};
