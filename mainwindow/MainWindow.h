#pragma once

#include <QMainWindow>

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 720;

    explicit MainWindow(QWidget *parent = nullptr);
};
