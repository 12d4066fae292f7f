/*
 * Reorders the document element's children in place: each child is marked with its index, the
 * stylesheet prints those indexes in its chosen order, and the existing nodes are relinked to
 * match. plainChildren refuses anything but namespace-free, attribute-free elements of one name,
 * which is why freeing each whole attribute list later restores the children exactly.
 */
#include "platform/xml_child_order.h"

#include <libxml/tree.h>

#include <charconv>
#include <vector>

namespace orv::xml {
namespace {

const xmlChar* chars(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}

// The children of parent, when each is an element of that name without attributes.
bool plainChildren(xmlNode* parent, const char* childName, std::vector<xmlNode*>& children) {
  for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || child->ns != nullptr || child->properties != nullptr ||
        !xmlStrEqual(child->name, chars(childName))) {
      return false;
    }
    children.push_back(child);
  }
  return !children.empty();
}

// The positions the text names, when it names each of count exactly once.
bool positionsOf(const QByteArray& text, std::size_t count, std::vector<std::size_t>& positions) {
  std::vector<bool> seen(count, false);
  positions.reserve(count);
  const char* at = text.constData();
  const char* const end = at + text.size();
  while (at != end) {
    std::size_t position = 0;
    const auto [next, fault] = std::from_chars(at, end, position);
    // Each number must be followed by a space: for two children "1 0 " gives positions 1, 0, while
    // "1 0" fails at the last number.
    if (fault != std::errc() || next == end || *next != ' ' || position >= count || seen[position]) {
      return false;
    }
    seen[position] = true;
    positions.push_back(position);
    at = next + 1;
  }
  // Duplicates and out-of-range numbers fail above; this catches positions that are never named,
  // e.g. "0 2 " for three children.
  return positions.size() == count;
}

}  // namespace

bool orderChildElements(const Stylesheet& order, Document& document, const char* childName, const char* markName) {
  xmlNode* const parent = document.isNull() ? nullptr : xmlDocGetRootElement(document.handle());
  std::vector<xmlNode*> children;
  if (parent == nullptr || !plainChildren(parent, childName, children)) {
    return false;
  }
  // Enough for the 20 digits of a 64-bit index, with one byte kept for the terminator.
  char digits[24];
  for (std::size_t i = 0; i < children.size(); ++i) {
    *std::to_chars(std::begin(digits), std::end(digits) - 1, i).ptr = '\0';
    if (xmlNewProp(children[i], chars(markName), chars(digits)) == nullptr) {
      for (xmlNode* child : children) {
        xmlFreePropList(child->properties);
        child->properties = nullptr;
      }
      return false;
    }
  }
  const QByteArray text = order.transformToBytes(document);
  // Marks go before the result is checked, so every later failure leaves the document as it was.
  for (xmlNode* child : children) {
    xmlFreePropList(child->properties);
    child->properties = nullptr;
  }
  std::vector<std::size_t> positions;
  // A failed transform yields empty text, which fails here because there is at least one child.
  if (!positionsOf(text, children.size(), positions)) {
    return false;
  }
  // Only the sibling links and the parent's first and last links change; each child's parent
  // pointer stays correct.
  xmlNode* previous = nullptr;
  for (const std::size_t position : positions) {
    xmlNode* const child = children[position];
    child->prev = previous;
    child->next = nullptr;
    if (previous == nullptr) {
      parent->children = child;
    } else {
      previous->next = child;
    }
    previous = child;
  }
  parent->last = previous;
  return true;
}

}  // namespace orv::xml
