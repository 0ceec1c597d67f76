#pragma once

#include <QList>
#include <QPixmap>
#include <QWidget>

class QHBoxLayout;
class QMimeData;
class QTextEdit;

// The composer at the bottom of the chat page: a plain-text editor, the strip of images waiting
// to be sent, and the rules that decide when Enter sends. It sends nothing itself; the main
// window collects the text and the pending images.
class ChatInputWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ChatInputWidget(QWidget *parent = nullptr);
    ~ChatInputWidget() override;

    QString toPlainText() const;
    void setPlainText(const QString &text);
    void insertText(const QString &text);
    void clear();
    const QList<QPixmap> &pendingImages() const { return m_pendingImages; }

signals:
    void returnPressed();
    void imagePasted(const QPixmap &image);
    void fileDropped(const QString &filePath);
    void atPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    bool filterEditorDrop(QEvent *event);
    bool pasteFromClipboard();
    // Adds the data's picture to the pending images; false when it has none.
    bool takeImage(const QMimeData *data);
    // Emits fileDropped for every local file of the data; false when there was none.
    bool takeFiles(const QMimeData *data);
    void rebuildPreviewStrip();
    void removePendingItem(int index);
    void clearPendingImages();

    QTextEdit *m_edit = nullptr;
    QWidget *m_previewStrip = nullptr;
    QHBoxLayout *m_previewLayout = nullptr;
    QList<QPixmap> m_pendingImages;
};
