#pragma once

#include <utility>

namespace orv::core {

namespace detail {
struct LifeNode {
  bool alive = true;
  int holders = 0;  // the flag and its watches
  LifeNode* next = nullptr;
};
LifeNode* takeLifeNode();
// Keeps a node nothing holds any longer for the next flag.
void poolLifeNode(LifeNode* node);
inline void releaseLifeNode(LifeNode* node) {
  if (--node->holders == 0) {
    poolLifeNode(node);
  }
}
}  // namespace detail

class LifeWatch;

// Tells the code that raises an object's events whether a handler destroyed the object: the
// object holds a LifeFlag, and each raise a LifeWatch taken from it before the handler
// runs. Connections come and go by the thousand, each with a few such objects, so the
// flags come from a pool instead of the heap. For the loop's thread only.
class LifeFlag {
 public:
  LifeFlag() : node_(detail::takeLifeNode()) {}
  ~LifeFlag() {
    end();
    detail::releaseLifeNode(node_);
  }
  LifeFlag(const LifeFlag&) = delete;
  LifeFlag& operator=(const LifeFlag&) = delete;

  LifeWatch watch() const;
  // The object's end: every watch reads false from now on. The destructor ends it too; an
  // owner whose own destructor may still raise events ends it first.
  void end() { node_->alive = false; }

 private:
  detail::LifeNode* node_;
};

class LifeWatch {
 public:
  LifeWatch(const LifeWatch& other) : node_(other.node_) { ++node_->holders; }
  LifeWatch& operator=(const LifeWatch&) = delete;
  ~LifeWatch() { detail::releaseLifeNode(node_); }

  bool isAlive() const { return node_->alive; }

 private:
  friend class LifeFlag;
  explicit LifeWatch(detail::LifeNode* node) : node_(node) { ++node_->holders; }

  detail::LifeNode* node_;
};

inline LifeWatch LifeFlag::watch() const {
  return LifeWatch(node_);
}

// Raises an event of the object that holds flag: calls a copy of handler, when one is set
// (the handler may replace itself), with args. False when the handler destroyed the object,
// which the caller must then no longer touch. Asked to be inlined: it runs for every event
// of every connection, and left to itself the compiler calls it, 100 instructions a request
// dearer.
template <typename Handler, typename... Args>
inline bool raiseWhileAlive(const LifeFlag& flag, const Handler& handler, Args&&... args) {
  if (!handler) {
    return true;
  }
  const LifeWatch alive = flag.watch();
  const Handler copy = handler;
  copy(std::forward<Args>(args)...);
  return alive.isAlive();
}

}  // namespace orv::core
