#pragma once

#include <QDialog>
#include <QJsonArray>

class QListWidget;

// "历史会话": the stored sessions of the Tuppo assistant, newest first (at most 50 rows). An
// item's click chooses its session; "删除选中" asks to delete the selected one.
class AiSessionHistoryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AiSessionHistoryDialog(QWidget *parent = nullptr);

    // Fills the list; each item keeps its session's position in `sessions`.
    void setSessions(const QJsonArray &sessions);
    QListWidget *list() const { return m_list; }

signals:
    void sessionChosen(int index);
    void deleteRequested(int index);

private:
    void deleteSelected();

    QListWidget *m_list = nullptr;
};
