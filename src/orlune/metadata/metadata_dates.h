// Dates of the document information dictionary (PDF date strings such as
// D:20240131235959+05'30') and of XMP metadata (ISO 8601 forms such as
// 2024-01-31T18:29:59Z): parsing, conversion to an instant, and the local
// time-zone lookups that XMP dates without a zone designator need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace orlune {

// How days are counted. JavaGregorian: the Julian calendar before
// 15 October 1582 and the Gregorian calendar from that day on.
// ProlepticGregorian: the Gregorian calendar for every date.
enum class CalendarKind : std::uint8_t { JavaGregorian = 0, ProlepticGregorian = 1 };

// The offset of a written time from UTC: a fixed number of minutes, or the
// local time of the machine's time zone.
struct DateZone {
    enum class Kind : std::uint8_t { Fixed = 0, Local = 1 };
    Kind kind = Kind::Fixed;
    std::int32_t offset_minutes = 0;  // Fixed only

    static DateZone fixed(std::int32_t minutes) { return DateZone{Kind::Fixed, minutes}; }
    static DateZone local() { return DateZone{Kind::Local, 0}; }
    friend bool operator==(const DateZone&, const DateZone&) = default;
};

// A time zone of the tz database (or plain UTC), answering which UTC offsets
// are in force for a local date and time. Cheap to copy; the zone data itself
// belongs to the date library.
class TimeZone {
public:
    // What a local date and time means in this zone: one offset, none (the
    // time was skipped by a forward change) or two (it was repeated by a
    // backward change; `earlier` is the offset in force before the change).
    struct LocalOffsets {
        enum class Kind : std::uint8_t { Unique, Nonexistent, Ambiguous };
        Kind kind = Kind::Unique;
        std::int32_t earlier_seconds = 0;  // Unique: the offset
        std::int32_t later_seconds = 0;    // Ambiguous: the offset after the change
    };

    // Coordinated Universal Time, needing no zone data.
    static TimeZone utc() { return TimeZone(nullptr); }
    // A zone by its tz database name ("Europe/Berlin"); absent when unknown or
    // when the zone data cannot be read.
    static std::optional<TimeZone> named(std::string_view name);
    // The zone a value of the TZ environment variable names: a tz database
    // name, optionally after a leading colon, or a path into a zoneinfo
    // directory; the empty value means UTC. Absent when the value names no
    // zone of the database (POSIX rule strings such as "CET-1CEST" included).
    static std::optional<TimeZone> from_tz_variable(std::string_view value);
    // The machine's local zone: the zone TZ names when it is set and names one,
    // otherwise the zone /etc/localtime designates, otherwise UTC.
    static TimeZone machine_local();

    // The zone's name ("Etc/UTC" for utc()).
    std::string name() const;
    // The offsets in force at a local date and time, given as seconds since
    // 1970-01-01T00:00:00 on the local clock. Absent when the zone data cannot
    // answer (a year outside -32767..32767 or a failing lookup).
    std::optional<LocalOffsets> offsets_at(std::int64_t local_seconds) const;

private:
    explicit TimeZone(const date::time_zone* zone) : zone_(zone) {}
    const date::time_zone* zone_;  // null: UTC
};

struct ParsedDate {
    DateZone zone;
    std::int32_t year = 0;
    std::int32_t month_index = 0;  // 0 is January; values outside 0..11 carry into the year
    std::int32_t day = 1;          // 0 and days past the month's end carry into the month
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
    CalendarKind calendar = CalendarKind::JavaGregorian;

    friend bool operator==(const ParsedDate&, const ParsedDate&) = default;

    // A PDF date string (D:YYYYMMDDHHmmSSOHH'mm', every part after the year
    // optional), read as UTF-16 code units. Calendar JavaGregorian, zone Fixed.
    static std::optional<ParsedDate> from_pdf(std::u16string_view units);
    // The same for UTF-8 text (invalid sequences read as U+FFFD).
    static std::optional<ParsedDate> from_pdf_text(std::string_view text);
    // An XMP Date value. Calendar ProlepticGregorian; zone Local when no zone
    // designator is written.
    static std::optional<ParsedDate> from_xmp(std::string_view text);

    // Milliseconds since 1970-01-01T00:00:00Z, out-of-range fields carried
    // into the next larger unit. A Local zone is resolved through
    // `local_zone`. Absent on arithmetic overflow, for a year outside the
    // calendar's range, for a Local JavaGregorian date, and for a local time
    // that cannot be resolved (or when `local_zone` is null).
    std::optional<std::int64_t> instant_millis(const TimeZone* local_zone) const;
};

// True when both texts parse (the first as a PDF date, the second as an XMP
// date) and denote the same instant.
bool dates_equivalent(std::string_view pdf_text, std::string_view xmp_text, const TimeZone* local_zone);

// The UTC offset in minutes written from unit 16 on of a PDF date whose
// significant length is `length` (a trailing apostrophe already dropped).
std::optional<std::int32_t> parse_pdf_offset(std::u16string_view units, std::size_t length);

// The two-digit field at `index` of a PDF date, or `default_value` when the
// date ends before it. Fails when only one unit remains or a unit is not a
// decimal digit.
std::optional<std::int32_t> pdf_optional_pair(std::u16string_view units, std::size_t length, std::size_t index,
                                              std::int32_t default_value);

// Reads the ASCII digits at `position` (advancing past them) as a 32-bit
// accumulation clamped to 0..maximum. Fails at the end of the text and when no
// digit was read.
std::optional<std::int32_t> gather_xmp_integer(std::string_view text, std::size_t& position, std::int32_t maximum);

// The offset in seconds of the local time `minutes` minutes before
// `local_seconds` (seconds since 1970-01-01T00:00:00 on the local clock): its
// one offset, or the smaller of two; absent when that time does not exist.
std::optional<std::int32_t> local_offset_before(const TimeZone& zone, std::int64_t local_seconds,
                                                std::int32_t minutes);

}  // namespace orlune
