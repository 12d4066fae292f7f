/*
 * Builds the three small documents that page senders send: a message page, a login
 * (identification) page and a single item. The message and login pages both start with the
 * stylesheet instruction and a `page` whose `document` header uses a root-only location. The login
 * page puts `server` before that header. The single item is built under a throwaway root, and the
 * finished `item` then becomes the whole document.
 */
#include "content/message_documents.h"

#include "content/folder_enumeration.h"
#include "content/folder_page_document.h"
#include "content/mp3_reader.h"
#include "core/file_utils.h"

namespace orv::content {
namespace {

QString latin(const char* text) {
  return QString::fromLatin1(text);
}

// The header of a message or login page: no folder levels and the default page icon.
PageLocation pageLocation(const QString& urlTagEncoded) {
  // Fields in PageLocation order: an empty local folder, server path "/", the given url tag and no
  // user icons.
  return {{}, latin("/"), urlTagEncoded, {}, {}};
}

}  // namespace

xml::Document fnctBuildMessageDocument(const QString& title, const QString& label, const QString& urlTagEncoded) {
  xml::Document document;
  subAppendStylesheetInstruction(document);
  xml::Element page = document.createDocumentElement(latin("page"));
  BuildDocumentHeader(page, latin("message"), pageLocation(urlTagEncoded));
  xml::Element message = page.appendElement(latin("message"));
  message.appendTextElement(latin("title"), title);
  message.appendTextElement(latin("label"), label);
  return document;
}

xml::Document fnctBuildIdentificationDocument(const QString& title, const QString& urlTagEncoded) {
  xml::Document document;
  subAppendStylesheetInstruction(document);
  xml::Element page = document.createDocumentElement(latin("page"));
  BuildServerConfigNode(page, latin("identification"));
  BuildDocumentHeader(page, latin("identification"), pageLocation(urlTagEncoded));
  page.appendElement(latin("identification")).appendTextElement(latin("title"), title);
  return document;
}

xml::Document fnctBuildSingleItemDocument(const QString& localPath, int itemType, const QString& urlTagEncoded,
                                          const std::optional<OpenedItem>& opened) {
  // Any item type outside DiskFolder..File (0 to 2) yields an empty document.
  if (itemType < static_cast<int>(SingleItemType::DiskFolder) || itemType > static_cast<int>(SingleItemType::File)) {
    return {};
  }
  const auto type = static_cast<SingleItemType>(itemType);
  QString path = localPath;
  // One trailing "/" goes, but a lone "/" is kept: "/music/" gives the name "music", while "/"
  // gives an empty name.
  if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
    path.chop(1);
  }
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  // With an opened item, "hidden" means only a leading dot, so the path is never consulted.
  const bool hidden =
      opened ? name.startsWith(QLatin1Char('.')) : core::hasFileAttribute(path, core::kFileAttributeHidden);
  QDateTime date;
  if (type == SingleItemType::VirtualFolder) {
    date = QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1));
  } else if (opened) {
    // The date passes through whole seconds, so any fraction of a second is dropped, and it is
    // shown in local time.
    date = QDateTime::fromSecsSinceEpoch(opened->status.lastWriteUtc.toSecsSinceEpoch(), Qt::LocalTime);
  } else {
    date = core::getFileLastWriteDate(path);
  }
  // The item is built under a scratch element and then becomes the document element.
  xml::Document scratch;
  xml::Element holder = scratch.createDocumentElement(latin("scratch"));
  xml::Element item;
  if (type == SingleItemType::File) {
    // The extension chooses the section, and the section's type word chooses the default icons.
    const SectionIndex section = getFileSectionOf(getNameExtension(name));
    FileItemData file;
    file.displayMode = latin("list");
    file.hidden = hidden;
    file.name = name;
    file.extension = getNameExtension(name);
    file.sizeText = QString::number(opened ? opened->status.size : core::getFileSizeByPath(path));
    file.date = date;
    file.icons = DefaultItemIcons::forType(latin(kSectionTypes[section]));
    // MP3 data is read only for sound files, through the opened handle when there is one.
    if (section == kSoundSection) {
      file.mp3 =
          opened ? fnctGetMp3InfosOfHandle(opened->fileHandle, opened->status.size, path) : fnctGetMp3Infos(path);
    }
    item = BuildFileItem(holder, file);
  } else {
    item = BuildFolderItem(holder, latin("list"), hidden, name, date, urlTagEncoded);
  }
  return xml::Document::fromElement(item);
}

}  // namespace orv::content
