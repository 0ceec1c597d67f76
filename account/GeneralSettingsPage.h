#pragma once

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class StartAtLogin;

// "通用设置": the send key, what closing the window does, and start at login. Each choice is
// stored the moment it is made; the chat input and the close handling read the store each time.
class GeneralSettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSettingsPage(StartAtLogin &startAtLogin, QWidget *parent = nullptr);

private:
    QWidget *buildSendCard();
    QWidget *buildCloseChoice();
    QWidget *buildStartCard();
    void onSendModeToggled(bool withEnter);
    void onCloseChoice(int id);
    void onStartToggled(bool on);
    void toast(const QString &text, int kind);

    StartAtLogin &m_startAtLogin;
    QCheckBox *m_startSwitch = nullptr;
};
