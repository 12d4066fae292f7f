#include "platform/file_system.h"

#include "support/file_permissions.h"
#include "support/temp_folder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using orv::platform::canonicalPath;
using orv::platform::closeFile;
using orv::platform::kInvalidFileHandle;
using orv::platform::nativePath;
using orv::platform::openDescriptorCount;
using orv::platform::OpenedFile;

// A read of a whole span gives all of it, or what the file holds up to its end; nothing
// from a handle that is no file.
TEST(ReadFileWholeAt, GivesTheSpanOrWhatTheFileHoldsOfIt) {
  TempFolder tmp;
  QByteArray content(100000, '\0');
  for (int i = 0; i < content.size(); ++i) {
    content[i] = static_cast<char>(i * 7 % 251);
  }
  const QString path = tmp.write(QStringLiteral("data.bin"), content);
  qint64 size = 0;
  const int handle = orv::platform::openRegularFileForRead(path, size);
  ASSERT_NE(handle, kInvalidFileHandle);
  const struct {
    qint64 offset;
    qint64 count;
    qint64 expected;
  } cases[] = {{0, 100000, 100000}, {99000, 1000, 1000}, {99000, 5000, 1000}, {100000, 10, 0}, {5, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    QByteArray buffer(c.count, 'x');
    EXPECT_EQ(orv::platform::readFileWholeAt(handle, c.offset, buffer.data(), c.count), c.expected);
    EXPECT_EQ(buffer.left(c.expected), content.mid(c.offset, c.expected));
  }
  closeFile(handle);
  char byte = 0;
  EXPECT_EQ(orv::platform::readFileWholeAt(kInvalidFileHandle, 0, &byte, 1), 0);
}

}  // namespace
