#pragma once

#include <QMainWindow>

// The main window. Its members are grouped by feature; each group's comment names the file that
// defines the group's methods. A group marked "built with <feature>" is a placeholder until that
// feature is built.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 720;

    explicit MainWindow(QWidget *parent = nullptr);

private:
    // Window: frame, size, navigation, timers, session expiry, update check
    // (mainwindow/MainWindow.cpp). Navigation, timers and the update check: built with the window
    // frame and side bar.
    void setupConnections();
    void connectWindow();

    // Calls: chat-header call buttons, invitations, answers (calls/MainWindow_calls.cpp).
    // Built with calls.
    void connectCalls();

    // Chat: input box, message view, recalls, team nicknames and members, history pages
    // (mainwindow/MainWindow_chat.cpp). Built with the chat page.
    void connectChat();

    // AI panel and memos (ai/MainWindow_ai.cpp). Built with the AI panel.
    void connectAi();

    // Contacts: friend list, friend details, search, add contact
    // (mainwindow/MainWindow_contacts.cpp). Built with the contacts page.
    void connectContacts();

    // Conversation list (mainwindow/MainWindow_conversations.cpp). Built with the conversation
    // list.
    void connectConversations();

    // Account and settings: own avatar, verification codes (account/MainWindow_settings.cpp).
    // Built with the settings pages.
    void connectAccount();
};
