#include "server/entity_tags.h"

namespace orv::server {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

QByteArray deflatedEntityTag(QByteArrayView quotedEtag) {
  QByteArray tag = quotedEtag.chopped(quotedEtag.endsWith('"') ? 1 : 0).toByteArray();
  tag += "-deflate\"";
  return tag;
}

bool isEntityTagListed(QByteArrayView ifNoneMatch, QByteArrayView quotedEtag) {
  qsizetype p = 0;
  const qsizetype end = ifNoneMatch.size();
  while (p < end) {
    while (p < end && (isBlank(ifNoneMatch[p]) || ifNoneMatch[p] == ',')) {
      ++p;
    }
    if (p == end) {
      break;
    }
    if (ifNoneMatch[p] == '*') {
      return true;
    }
    if (ifNoneMatch.sliced(p).startsWith("W/")) {
      p += 2;
    }
    // A quoted tag runs to its closing quote: a "," inside it is part of the tag.
    if (p < end && ifNoneMatch[p] == '"') {
      const qsizetype close = ifNoneMatch.indexOf('"', p + 1);
      if (close < 0) {
        return false;
      }
      if (ifNoneMatch.sliced(p, close - p + 1) == quotedEtag) {
        return true;
      }
      p = close + 1;
    }
    while (p < end && ifNoneMatch[p] != ',') {
      ++p;
    }
  }
  return false;
}

}  // namespace orv::server
