#include "platform/automation/object_registry.h"

#include <map>
#include <mutex>

#include "platform/automation/aria2_agent.h"
#include "platform/net/ascii_text.h"

namespace platform::automation {
namespace {

// ProgIDs are looked up without regard to ASCII letter case.
using tolvane::net::lowered;

struct Registry
{
    Registry()
    {
        factories[lowered(Aria2Agent::kProgId)] = [] { return Aria2Agent::create(); };
    }
    std::mutex lock;
    std::map<std::u16string, ObjectFactory> factories;
};

// The built-in entries are made here rather than by static initialisers elsewhere, which a static
// library would drop when nothing else refers to their file.
Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

ObjectFactory RegisterObject(std::u16string_view progId, ObjectFactory factory)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const std::u16string key = lowered(progId);
    ObjectFactory previous;
    if (auto it = r.factories.find(key); it != r.factories.end()) {
        previous = std::move(it->second);
        r.factories.erase(it);
    }
    if (factory)
        r.factories.emplace(key, std::move(factory));
    return previous;
}

ObjectFactory RegisteredObject(std::u16string_view progId)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.factories.find(lowered(progId));
    return it == r.factories.end() ? ObjectFactory() : it->second;
}

std::shared_ptr<DispatchObject> CreateObject(std::u16string_view progId)
{
    // The factory runs outside the lock: making an object may wait on its component.
    const ObjectFactory factory = RegisteredObject(progId);
    return factory ? factory() : nullptr;
}

} // namespace platform::automation
