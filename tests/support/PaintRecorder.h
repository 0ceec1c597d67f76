#pragma once

#include <QObject>
#include <QRegion>

class QWidget;

namespace testsupport {

// What is painted of a widget and everything in it: the paint events' regions, in the widget's
// coordinates and added up, each pixel once however many layers painted it.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *root);
    ~PaintRecorder() override;

    const QRegion &painted() const { return m_painted; }
    // The painted pixels: the area of the region.
    qint64 area() const;
    void clear() { m_painted = QRegion(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_root;
    QRegion m_painted;
};

} // namespace testsupport
