#include "core/KeyStore.h"

#include "core/DesktopKeyStore.h"

namespace {

std::unique_ptr<KeyStore> &currentStore()
{
    static std::unique_ptr<KeyStore> store;
    return store;
}

} // namespace

KeyStore &KeyStore::current()
{
    std::unique_ptr<KeyStore> &store = currentStore();
    if (!store)
        store = std::make_unique<DesktopKeyStore>();
    return *store;
}

void KeyStore::setCurrent(std::unique_ptr<KeyStore> store)
{
    currentStore() = std::move(store);
}

void MemoryKeyStore::write(const QString &key, const QString &secret)
{
    secrets.insert(key, secret);
}

void MemoryKeyStore::read(const QString &key, ReadCallback done)
{
    const auto it = secrets.constFind(key);
    if (it == secrets.constEnd())
        done(false, QString());
    else
        done(true, it.value());
}

void MemoryKeyStore::remove(const QString &key)
{
    secrets.remove(key);
}

bool MemoryKeyStore::contains(const QString &key) const
{
    return secrets.contains(key);
}

QString MemoryKeyStore::value(const QString &key) const
{
    return secrets.value(key);
}
