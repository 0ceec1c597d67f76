#pragma once

#include "ai/LocalDiaryRules.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>

class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The editor of one local diary entry: title, mood, weather and text, with "保存", "取消" and,
// for a stored entry, "删除". It only gathers the input: whoever runs it acts on the two
// requests and closes it.
class DiaryEditorDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 420;

    // An empty object writes a new entry.
    explicit DiaryEditorDialog(const QJsonObject &diary, QWidget *parent = nullptr);

    bool editing() const { return !m_diary.isEmpty(); }
    const QJsonObject &diary() const { return m_diary; }
    // Title and text trimmed; the chosen mood and weather (the stored keys while none is picked).
    localdiary::Fields fields() const;

signals:
    void saveRequested();
    void deleteRequested();

private:
    QHBoxLayout *choiceRow(const QStringList &keys, QString (*emojiOf)(const QString &),
                           const QString &prefix, QString *current, QList<QPushButton *> *row);
    QHBoxLayout *buttonRow();

    QJsonObject m_diary;
    QLineEdit *m_titleEdit = nullptr;
    QPlainTextEdit *m_contentEdit = nullptr;
    QString m_mood;
    QString m_weather;
    QList<QPushButton *> m_moodButtons;
    QList<QPushButton *> m_weatherButtons;
};
