#include "core/KeyStore.h"

namespace {

// Until start-up installs the desktop store (or a test its own), nothing is remembered.
class NoKeyStore : public KeyStore
{
public:
    void write(const QString &, const QString &) override {}
    void read(const QString &, ReadCallback done) override
    {
        if (done)
            done(false, QString());
    }
    void remove(const QString &) override {}
};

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
        store = std::make_unique<NoKeyStore>();
    return *store;
}

void KeyStore::setCurrent(std::unique_ptr<KeyStore> store)
{
    currentStore() = std::move(store);
}
