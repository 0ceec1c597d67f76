#pragma once

#include <QWidget>

class KeyStore;
class QCheckBox;
class QLineEdit;

// "PC自动化助手": the user's own DashScope key, a model name and whether an AI-made plan asks
// before it runs, stored on "保存配置". The key goes to the key store, never to the settings.
class AutomationPage : public QWidget
{
    Q_OBJECT

public:
    // The key store entry of the API key.
    static constexpr const char kApiKeyEntry[] = "automation/apiKey";

    explicit AutomationPage(KeyStore &keys, QWidget *parent = nullptr);

private:
    QLineEdit *field(const QString &placeholder);
    void save();

    KeyStore &m_keys;
    QLineEdit *m_keyEdit = nullptr;
    QLineEdit *m_modelEdit = nullptr;
    QCheckBox *m_confirm = nullptr;
};
