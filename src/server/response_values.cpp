#include "server/response_values.h"

#include "core/app_info.h"
#include "core/configuration.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace orv::server {
namespace {

bool isWholeNumber(double value) {
  return std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15;
}

// Whole numbers without a fraction, others with their decimals ("15", "0.5").
void appendDecimal(QByteArray& text, double value) {
  if (isWholeNumber(value)) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, static_cast<qint64>(value)).ptr;
    text.append(digits, end - digits);
    return;
  }
  text.append(QByteArray::number(value, 'g', 15));
}

char* writeText(char* out, std::string_view text) {
  return std::copy(text.begin(), text.end(), out);
}

}  // namespace

QByteArray fnctServerHeaderValue() {
  // The title and the version are fixed for the run: the text is made once.
  static const QByteArray value = (core::applicationTitle() + QLatin1Char(' ') + core::displayVersion()).toUtf8();
  return value;
}

bool isKeepAliveGranted(const clsHttpRequest& request, int servedRequestCount) {
  return request.getClientConnection().compare("Keep-Alive", Qt::CaseInsensitive) == 0 &&
         core::gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_MAX > servedRequestCount;
}

QByteArray fnctKeepAliveValue(int servedRequestCount) {
  const core::tAdvancedParameters& tuning = core::gConfiguration.AdvancedParameters;
  const double timeout = tuning.HTTP_KEEP_ALIVE_TIMEOUT;
  const double max = tuning.HTTP_KEEP_ALIVE_MAX - servedRequestCount;
  if (isWholeNumber(timeout) && isWholeNumber(max)) {
    // Every kept response carries it: written on the stack, so that the text costs one
    // allocation, the one of the value itself.
    char text[64];
    char* out = writeText(text, "timeout=");
    out = std::to_chars(out, text + sizeof text, static_cast<qint64>(timeout)).ptr;
    out = writeText(out, ", max=");
    out = std::to_chars(out, text + sizeof text, static_cast<qint64>(max)).ptr;
    return QByteArray(text, out - text);
  }
  QByteArray value;
  value.append("timeout=");
  appendDecimal(value, timeout);
  value.append(", max=");
  appendDecimal(value, max);
  return value;
}

}  // namespace orv::server
