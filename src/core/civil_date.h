#pragma once

#include <QtGlobal>

namespace orv::core {

struct CivilDate {
  qint64 year;
  int month;
  int day;
};

// The Gregorian date of a day counted from 1970-01-01, before it too (H. Hinnant's
// days_from_civil inverted, counted from 0000-03-01 so that leap days end a year): heads and
// entity tags carry dates by the thousand, and asking QDate for each field of one converts
// the day again and again.
inline CivilDate civilDateOf(qint64 days) {
  days += 719468;
  const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
  const qint64 dayOfEra = days - era * 146097;
  const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace orv::core
