#pragma once

#include <QLabel>
#include <QString>

// The label of an image bubble: a left press reports the file its picture came from.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableLabel(const QString &filePath, QWidget *parent = nullptr);

signals:
    void clicked(QString filePath);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    const QString filePath;
};
