#pragma once

#include "ai/LocalDiaryRules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <functional>

class DiaryEditorDialog;
class LocalDiaryDelegate;
class LocalDiaryModel;
class QLineEdit;
class QListView;
class QMessageBox;
class Session;

// The local diary of the signed-in account: a "+ 写本地日记" bar, a search box and the list of
// entries, newest first, with the editor for writing, changing and deleting one. Another page
// hosts it (the AI circle's "本地日记" tab) and calls reload() when it shows it. Nothing leaves
// this computer; the file is read at every rebuild, so the list grows without a cap.
class LocalDiaryPage : public QWidget
{
    Q_OBJECT

public:
    // Runs the delete question and returns the button pressed; empty: the box's exec().
    using BoxRunner = std::function<int(QMessageBox &)>;

    explicit LocalDiaryPage(Session *session, BoxRunner runBox = {}, QWidget *parent = nullptr);

    // The signed-in account's diary file.
    QString diaryFilePath() const;
    QJsonArray loadLocalDiaries();
    // False, with the error toast, when nothing was written.
    bool saveLocalDiaries(const QJsonArray &diaries);

    // Rebuilds the list from the file, keeping the entries whose title or content holds the
    // keyword.
    void loadLocalDiaryList(const QString &keyword);
    // The same with the search box's trimmed text.
    void reload();
    // Runs the editor modally; an empty object writes a new entry.
    void showDiaryEditor(const QJsonObject &diary);

    QLineEdit *searchEdit() const { return m_searchEdit; }
    QListView *listView() const { return m_list; }
    LocalDiaryModel *model() const { return m_model; }
    LocalDiaryDelegate *delegate() const { return m_delegate; }

protected:
private:
    QWidget *buildToolbar();
    QWidget *buildSearchBar();
    void buildList();
    void saveFromEditor(DiaryEditorDialog *dialog);
    void deleteFromList(const QString &id);
    // Asks, then removes the entries with that id; false when not asked on or not written.
    bool confirmAndRemove(const QString &id);
    // The file's entries, or false (with the error toast) when a bad file stays in the way.
    bool readForWrite(QJsonArray *diaries, const QString &failure);
    // The file's entries; a file kept aside is told once, as the load moves it.
    localdiary::Loaded loadFile();
    void toast(const QString &text, int kind);

    Session *m_session = nullptr;
    BoxRunner m_runBox;
    QLineEdit *m_searchEdit = nullptr;
    QListView *m_list = nullptr;
    LocalDiaryModel *m_model = nullptr;
    LocalDiaryDelegate *m_delegate = nullptr;
};
