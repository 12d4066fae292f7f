#pragma once

#include <libxml/tree.h>

namespace orv::xml::internal {

// The node after node in document order within the subtree below top, or null past its end.
// Walks without recursion: a document may nest as deep as the parser allows. Only element
// children are entered, so entity references are never expanded.
inline xmlNode* nextInSubtree(xmlNode* node, const xmlNode* top) {
  if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
    return node->children;
  }
  while (node != top && node->next == nullptr) {
    node = node->parent;
  }
  return node == top ? nullptr : node->next;
}

}  // namespace orv::xml::internal
