#include "platform/xml.h"

#include "platform/file_system.h"
#include "platform/xml_library.h"
#include "platform/xml_text.h"
#include "platform/xml_tree_walk.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <utility>

// The document wrapper: its life, loading, building at the top and moving trees between
// documents. Elements, writing and transforms live in xml_element.cpp, xml_writer.cpp and
// xml_stylesheet.cpp.
namespace orv::xml {

using internal::beginCollecting;
using internal::ensureLibrary;
using internal::fileError;
using internal::firstErrorLine;
using internal::kMaxDocumentBytes;
using internal::kParseOptions;
using internal::nextInSubtree;
using internal::reportTo;
using internal::safeValue;
using internal::utf8;

void Document::Deleter::operator()(_xmlDoc* doc) const {
  xmlFreeDoc(doc);
}

Document::Document() {
  ensureLibrary();
  doc_.reset(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  // The names of elements and attributes are kept once in the document's dictionary, as
  // the parser keeps them, instead of once per node: a page of many items has a handful of
  // names, and moving a tree into another document looks them up instead of copying them.
  if (doc_ != nullptr) {
    doc_->dict = xmlDictCreate();
  }
}

Document::Document(_xmlDoc* doc) : doc_(doc) {}
Document::~Document() = default;
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;

Document Document::null() {
  return Document(static_cast<_xmlDoc*>(nullptr));
}

Document Document::fromBytes(const QByteArray& bytes, QString* error, int* errorLine) {
  beginCollecting();
  if (errorLine != nullptr) {
    *errorLine = 0;
  }
  if (bytes.size() > kMaxDocumentBytes) {
    reportTo(error, QStringLiteral("document too large"));
    return null();
  }
  xmlDoc* doc = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions);
  if (doc == nullptr || xmlDocGetRootElement(doc) == nullptr) {
    xmlFreeDoc(doc);
    reportTo(error, QStringLiteral("not an XML document"));
    if (errorLine != nullptr) {
      *errorLine = firstErrorLine();
    }
    return null();
  }
  return Document(doc);
}

namespace {

// Reads the open regular file whole and parses it; the handle is closed.
Document fromOpenFile(int handle, qint64 size, const QString& path, QString* error, int* errorLine) {
  if (handle == platform::kInvalidFileHandle) {
    fileError(error, QStringLiteral("not a readable regular file: ") + path);
    return Document::null();
  }
  if (size > kMaxDocumentBytes) {
    platform::closeFile(handle);
    fileError(error, QStringLiteral("document too large"));
    return Document::null();
  }
  QByteArray bytes(size, Qt::Uninitialized);
  const qint64 got = platform::readFileWholeAt(handle, 0, bytes.data(), size);
  platform::closeFile(handle);
  if (got < size) {
    fileError(error, QStringLiteral("the file could not be read whole: ") + path);
    return Document::null();
  }
  return Document::fromBytes(bytes, error, errorLine);
}

}  // namespace

Document Document::fromFile(const QString& path, QString* error, int* errorLine) {
  if (errorLine != nullptr) {
    *errorLine = 0;
  }
  // Only a regular file is read: a pipe put in its place would make the start-up wait for a
  // writer, and a device such as /dev/zero would never end.
  qint64 size = 0;
  const int handle = platform::openRegularFileForRead(path, size);
  return fromOpenFile(handle, size, path, error, errorLine);
}

Document Document::fromFile(const platform::FileInFolder& file, QString* error, int* errorLine) {
  if (errorLine != nullptr) {
    *errorLine = 0;
  }
  qint64 size = 0;
  const int handle = platform::openRegularFileForRead(file, size);
  return fromOpenFile(handle, size, file.path(), error, errorLine);
}

Element Document::documentElement() const {
  return doc_ == nullptr ? Element() : Element(xmlDocGetRootElement(doc_.get()));
}

bool Document::anyElementTextContains(const char* name, const char* needle) const {
  const xmlNode* root = doc_ == nullptr ? nullptr : xmlDocGetRootElement(doc_.get());
  const auto* wanted = reinterpret_cast<const xmlChar*>(name);
  const auto* sought = reinterpret_cast<const xmlChar*>(needle);
  for (const xmlNode* node = root; node != nullptr; node = nextInSubtree(const_cast<xmlNode*>(node), root)) {
    if (node->type != XML_ELEMENT_NODE || xmlStrEqual(node->name, wanted) == 0) {
      continue;
    }
    for (const xmlNode* text = node->children; text != nullptr; text = text->next) {
      if ((text->type == XML_TEXT_NODE || text->type == XML_CDATA_SECTION_NODE) && text->content != nullptr &&
          xmlStrcasestr(text->content, sought) != nullptr) {
        return true;
      }
    }
  }
  return false;
}

Element Document::firstDescendantElement(const QString& name) const {
  const Element root = documentElement();
  if (root.isNull() || root.name() == name) {
    return root;
  }
  return root.firstDescendantElement(name);
}

Element Document::createDocumentElement(const QString& name) {
  if (doc_ == nullptr) {
    return {};
  }
  xmlNode* root = xmlNewDocNode(doc_.get(), nullptr, utf8(name.toUtf8()), nullptr);
  if (xmlNode* old = xmlDocGetRootElement(doc_.get())) {
    xmlReplaceNode(old, root);
    xmlFreeNode(old);
  } else {
    xmlAddChild(reinterpret_cast<xmlNode*>(doc_.get()), root);
  }
  return Element(root);
}

namespace {

// Whether the nodes of into may become the tree of from with nothing but their top moved:
// one dictionary for the names of both, no document type, nothing at the top of into but its
// document element, and nothing that would still point into from once it is freed.
bool mayTakeOverTree(const xmlDoc* from, const xmlDoc* into) {
  const xmlNode* root = xmlDocGetRootElement(into);
  return from->dict != nullptr && from->dict == into->dict && from->type == XML_DOCUMENT_NODE &&
         into->type == XML_DOCUMENT_NODE && from->intSubset == nullptr && into->intSubset == nullptr &&
         from->extSubset == nullptr && into->extSubset == nullptr && from->ids == nullptr && from->refs == nullptr &&
         from->oldNs == nullptr && root != nullptr && into->children == root && into->last == root;
}

// What a document declares of itself, exchanged so that the one taking over keeps saying
// what the other said.
void swapDeclarations(xmlDoc* one, xmlDoc* other) {
  std::swap(one->version, other->version);
  std::swap(one->encoding, other->encoding);
  std::swap(one->standalone, other->standalone);
  std::swap(one->URL, other->URL);
  std::swap(one->name, other->name);
  std::swap(one->charset, other->charset);
  std::swap(one->compression, other->compression);
  std::swap(one->parseFlags, other->parseFlags);
  std::swap(one->properties, other->properties);
}

}  // namespace

Element Document::placeRootOf(Element placeholder, Document& other) {
  xmlNode* const place = placeholder.handle();
  if (doc_ == nullptr || other.isNull() || place == nullptr || place->doc != doc_.get()) {
    return {};
  }
  xmlDoc* const mine = doc_.get();
  xmlDoc* const theirs = other.handle();
  if (!mayTakeOverTree(mine, theirs)) {
    return placeholder.replaceWithElementOf(other);
  }
  // The large tree stays where it is; the few nodes of this document's top go over to it.
  xmlNode* const root = xmlDocGetRootElement(theirs);
  xmlUnlinkNode(root);
  while (xmlNode* child = mine->children) {
    xmlUnlinkNode(child);
    // Adopting settles the namespaces a node uses. Should it fail, adding the node still
    // moves it whole, its names being in the one dictionary of both documents.
    xmlDOMWrapAdoptNode(nullptr, mine, child, theirs, nullptr, 0);
    xmlAddChild(reinterpret_cast<xmlNode*>(theirs), child);
  }
  xmlReplaceNode(place, root);
  xmlFreeNode(place);
  swapDeclarations(mine, theirs);
  std::swap(doc_, other.doc_);
  return Element(root);
}

void Document::appendProcessingInstruction(const QString& target, const QString& data) {
  if (doc_ == nullptr) {
    return;
  }
  xmlNode* instruction = xmlNewDocPI(doc_.get(), utf8(target.toUtf8()), safeValue(data));
  xmlAddChild(reinterpret_cast<xmlNode*>(doc_.get()), instruction);
}

Document Document::clone() const {
  return doc_ == nullptr ? null() : Document(xmlCopyDoc(doc_.get(), 1));
}

Document Document::fromElement(const Element& element) {
  Document document;
  if (element.isNull()) {
    return null();
  }
  xmlNode* copy = xmlDocCopyNode(element.handle(), document.handle(), 1);
  if (copy == nullptr) {
    return null();
  }
  xmlDocSetRootElement(document.handle(), copy);
  return document;
}

}  // namespace orv::xml
