#pragma once

#include <QWidget>

// "青少年模式": a switch that only answers with a message box, and its description. Nothing is
// stored and no feature changes.
class TeenModePage : public QWidget
{
    Q_OBJECT

public:
    explicit TeenModePage(QWidget *parent = nullptr);

private:
    void tell(bool on);
};
