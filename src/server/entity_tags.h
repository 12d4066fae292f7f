#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Entity tags of file answers (RFC 9110 section 8.8.3).
namespace orv::server {

// The tag of a deflated answer, made from the quoted tag of the file it came from: the same
// quoted text with "-deflate" before its closing quote. Its bytes differ from the file's, so
// its tag must too; a client that resumes or revalidates the one never matches the other.
QByteArray deflatedEntityTag(QByteArrayView quotedEtag);

}  // namespace orv::server
