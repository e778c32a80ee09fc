#pragma once

// The automation objects the program can create, by ProgID (compared ignoring ASCII case, as ProgIDs
// are). Built in: "THUNDERAGENT.Agent", the hand-off to aria2 (aria2_agent.h).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/automation/dispatch_object.h"

namespace platform::automation {

// Makes one object; returns null when it cannot be made (the component is not there).
using ObjectFactory = std::function<std::shared_ptr<DispatchObject>()>;

// Registers `factory` under `progId` and returns what was registered there before (empty when nothing
// was), so that a caller can put it back. An empty factory removes the entry.
ObjectFactory RegisterObject(std::u16string_view progId, ObjectFactory factory);

// The factory registered under `progId`, or an empty one.
ObjectFactory RegisteredObject(std::u16string_view progId);

// A new object from the factory registered under `progId`; null when none is registered or the factory
// fails.
std::shared_ptr<DispatchObject> CreateObject(std::u16string_view progId);

} // namespace platform::automation
