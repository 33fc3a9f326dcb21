/*
 * Decides whether a PDF date string and an XMP date string name the same instant. PDF dates are
 * parsed from UTF-16 units with a fixed offset and converted under the Gregorian calendar, with a
 * Julian fallback before the 1582 cutover. XMP dates are parsed from ASCII text and converted
 * under the proleptic Gregorian calendar; when they carry no zone they are placed through a
 * TimeZone. TimeZone wraps a zone of the date library, with a null zone standing for UTC, and
 * reports which offsets apply at a local time. Every parse and conversion reports failure as an
 * empty optional, and dates_equivalent treats any failure as a mismatch.
 */
#include "orlune/metadata/metadata_dates.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>

#include <date/tz.h>
#include <utf8proc.h>

namespace orlune {

namespace {

// Division and remainder rounding toward negative infinity.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // Example: floor_div(-1, 1000) is -1 where plain division gives 0, so a local time just before
    // 1970 lands in the previous second and day.
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

// Days from 1970-01-01 to year-month-day in the proleptic Gregorian calendar
// (month 1..12, day 1..31).
constexpr std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Counting years from March puts the leap day last. Example: 1970-01-01 shifts to year 1969,
    // era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 gives day 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The proleptic calendar places years -262143..262142.
constexpr std::int64_t MIN_PROLEPTIC_YEAR = -262143;
constexpr std::int64_t MAX_PROLEPTIC_YEAR = 262142;
constexpr std::int64_t MILLIS_PER_DAY = 86'400'000;
// Bounds of the accepted local range in milliseconds: from the first instant of the lowest year
// through the last millisecond of the highest.
constexpr std::int64_t MIN_PROLEPTIC_MILLIS = days_from_civil(MIN_PROLEPTIC_YEAR, 1, 1) * MILLIS_PER_DAY;
constexpr std::int64_t MAX_PROLEPTIC_MILLIS = days_from_civil(MAX_PROLEPTIC_YEAR + 1, 1, 1) * MILLIS_PER_DAY - 1;

// The zone data answers for years -32767..32767.
constexpr std::int64_t MIN_ZONE_SECONDS = days_from_civil(-32767, 1, 1) * 86400;
// Local seconds outside this span are refused by offsets_at before the zone is consulted.
constexpr std::int64_t MAX_ZONE_SECONDS = days_from_civil(32768, 1, 1) * 86400 - 1;

// GCC and Clang builtins that report overflow instead of wrapping; each returns true when out
// holds the exact result.
bool checked_mul(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_mul_overflow(a, b, &out); }
bool checked_add(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_add_overflow(a, b, &out); }
bool checked_sub(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_sub_overflow(a, b, &out); }

bool is_nd(utf8proc_int32_t cp) { return utf8proc_category(cp) == UTF8PROC_CATEGORY_ND; }

// The value of a UTF-16 unit that is a decimal digit of any script (general
// category Nd, not a surrogate). Unicode lays decimal digits out in runs of
// ten from 0 to 9, so the value is the distance from the run's start.
std::optional<std::int32_t> unit_digit(char16_t unit) {
    // Surrogates are halves of pairs, so digits outside the Basic Multilingual Plane never count.
    if (unit >= 0xD800 && unit <= 0xDFFF) return std::nullopt;
    const auto cp = static_cast<utf8proc_int32_t>(unit);
    if (!is_nd(cp)) return std::nullopt;
    utf8proc_int32_t first = cp;
    while (first > 0 && is_nd(first - 1)) --first;
    // Example: U+0035 walks back to U+0030, since U+002F is not a digit, and gives 5.
    return static_cast<std::int32_t>((cp - first) % 10);
}

// Callers pass an index whose pair lies within units; one non-digit of the two refuses the pair.
std::optional<std::int32_t> unit_pair(std::u16string_view units, std::size_t index) {
    auto tens = unit_digit(units[index]);
    auto ones = unit_digit(units[index + 1]);
    if (!tens || !ones) return std::nullopt;
    return *tens * 10 + *ones;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::u16string to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(text.size());
    while (remaining > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &cp);
        // An undecodable byte becomes U+FFFD and consumes one byte, so decoding resumes at the
        // next byte.
        if (used <= 0) {
            cp = 0xFFFD;
            used = 1;
        }
        bytes += used;
        remaining -= used;
        // Code points above U+FFFF become surrogate pairs: U+1F600 gives 0xD83D, then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// The XMP zone designator at `pos`: nothing (local time), Z, or a sign with
// hours and optional minutes; the text must end after it.
std::optional<DateZone> xmp_zone(std::string_view text, std::size_t pos) {
    // Reaching the end means there is no designator, which is local time, not UTC.
    if (pos >= text.size()) return DateZone::local();
    if (text[pos] == 'Z') return pos + 1 == text.size() ? std::optional(DateZone::fixed(0)) : std::nullopt;
    const std::int32_t sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    // Hours over 23 are clamped rather than refused; a sign with no digits after it fails.
    auto hours = gather_xmp_integer(text, pos, 23);
    if (!hours) return std::nullopt;
    std::int32_t minutes = 0;
    if (pos < text.size()) {
        if (text[pos] != ':') return std::nullopt;
        ++pos;
        auto m = gather_xmp_integer(text, pos, 59);
        if (!m) return std::nullopt;
        minutes = *m;
    }
    if (pos != text.size()) return std::nullopt;
    // Example: "+05:30" gives 330 minutes, and "-08" gives -480.
    return DateZone::fixed(sign * (*hours * 60 + minutes));
}

bool starts_zone(char c) { return c == '+' || c == '-' || c == 'Z'; }

std::optional<std::int64_t> java_gregorian_millis(const ParsedDate& d, std::int64_t year, std::int64_t month0) {
    // Only fixed-offset dates convert here; from_pdf always gives one.
    if (d.zone.kind != DateZone::Kind::Fixed) return std::nullopt;
    const std::int64_t month = month0 + 1;
    const std::int64_t a = month <= 2 ? 1 : 0;
    const std::int64_t y = year + 4800 - a;
    const std::int64_t m = month + 12 * a - 3;
    // Julian Day Number of the Gregorian date. Example: 1970-01-01 gives a = 1, y = 6769, m = 10
    // and jdn 2440588, the epoch, so days is 0.
    std::int64_t jdn = d.day + (153 * m + 2) / 5 + 365 * y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) - 32045;
    // Days before JDN 2299161 (1582-10-15, the Gregorian cutover) are recomputed with the Julian
    // calendar formula.
    if (jdn < 2299161) jdn = d.day + (153 * m + 2) / 5 + 365 * y + floor_div(y, 4) - 32083;
    const std::int64_t days = jdn - 2440588;

    std::int64_t total = 0, part = 0;
    if (!checked_mul(days, MILLIS_PER_DAY, total)) return std::nullopt;
    const std::int64_t time_of_day = static_cast<std::int64_t>(d.hour) * 3'600'000 +
                                     static_cast<std::int64_t>(d.minute) * 60'000 +
                                     static_cast<std::int64_t>(d.second) * 1000 + d.millisecond;
    if (!checked_add(total, time_of_day, total)) return std::nullopt;
    part = static_cast<std::int64_t>(d.zone.offset_minutes) * 60'000;
    // Subtracting the offset turns local time into UTC: 12:00 at +120 minutes becomes 10:00.
    if (!checked_sub(total, part, total)) return std::nullopt;
    return total;
}

// The local instant of a proleptic Gregorian date, as milliseconds since
// 1970-01-01T00:00:00 on the local clock.
std::optional<std::int64_t> proleptic_local_millis(const ParsedDate& d, std::int64_t year, std::int64_t month0) {
    if (year < MIN_PROLEPTIC_YEAR || year > MAX_PROLEPTIC_YEAR) return std::nullopt;
    // The day is added to the month's first day without a month-length check, so day 30 of
    // February runs into March.
    std::int64_t days = days_from_civil(year, month0 + 1, 1) + (static_cast<std::int64_t>(d.day) - 1);
    std::int64_t seconds = static_cast<std::int64_t>(d.hour) * 3600 + static_cast<std::int64_t>(d.minute) * 60 + d.second;
    days += floor_div(seconds, 86400);
    seconds = floor_mod(seconds, 86400);
    std::int64_t local = 0;
    if (!checked_mul(days, MILLIS_PER_DAY, local)) return std::nullopt;
    if (!checked_add(local, seconds * 1000 + d.millisecond, local)) return std::nullopt;
    // Checked after adding the time of day, so the last day of the highest year is accepted up to
    // its final millisecond.
    if (local < MIN_PROLEPTIC_MILLIS || local > MAX_PROLEPTIC_MILLIS) return std::nullopt;
    return local;
}

// Places a local instant through the zone: one offset applies directly; of
// two, the later instant is taken; a skipped time takes the offset of the
// nearest earlier local time that exists, within three hours.
std::optional<std::int64_t> resolve_local(std::int64_t local_millis, const TimeZone& zone) {
    const std::int64_t local_seconds = floor_div(local_millis, 1000);
    auto offsets = zone.offsets_at(local_seconds);
    if (!offsets) return std::nullopt;
    std::int64_t offset_seconds = 0;
    switch (offsets->kind) {
        case TimeZone::LocalOffsets::Kind::Unique: offset_seconds = offsets->earlier_seconds; break;
        case TimeZone::LocalOffsets::Kind::Ambiguous:
            // The smaller offset gives the later instant: 01:30 with +02:00 and +01:00 becomes
            // 00:30 UTC, not 23:30 the day before.
            offset_seconds = std::min(offsets->earlier_seconds, offsets->later_seconds);
            break;
        case TimeZone::LocalOffsets::Kind::Nonexistent: {
            std::optional<std::int32_t> found;
            // Steps back one minute at a time, at most 180, to the first local time that has an
            // offset. Example: 02:30 in a 02:00 to 03:00 gap after +01:00 finds 01:59 at 31
            // minutes and becomes 01:30 UTC.
            for (std::int32_t minutes = 1; minutes <= 180 && !found; ++minutes)
                found = local_offset_before(zone, local_seconds, minutes);
            if (!found) return std::nullopt;
            offset_seconds = *found;
            break;
        }
    }
    std::int64_t instant = 0;
    if (!checked_sub(local_millis, offset_seconds * 1000, instant)) return std::nullopt;
    return instant;
}

}  // namespace

// ---------------------------------------------------------------------------
// Time zones

std::optional<TimeZone> TimeZone::named(std::string_view name) {
    try {
        // locate_zone throws for an unknown name; the catch turns that into no zone.
        const date::time_zone* zone = date::locate_zone(std::string(name));
        // The zone's rules are read on first use; read them now so that an
        // unreadable zone file is refused here rather than at a lookup.
        (void)zone->get_info(date::sys_seconds{std::chrono::seconds{0}});
        return TimeZone(zone);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<TimeZone> TimeZone::from_tz_variable(std::string_view value) {
    // A leading colon is dropped, and an empty value, with or without the colon, means UTC.
    if (!value.empty() && value.front() == ':') value.remove_prefix(1);
    if (value.empty()) return utc();
    if (value.front() == '/') {
        constexpr std::string_view marker = "zoneinfo/";
        const auto at = value.find(marker);
        // An absolute path is accepted only if it contains zoneinfo/, and the rest becomes the
        // zone name, as Europe/Paris from a path ending in zoneinfo/Europe/Paris.
        if (at == std::string_view::npos) return std::nullopt;
        value.remove_prefix(at + marker.size());
        if (value.empty()) return std::nullopt;
    }
    return named(value);
}

TimeZone TimeZone::machine_local() {
    // An unset or unusable TZ falls through to the system's current zone, and any failure there
    // falls back to UTC.
    if (const char* tz = std::getenv("TZ")) {
        if (auto zone = from_tz_variable(tz)) return *zone;
    }
    try {
        // As in named, the rules are read at once so that a failure is caught here rather than at
        // a lookup.
        const date::time_zone* zone = date::current_zone();
        (void)zone->get_info(date::sys_seconds{std::chrono::seconds{0}});
        return TimeZone(zone);
    } catch (const std::exception&) {
        return utc();
    }
}

// A null zone_ stands for UTC.
std::string TimeZone::name() const { return zone_ ? std::string(zone_->name()) : std::string("Etc/UTC"); }

std::optional<TimeZone::LocalOffsets> TimeZone::offsets_at(std::int64_t local_seconds) const {
    // Outside the years the zone data covers, no offset is given and the caller's conversion
    // fails.
    if (local_seconds < MIN_ZONE_SECONDS || local_seconds > MAX_ZONE_SECONDS) return std::nullopt;
    // Without a zone, which means UTC, a default-constructed LocalOffsets is returned without
    // consulting the library.
    if (!zone_) return LocalOffsets{};
    try {
        const date::local_info info = zone_->get_info(date::local_seconds{std::chrono::seconds{local_seconds}});
        LocalOffsets out;
        out.earlier_seconds = static_cast<std::int32_t>(info.first.offset.count());
        out.later_seconds = static_cast<std::int32_t>(info.second.offset.count());
        switch (info.result) {
            case date::local_info::unique: out.kind = LocalOffsets::Kind::Unique; break;
            case date::local_info::nonexistent: out.kind = LocalOffsets::Kind::Nonexistent; break;
            case date::local_info::ambiguous: out.kind = LocalOffsets::Kind::Ambiguous; break;
            // Any other result is treated as no answer.
            default: return std::nullopt;
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::int32_t> local_offset_before(const TimeZone& zone, std::int64_t local_seconds,
                                                std::int32_t minutes) {
    // Looks the given number of minutes back from the local time; a gap there too gives nothing,
    // so the caller's search goes on.
    auto offsets = zone.offsets_at(local_seconds - static_cast<std::int64_t>(minutes) * 60);
    if (!offsets) return std::nullopt;
    switch (offsets->kind) {
        case TimeZone::LocalOffsets::Kind::Unique: return offsets->earlier_seconds;
        case TimeZone::LocalOffsets::Kind::Ambiguous: return std::min(offsets->earlier_seconds, offsets->later_seconds);
        case TimeZone::LocalOffsets::Kind::Nonexistent: return std::nullopt;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// PDF dates

std::optional<std::int32_t> pdf_optional_pair(std::u16string_view units, std::size_t length, std::size_t index,
                                              std::int32_t default_value) {
    // A field past the end takes its default; a field with only its first unit present fails.
    // Example: "D:2023" has length 6, so month and day default to 1 and the time to 00:00:00.
    if (index >= length) return default_value;
    if (index + 1 >= length) return std::nullopt;
    return unit_pair(units, index);
}

std::optional<std::int32_t> parse_pdf_offset(std::u16string_view units, std::size_t length) {
    // The length stops before any stripped trailing apostrophe; 16 units end with the seconds, so
    // with no designator the offset is 0.
    if (length <= 16) return 0;
    if (length > units.size() || length > 22) return std::nullopt;
    const char16_t designator = units[16];
    const bool utc = designator == u'Z';
    std::int32_t sign = 1;
    if (utc) {
        // A bare Z with nothing after it is offset 0.
        if (length == 17) return 0;
    } else if (designator == u'+' || designator == u'-') {
        sign = designator == u'-' ? -1 : 1;
        // A bare sign with nothing after it is offset 0.
        if (length == 17) return 0;
    } else {
        return std::nullopt;
    }
    // Lengths 18 and 21 would cut the hours or the minutes pair in half.
    if (length == 18 || length == 21) return std::nullopt;
    auto hours = unit_pair(units, 17);
    if (!hours) return std::nullopt;
    std::int32_t minutes = 0;
    // The hours must be followed by an apostrophe at index 19, whether minutes come next or the
    // text ends.
    if (length == 20 && units[19] != u'\'') return std::nullopt;
    if (length == 22) {
        if (units[19] != u'\'') return std::nullopt;
        auto m = unit_pair(units, 20);
        if (!m) return std::nullopt;
        minutes = *m;
    }
    // Z accepts only a zero offset written after it.
    if (utc) return (*hours == 0 && minutes == 0) ? std::optional<std::int32_t>(0) : std::nullopt;
    // Out-of-range hours or minutes fall back to offset 0 rather than failing.
    if (*hours > 23 || minutes >= 60) return 0;
    // Example: "D:20230101120000+05'30'" is 22 units once the final apostrophe is dropped, giving
    // +330 minutes.
    return sign * (*hours * 60 + minutes);
}

std::optional<ParsedDate> ParsedDate::from_pdf(std::u16string_view units) {
    std::size_t length = units.size();
    if (length < 2 || units[0] != u'D' || units[1] != u':') return std::nullopt;
    // One trailing apostrophe is dropped before the length checks; two in a row refuse the date.
    if (units[length - 1] == u'\'') {
        if (units[length - 2] == u'\'') return std::nullopt;
        --length;
    }
    // The date needs at least D: and a four-digit year; at most it is a full date with hours and
    // minutes of offset.
    if (length < 6 || length > 22) return std::nullopt;

    std::int32_t year = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        auto digit = unit_digit(units[i]);
        if (!digit) return std::nullopt;
        year = year * 10 + *digit;
    }
    auto month = pdf_optional_pair(units, length, 6, 1);
    auto day = pdf_optional_pair(units, length, 8, 1);
    auto hour = pdf_optional_pair(units, length, 10, 0);
    auto minute = pdf_optional_pair(units, length, 12, 0);
    auto second = pdf_optional_pair(units, length, 14, 0);
    if (!month || !day || !hour || !minute || !second) return std::nullopt;
    auto offset = parse_pdf_offset(units, length);
    if (!offset) return std::nullopt;

    ParsedDate d;
    d.zone = DateZone::fixed(*offset);
    d.year = year;
    d.month_index = *month - 1;
    d.day = *day;
    d.hour = *hour;
    d.minute = *minute;
    d.second = *second;
    d.millisecond = 0;
    // Marks the date for the Gregorian conversion with the Julian fallback.
    d.calendar = CalendarKind::JavaGregorian;
    return d;
}

std::optional<ParsedDate> ParsedDate::from_pdf_text(std::string_view text) { return from_pdf(to_utf16(text)); }

// ---------------------------------------------------------------------------
// XMP dates

std::optional<std::int32_t> gather_xmp_integer(std::string_view text, std::size_t& position, std::int32_t maximum) {
    if (position >= text.size()) return std::nullopt;
    // Accumulated as a 32-bit integer that wraps on overflow, then clamped.
    std::uint32_t value = 0;
    const std::size_t start = position;
    while (position < text.size() && is_ascii_digit(text[position])) {
        value = value * 10u + static_cast<std::uint32_t>(text[position] - '0');
        ++position;
    }
    // With no digit at the start the read fails and leaves position where it was.
    if (position == start) return std::nullopt;
    const auto signed_value = static_cast<std::int32_t>(value);
    // Clamping: "99" read for an hour gives 23, and a run long enough to wrap negative gives 0.
    if (signed_value > maximum) return maximum;
    if (signed_value < 0) return 0;
    return signed_value;
}

std::optional<ParsedDate> ParsedDate::from_xmp(std::string_view text) {
    ParsedDate d;
    d.zone = DateZone::local();
    d.year = 0;
    d.month_index = -1;
    d.day = 0;
    d.calendar = CalendarKind::ProlepticGregorian;
    // An empty value is a valid date: year 0, month_index -1 and day 0, in the local zone.
    if (text.empty()) return d;

    std::size_t pos = 0;
    if (text[pos] == '-') ++pos;  // the year is read without its sign
    auto year = gather_xmp_integer(text, pos, 9999);
    if (!year) return std::nullopt;
    d.year = *year;
    if (pos == text.size()) return d;

    if (text[pos] != '-') return std::nullopt;
    ++pos;
    auto month = gather_xmp_integer(text, pos, 12);
    if (!month) return std::nullopt;
    // Month 0 is raised to 1; months over 12 have already been clamped to 12.
    d.month_index = std::max(*month, 1) - 1;
    if (pos == text.size()) return d;

    if (text[pos] != '-') return std::nullopt;
    ++pos;
    auto day = gather_xmp_integer(text, pos, 31);
    if (!day) return std::nullopt;
    // Day 0 is raised to 1.
    d.day = std::max(*day, 1);
    if (pos == text.size()) return d;

    if (text[pos] != 'T') return std::nullopt;
    ++pos;
    auto hour = gather_xmp_integer(text, pos, 23);
    if (!hour) return std::nullopt;
    d.hour = *hour;

    auto finish = [&](std::size_t zone_at) -> std::optional<ParsedDate> {
        auto zone = xmp_zone(text, zone_at);
        if (!zone) return std::nullopt;
        d.zone = *zone;
        return d;
    };
    // After the hour must come a zone, the end, or a colon and minutes.
    if (pos == text.size() || starts_zone(text[pos])) return finish(pos);
    if (text[pos] != ':') return std::nullopt;
    ++pos;
    auto minute = gather_xmp_integer(text, pos, 59);
    if (!minute) return std::nullopt;
    d.minute = *minute;

    if (pos == text.size() || starts_zone(text[pos])) return finish(pos);
    if (text[pos] != ':') return std::nullopt;
    ++pos;
    auto second = gather_xmp_integer(text, pos, 59);
    if (!second) return std::nullopt;
    d.second = *second;

    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        auto fraction = gather_xmp_integer(text, pos, 999'999'999);
        if (!fraction) return std::nullopt;
        std::int64_t nanos = *fraction;
        // Scales the fraction to nine digits: ".5" becomes 500000000 ns, which is 500 ms;
        // ".123456" becomes 123456000 ns, which is 123 ms.
        for (std::size_t digits = pos - start; digits > 9; --digits) nanos /= 10;
        for (std::size_t digits = pos - start; digits < 9; ++digits) nanos *= 10;
        d.millisecond = static_cast<std::int32_t>(nanos / 1'000'000);
    }
    return finish(pos);
}

// ---------------------------------------------------------------------------
// Instants

std::optional<std::int64_t> ParsedDate::instant_millis(const TimeZone* local_zone) const {
    // floor_div carries month_index into the year: the -1 of a year-only XMP date becomes December
    // of the year before.
    const std::int64_t year_value = static_cast<std::int64_t>(year) + floor_div(month_index, 12);
    const std::int64_t month0 = floor_mod(month_index, 12);

    // PDF dates take the Gregorian path with the Julian fallback and ignore local_zone.
    if (calendar == CalendarKind::JavaGregorian) return java_gregorian_millis(*this, year_value, month0);

    auto local = proleptic_local_millis(*this, year_value, month0);
    if (!local) return std::nullopt;
    if (zone.kind == DateZone::Kind::Fixed) {
        std::int64_t instant = 0;
        if (!checked_sub(*local, static_cast<std::int64_t>(zone.offset_minutes) * 60'000, instant)) return std::nullopt;
        return instant;
    }
    // A date without a zone cannot be placed when no local zone is given.
    if (!local_zone) return std::nullopt;
    return resolve_local(*local, *local_zone);
}

bool dates_equivalent(std::string_view pdf_text, std::string_view xmp_text, const TimeZone* local_zone) {
    auto pdf = ParsedDate::from_pdf_text(pdf_text);
    if (!pdf) return false;
    auto xmp = ParsedDate::from_xmp(xmp_text);
    if (!xmp) return false;
    auto a = pdf->instant_millis(local_zone);
    auto b = xmp->instant_millis(local_zone);
    // Either side failing to parse or convert counts as not equivalent.
    return a && b && *a == *b;
}

}  // namespace orlune
