#pragma once

#include <QWidget>

// The coin ranking sub-page. Least form until the ranking board is built: a back button and the
// signals the main window listens to.
class RankingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RankingWidget(QWidget *parent = nullptr);

    void reload();

signals:
    void backRequested();
    void profileRequested(const QString &accid, const QString &name, const QString &avatar);
    void coinEarnRequested();
};
