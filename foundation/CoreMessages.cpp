// The registered messages' ids, kept once asked (see CoreMessages.h).
#include "CoreMessages.h"

#include <mutex>
#include <string>
#include <unordered_map>

UINT RegisterOvMessage(const char* name) {
  if (!name) return 0;
  static std::mutex lock;
  // Never destroyed: a message posted while the process ends still finds it.
  static auto* known = new std::unordered_map<std::string, UINT>();
  {
    const std::lock_guard<std::mutex> hold(lock);
    const auto found = known->find(name);
    if (found != known->end()) return found->second;
  }
  const UINT id = RegisterWindowMessageA(name);
  if (id != 0) {
    const std::lock_guard<std::mutex> hold(lock);
    known->emplace(name, id);
  }
  return id;
}
