/*
 * Creates and frees engines behind the exported C functions and counts both in the state shared
 * through control(), under its mutex.
 */
#include "platform/nertc/IRtcEngine.h"

#include "platform/nertc/Control.h"
#include "platform/nertc/Engine.h"

namespace nertc {

IRtcEngine::~IRtcEngine() = default;

} // namespace nertc

nertc::IRtcEngine *createNERtcEngine()
{
    using nertc::control;
    std::lock_guard<std::mutex> lock(control().mutex);
    if (control().createFails)
        return nullptr;
    ++control().created;
    return new nertc::Engine;
}

void destroyNERtcEngine(nertc::IRtcEngine *&engine)
{
    using nertc::control;
    if (!engine)
        return;
    // The engine's destructor joins its event thread first.
    delete engine;
    engine = nullptr;
    // Taken only after the delete, so the mutex is not held while the event thread is joined.
    std::lock_guard<std::mutex> lock(control().mutex);
    ++control().destroyed;
}
