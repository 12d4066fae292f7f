#include "platform/xml.h"

#include "platform/xml_text.h"
#include "platform/xml_tree_walk.h"

#include <libxml/tree.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Elements: reading them, and building them as fast as a page of many items needs.
namespace orv::xml {

using internal::fromXmlChars;
using internal::nextInSubtree;
using internal::printableAsciiStart;
using internal::safeName;
using internal::safeUtf8Into;
using internal::safeValue;
using internal::textOfUtf8;
using internal::utf8;
using internal::Utf8Text;
using internal::valueBuffer;

namespace {

// The names of elements that the program spells itself, as a document's dictionary holds
// them. A page names a handful of elements tens of thousands of times, and the dictionary
// would hash and compare the text each time; here the name is found by where its literal
// lies and which dictionary it is asked of, in one look at a small table. A page fills
// several documents at once (one per section), so names of several dictionaries are kept;
// each dictionary is held while a name of it is, so that no other can take its place at
// the same address meanwhile.
class LiteralNames {
 public:
  LiteralNames() = default;
  LiteralNames(const LiteralNames&) = delete;
  LiteralNames& operator=(const LiteralNames&) = delete;

  const xmlChar* of(xmlDict* dict, const char* literal) {
    Entry& entry = entries_[slotOf(dict, literal)];
    if (entry.dict == dict && entry.literal == literal) {
      return entry.name;
    }
    const xmlChar* name = xmlDictLookup(dict, reinterpret_cast<const xmlChar*>(literal), -1);
    if (name != nullptr) {
      xmlDictReference(dict);
      if (entry.dict != nullptr) {
        xmlDictFree(entry.dict);
      }
      entry = {dict, literal, name};
    }
    return name;
  }

 private:
  static constexpr std::size_t kSlots = 128;

  struct Entry {
    xmlDict* dict = nullptr;
    const char* literal = nullptr;
    const xmlChar* name = nullptr;
  };

  static std::size_t slotOf(const xmlDict* dict, const char* literal) {
    const auto key = reinterpret_cast<std::uintptr_t>(literal) ^ (reinterpret_cast<std::uintptr_t>(dict) >> 4);
    return (key ^ (key >> 7)) % kSlots;
  }

  std::array<Entry, kSlots> entries_{};
};

// A new element named by the program, in parent's document and namespace as xmlNewChild
// makes it; null, leaving it to xmlNewChild, under anything but an element or in a
// document without a dictionary.
xmlNode* newChildNamed(xmlNode* parent, const char* literal) {
  xmlDoc* doc = parent->doc;
  if (parent->type != XML_ELEMENT_NODE || doc == nullptr || doc->dict == nullptr) {
    return nullptr;
  }
  // Never destroyed: the dictionaries it holds may outlive every document.
  static LiteralNames* const names = new LiteralNames;
  const xmlChar* name = names->of(doc->dict, literal);
  if (name == nullptr) {
    return nullptr;
  }
  return xmlNewDocNodeEatName(doc, parent->ns, const_cast<xmlChar*>(name), nullptr);
}

// Gives node the bytes as its text; false, freeing node, when there is no memory for it.
bool setTextBytes(xmlNode* node, const char* bytes, std::size_t size) {
  auto* content = static_cast<xmlChar*>(xmlMalloc(size + 1));
  if (content == nullptr) {
    xmlFreeNode(node);
    return false;
  }
  if (size != 0) {
    std::memcpy(content, bytes, size);
  }
  content[size] = 0;
  node->content = content;
  return true;
}

// A text node of doc holding what XML can hold of the text, as xmlNewDocTextLen would make
// it of the bytes safeUtf8Into gives: printable ASCII, nearly all of a page's text, is
// written straight into its place.
xmlNode* newTextNode(xmlDoc* doc, QStringView text) {
  xmlNode* node = xmlNewDocTextLen(doc, nullptr, 0);
  if (node == nullptr) {
    return nullptr;
  }
  if (printableAsciiStart(text) != text.size()) {
    const Utf8Text converted = safeUtf8Into(valueBuffer(), text);
    return setTextBytes(node, converted.data, static_cast<std::size_t>(converted.size)) ? node : nullptr;
  }
  const auto size = static_cast<std::size_t>(text.size());
  auto* content = static_cast<xmlChar*>(xmlMalloc(size + 1));
  if (content == nullptr) {
    xmlFreeNode(node);
    return nullptr;
  }
  const auto* in = reinterpret_cast<const char16_t*>(text.data());
  for (std::size_t i = 0; i < size; ++i) {
    content[i] = static_cast<xmlChar>(in[i]);
  }
  content[size] = 0;
  node->content = content;
  return node;
}

xmlNode* newTextNode(xmlDoc* doc, QLatin1StringView text) {
  if (printableAsciiStart(text) != text.size()) {
    return newTextNode(doc, QString(text));
  }
  xmlNode* node = xmlNewDocTextLen(doc, nullptr, 0);
  if (node == nullptr) {
    return nullptr;
  }
  return setTextBytes(node, text.data(), static_cast<std::size_t>(text.size())) ? node : nullptr;
}

// Links child after the last child of parent, as xmlNewChild does: no text is merged.
void linkLast(xmlNode* parent, xmlNode* child) {
  child->parent = parent;
  if (parent->children == nullptr) {
    parent->children = child;
  } else {
    parent->last->next = child;
    child->prev = parent->last;
  }
  parent->last = child;
}

// Links text under child and child as the last child of parent. The text is kept as it is,
// escaped when written; an empty one still makes a text node, as for a name spelled at run
// time. Null, freeing child, when there is no text node.
xmlNode* linkTextElement(xmlNode* parent, xmlNode* child, xmlNode* text) {
  if (text == nullptr) {
    xmlFreeNode(child);
    return nullptr;
  }
  linkLast(child, text);
  linkLast(parent, child);
  return child;
}

bool nameMatches(const xmlNode* node, const QString& name) {
  return node->type == XML_ELEMENT_NODE && (name.isEmpty() || fromXmlChars(node->name) == name);
}

xmlNode* firstElementFrom(xmlNode* node, const QString& name) {
  for (; node != nullptr; node = node->next) {
    if (nameMatches(node, name)) {
      return node;
    }
  }
  return nullptr;
}

}  // namespace

// ---- Element ----

QString Element::name() const {
  return node_ == nullptr ? QString() : fromXmlChars(node_->name);
}

bool Element::hasAttribute(const QString& name) const {
  return node_ != nullptr && xmlHasProp(node_, utf8(name.toUtf8())) != nullptr;
}

QString Element::attribute(const QString& name) const {
  if (node_ == nullptr) {
    return {};
  }
  xmlChar* value = xmlGetNoNsProp(node_, utf8(name.toUtf8()));
  const QString result = fromXmlChars(value);
  xmlFree(value);
  return result;
}

void Element::setAttribute(const QString& name, const QString& value) {
  if (node_ != nullptr) {
    xmlSetProp(node_, safeName(name), safeValue(value));
  }
}

void Element::removeAttribute(const QString& name) {
  if (node_ != nullptr) {
    xmlUnsetProp(node_, safeName(name));
  }
}

Element Element::wrapChildElements(const char* wrapperName, const char* childName) {
  if (node_ == nullptr || node_->children == nullptr) {
    return {};
  }
  for (const xmlNode* child = node_->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || child->ns != nullptr ||
        xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>(childName)) != 0) {
      return {};
    }
  }
  xmlNode* wrapper = xmlNewDocNode(node_->doc, nullptr, reinterpret_cast<const xmlChar*>(wrapperName), nullptr);
  if (wrapper == nullptr) {
    return {};
  }
  // The children change parents in one pass; their order and their own links stay.
  wrapper->children = node_->children;
  wrapper->last = node_->last;
  for (xmlNode* child = wrapper->children; child != nullptr; child = child->next) {
    child->parent = wrapper;
  }
  node_->children = nullptr;
  node_->last = nullptr;
  xmlAddChild(node_, wrapper);
  return Element(wrapper);
}

QString Element::text() const {
  QString result;
  if (node_ == nullptr) {
    return result;
  }
  for (const xmlNode* child = node_->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      result += fromXmlChars(child->content);
    }
  }
  return result;
}

void Element::setText(const QString& text) {
  if (node_ == nullptr) {
    return;
  }
  while (node_->children != nullptr) {
    xmlNode* child = node_->children;
    xmlUnlinkNode(child);
    xmlFreeNode(child);
  }
  appendText(text);
}

Element Element::appendElement(const QString& name) {
  if (node_ == nullptr) {
    return {};
  }
  return Element(xmlNewChild(node_, nullptr, safeName(name), nullptr));
}

Element Element::appendTextElement(const QString& name, const QString& text) {
  if (node_ == nullptr) {
    return {};
  }
  // xmlNewTextChild escapes the content; xmlNewChild would read "&" as an entity start.
  return Element(xmlNewTextChild(node_, nullptr, safeName(name), safeValue(text)));
}

Element Element::appendLiteralElement(const char* name) {
  if (node_ == nullptr) {
    return {};
  }
  xmlNode* child = newChildNamed(node_, name);
  if (child == nullptr) {
    return Element(xmlNewChild(node_, nullptr, reinterpret_cast<const xmlChar*>(name), nullptr));
  }
  linkLast(node_, child);
  return Element(child);
}

Element Element::appendLiteralTextElement(const char* name, const QString& text) {
  if (node_ == nullptr) {
    return {};
  }
  xmlNode* child = newChildNamed(node_, name);
  if (child == nullptr) {
    return Element(xmlNewTextChild(node_, nullptr, reinterpret_cast<const xmlChar*>(name), safeValue(text)));
  }
  return Element(linkTextElement(node_, child, newTextNode(node_->doc, text)));
}

Element Element::appendLiteralTextElement(const char* name, QLatin1StringView text) {
  if (node_ == nullptr) {
    return {};
  }
  xmlNode* child = newChildNamed(node_, name);
  if (child == nullptr) {
    return appendLiteralTextElement(name, QString(text));
  }
  return Element(linkTextElement(node_, child, newTextNode(node_->doc, text)));
}

void Element::appendText(const QString& text) {
  if (node_ == nullptr || text.isEmpty()) {
    return;
  }
  const Utf8Text bytes = safeUtf8Into(valueBuffer(), text);
  xmlAddChild(node_, xmlNewDocTextLen(node_->doc, reinterpret_cast<const xmlChar*>(bytes.data), bytes.size));
}

Element Element::firstChildElement(const QString& name) const {
  return node_ == nullptr ? Element() : Element(firstElementFrom(node_->children, name));
}

Element Element::nextSiblingElement(const QString& name) const {
  return node_ == nullptr ? Element() : Element(firstElementFrom(node_->next, name));
}

std::vector<Element> Element::childElements(const QString& name) const {
  std::vector<Element> elements;
  for (Element child = firstChildElement(name); child; child = child.nextSiblingElement(name)) {
    elements.push_back(child);
  }
  return elements;
}

Element Element::firstDescendantElement(const QString& name) const {
  if (node_ == nullptr || node_->children == nullptr) {
    return {};
  }
  const QByteArray wanted = name.toUtf8();
  for (xmlNode* node = node_->children; node != nullptr; node = nextInSubtree(node, node_)) {
    if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, utf8(wanted)) != 0) {
      return Element(node);
    }
  }
  return {};
}

QString Element::textContent() const {
  if (node_ == nullptr || node_->children == nullptr) {
    return {};
  }
  QByteArray bytes;
  for (xmlNode* node = node_->children; node != nullptr; node = nextInSubtree(node, node_)) {
    if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content != nullptr) {
      bytes += reinterpret_cast<const char*>(node->content);
    }
  }
  return textOfUtf8(bytes);
}

QByteArray Element::toBytes() const {
  if (node_ == nullptr) {
    return {};
  }
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlNodeDump(buffer, node_->doc, node_, 0, 0);
  const QByteArray bytes(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return bytes;
}

Element Element::replaceWithElementOf(Document& other) {
  xmlNode* root = other.isNull() ? nullptr : xmlDocGetRootElement(other.handle());
  if (node_ == nullptr || root == nullptr) {
    return {};
  }
  xmlUnlinkNode(root);
  // Adopting re-homes the names that the other document keeps in its dictionary.
  if (xmlDOMWrapAdoptNode(nullptr, other.handle(), root, node_->doc, nullptr, 0) != 0) {
    xmlAddChild(reinterpret_cast<xmlNode*>(other.handle()), root);
    return {};
  }
  xmlReplaceNode(node_, root);
  xmlFreeNode(node_);
  node_ = nullptr;
  return Element(root);
}

}  // namespace orv::xml
