#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class BackendClient;
class Contacts;
class QJsonObject;
class QLabel;
class QListView;
class QNetworkAccessManager;
class QStandardItemModel;
class QTabWidget;

// The AI partners of one partner type ("聊聊", "测测", "咨询"): the tab "全部" and one tab per
// dictionary entry of the type, each a list of partner cards loaded the first time the tab is
// shown. A click on a card asks the window to show the partner. The partners the lists bring
// are collected here; the list of "全部" hands their names and accounts to the service.
class AiPartnerPage : public QWidget
{
    Q_OBJECT

public:
    AiPartnerPage(BackendClient *backend, Contacts *contacts, QWidget *parent = nullptr);

    // Shows the partners of the type (empty: "ai_user"), tabs and lists loaded afresh.
    void setAiPartnerType(const QString &type);
    QString aiPartnerType() const { return m_type; }
    // Reloads the type dictionary and rebuilds the tabs.
    void loadAiPartnerList();
    void loadAiPartnerListForType(int tabIndex, const QString &type);

    QTabWidget *tabs() const { return m_tabs; }
    QStringList tabTypes() const { return m_tabTypes; }
    QSet<int> loadedTabs() const { return m_loadedTabs; }
    // The list of a tab; null for the placeholder tab.
    QListView *listOf(int tabIndex) const;
    void setNetworkManager(QNetworkAccessManager *manager);

signals:
    void backRequested();
    void textAssistantRequested();
    void partnerClicked(const QString &accid, const QString &name, const QString &sign);

private:
    QWidget *buildHeader();
    void onDictionary(int error, const QString &errorText, const QByteArray &body);
    void clearTabs();
    void addListTab(const QString &title, const QString &type);
    void onTabChanged(int index);
    void onList(QStandardItemModel *model, int tabIndex, const QString &type, int error,
                const QString &errorText, const QByteArray &body);
    void fillAiPartnerList(QStandardItemModel *model, const QJsonObject &data);

    BackendClient *m_backend = nullptr;
    Contacts *m_contacts = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QLabel *m_title = nullptr;
    QTabWidget *m_tabs = nullptr;
    QString m_type;
    QStringList m_tabTypes;
    QSet<int> m_loadedTabs;
    QSet<QString> m_accids;
    QMap<QString, QString> m_names;
    // Each dictionary load's number: answers for tabs of an earlier load are dropped.
    quint64 m_load = 0;
};
