#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class AvatarLoader;
class QPushButton;

// Puts the signed-in user's avatar on the side bar's button: rounded 36 x 36, fetched through the
// avatar loader, with a small memory of the pictures it has shown.
class OwnAvatar : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSize = 36;
    static constexpr int kRadius = 8;
    // The memory is emptied before a picture is stored when it already holds more than this.
    static constexpr int kCacheLimit = 32;

    OwnAvatar(QPushButton *button, AvatarLoader *loader, QObject *parent = nullptr);

    // Shows the picture behind the URL; the button keeps its look until one comes, and when none
    // does.
    void show(const QString &avatarUrl);
    int cachedCount() const { return m_cache.size(); }

private:
    void onPicture(const QString &url, const QPixmap &picture, const QString &failure);
    void apply(const QPixmap &picture, const QString &url);

    QPointer<QPushButton> m_button;
    AvatarLoader *m_loader = nullptr;
    QHash<QString, QPixmap> m_cache;
};
