/*
 * Checks how resolved folders are kept: getResolvedFolder gives a folder's canonical path and
 * keeps one open handle for it, and later calls return that same handle. A folder that does not
 * exist gives an empty path and is looked up again on the next call. forgetResolvedFolders closes
 * every kept handle.
 */
#include "server/kept_folders.h"

#include "road_fixture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using orv::server::forgetResolvedFolders;
using orv::server::getResolvedFolder;

using KeptFolders = RoadFixture;

TEST_F(KeptFolders, AFolderIsResolvedOnceUntilTheFoldersAreForgotten) {
  const int before = orv::platform::openDescriptorCount();
  const QString folder = tmp.file(QStringLiteral("pub"));
  const orv::server::ResolvedFolder first = getResolvedFolder(folder);
  EXPECT_EQ(first.path, orv::platform::canonicalPath(folder));
  EXPECT_EQ(getResolvedFolder(folder).handle, first.handle);
  // Two lookups of the same folder left only one more descriptor open, because the second call
  // reused the first call's handle.
  EXPECT_EQ(orv::platform::openDescriptorCount(), before + 1);
  // A folder that does not exist is not remembered: it may appear later.
  const QString later = tmp.file(QStringLiteral("later"));
  EXPECT_TRUE(getResolvedFolder(later).path.isEmpty());
  tmp.makeFolder(QStringLiteral("later"));
  EXPECT_EQ(getResolvedFolder(later).path, orv::platform::canonicalPath(later));
  forgetResolvedFolders();
  EXPECT_EQ(orv::platform::openDescriptorCount(), before);
}

}  // namespace
