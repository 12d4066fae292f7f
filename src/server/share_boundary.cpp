#include "server/share_boundary.h"

#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/place_judgement.h"
#include "platform/file_system.h"

#include <QStringBuilder>

#include <algorithm>
#include <array>
#include <climits>

namespace orv::server {
namespace {

constexpr QChar kSeparator = QLatin1Char('/');

void logRefusal(const QString& message) {
  core::subAddDebugEvent(message, core::DebugEventCategory::Http);
}

// The next separator from a place, or -1. Segments are short: a plain scan costs less than
// the general search a view's indexOf goes through.
qsizetype nextSeparator(QStringView text, qsizetype from) {
  const auto found = std::find(text.begin() + from, text.end(), kSeparator);
  return found == text.end() ? -1 : found - text.begin();
}

// The names below the folder, when they are names joined by single "/", maybe with one "/"
// after the last, and none is "." or "..": the way the plain walk takes, without a link.
bool isPlainRelativePath(QStringView relative) {
  if (relative.endsWith(kSeparator)) {
    relative.chop(1);
  }
  if (relative.isEmpty()) {
    return true;
  }
  qsizetype start = 0;
  for (;;) {
    const qsizetype end = nextSeparator(relative, start);
    const QStringView segment = relative.sliced(start, (end < 0 ? relative.size() : end) - start);
    if (segment.isEmpty() || segment == QLatin1StringView(".") || segment == QLatin1StringView("..") ||
        std::find(segment.begin(), segment.end(), QChar(u'\0')) != segment.end()) {
      return false;
    }
    if (end < 0) {
      return true;
    }
    start = end + 1;
  }
}

// Room for the relative path of nearly every request, with its closing NUL.
using NativeBuffer = std::array<char, 256>;

// The relative path as the system takes it. An ASCII one that fits is written into the
// caller's buffer, which saves the allocation of a converted copy; every other one takes
// the general conversion, which gives an ASCII text the very same bytes.
QByteArray nativeRelativePath(QStringView relative, NativeBuffer& buffer) {
  if (relative.size() >= static_cast<qsizetype>(buffer.size())) {
    return platform::nativePath(relative);
  }
  for (qsizetype i = 0; i < relative.size(); ++i) {
    const char16_t unit = relative[i].unicode();
    if (unit >= 0x80) {
      return platform::nativePath(relative);
    }
    buffer[static_cast<std::size_t>(i)] = static_cast<char>(unit);
  }
  buffer[static_cast<std::size_t>(relative.size())] = '\0';
  return QByteArray::fromRawData(buffer.data(), relative.size());
}

// The last name of a path, without a "/" after it.
QStringView lastNameOf(QStringView path) {
  if (path.size() > 1 && path.endsWith(kSeparator)) {
    path.chop(1);
  }
  return path.sliced(path.lastIndexOf(kSeparator) + 1);
}

JudgedTarget usableFile(platform::ScopedFileHandle handle, const platform::PathStatus& status) {
  JudgedTarget target;
  target.fileState = PathState::Usable;
  target.file = std::make_shared<platform::OpenedFile>(handle.release(), status);
  return target;
}

JudgedTarget usableFolder(platform::ScopedFileHandle handle) {
  JudgedTarget target;
  target.folderState = PathState::Usable;
  target.folder = std::make_shared<const platform::OpenFolder>(std::move(handle));
  return target;
}

// Whether a judged target keeps the identities on its way: a folder is listed with them, and
// the restricted shares need them to find the share that holds a target most closely.
// Without either, a file answered needs none, and none is copied.
bool keepsChain(const JudgedTarget& target) {
  return target.folderState != PathState::Absent || core::gConfiguration.Shared.hasRestrictedShare();
}

// The full road: the local path is opened as the system resolves it, and judged by where
// the opened file or folder lies.
JudgedTarget judgeOpenedPlace(const QString& localPath, const ServingFolder& folder) {
  std::optional<platform::OpenedPlace> place = platform::openPlace(platform::nativePath(localPath));
  if (!place) {
    return {};
  }
  // A link of an ordinary name may lead to a hidden one inside the folder: the names where
  // the system places it are judged, not those of the path.
  switch (core::judgeOpenedPlace(*place, folder.identity)) {
    case core::PlaceVerdict::Outside:
      logRefusal(QStringLiteral("Path outside its shared folder refused : ") + localPath);
      return {};
    case core::PlaceVerdict::Own:
      logRefusal(QStringLiteral("Application file refused : ") + localPath);
      return {};
    case core::PlaceVerdict::Hidden:
      logRefusal(QStringLiteral("Hidden path refused : ") + localPath);
      return {};
    case core::PlaceVerdict::Inside:
      break;
  }
  JudgedTarget target;
  if (place->status.isRegularFile || place->status.isDirectory) {
    const bool isFolder = place->status.isDirectory;
    platform::ScopedFileHandle readable(platform::reopenForReading(place->handle.get(), isFolder));
    if (!readable.isValid()) {
      target.fileState = isFolder ? PathState::Absent : PathState::NotUsable;
      target.folderState = isFolder ? PathState::NotUsable : PathState::Absent;
    } else if (isFolder) {
      target = usableFolder(std::move(readable));
    } else {
      target = usableFile(std::move(readable), place->status);
    }
  }
  if (!target.isFound()) {
    return {};
  }
  target.resolvedPath = platform::pathFromNative(place->systemName);
  if (keepsChain(target)) {
    target.chain = platform::chainOf(*place);
  }
  target.servingFolder = folder.identity;
  return target;
}

// The file that the relative path names below the folder kept under a watch
// (vouchedServingFolder), reached by its whole path in one call: nothing when it is not a
// regular file lying on the folder's mount, which the walk below an open folder then tells.
std::optional<platform::BeneathPlace> openFileBelowVouched(const ServingFolder& folder, QStringView relative) {
  NativeBuffer buffer;
  const QByteArray names = nativeRelativePath(relative, buffer);
  QByteArrayView base(folder.nativeText);
  if (base.endsWith('/')) {
    base.chop(1);
  }
  std::array<char, PATH_MAX> whole;
  if (base.size() + names.size() + 2 > static_cast<qsizetype>(whole.size())) {
    return std::nullopt;
  }
  char* end = std::copy(base.begin(), base.end(), whole.data());
  *end++ = '/';
  end = std::copy(names.begin(), names.end(), end);
  *end = '\0';
  return platform::openFileOnMount(whole.data(), folder.identity.device, folder.mount);
}

// The request's look at the application folder's watch, taken once. The road of an opened
// folder takes it before the folder opens; the road of a folder known without an open takes
// it after the file opens, so that whatever moved before that open (the application folder
// put in the share folder's place, say) is heard by it and the file is not kept.
class OwnLook {
 public:
  const core::ApplicationFolderIdentities& take() {
    if (taken_ == nullptr) {
      taken_ = &core::applicationFolderIdentities();
    }
    return *taken_;
  }

 private:
  const core::ApplicationFolderIdentities* taken_ = nullptr;
};

std::optional<JudgedTarget> openPlain(const QString& localPath, const QString& folderText, const ServingFolder& folder,
                                      OwnLook& look) {
  const qsizetype folderLength = folderText.endsWith(kSeparator) ? folderText.size() - 1 : folderText.size();
  if (folderText.isEmpty() || localPath.size() <= folderLength || localPath.at(folderLength) != kSeparator ||
      !QStringView(localPath).startsWith(QStringView(folderText).left(folderLength))) {
    return std::nullopt;
  }
  const QStringView relative = QStringView(localPath).sliced(folderLength + 1);
  if (!isPlainRelativePath(relative)) {
    return std::nullopt;
  }
  // The chain is built in room that stays from one request to the next: the share folder's,
  // then the folders the walk passes. The target copies it only when it keeps it
  // (keepsChain).
  static std::vector<platform::FileIdentity> chain;
  chain.assign(folder.chain->begin(), folder.chain->end());
  // The folders on the way to a file are known only where a judgement needs them: the
  // share that holds a file most closely (with a restricted share), or a folder of the
  // application's own that may lie on the way.
  const auto wayNeeded = [&folder](const core::ApplicationFolderIdentities& application) {
    return !platform::canOpenBeneathInOneCall() || core::gConfiguration.Shared.hasRestrictedShare() ||
           !application.isApartFrom(*folder.chain, folder.mount);
  };
  std::optional<platform::BeneathPlace> reached;
  if (folder.handle.isValid()) {
    NativeBuffer buffer;
    reached =
        platform::openBeneath(folder.handle.get(), nativeRelativePath(relative, buffer), chain,
                              wayNeeded(look.take()) ? std::nullopt : std::optional<quint64>(folder.identity.device));
  } else if (!relative.isEmpty() && !relative.endsWith(kSeparator) &&
             !wayNeeded(core::applicationFolderIdentitiesAsLastRead())) {
    reached = openFileBelowVouched(folder, relative);
    // Kept only when the look after the open still vouches for the folder, and the
    // application's own read by it still cannot lie on the way.
    if (reached && (wayNeeded(look.take()) || folder.vouchedMark != core::movesWatchMark())) {
      reached.reset();
    }
  }
  if (!reached) {
    return std::nullopt;
  }
  const core::ApplicationFolderIdentities& application = look.take();
  const bool isFolderItself = relative.isEmpty();
  // The folder itself is its own last entry already. A file reached without its folders is
  // judged as if it lay in the share's folder: no folder of the own lies between them.
  if (!isFolderItself) {
    chain.push_back(reached->identity);
  }
  const std::span<const platform::FileIdentity> holders = std::span(chain).first(chain.size() - 1);
  const QStringView name = isFolderItself ? lastNameOf(QStringView(folder.path)) : lastNameOf(relative);
  if (core::judgePlace(holders, name, reached->identity, reached->status, folder.identity, {}, application) !=
      core::PlaceVerdict::Inside) {
    logRefusal(QStringLiteral("Application file refused : ") + localPath);
    return JudgedTarget{};
  }
  JudgedTarget target = reached->status.isDirectory ? usableFolder(std::move(reached->handle))
                                                    : usableFile(std::move(reached->handle), reached->status);
  // A folder reached without links resolves to its own text, and the local path is then the
  // resolved one already: sharing it saves building a copy.
  const QStringView base = folder.path == QStringLiteral("/") ? QStringView() : QStringView(folder.path);
  QStringView names = relative.endsWith(kSeparator) ? relative.chopped(1) : relative;
  if (names.isEmpty()) {
    target.resolvedPath = folder.path;
  } else if (base == QStringView(localPath).left(folderLength) && !relative.endsWith(kSeparator)) {
    target.resolvedPath = localPath;
  } else {
    target.resolvedPath = base % kSeparator % names;
  }
  if (keepsChain(target)) {
    target.chain = chain;
  }
  target.servingFolder = folder.identity;
  return target;
}

}  // namespace

std::optional<JudgedTarget> openPlainInside(const QString& localPath, const QString& folderText,
                                            const ServingFolder& folder) {
  OwnLook look;
  return openPlain(localPath, folderText, folder, look);
}

JudgedTarget judgeLocalPath(const QString& localPath, const QString& folderText) {
  const qsizetype folderLength = folderText.endsWith(kSeparator) ? folderText.size() - 1 : folderText.size();
  // What the pages leave out is not served either, whether it is there or not.
  if (!core::gConfiguration.HtmlDisplay.VIEW_HIDDEN_DISK_ITEMS &&
      hasHiddenSegment(QStringView(localPath).mid(folderLength))) {
    logRefusal(QStringLiteral("Hidden path refused : ") + localPath);
    return {};
  }
  if (localPath.isEmpty() || core::holdsDoubleSeparator(localPath)) {
    return {};
  }
  OwnLook look;
  if (const std::optional<ServingFolder> vouched =
          platform::canOpenBeneathInOneCall() ? vouchedServingFolder(folderText) : std::nullopt) {
    if (std::optional<JudgedTarget> plain = openPlain(localPath, folderText, *vouched, look)) {
      return std::move(*plain);
    }
  }
  // The look comes before the folder opens: what is learnt of the folder is then vouched for
  // under the watch's mark that the look left.
  look.take();
  const std::optional<ServingFolder> folder = openServingFolder(folderText);
  if (!folder) {
    return {};
  }
  if (std::optional<JudgedTarget> plain = openPlain(localPath, folderText, *folder, look)) {
    return std::move(*plain);
  }
  return judgeOpenedPlace(localPath, *folder);
}

std::vector<platform::FileIdentity> identitiesTowards(const QString& localPath) {
  QByteArray path = platform::nativePath(localPath);
  while (path.startsWith('/')) {
    if (const std::optional<platform::OpenedPlace> place = platform::openPlace(path)) {
      return platform::chainOf(*place);
    }
    while (path.size() > 1 && path.endsWith('/')) {
      path.chop(1);
    }
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0 || path == "/") {
      break;
    }
    path.truncate(slash == 0 ? 1 : slash);
  }
  return {};
}

bool hasDotSegment(QStringView text) {
  qsizetype start = 0;
  for (;;) {
    const qsizetype end = nextSeparator(text, start);
    const QStringView segment = text.sliced(start, (end < 0 ? text.size() : end) - start);
    if (segment == QLatin1StringView(".") || segment == QLatin1StringView("..")) {
      return true;
    }
    if (end < 0) {
      return false;
    }
    start = end + 1;
  }
}

bool hasHiddenSegment(QStringView text) {
  qsizetype start = 0;
  for (;;) {
    if (start < text.size() && text[start] == QLatin1Char('.')) {
      return true;
    }
    const qsizetype end = nextSeparator(text, start);
    if (end < 0) {
      return false;
    }
    start = end + 1;
  }
}

}  // namespace orv::server
