#pragma once

#include <QWidget>

// "客服中心": the service's phone number and hours; online service is not offered yet.
class CustomerServicePage : public QWidget
{
    Q_OBJECT

public:
    explicit CustomerServicePage(QWidget *parent = nullptr);

private:
    void contact();
};
