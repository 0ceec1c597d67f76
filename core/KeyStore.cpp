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
