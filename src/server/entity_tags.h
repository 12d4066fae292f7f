#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Entity tags of file answers (RFC 9110 section 8.8.3).
namespace orv::server {

// The tag of a deflated answer, made from the quoted tag of the file it came from: the same
// quoted text with "-deflate" before its closing quote. Its bytes differ from the file's, so
// its tag must too; a client that resumes or revalidates the one never matches the other.
QByteArray deflatedEntityTag(QByteArrayView quotedEtag);

// Whether an If-None-Match value names the answer whose tag is quotedEtag (RFC 9110 section
// 13.1.2): "*" names any answer; otherwise the value is a comma-separated list of entity
// tags, and one of them names the answer when its quoted text equals quotedEtag's, a "W/"
// before either left out (the weak comparison: the client's copy is as good as the answer,
// whichever of the two calls itself weak). Blanks and tabs around the items and empty items
// are allowed. A value that is not such a list (a tag without its quotes, a character a tag
// may not hold, anything after a tag but a comma) names nothing, and the whole answer goes.
bool isIfNoneMatchMatching(QByteArrayView ifNoneMatch, QByteArrayView quotedEtag);

}  // namespace orv::server
