#pragma once

#include "core/Records.h"
#include "mainwindow/ChatServices.h"

#include <QWidget>

class QTimer;

// The global search's result page over contacts, teams and chat records: a search runs once the
// typing has paused, and each one rebuilds the page whole. It holds at most one row per matching
// contact and team and kMaxMessageRows chat records, so rows stay widgets.
class SearchPane : public QWidget
{
    Q_OBJECT

public:
    explicit SearchPane(const ChatServices &services, QWidget *parent = nullptr);

    // The search field's text. Each call starts the pause anew; after it a blank keyword emits
    // closed() and any other shows its results.
    void setKeyword(const QString &text);
    // Searches for the keyword now and shows its sections, then emits resultsShown().
    void showResults(const QString &keyword);

signals:
    void resultsShown();
    // The keyword became blank: the conversation list belongs in front again.
    void closed();
    // A team or chat-record result was clicked.
    void conversationChosen(const QString &conversationId);
    void contactChosen(const FriendInfo &info);

private:
    void runSearch();

    ChatServices m_services;
    QTimer *m_debounce = nullptr;
    QString m_text;
};
