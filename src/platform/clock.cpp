#include "platform/clock.h"

#include <array>
#include <ctime>
#include <limits>
#include <optional>

namespace orv::platform {
namespace {

std::optional<QDateTime>& fixedMoment() {
  static std::optional<QDateTime> moment;
  return moment;
}

qint64 floorDivision(qint64 value, qint64 divisor) {
  return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// The offset of local time from UTC at the moment, by the zone as last read.
int localOffsetAt(qint64 secondsSinceEpoch) {
  const std::time_t moment = static_cast<std::time_t>(secondsSinceEpoch);
  struct tm local {};
  // localtime_r, unlike localtime, does not look at the time-zone file again.
  if (::localtime_r(&moment, &local) == nullptr) {
    return 0;
  }
  return static_cast<int>(local.tm_gmtoff);
}

// The second the zone was last read in, and the offset of local time in that second.
struct ZoneReading {
  qint64 second = std::numeric_limits<qint64>::min();
  int offset = 0;
};

ZoneReading& zoneReading() {
  static ZoneReading reading;
  return reading;
}

// The offsets of the last few moments asked for, by the zone as it stood when they were
// worked out: every response works out that of its file's last write, most of them the
// same file's, and localtime_r costs more than the rest of the entity tag. The zone is told
// by what tzset leaves in the C library's globals, so a zone that anybody set again, or that
// the clock read again, is never answered from offsets of the zone before.
class RecentOffsets {
 public:
  std::optional<int> find(qint64 seconds) {
    if (!isOfCurrentZone()) {
      return std::nullopt;
    }
    for (const Entry& entry : entries_) {
      if (entry.filled && entry.seconds == seconds) {
        return entry.offset;
      }
    }
    return std::nullopt;
  }
  void keep(qint64 seconds, int offset) {
    if (!isOfCurrentZone()) {
      forget();
      zone_ = currentZone();
    }
    entries_[next_] = {true, seconds, offset};
    next_ = (next_ + 1) % entries_.size();
  }
  // After the clock read the zone again: the file it read may have changed.
  void forget() { entries_ = {}; }

 private:
  struct Zone {
    const char* standardName = nullptr;
    const char* summerName = nullptr;
    long standardOffset = 0;
    int hasSummerTime = 0;
    bool operator==(const Zone&) const = default;
  };
  struct Entry {
    bool filled = false;
    qint64 seconds = 0;
    int offset = 0;
  };
  static Zone currentZone() { return {::tzname[0], ::tzname[1], ::timezone, ::daylight}; }
  bool isOfCurrentZone() const { return zone_ == currentZone(); }

  Zone zone_;
  std::array<Entry, 4> entries_{};
  std::size_t next_ = 0;
};

RecentOffsets& recentOffsets() {
  static RecentOffsets offsets;
  return offsets;
}

// The offset of local time now (second: the current second since 1970), reading the zone
// again when the second is another than at the last reading.
int currentOffset(qint64 second) {
  ZoneReading& reading = zoneReading();
  if (reading.second != second) {
    // Takes in a changed TZ variable or time-zone file.
    ::tzset();
    recentOffsets().forget();
    reading.offset = localOffsetAt(second);
    reading.second = second;
  }
  return reading.offset;
}

QDateTime withOffset(qint64 msecsSinceEpoch, int offset) {
  return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, offset);
}

}  // namespace

QDateTime currentDateTime() {
  if (fixedMoment()) {
    return *fixedMoment();
  }
  // A request asks for local time now several times within the same millisecond: the
  // date-time made last is given again while the millisecond and the offset are the same.
  struct LastMoment {
    qint64 msecs = 0;
    int offset = 0;
    QDateTime value;
  };
  static LastMoment last;
  const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
  const int offset = currentOffset(floorDivision(msecs, 1000));
  if (msecs != last.msecs || offset != last.offset || !last.value.isValid()) {
    last = {msecs, offset, withOffset(msecs, offset)};
  }
  return last.value;
}

QDateTime currentDateTimeUtc() {
  return fixedMoment() ? fixedMoment()->toUTC() : QDateTime::currentDateTimeUtc();
}

qint64 currentSecsSinceEpoch() {
  return floorDivision(fixedMoment() ? fixedMoment()->toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch(), 1000);
}

QDateTime localDateTimeFromSecs(qint64 secondsSinceEpoch) {
  // The zone is read at most once a second, whichever moment is converted.
  currentOffset(floorDivision(QDateTime::currentMSecsSinceEpoch(), 1000));
  return withOffset(secondsSinceEpoch * 1000, localOffsetAt(secondsSinceEpoch));
}

QDateTime toLocalDateTime(const QDateTime& moment) {
  if (!moment.isValid()) {
    return moment;
  }
  const qint64 msecs = moment.toMSecsSinceEpoch();
  return withOffset(msecs, localOffsetFromUtc(floorDivision(msecs, 1000)));
}

int localOffsetFromUtc(qint64 secondsSinceEpoch) {
  currentOffset(floorDivision(QDateTime::currentMSecsSinceEpoch(), 1000));
  RecentOffsets& recent = recentOffsets();
  if (const std::optional<int> offset = recent.find(secondsSinceEpoch)) {
    return *offset;
  }
  const int offset = localOffsetAt(secondsSinceEpoch);
  recent.keep(secondsSinceEpoch, offset);
  return offset;
}

void setFixedDateTime(const QDateTime& moment) {
  fixedMoment() = moment;
}

void clearFixedDateTime() {
  fixedMoment().reset();
}

}  // namespace orv::platform
