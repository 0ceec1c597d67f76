#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;

// How a page's header is laid out and sized. Colours are palette names without the '$'.
struct PageHeaderOptions
{
    enum class Layout {
        Row,         // back, title, then the page's own buttons on the right
        CentreTitle, // back on the left, the title centred, the page's buttons on the right
        Stacked,     // back above a large title, at the top of a page's column
    };
    Layout layout = Layout::Row;
    QString backText = QStringLiteral("← 返回");
    int height = 44; // 0: as tall as the content
    QMargins margins{12, 0, 12, 0};
    int spacing = -1; // -1: the style's spacing
    int backFontPx = 13;
    const char *backColour = "accent";
    const char *backHoverColour = nullptr; // nullptr: no hover colour
    const char *backExtra = "";            // further back-button properties, e.g. padding
    int titleFontPx = 15;
    int titleWeight = 600;
    // The bar's own background and border; nullptr leaves it unpainted.
    const char *barSheet = nullptr;
};

// The bar at the top of a sub-page: a back button and the page's title, plus whatever buttons the
// page adds on the right. Every page that leads back somewhere builds its header from this.
class PageHeader : public QWidget
{
    Q_OBJECT

public:
    PageHeader(const QString &objectName, const QString &title,
               const PageHeaderOptions &options = {}, QWidget *parent = nullptr);

    QPushButton *backButton() const { return m_back; }
    QLabel *titleLabel() const { return m_title; }
    void setTitle(const QString &title);
    // Puts a widget in the title's place (a pill with a status line under the title, say); the
    // title label leaves the layout and may be placed inside that widget.
    void setTitleWidget(QWidget *widget);
    // Adds a widget on the right, after those added before.
    void addTrailing(QWidget *widget);

signals:
    void backRequested();

private:
    PageHeaderOptions m_options;
    QBoxLayout *m_row = nullptr;
    QPushButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_trailing = nullptr;
};
