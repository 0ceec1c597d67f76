/*
 * Implements the store over a hash: writing a key again replaces its secret.
 */
#include "core/MemoryKeyStore.h"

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

// Gives an empty string for an unknown key; contains tells that from an empty secret.
QString MemoryKeyStore::value(const QString &key) const
{
    return secrets.value(key);
}
