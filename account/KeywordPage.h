#pragma once

#include <QList>
#include <QWidget>

class AccountApi;
class QLineEdit;
class QPushButton;

// "添加关键词": up to eight service keywords, filled from the stored list and saved together.
// Its answers are the page's own.
class KeywordPage : public QWidget
{
    Q_OBJECT

public:
    explicit KeywordPage(AccountApi *account, QWidget *parent = nullptr);

private:
    QWidget *buildHeader();
    QWidget *buildRow(int number);
    void fill(bool success, const QStringList &keywords);
    QStringList typed() const;
    void updateButton();
    void save();

    AccountApi *m_account = nullptr;
    QList<QLineEdit *> m_edits;
    QPushButton *m_addButton = nullptr;
};
