#pragma once

#include "core/Records.h"
#include "mainwindow/ChatServices.h"

#include <QWidget>

class QListView;
class QModelIndex;
class QTimer;
class SearchResultModel;

// The global search's result page over contacts, teams and chat records: a search runs once the
// typing has paused, and its answer replaces the page's rows whole. The chat records come from
// the IM layer's thread: the page asks and shows them when they come, never waiting; a search
// typed again makes the answer of the one before count for nothing. Rows are a model painted by
// SearchResultDelegate.
class SearchPane : public QWidget
{
    Q_OBJECT

public:
    explicit SearchPane(const ChatServices &services, QWidget *parent = nullptr);

    // The search field's text. Each call starts the pause anew; after it a blank keyword emits
    // closed() and any other shows its results.
    void setKeyword(const QString &text);
    // Searches for the keyword now; its sections show when the chat records come, then
    // resultsShown() is emitted.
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
    void showAnswer(quint64 ticket, const QString &keyword, const QList<MessageInfo> &messages);
    void openRow(const QModelIndex &index);

    ChatServices m_services;
    QTimer *m_debounce = nullptr;
    QString m_text;
    SearchResultModel *m_model = nullptr;
    QListView *m_view = nullptr;
    // The search whose answer the page waits for; 0 when none.
    quint64 m_ticket = 0;
};
