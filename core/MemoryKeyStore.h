/*
 * Declares a key store backed by a hash, with direct lookups beside the callback read; its secrets
 * go when the object does.
 */
#pragma once

#include "core/KeyStore.h"

#include <QHash>

// Keeps secrets in memory; answers reads at once.
class MemoryKeyStore : public KeyStore
{
public:
    void write(const QString &key, const QString &secret) override;
    void read(const QString &key, ReadCallback done) override;
    void remove(const QString &key) override;

    bool contains(const QString &key) const;
    QString value(const QString &key) const;

private:
    QHash<QString, QString> secrets;
};
