#include "platform/xml.h"

#include "platform/atomic_file.h"
#include "platform/byte_words.h"
#include "platform/xml_writing.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <cstdint>
#include <cstring>

// A document written out as bytes or saved to a file.
namespace orv::xml {

namespace {

// What libxml2's serializer writes in place of a byte of a text or of an attribute value, or
// null for a byte it writes as it is.
using Reference = const char* (*)(char);

constexpr const char* textReference(char c) {
  switch (c) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    case '\r':
      return "&#13;";
    default:
      return nullptr;
  }
}

constexpr const char* attributeReference(char c) {
  switch (c) {
    case '\n':
      return "&#10;";
    case '\t':
      return "&#9;";
    case '"':
      return "&quot;";
    default:
      return textReference(c);
  }
}

// Flags, as platform::bytesEqual does, the bytes of a word that textReference replaces. "<"
// and ">" differ in one bit alone.
constexpr std::uint64_t textFlags(std::uint64_t word) {
  return platform::bytesEqual(word | (platform::kByteOnes * 0x02), '>') | platform::bytesEqual(word, '&') |
         platform::bytesEqual(word, '\r');
}

// Those that attributeReference replaces.
constexpr std::uint64_t attributeFlags(std::uint64_t word) {
  return textFlags(word) | platform::bytesEqual(word, '\n') | platform::bytesEqual(word, '\t') |
         platform::bytesEqual(word, '"');
}

// Whether flags finds exactly the bytes that reference replaces.
template <Flags flags, Reference reference>
constexpr bool flagsReferencedBytes() {
  for (int byte = 0; byte < 256; ++byte) {
    const bool flagged = flags(platform::kByteOnes * static_cast<std::uint64_t>(byte)) != 0;
    if (flagged != (reference(static_cast<char>(byte)) != nullptr)) {
      return false;
    }
  }
  return true;
}
static_assert(flagsReferencedBytes<textFlags, textReference>());
static_assert(flagsReferencedBytes<attributeFlags, attributeReference>());

// The document written as libxml2's serializer writes it without indenting, for the shapes
// the program builds: processing instructions and one element at the top, elements and
// texts below, attributes of plain text, no namespaces. libxml2 makes several calls per
// node into a growing buffer and spends far more than the text costs to copy; a page of a
// large folder is written here in one pass. Any other node answers false and the whole
// document is left to libxml2, so the bytes are the same either way.
class PlainWriter : private ByteSink {
 public:
  explicit PlainWriter(const xmlDoc* doc) : doc_(doc) {}

  // The bytes written, once document() answered true.
  using ByteSink::take;

  bool document() {
    if (doc_->type != XML_DOCUMENT_NODE || doc_->standalone != -1 ||
        (doc_->version != nullptr && xmlStrchr(doc_->version, '"') != nullptr)) {
      return false;
    }
    put("<?xml version=\"");
    if (doc_->version != nullptr) {
      append(doc_->version);
    } else {
      put("1.0");
    }
    put("\" encoding=\"UTF-8\"?>\n");
    for (const xmlNode* child = doc_->children; child != nullptr; child = child->next) {
      if (child->type == XML_PI_NODE) {
        instruction(child, "?>");
      } else if (child->type != XML_ELEMENT_NODE || !tree(child)) {
        return false;
      }
      put('\n');
    }
    return true;
  }

 private:
  template <Flags flags, Reference reference>
  void escaped(const xmlChar* text) {
    const char* at = reinterpret_cast<const char*>(text);
    const char* const end = at + std::strlen(at);
    const char* run = at;
    while ((at = firstFlagged<flags>(at, end)) != end) {
      putText(run, static_cast<std::size_t>(at - run));
      const char* written = reference(*at);
      put(written, std::strlen(written));
      run = ++at;
    }
    putText(run, static_cast<std::size_t>(end - run));
  }

  // The names of a page are a handful, written twice per element: their lengths are found
  // once.
  struct NameFacts {
    const xmlChar* name = nullptr;
    std::size_t size = 0;
  };

  void putName(const xmlChar* name) {
    const NameFacts facts = names_.find(name, [](const xmlChar* key) {
      return NameFacts{key, std::strlen(reinterpret_cast<const char*>(key))};
    });
    putText(reinterpret_cast<const char*>(name), facts.size);
  }

  bool startTag(const xmlNode* node) {
    if (node->ns != nullptr || node->nsDef != nullptr) {
      return false;
    }
    put('<');
    putName(node->name);
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
      // Another document's attribute would be written with character references.
      if (attribute->type != XML_ATTRIBUTE_NODE || attribute->ns != nullptr || attribute->doc != doc_) {
        return false;
      }
      put(' ');
      putName(attribute->name);
      put("=\"");
      for (const xmlNode* text = attribute->children; text != nullptr; text = text->next) {
        if (text->type != XML_TEXT_NODE) {
          return false;
        }
        if (text->content != nullptr) {
          escaped<attributeFlags, attributeReference>(text->content);
        }
      }
      put('"');
    }
    return true;
  }

  bool tree(const xmlNode* top) {
    const auto enter = [this](const xmlNode* node) {
      if (node->type == XML_ELEMENT_NODE) {
        if (!startTag(node)) {
          return Visit::Refuse;
        }
        if (node->children != nullptr) {
          put('>');
          return Visit::Children;
        }
        put("/>");
      } else if (node->type == XML_TEXT_NODE) {
        if (node->content != nullptr) {
          if (node->name == xmlStringTextNoenc) {
            append(node->content);
          } else {
            escaped<textFlags, textReference>(node->content);
          }
        }
      } else {
        return Visit::Refuse;
      }
      return Visit::Past;
    };
    const auto leave = [this](const xmlNode* closed) {
      put("</");
      putName(closed->name);
      put('>');
    };
    return walkTree(top, enter, leave);
  }

  const xmlDoc* doc_;
  FactsByName<NameFacts> names_;
};

}  // namespace

QByteArray Document::toBytes(bool indent) const {
  if (doc_ == nullptr) {
    return {};
  }
  if (!indent) {
    PlainWriter writer(doc_.get());
    if (writer.document()) {
      return writer.take();
    }
  }
  // The declaration names UTF-8, the tree's own encoding: the text is written straight into
  // a buffer without an encoder. Naming the encoding in a memory dump would pass every byte
  // through libxml2's UTF-8 to UTF-8 converter, the same bytes at a third of the page's cost.
  xmlOutputBuffer* buffer = xmlAllocOutputBuffer(nullptr);
  if (buffer == nullptr) {
    return {};
  }
  xmlNodeDumpOutput(buffer, doc_.get(), reinterpret_cast<xmlNode*>(doc_.get()), 0, indent ? 1 : 0, "UTF-8");
  const QByteArray bytes(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
                         static_cast<qsizetype>(xmlOutputBufferGetSize(buffer)));
  xmlOutputBufferClose(buffer);
  return bytes;
}

platform::WriteResult Document::saveFile(const platform::FileInFolder& file, unsigned permissions) const {
  if (doc_ == nullptr) {
    return {false, QStringLiteral("no document to save")};
  }
  return platform::writeFileAtomically(file, toBytes(true), permissions);
}

}  // namespace orv::xml
