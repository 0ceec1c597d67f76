/*
 * Builds a page's top bar from PageHeaderOptions. The constructor makes the back button and the
 * title, arranges them in one of three layouts and leaves m_row on the box layout that
 * addTrailing() appends to later. In the centred layout that is an inner row in the grid's right
 * column; in the other two it is the header's own layout. A click on the back button only emits
 * backRequested(), so the page decides where to go.
 */
#include "core/PageHeader.h"

#include "core/Palette.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The colour options come without the '$', which is added here for palette::sheet() to fill in.
// backExtra is pasted in just before the closing brace, so it must consist of whole declarations,
// such as "padding: 4px;".
QString backSheet(const PageHeaderOptions &options)
{
    QByteArray sheet = "QPushButton { background: transparent; border: none; color: $" +
                       QByteArray(options.backColour) +
                       "; font-size: " + QByteArray::number(options.backFontPx) + "px; " +
                       QByteArray(options.backExtra) + "}";
    if (options.backHoverColour)
        sheet += "QPushButton:hover { color: $" + QByteArray(options.backHoverColour) + "; }";
    return palette::sheet(sheet.constData());
}

QString titleSheet(const PageHeaderOptions &options)
{
    return palette::sheet(
        QByteArray("color: $menuText; font-size: " + QByteArray::number(options.titleFontPx) +
                   "px; font-weight: " + QByteArray::number(options.titleWeight) +
                   "; background: transparent;")
            .constData());
}

} // namespace

PageHeader::PageHeader(const QString &objectName, const QString &title,
                       const PageHeaderOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    setObjectName(objectName);
    if (options.height > 0)
        setFixedHeight(options.height);
    if (options.barSheet) {
        // A QWidget subclass does not paint a style sheet background without this attribute. The
        // #objectName selector below keeps the bar's background and border off its child widgets.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(
            QStringLiteral("QWidget#%1 { %2 }").arg(objectName, palette::sheet(options.barSheet)));
    }

    m_back = new QPushButton(options.backText);
    m_back->setFlat(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(backSheet(options));
    connect(m_back, &QPushButton::clicked, this, &PageHeader::backRequested);
    m_title = new QLabel(title);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(titleSheet(options));

    using Layout = PageHeaderOptions::Layout;
    if (options.layout == Layout::Stacked) {
        // setStyleSheet() replaces the earlier sheet, so the base rules are given again along with
        // the alignment. A push button centres its text by default, which would show once the
        // column stretches it.
        m_back->setStyleSheet(backSheet(options) +
                              QStringLiteral("QPushButton { text-align: left; }"));
        m_row = new QVBoxLayout(this);
        m_row->addWidget(m_back);
        m_row->addWidget(m_title);
    } else if (options.layout == Layout::CentreTitle) {
        // Three columns, the middle one twice as wide, so the title stays centred whatever
        // the page puts on the right.
        auto *grid = new QGridLayout(this);
        grid->setVerticalSpacing(0);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 2);
        grid->setColumnStretch(2, 1);
        grid->addWidget(m_back, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_title->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_title, 0, 1, Qt::AlignCenter);
        m_trailing = new QWidget;
        m_row = new QHBoxLayout(m_trailing);
        m_row->setContentsMargins(0, 0, 0, 0);
        // The leading stretch takes up the spare width, so widgets added later gather at the right
        // edge.
        m_row->addStretch();
        grid->addWidget(m_trailing, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
        if (options.spacing >= 0)
            grid->setHorizontalSpacing(options.spacing);
        grid->setContentsMargins(options.margins);
        // Margins and spacing are already on the grid; going on would also put them on the inner
        // row.
        return;
    } else {
        m_row = new QHBoxLayout(this);
        m_row->addWidget(m_back);
        // The stretch of 1 gives the title all spare width and so pushes the trailing widgets to
        // the right.
        m_row->addWidget(m_title, 1);
    }
    m_row->setContentsMargins(options.margins);
    if (options.spacing >= 0)
        m_row->setSpacing(options.spacing);
}

void PageHeader::setTitle(const QString &title)
{
    m_title->setText(title);
}

// The old label keeps its parent and m_title still points to it, so setTitle() goes on changing
// that label wherever the caller places it. A second call finds no label in the layout and
// replaces nothing.
void PageHeader::setTitleWidget(QWidget *widget)
{
    QLayout *outer = layout();
    if (auto *grid = qobject_cast<QGridLayout *>(outer)) {
        grid->replaceWidget(m_title, widget);
        grid->setAlignment(widget, Qt::AlignCenter);
    } else {
        outer->replaceWidget(m_title, widget);
    }
}

void PageHeader::addTrailing(QWidget *widget)
{
    m_row->addWidget(widget);
}
