#include "platform/xml.h"

#include "platform/html_writer.h"
#include "platform/xml_library.h"
#include "platform/xml_read_back.h"

#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <utility>
#include <vector>

// Stylesheets: parsing one, and its transforms and their results.
namespace orv::xml {

using internal::beginCollecting;
using internal::reportTo;

Stylesheet::~Stylesheet() {
  xmlDictFree(sharedNames_);
  xsltFreeStylesheet(style_);
}

Stylesheet::Stylesheet(Stylesheet&& other) noexcept
    : style_(std::exchange(other.style_, nullptr)), sharedNames_(std::exchange(other.sharedNames_, nullptr)) {}

Stylesheet& Stylesheet::operator=(Stylesheet&& other) noexcept {
  if (this != &other) {
    xmlDictFree(sharedNames_);
    xsltFreeStylesheet(style_);
    style_ = std::exchange(other.style_, nullptr);
    sharedNames_ = std::exchange(other.sharedNames_, nullptr);
  }
  return *this;
}

Stylesheet Stylesheet::fromDocument(const Document& document, QString* error) {
  beginCollecting();
  Stylesheet result;
  if (document.isNull()) {
    reportTo(error, QStringLiteral("no stylesheet document"));
    return result;
  }
  // The stylesheet takes ownership of the document it is parsed from.
  xmlDoc* copy = xmlCopyDoc(document.handle(), 1);
  result.style_ = xsltParseStylesheetDoc(copy);
  if (result.style_ == nullptr) {
    xmlFreeDoc(copy);
    reportTo(error, QStringLiteral("not a valid stylesheet"));
  } else if (result.style_->dict != nullptr) {
    // Made as the library makes the dictionary of each transform, beneath the stylesheet's
    // own: the names of the stylesheet are found in it, as the transform expects.
    result.sharedNames_ = xmlDictCreateSub(result.style_->dict);
  }
  return result;
}

Document Stylesheet::newSharingDocument() const {
  Document document;
  if (sharedNames_ != nullptr && !document.isNull()) {
    xmlDictFree(document.handle()->dict);
    document.handle()->dict = sharedNames_;
    xmlDictReference(sharedNames_);
  }
  return document;
}

namespace {

// The result's names are kept in names when given (a dictionary made beneath the
// stylesheet's), in place of a dictionary of the transform's own.
xmlDoc* applyStylesheet(xsltStylesheet* style, xmlDoc* input, const Stylesheet::Parameters& parameters,
                        xmlDict* names = nullptr) {
  xsltTransformContextPtr context = xsltNewTransformContext(style, input);
  if (context == nullptr) {
    return nullptr;
  }
  // The transform's own dictionary is kept until the end, for whatever the setting up of
  // the transform may have put in it.
  xmlDict* const ownNames = context->dict;
  if (names != nullptr) {
    context->dict = names;
    xmlDictReference(names);
  }
  std::vector<QByteArray> storage;
  std::vector<const char*> list;
  for (const auto& [name, value] : parameters) {
    storage.push_back(name.toUtf8());
    storage.push_back(value.toUtf8());
  }
  for (const QByteArray& item : storage) {
    list.push_back(item.constData());
  }
  list.push_back(nullptr);
  xmlDoc* result = nullptr;
  if (xsltQuoteUserParams(context, list.data()) == 0) {
    result = xsltApplyStylesheetUser(style, input, nullptr, nullptr, nullptr, context);
    if (context->state != XSLT_STATE_OK) {
      xmlFreeDoc(result);
      result = nullptr;
    }
  }
  xsltFreeTransformContext(context);
  if (names != nullptr) {
    xmlDictFree(ownNames);
  }
  return result;
}

// The transform's result, or null with the reason in error; every road of a transform
// begins here.
xmlDoc* transformedOrReported(xsltStylesheet* style, const Document& input, const Stylesheet::Parameters& parameters,
                              QString* error, xmlDict* names = nullptr) {
  beginCollecting();
  if (style == nullptr || input.isNull()) {
    reportTo(error, QStringLiteral("nothing to transform"));
    return nullptr;
  }
  xmlDoc* result = applyStylesheet(style, input.handle(), parameters, names);
  if (result == nullptr) {
    reportTo(error, QStringLiteral("transform failed"));
  }
  return result;
}

}  // namespace

Document Stylesheet::transformSharing(const Document& input, const Parameters& parameters, QString* error) const {
  return transformNaming(input, parameters, error, sharedNames_);
}

Document Stylesheet::transform(const Document& input, const Parameters& parameters, QString* error) const {
  return transformNaming(input, parameters, error, nullptr);
}

Document Stylesheet::transformNaming(const Document& input, const Parameters& parameters, QString* error,
                                     _xmlDict* names) const {
  xmlDoc* result = transformedOrReported(style_, input, parameters, error, names);
  if (result == nullptr) {
    return Document::null();
  }
  return Document(result);
}

QByteArray Stylesheet::transformToBytes(const Document& input, const Parameters& parameters, QString* error) const {
  xmlDoc* result = transformedOrReported(style_, input, parameters, error);
  if (result == nullptr) {
    return {};
  }
  xmlChar* chars = nullptr;
  int size = 0;
  const int saved = xsltSaveResultToString(&chars, &size, result, style_);
  xmlFreeDoc(result);
  QByteArray bytes;
  if (saved == 0 && chars != nullptr) {
    bytes = QByteArray(reinterpret_cast<const char*>(chars), size);
  } else if (saved != 0) {
    reportTo(error, QStringLiteral("serializing the transform result failed"));
  }
  xmlFree(chars);
  return bytes;
}

QByteArray Stylesheet::transformToUtf8(const Document& input, const Parameters& parameters, QString* error) const {
  xmlDoc* result = transformedOrReported(style_, input, parameters, error);
  if (result == nullptr) {
    return {};
  }
  // A page of a large folder costs libxml2's html serializer several calls per node and a
  // URI escape per link; the writer of our own gives the same bytes in one pass, or declines.
  QByteArray bytes;
  if (writeHtmlResult(result, style_, &bytes)) {
    xmlFreeDoc(result);
    return bytes;
  }
  // A buffer without an encoder keeps libxml2's own UTF-8.
  xmlOutputBuffer* buffer = xmlAllocOutputBuffer(nullptr);
  if (buffer == nullptr) {
    reportTo(error, QStringLiteral("no output buffer"));
  } else if (xsltSaveResultTo(buffer, result, style_) < 0) {
    reportTo(error, QStringLiteral("serializing the transform result failed"));
  } else {
    bytes = QByteArray(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
                       static_cast<qsizetype>(xmlOutputBufferGetSize(buffer)));
  }
  if (buffer != nullptr) {
    xmlOutputBufferClose(buffer);
  }
  xmlFreeDoc(result);
  return bytes;
}

Document Stylesheet::transformReadBack(const Document& input, const Parameters& parameters, QString* error) const {
  xmlDoc* result = transformedOrReported(style_, input, parameters, error);
  if (result == nullptr) {
    return Document::null();
  }
  xmlNode* root = xmlDocGetRootElement(result);
  if (root != nullptr && root->nsDef == nullptr && internal::unescapedTextOnlyAtTop(root)) {
    if (!internal::readBackTopLevelMarkup(result)) {
      xmlFreeDoc(result);
      reportTo(error, QStringLiteral("the result is not well-formed"));
      return Document::null();
    }
    return Document(result);
  }
  // Anywhere else the whole result is written out and read back.
  xmlChar* chars = nullptr;
  int size = 0;
  const int saved = xsltSaveResultToString(&chars, &size, result, style_);
  xmlFreeDoc(result);
  const QByteArray bytes =
      saved == 0 && chars != nullptr ? QByteArray(reinterpret_cast<const char*>(chars), size) : QByteArray();
  xmlFree(chars);
  return Document::fromBytes(bytes, error);
}

}  // namespace orv::xml
