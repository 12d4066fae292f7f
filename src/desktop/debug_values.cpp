/*
 * Describes every row of the debug window's value grid in one table, kRows, whose order is the
 * grid's row order. The first kDebugCounterCount rows are live counters with no parameter and no
 * field. The rest pair a caption with a parameter name and a pointer to an int or double member of
 * tAdvancedParameters. Captions map to parameter names for edits, which go through
 * core::setAdvParamValue. Row numbers select fields for showing values and restoring defaults.
 * Every function that touches a field first keeps to the tuning rows, so the null field of a
 * counter row is not dereferenced.
 */
#include "desktop/debug_values.h"

#include "core/debug_log.h"
#include "core/tuning.h"
#include "server/ip_counters.h"

#include <QLocale>

#include <type_traits>
#include <variant>

namespace orv::desktop {
namespace {

using core::tAdvancedParameters;
using Field = std::variant<int tAdvancedParameters::*, double tAdvancedParameters::*>;

// One grid row: the caption shown in column 0, the setter's parameter name and the member that
// holds its value.
struct ValueRow {
  const char* caption;
  const char* parameter;  // null for a counter
  Field field;
};

// The field of the counter rows: a null int member pointer, which fills the variant but is skipped
// by every caller of field.
constexpr int tAdvancedParameters::*kNoField = nullptr;

// The array size is fixed by kDebugValuesRowCount, so the 26 entries here must stay in step with
// it and with the header's row numbers.
const std::array<ValueRow, kDebugValuesRowCount> kRows = {{
    {"APP_LOADED_CONTROL_SOCKET", nullptr, kNoField},
    {"APP_LOADED_CONTROL_FILE_READER", nullptr, kNoField},
    {"APP_LOADED_CONTROL_XML_PAGES", nullptr, kNoField},
    {"APP_LOADED_CONTROL_MINIATURE", nullptr, kNoField},
    {"APP_TOTAL_PAGE_IN_CREATION", nullptr, kNoField},
    {"APP_TOTAL_MINIATURE_IN_CREATION", nullptr, kNoField},
    {"APP_MAX_SEND_TO_SOCKET_SIZE", "APP_MAX_SEND_TO_SOCKET_SIZE", &tAdvancedParameters::APP_MAX_SEND_TO_SOCKET_SIZE},
    {"APP_FILE_READER_BLOCK_SIZE", "APP_FILE_READER_BLOCK_SIZE", &tAdvancedParameters::APP_FILE_READER_BLOCK_SIZE},
    {"APP_MAX_MINIATURE_SOURCE_FILE_SIZE", "APP_MAX_MINIATURE_SOURCE_FILE_SIZE",
     &tAdvancedParameters::APP_MAX_MINIATURE_SOURCE_FILE_SIZE},
    {"APP_MAX_TOTAL_FOLDER_IN_CREATION", "APP_MAX_TOTAL_FOLDER_IN_CREATION",
     &tAdvancedParameters::APP_MAX_TOTAL_FOLDER_IN_CREATION},
    {"APP_MAX_CLIENT_FOLDER_IN_CREATION", "APP_MAX_CLIENT_FOLDER_IN_CREATION",
     &tAdvancedParameters::APP_MAX_CLIENT_FOLDER_IN_CREATION},
    {"APP_MAX_TOTAL_MINIATURE_IN_CREATION", "APP_MAX_TOTAL_MINIATURE_IN_CREATION",
     &tAdvancedParameters::APP_MAX_TOTAL_MINIATURE_IN_CREATION},
    {"APP_MAX_CLIENT_MINIATURE_IN_CREATION", "APP_MAX_CLIENT_MINIATURE_IN_CREATION",
     &tAdvancedParameters::APP_MAX_CLIENT_MINIATURE_IN_CREATION},
    {"SKT_SNDBUF (OS default: -1)", "SKT_SNDBUF", &tAdvancedParameters::SKT_SNDBUF},
    {"SKT_RCVBUF (OS default: -1)", "SKT_RCVBUF", &tAdvancedParameters::SKT_RCVBUF},
    {"SKT_SNDLOWAT (OS default: -1)", "SKT_SNDLOWAT", &tAdvancedParameters::SKT_SNDLOWAT},
    {"SKT_RCVLOWAT (OS default: -1)", "SKT_RCVLOWAT", &tAdvancedParameters::SKT_RCVLOWAT},
    {"SKT_KEEPALIVE (OS default: -1)", "SKT_KEEPALIVE", &tAdvancedParameters::SKT_KEEPALIVE},
    {"SKT_DONTROUTE (OS default: -1)", "SKT_DONTROUTE", &tAdvancedParameters::SKT_DONTROUTE},
    // Unlike the other socket options, -1 does not leave the system's default (Nagle's
    // algorithm on): the socket layer turns it off unless the value is 0.
    {"SKT_TCP_NODELAY (default -1: on)", "SKT_TCP_NODELAY", &tAdvancedParameters::SKT_TCP_NODELAY},
    {"HTTP_MAX_REQUEST_SIZE", "HTTP_MAX_REQUEST_SIZE", &tAdvancedParameters::HTTP_MAX_REQUEST_SIZE},
    {"HTTP_MAX_URL_SIZE", "HTTP_MAX_URL_SIZE", &tAdvancedParameters::HTTP_MAX_URL_SIZE},
    {"HTTP_KEEP_ALIVE_TIMEOUT", "HTTP_KEEP_ALIVE_TIMEOUT", &tAdvancedParameters::HTTP_KEEP_ALIVE_TIMEOUT},
    {"HTTP_KEEP_ALIVE_MAX", "HTTP_KEEP_ALIVE_MAX", &tAdvancedParameters::HTTP_KEEP_ALIVE_MAX},
    {"TCP_MAX_OPEN_CONNECTION_TOTAL", "TCP_MAX_OPEN_CONNECTION_TOTAL",
     &tAdvancedParameters::TCP_MAX_OPEN_CONNECTION_TOTAL},
    {"TCP_MAX_OPEN_CONNECTION_CLIENT", "TCP_MAX_OPEN_CONNECTION_CLIENT",
     &tAdvancedParameters::TCP_MAX_OPEN_CONNECTION_CLIENT},
}};

// Rows 6 to 25, the only rows whose parameter and field are set.
bool isTuningRow(int row) {
  return row >= kDebugCounterCount && row < kDebugValuesRowCount;
}

}  // namespace

// Any row outside 0 to 25 gives an empty text instead of reading past the table.
QString debugValuesRowCaption(int row) {
  return row >= 0 && row < kDebugValuesRowCount ? QLatin1String(kRows[static_cast<std::size_t>(row)].caption)
                                                : QString();
}

// The caption must match in full, suffix included: "skt_sndbuf (os default: -1)" finds SKT_SNDBUF,
// but "SKT_SNDBUF" alone finds nothing. Counter captions are never compared, because the loop
// starts after them.
QString tuningParameterOfCaption(const QString& caption) {
  for (int row = kDebugCounterCount; row < kDebugValuesRowCount; ++row) {
    const ValueRow& entry = kRows[static_cast<std::size_t>(row)];
    if (caption.compare(QLatin1String(entry.caption), Qt::CaseInsensitive) == 0) {
      return QLatin1String(entry.parameter);
    }
  }
  return {};
}

std::array<int, kDebugCounterCount> getDebugCounterValues() {
  const core::LoadedObjectsCount loaded = core::getLoadedObjectsCount();
  const core::tAppState& state = core::gConfiguration.AppState;
  // The order of this list is the order of rows 0 to 5 in kRows.
  return {loaded.usrSocket,
          loaded.usrFileReader,
          loaded.usrBuildXmlPage,
          loaded.usrMinature,
          server::getCounterValue(state.colIpFoldersInCreation, QString()),
          server::getCounterValue(state.colIpMiniaturesInCreation, QString())};
}

QString tuningValueText(const tAdvancedParameters& parameters, int row) {
  if (!isTuningRow(row)) {
    return {};
  }
  // The visited member pointer picks the branch at compile time: int members are written as plain
  // decimal, and double members as locale text.
  return std::visit(
      [&](auto member) {
        const auto& value = parameters.*member;
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, int>) {
          return QString::number(value);
        } else {
          // The system locale gives the decimal separator, so 0.5 shows as "0,5" under a French
          // locale. Group separators are turned off so that 1234567 shows without a thousands
          // mark.
          QLocale locale = QLocale::system();
          locale.setNumberOptions(QLocale::OmitGroupSeparator);
          return locale.toString(value, 'G', 7);
        }
      },
      kRows[static_cast<std::size_t>(row)].field);
}

void RestoreDebugDefaultValues(tAdvancedParameters& parameters) {
  // A default-constructed tAdvancedParameters holds the built-in defaults; only the members named
  // by the grid's rows are copied from it.
  const tAdvancedParameters defaults;
  for (int row = kDebugCounterCount; row < kDebugValuesRowCount; ++row) {
    std::visit([&](auto member) { parameters.*member = defaults.*member; }, kRows[static_cast<std::size_t>(row)].field);
  }
}

bool ApplyDebugValueEdit(const QString& caption, const QString& typedText) {
  const QString parameter = tuningParameterOfCaption(caption);
  // No tuning row has this caption, for instance a counter row, so the setter is not called.
  if (parameter.isEmpty()) {
    return false;
  }
  return core::setAdvParamValue(parameter, typedText, QStringLiteral("local"));
}

}  // namespace orv::desktop
