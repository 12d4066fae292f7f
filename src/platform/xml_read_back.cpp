#include "platform/xml_read_back.h"

#include "platform/xml_library.h"
#include "platform/xml_tree_walk.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace orv::xml::internal {
namespace {

bool isUnescapedText(const xmlNode* node) {
  return node->type == XML_TEXT_NODE && node->name == xmlStringTextNoenc;
}

// Text written out as the serializer writes character data.
void appendEscaped(QByteArray& out, const xmlChar* text) {
  for (const xmlChar* c = text; c != nullptr && *c != 0; ++c) {
    switch (*c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += static_cast<char>(*c);
    }
  }
}

constexpr const char* kSlotTarget = "orv-slot";

// Rebuilds under parent, in the result document, what the markup document holds below
// from: its elements and texts copied, each slot instruction replaced by the next kept node.
bool rebuildChildren(xmlNode* from, xmlNode* parent, std::vector<xmlNode*>& kept, std::size_t& next) {
  for (xmlNode* node = from->children; node != nullptr; node = node->next) {
    if (node->type == XML_PI_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(kSlotTarget))) {
      if (next >= kept.size()) {
        return false;
      }
      xmlAddChild(parent, kept[next++]);
      continue;
    }
    const bool element = node->type == XML_ELEMENT_NODE;
    xmlNode* copy = xmlDocCopyNode(node, parent->doc, element ? 2 : 1);
    if (copy == nullptr) {
      return false;
    }
    xmlNode* added = xmlAddChild(parent, copy);
    if (added == nullptr) {
      xmlFreeNode(copy);
      return false;
    }
    if (element && !rebuildChildren(node, added, kept, next)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool unescapedTextOnlyAtTop(xmlNode* root) {
  for (xmlNode* child = root->children; child != nullptr; child = child->next) {
    for (xmlNode* node = child->children; node != nullptr; node = nextInSubtree(node, child)) {
      if (isUnescapedText(node)) {
        return false;
      }
    }
  }
  return true;
}

bool readBackTopLevelMarkup(xmlDoc* result) {
  xmlNode* root = xmlDocGetRootElement(result);
  bool any = false;
  QByteArray markup = "<r>";
  std::vector<xmlNode*> kept;
  for (xmlNode* child = root->children; child != nullptr; child = child->next) {
    if (isUnescapedText(child)) {
      markup += reinterpret_cast<const char*>(child->content);
      any = true;
    } else if (child->type == XML_TEXT_NODE) {
      appendEscaped(markup, child->content);
    } else {
      markup += "<?";
      markup += kSlotTarget;
      markup += "?>";
      kept.push_back(child);
    }
  }
  if (!any) {
    return true;
  }
  markup += "</r>";
  xmlDoc* parsed = xmlReadMemory(markup.constData(), static_cast<int>(markup.size()), nullptr, nullptr, kParseOptions);
  if (parsed == nullptr) {
    return false;
  }
  // Every kept node leaves the root; the texts that spelled the markup go.
  for (xmlNode* node : kept) {
    xmlUnlinkNode(node);
  }
  while (root->children != nullptr) {
    xmlNode* text = root->children;
    xmlUnlinkNode(text);
    xmlFreeNode(text);
  }
  std::size_t next = 0;
  const bool rebuilt = rebuildChildren(xmlDocGetRootElement(parsed), root, kept, next) && next == kept.size();
  xmlFreeDoc(parsed);
  // Nodes that found no place are freed with the root's document only if they are in it.
  for (std::size_t i = next; i < kept.size(); ++i) {
    xmlFreeNode(kept[i]);
  }
  return rebuilt;
}

}  // namespace orv::xml::internal
