#pragma once

#include <QWidget>

// "关于Nuvarin": the logo, the name and the fixed version text.
class AboutPage : public QWidget
{
    Q_OBJECT

public:
    explicit AboutPage(QWidget *parent = nullptr);
};
