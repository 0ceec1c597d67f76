#pragma once

#include "core/KeyStore.h"

// The desktop's key store through QtKeychain. When none is reachable, nothing is remembered and
// the log says so once.
class DesktopKeyStore : public KeyStore
{
public:
    void write(const QString &key, const QString &secret) override;
    void read(const QString &key, ReadCallback done) override;
    void remove(const QString &key) override;
};
