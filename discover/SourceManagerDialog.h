#pragma once

#include "discover/CalendarStore.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The calendar page's "日历管理" dialog: shows or hides each calendar, deletes the user's own
// after a question, adds new ones with a name and a colour. Every change goes to the store at
// once. Built without exec, so tests drive it as a user would.
class SourceManagerDialog : public QDialog
{
public:
    // Runs the delete question and returns the button pressed; empty: the box's exec().
    using BoxRunner = std::function<int(QMessageBox &)>;

    SourceManagerDialog(CalendarStore *store, BoxRunner runBox, QWidget *parent = nullptr);

    QString selectedColor() const { return m_selectedColor; }

private:
    struct Swatch
    {
        QPushButton *button = nullptr;
        QString colorHex;
    };

    QWidget *buildBody();
    QHBoxLayout *buildInputRow();
    void buildSwatchRow();
    QHBoxLayout *buildFooter();
    void rebuildLists();
    void refreshSwatches();
    QWidget *buildSourceRow(const CalendarSource &source);
    void addClicked();
    void deleteClicked(const QString &id, const QString &name);
    void swatchClicked(const QString &colorHex);

    CalendarStore *m_store = nullptr;
    BoxRunner m_runBox;
    QVBoxLayout *m_myListLayout = nullptr;
    QVBoxLayout *m_subListLayout = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QHBoxLayout *m_swatchRow = nullptr;
    QList<Swatch> m_swatches;
    QString m_selectedColor;
};
