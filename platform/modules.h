#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/app.h"

namespace platform {

// Named single instances, made on first use. Unloading forgets an instance, so the next use makes
// it afresh; this is how a host starts a game again from a clean slate. What a module schedules
// (timers, listeners) has the module as its Owner (platform/owner.h), so it ends with it.
class ModuleRegistry : public App::Service {
 public:
  ModuleRegistry() = default;
  explicit ModuleRegistry(App&) {}
  ~ModuleRegistry() override;

  template <class T>
  void register_module(
      std::string name,
      std::function<std::shared_ptr<T>()> factory = [] { return std::make_shared<T>(); }) {
    add_factory(std::move(name), typeid(T), [f = std::move(factory)] { return f(); });
  }

  // The instance, made now if it is not loaded; never null. A lookup that cannot be answered (an
  // unknown name, another type than registered, a module asked for while its own factory runs, a
  // factory that made nothing) is a fault of the program: it ends the app with an error line that
  // names the module, in every build, rather than hand out a null module.
  template <class T>
  std::shared_ptr<T> module(const std::string& name) {
    return std::static_pointer_cast<T>(instance(name, typeid(T)));
  }

  bool is_loaded(const std::string& name) const { return loaded_.contains(name); }
  // Forgets the instance; the factory stays. False when it was not loaded.
  bool unload(const std::string& name);
  // Unloads every loaded module whose whole name matches `pattern`, newest first; gives the names
  // unloaded. In the pattern "*" stands for any run of characters and "?" for any one, so
  // "game.*" takes every "game." module and "*scenes?home*" takes "scenes.home" and
  // "scenes/home_menu".
  std::vector<std::string> unload_matching(std::string_view pattern);
  // Every creation in order, re-creations after an unload included.
  const std::vector<std::string>& creation_log() const { return creation_log_; }

 private:
  struct Factory {
    std::type_index type;
    std::function<std::shared_ptr<void>()> make;
  };
  struct Loaded {
    std::shared_ptr<void> instance;
    std::uint64_t order;
  };

  void add_factory(std::string name, std::type_index type,
                   std::function<std::shared_ptr<void>()> make);
  std::shared_ptr<void> instance(const std::string& name, std::type_index type);

  std::unordered_map<std::string, Factory> factories_;
  std::unordered_map<std::string, Loaded> loaded_;
  std::set<std::string> being_made_;
  std::vector<std::string> creation_log_;
  std::uint64_t next_order_ = 0;
};

// The current app's registry.
inline ModuleRegistry& modules() {
  return App::current().service<ModuleRegistry>();
}

// The single instance of a module of type T on the current app, made on first use, so that
// unloading it by name really drops its state. Whoever may outlive it holds it weakly (an Owner
// made from its weak_from_this()).
template <class T>
T& module_instance(const std::string& name) {
  auto& registry = modules();
  if (!registry.is_loaded(name)) registry.register_module<T>(name);
  return *registry.module<T>(name);
}

}  // namespace platform
