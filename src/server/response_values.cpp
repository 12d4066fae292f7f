#include "server/response_values.h"

#include "core/app_info.h"
#include "core/configuration.h"
#include "server/http_dates.h"
#include "server/response_head.h"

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
  return request.clientHeaderEquals(ClientHeader::Connection, "Keep-Alive") &&
         core::gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_MAX > servedRequestCount;
}

QByteArray fnctKeepAliveValue(int servedRequestCount) {
  QByteArray value;
  fnctKeepAliveValue(servedRequestCount, value);
  return value;
}

void fnctKeepAliveValue(int servedRequestCount, QByteArray& value) {
  const core::tAdvancedParameters& tuning = core::gConfiguration.AdvancedParameters;
  const double timeout = tuning.HTTP_KEEP_ALIVE_TIMEOUT;
  const double max = tuning.HTTP_KEEP_ALIVE_MAX - servedRequestCount;
  if (isWholeNumber(timeout) && isWholeNumber(max)) {
    // Every kept response carries it: written straight into its room, then cut to length.
    constexpr std::string_view kTimeout = "timeout=";
    constexpr std::string_view kMax = ", max=";
    constexpr qsizetype kLongest = kTimeout.size() + kMax.size() + 2 * 20;
    char* const begin = reuseRoom(value, kLongest);
    char* const end = begin + kLongest;
    char* out = writeText(begin, kTimeout);
    out = std::to_chars(out, end, static_cast<qint64>(timeout)).ptr;
    out = writeText(out, kMax);
    out = std::to_chars(out, end, static_cast<qint64>(max)).ptr;
    value.truncate(out - begin);
    return;
  }
  value = QByteArray();
  value.append("timeout=");
  appendDecimal(value, timeout);
  value.append(", max=");
  appendDecimal(value, max);
}

QByteArray fnctKeptAnswerExpiresValue(qint64 nowSeconds) {
  // A UTC day has no change of summer time: a day later is always 86,400 seconds later.
  constexpr qint64 kExpiresAfterSeconds = 24 * 60 * 60;
  return getRFC1123DateFormat(nowSeconds + kExpiresAfterSeconds);
}

}  // namespace orv::server
