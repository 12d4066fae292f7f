// The table of failed identifications when many addresses are known: the cost of one more
// failure of an address already in the table, beside that of an address new to it, and of
// the ban check, for tables of 1,000 to 40,000 addresses (every entry younger than
// BAN_DURATION, so that none is swept). Prints microseconds per call.
//
//   build/<flavour>/bench/ip_counters_bench [addresses...]

#include "core/configuration.h"
#include "server/ip_counters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

namespace {

using orv::core::gConfiguration;

QString address(int i) {
  return QStringLiteral("10.%1.%2.%3").arg(i / 65536 % 256).arg(i / 256 % 256).arg(i % 256);
}

// Microseconds per call of work(i) for i from 0 to calls - 1.
template <typename Work>
double microsecondsPerCall(int calls, Work work) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < calls; ++i) {
    work(i);
  }
  return static_cast<double>(timer.nsecsElapsed()) / 1e3 / calls;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QList<int> sizes;
  for (qsizetype i = 1; i < QCoreApplication::arguments().size(); ++i) {
    sizes << QCoreApplication::arguments()[i].toInt();
  }
  if (sizes.isEmpty()) {
    sizes = {1000, 10000, 30000, 40000};
  }
  gConfiguration.Protocol.BAN_DURATION = 3600;
  gConfiguration.Protocol.MAX_IDENTIFICATION_ERROR = 5;
  constexpr int kCalls = 2000;
  std::printf("%10s %16s %16s %16s\n", "addresses", "repeat_us", "new_us", "ban_check_us");
  for (const int size : sizes) {
    orv::core::tAppState& state = gConfiguration.AppState;
    state.colIpIdentificationErrors.clear();
    state.colIpBanStartDates.clear();
    for (int i = 0; i < size; ++i) {
      orv::server::subIncrementIpCounter(address(i));
    }
    // Addresses spread over the table, the oldest first: the ones a walk from the front
    // finds last once they have moved.
    const double repeat =
        microsecondsPerCall(kCalls, [&](int i) { orv::server::subIncrementIpCounter(address(i * 7919 % size)); });
    const double banCheck =
        microsecondsPerCall(kCalls, [&](int i) { (void)orv::server::isIpBanned(address(i * 7919 % size)); });
    const double fresh =
        microsecondsPerCall(kCalls, [&](int i) { orv::server::subIncrementIpCounter(address(size + i)); });
    std::printf("%10d %16.2f %16.2f %16.2f\n", size, repeat, fresh, banCheck);
  }
  return 0;
}
