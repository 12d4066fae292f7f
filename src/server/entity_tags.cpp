#include "server/entity_tags.h"

namespace orv::server {

QByteArray deflatedEntityTag(QByteArrayView quotedEtag) {
  QByteArray tag = quotedEtag.chopped(quotedEtag.endsWith('"') ? 1 : 0).toByteArray();
  tag += "-deflate\"";
  return tag;
}

}  // namespace orv::server
