#pragma once

#include <QString>

#include <functional>
#include <memory>

// Where remembered secrets live: the desktop's key store in the program, memory in tests.
// Entries are keyed by account. Reads answer through a callback, since a desktop key store may
// answer later (and may ask the user to unlock it first).
class KeyStore
{
public:
    using ReadCallback = std::function<void(bool found, const QString &secret)>;

    virtual ~KeyStore() = default;

    virtual void write(const QString &key, const QString &secret) = 0;
    virtual void read(const QString &key, ReadCallback done) = 0;
    virtual void remove(const QString &key) = 0;

    // The store the login dialog uses: the desktop one once start-up installed it; until a store
    // is installed, one that remembers nothing.
    static KeyStore &current();
    static void setCurrent(std::unique_ptr<KeyStore> store);
};
