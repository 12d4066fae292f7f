#include "core/life_flag.h"

namespace orv::core::detail {
namespace {

// The nodes nothing holds, kept for the next flag. They stay reachable from here until the
// program ends.
LifeNode* freeNodes = nullptr;

}  // namespace

LifeNode* takeLifeNode() {
  LifeNode* node = freeNodes;
  if (node == nullptr) {
    node = new LifeNode;
  } else {
    freeNodes = node->next;
    node->alive = true;
  }
  node->holders = 1;
  return node;
}

void poolLifeNode(LifeNode* node) {
  node->next = freeNodes;
  freeNodes = node;
}

}  // namespace orv::core::detail
