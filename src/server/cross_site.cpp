#include "server/cross_site.h"

#include "platform/codepage.h"

#include <QUrl>

namespace orv::server {
namespace {

// The host an absolute URL names, in lower case; empty when it names none.
QString hostOfUrl(const QByteArray& url) {
  return QUrl(platform::fromAnsi(url).trimmed(), QUrl::StrictMode).host();
}

}  // namespace

bool isRequestFromAnotherSite(const clsHttpRequest& request) {
  QByteArray page = request.getClientOtherHeader("Origin:");
  if (page.isEmpty()) {
    page = request.getClientReferer();
    if (page.isEmpty()) {
      return false;
    }
  }
  const QString pageHost = hostOfUrl(page);
  const QString requestHost = hostOfUrl("http://" + request.getClientHost().trimmed() + "/");
  return pageHost.isEmpty() || requestHost.isEmpty() || pageHost.compare(requestHost, Qt::CaseInsensitive) != 0;
}

}  // namespace orv::server
