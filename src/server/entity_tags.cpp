#include "server/entity_tags.h"

namespace orv::server {
namespace {

bool isBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

// A character the quoted text of an entity tag may hold: any visible one but '"', and the
// bytes above 127 (RFC 9110 section 8.8.3).
bool isTagCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == 0x21 || (byte >= 0x23 && byte <= 0x7E) || byte >= 0x80;
}

// The tag's quoted text, without the "W/" of a weak one.
QByteArrayView opaqueTagOf(QByteArrayView tag) {
  return tag.startsWith("W/") ? tag.sliced(2) : tag;
}

}  // namespace

QByteArray deflatedEntityTag(QByteArrayView quotedEtag) {
  QByteArray tag = quotedEtag.chopped(quotedEtag.endsWith('"') ? 1 : 0).toByteArray();
  tag += "-deflate\"";
  return tag;
}

bool isIfNoneMatchMatching(QByteArrayView ifNoneMatch, QByteArrayView quotedEtag) {
  const QByteArrayView answer = opaqueTagOf(quotedEtag);
  const qsizetype size = ifNoneMatch.size();
  qsizetype at = 0;
  const auto skipBlanks = [&] {
    while (at < size && isBlankOrTab(ifNoneMatch[at])) {
      ++at;
    }
  };
  skipBlanks();
  if (at < size && ifNoneMatch[at] == '*') {
    ++at;
    skipBlanks();
    return at == size;
  }
  // Every item is read before the answer is given: a list that goes wrong anywhere names
  // nothing, not even a tag that came before the fault.
  bool named = false;
  while (at < size) {
    if (ifNoneMatch[at] == ',') {
      ++at;
      skipBlanks();
      continue;
    }
    if (ifNoneMatch.sliced(at).startsWith("W/")) {
      at += 2;
    }
    if (at == size || ifNoneMatch[at] != '"') {
      return false;
    }
    const qsizetype opaqueStart = at;
    ++at;
    while (at < size && isTagCharacter(ifNoneMatch[at])) {
      ++at;
    }
    if (at == size || ifNoneMatch[at] != '"') {
      return false;
    }
    ++at;
    named = named || ifNoneMatch.sliced(opaqueStart, at - opaqueStart) == answer;
    skipBlanks();
    if (at < size && ifNoneMatch[at] != ',') {
      return false;
    }
  }
  return named;
}

}  // namespace orv::server
