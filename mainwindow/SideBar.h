#pragma once

#include <QFrame>
#include <QList>

class QPushButton;
class QToolButton;

// The window's side bar: the own avatar at the top, a button for each main page
// (MainWindow::MainPage) below it and the menu button at the foot.
class SideBar : public QFrame
{
    Q_OBJECT

public:
    explicit SideBar(QWidget *parent = nullptr);

    // Lights the button of that main page and dims the others.
    void setCurrentPage(int page);
    QPushButton *avatarButton() const { return m_avatar; }

signals:
    void pageRequested(int page);

private:
    QPushButton *m_avatar = nullptr;
    // By main page.
    QList<QToolButton *> m_pageButtons;
    int m_litPage = -1; // the page whose button shows its lit icon
};
