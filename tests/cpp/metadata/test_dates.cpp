/*
 * Checks the date code: PDF date text, read as UTF-16 units, and XMP dates become ParsedDate
 * values; instant_millis places a value as milliseconds since the epoch; and local readings
 * resolve through a TimeZone. PDF values use the JavaGregorian calendar, Julian before the
 * Gregorian switch, and XMP values the proleptic Gregorian one, both with a zero-based month
 * index. pdf_date and xmp_date build expected values, and utc_millis builds reference instants.
 * The zone tests need zone data by name and change TZ, restoring it at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "orlune/metadata/metadata_dates.h"

namespace orlune {
namespace {

using Kind = DateZone::Kind;

// Fixed offset in minutes (330 for +05'30'), zero milliseconds, and the JavaGregorian calendar.
ParsedDate pdf_date(std::int32_t offset, std::int32_t year, std::int32_t month_index, std::int32_t day,
                    std::int32_t hour = 0, std::int32_t minute = 0, std::int32_t second = 0) {
    return ParsedDate{DateZone::fixed(offset), year, month_index, day, hour, minute, second, 0,
                      CalendarKind::JavaGregorian};
}

// Takes any zone, local included, plus milliseconds, and uses the proleptic Gregorian calendar.
ParsedDate xmp_date(DateZone zone, std::int32_t year, std::int32_t month_index, std::int32_t day,
                    std::int32_t hour = 0, std::int32_t minute = 0, std::int32_t second = 0,
                    std::int32_t millisecond = 0) {
    return ParsedDate{zone, year, month_index, day, hour, minute, second, millisecond,
                      CalendarKind::ProlepticGregorian};
}

// Milliseconds since the epoch of a UTC date and time (proleptic Gregorian).
std::int64_t utc_millis(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    // mo - 1 gives the month index; a fixed zone needs no TimeZone, hence the nullptr and the
    // unchecked dereference.
    ParsedDate p = xmp_date(DateZone::fixed(0), y, mo - 1, d, h, mi, s);
    return *p.instant_millis(nullptr);
}

const TimeZone& berlin() {
    // Loaded once and dereferenced unchecked, so the tests need zone data for Europe/Berlin.
    static const TimeZone zone = *TimeZone::named("Europe/Berlin");
    return zone;
}

TEST(PdfDateTest, ParsesEveryWrittenForm) {
    struct Case {
        const char* text;
        std::optional<ParsedDate> expected;
    };
    // Offset rules: the closing apostrophe and the minutes are optional, a bare + means UTC, Z
    // allows 00'00' but not 05'00', and a 25-hour or 60-minute offset becomes UTC instead of
    // failing. Missing fields give month index 0 and day 1. The year needs four digits and each
    // later field two. Digits may come from any script, as long as each fits in one UTF-16 unit.
    const Case cases[] = {
        {"D:20240131235959+05'30'", pdf_date(330, 2024, 0, 31, 23, 59, 59)},
        {"D:20240131235959+05'30", pdf_date(330, 2024, 0, 31, 23, 59, 59)},
        {"D:20240131235959-08'00'", pdf_date(-480, 2024, 0, 31, 23, 59, 59)},
        {"D:20240131235959+05'", pdf_date(300, 2024, 0, 31, 23, 59, 59)},
        {"D:20240131235959+05", pdf_date(300, 2024, 0, 31, 23, 59, 59)},
        {"D:20240131235959+", pdf_date(0, 2024, 0, 31, 23, 59, 59)},
        {"D:20240131235959Z", pdf_date(0, 2024, 0, 31, 23, 59, 59)},
        {"D:20240131235959Z00'00'", pdf_date(0, 2024, 0, 31, 23, 59, 59)},
        // Offsets out of range count as UTC.
        {"D:20240131235959+25'00'", pdf_date(0, 2024, 0, 31, 23, 59, 59)},
        {"D:20240131235959-05'60'", pdf_date(0, 2024, 0, 31, 23, 59, 59)},
        {"D:2024", pdf_date(0, 2024, 0, 1)},
        {"D:202403", pdf_date(0, 2024, 2, 1)},
        {"D:2024013112", pdf_date(0, 2024, 0, 31, 12)},
        // No range test on the fields.
        {"D:20241332996199", pdf_date(0, 2024, 12, 32, 99, 61, 99)},
        // Decimal digits of other scripts (Arabic-Indic, fullwidth).
        {"D:\u0662\u0660\u0662\u0664\uFF10\uFF12", pdf_date(0, 2024, 1, 1)},
        // Malformed.
        {"D:20240131235959+05'30''", std::nullopt},
        {"20240131235959", std::nullopt},
        {"d:2024", std::nullopt},
        {"D:202", std::nullopt},
        {"D:20241", std::nullopt},
        {"D:2024013", std::nullopt},
        {"D:2024ab", std::nullopt},
        {"D:20240131235959Z05'00'", std::nullopt},
        {"D:20240131235959X", std::nullopt},
        {"D:20240131235959+0", std::nullopt},
        {"D:20240131235959+05'3", std::nullopt},
        {"D:20240131235959+05x", std::nullopt},
        {"D:20240131235959+05x30", std::nullopt},
        {"D:20240131235959+05'30'00", std::nullopt},
        // A digit outside the BMP arrives as two surrogate units.
        {"D:202\U0001D7CE", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsedDate::from_pdf_text(c.text), c.expected);
    }
}

TEST(PdfDateTest, OffsetAndPairHelpers) {
    const std::u16string units = u"D:20240131235959+05'30";
    // + is at 16, the hour at 17 and 18, the apostrophe at 19 and the minutes at 20 and 21. The
    // second argument acts as the end of the text: 16 or 17 give 0, 18 leaves a lone hour digit
    // (malformed), 19 or 20 give 300, 21 leaves a lone minute digit (malformed), and 22 gives 330.
    EXPECT_EQ(parse_pdf_offset(units, 16), 0);
    EXPECT_EQ(parse_pdf_offset(units, 17), 0);
    EXPECT_EQ(parse_pdf_offset(units, 18), std::nullopt);
    EXPECT_EQ(parse_pdf_offset(units, 19), 300);
    EXPECT_EQ(parse_pdf_offset(units, 20), 300);
    EXPECT_EQ(parse_pdf_offset(units, 21), std::nullopt);
    EXPECT_EQ(parse_pdf_offset(units, 22), 330);

    // Arguments read as end, start and default: a start equal to the end gives the default 7, a
    // single digit from 8 to 9 is malformed, and units 8 and 9 hold 31.
    EXPECT_EQ(pdf_optional_pair(units, 6, 6, 7), 7);
    EXPECT_EQ(pdf_optional_pair(units, 9, 8, 1), std::nullopt);
    EXPECT_EQ(pdf_optional_pair(units, 10, 8, 1), 31);
}

TEST(XmpDateTest, ParsesEveryWrittenForm) {
    const DateZone local = DateZone::local();
    struct Case {
        const char* text;
        std::optional<ParsedDate> expected;
    };
    // Missing fields stay at month index -1 and day 0, and no designator means a local zone.
    // Values clamp: the minus is dropped, 123456 becomes 9999, months 00 and 13 become indices 0
    // and 11, days 00 and 45 become 1 and 31 whatever the month, and hour, minute, second and
    // offset clamp to 23, 59, 59 and 23:59. Fractions become milliseconds: .5 is 500 and
    // .123456789 is 123.
    const Case cases[] = {
        {"", xmp_date(local, 0, -1, 0)},
        {"2024", xmp_date(local, 2024, -1, 0)},
        {"-2024", xmp_date(local, 2024, -1, 0)},
        {"123456", xmp_date(local, 9999, -1, 0)},
        {"2024-03", xmp_date(local, 2024, 2, 0)},
        {"2024-00", xmp_date(local, 2024, 0, 0)},
        {"2024-13", xmp_date(local, 2024, 11, 0)},
        {"2024-02-00", xmp_date(local, 2024, 1, 1)},
        {"2024-02-45", xmp_date(local, 2024, 1, 31)},
        {"2024-01-31T18", xmp_date(local, 2024, 0, 31, 18)},
        {"2024-01-31T18:29", xmp_date(local, 2024, 0, 31, 18, 29)},
        {"2024-01-31T18:29:59", xmp_date(local, 2024, 0, 31, 18, 29, 59)},
        {"2024-01-31T18:29:59Z", xmp_date(DateZone::fixed(0), 2024, 0, 31, 18, 29, 59)},
        {"2024-01-31T18:29:59+05:30", xmp_date(DateZone::fixed(330), 2024, 0, 31, 18, 29, 59)},
        {"2024-01-31T18:29:59-05", xmp_date(DateZone::fixed(-300), 2024, 0, 31, 18, 29, 59)},
        {"2024-01-31T18+01:00", xmp_date(DateZone::fixed(60), 2024, 0, 31, 18)},
        {"2024-01-31T18:29Z", xmp_date(DateZone::fixed(0), 2024, 0, 31, 18, 29)},
        {"2024-01-31T25:75:75+30:99", xmp_date(DateZone::fixed(23 * 60 + 59), 2024, 0, 31, 23, 59, 59)},
        {"2024-01-31T18:29:59.5Z", xmp_date(DateZone::fixed(0), 2024, 0, 31, 18, 29, 59, 500)},
        {"2024-01-31T18:29:59.123456789", xmp_date(local, 2024, 0, 31, 18, 29, 59, 123)},
        // Fraction digits beyond nine are dropped after a 32-bit accumulation
        // that wraps (9876543210 wraps to 1286608618, clamped to 999999999).
        {"2024-01-31T18:29:59.9876543210Z", xmp_date(DateZone::fixed(0), 2024, 0, 31, 18, 29, 59, 99)},
        // After the seconds any byte starts the zone and reads as a plus sign.
        {"2024-01-31T18:29:59x05", xmp_date(DateZone::fixed(300), 2024, 0, 31, 18, 29, 59)},
        // Malformed.
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"2024/01", std::nullopt},
        {"2024-", std::nullopt},
        {"2024-01-", std::nullopt},
        {"2024-01-31 18:29", std::nullopt},
        {"2024-01-31T", std::nullopt},
        {"2024-01-31T18;29", std::nullopt},
        {"2024-01-31T18:29x", std::nullopt},
        {"2024-01-31T18:29:59.", std::nullopt},
        {"2024-01-31T18:29:59.Z", std::nullopt},
        {"2024-01-31T18:29:59Zx", std::nullopt},
        {"2024-01-31T18:29:59+05:30junk", std::nullopt},
        {"2024-01-31T18:29:59+05:", std::nullopt},
        {"2024-01-31T18:29:59+", std::nullopt},
        {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4", std::nullopt},  // Arabic-Indic digits are not XMP digits
    };
    // The malformed cases show that T needs an hour, the separators must be - and :, a fraction
    // needs a digit, and nothing may follow a complete zone; a stray byte after the minutes is an
    // error, unlike one after the seconds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsedDate::from_xmp(c.text), c.expected);
    }
}

TEST(XmpDateTest, GatherIntegerAdvancesAndClamps) {
    std::size_t pos = 2;
    // Reads the digits at pos and moves pos past them: starting at 2, 0042 gives 42 and leaves pos
    // at 6.
    EXPECT_EQ(gather_xmp_integer("ab0042cd", pos, 99), 42);
    EXPECT_EQ(pos, 6u);
    EXPECT_EQ(gather_xmp_integer("ab0042cd", pos, 99), std::nullopt);  // no digit at 'c'
    pos = 8;
    EXPECT_EQ(gather_xmp_integer("ab0042cd", pos, 99), std::nullopt);  // at the end
    pos = 0;
    // The ten digits wrap in 32 bits to 3,000,000,000 - 2^32 = -1,294,967,296, which clamps up to
    // 0.
    EXPECT_EQ(gather_xmp_integer("3000000000", pos, 5), 0);  // wraps negative, clamped to 0
}

TEST(DateInstantTest, CalendarArithmetic) {
    // PDF dates count days in the Julian calendar before 15 October 1582: the
    // day before it is 4 October. XMP dates are proleptic Gregorian.
    auto pdf = [](const char* t) { return ParsedDate::from_pdf_text(t)->instant_millis(nullptr); };
    auto xmp = [](const char* t) { return ParsedDate::from_xmp(t)->instant_millis(nullptr); };
    EXPECT_EQ(*pdf("D:15821015") - *pdf("D:15821004"), 86'400'000);
    EXPECT_EQ(pdf("D:15821015"), xmp("1582-10-15T00:00:00Z"));
    // Before the switch, a written day falls ten days later in the PDF calendar than in the
    // proleptic Gregorian one.
    EXPECT_EQ(*pdf("D:15821004") - *xmp("1582-10-04T00:00:00Z"), 10 * 86'400'000LL);

    EXPECT_EQ(pdf("D:2024"), utc_millis(2024, 1, 1));
    EXPECT_EQ(pdf("D:1970"), 0);
    // The offset is subtracted: 23:59:59 at +05:30 is 18:29:59 UTC.
    EXPECT_EQ(pdf("D:20240131235959+05'30'"), utc_millis(2024, 1, 31, 18, 29, 59));
    // Fields past their range carry over: month index 12 is the next January, 30 February 2024 (a
    // leap year) is 1 March, day 0 is the previous month's last day, and 24:61 is 01:01 the next
    // day.
    EXPECT_EQ(pdf("D:20241301"), utc_millis(2025, 1, 1));            // month 13
    EXPECT_EQ(pdf("D:20240230"), utc_millis(2024, 3, 1));            // past the month's end
    EXPECT_EQ(pdf("D:20240300"), utc_millis(2024, 2, 29));           // day 0
    EXPECT_EQ(pdf("D:20240131246100"), utc_millis(2024, 2, 1, 1, 1));  // hour 24, minute 61
    EXPECT_EQ(xmp("2024-01-31T18:29:59.5Z"), utc_millis(2024, 1, 31, 18, 29, 59) + 500);

    // Month index -1 and day 0 step back into the previous year.
    ParsedDate p = xmp_date(DateZone::fixed(0), 2024, -1, 0);
    // Index -1 is December 2023, and day 0 of it is 30 November.
    EXPECT_EQ(p.instant_millis(nullptr), utc_millis(2023, 11, 30));
    // Negative time fields borrow from the day.
    p = xmp_date(DateZone::fixed(0), 2024, 0, 1, -1, 0, -1);
    // Midnight on 1 January minus one hour and one second.
    EXPECT_EQ(p.instant_millis(nullptr), utc_millis(2023, 12, 31, 22, 59, 59));
    p = pdf_date(0, 2024, -13, 1);
    // Thirteen months back from January 2024 is December 2022.
    EXPECT_EQ(p.instant_millis(nullptr), utc_millis(2022, 12, 1));
}

TEST(DateInstantTest, AbsentWhenTheDateCannotBePlaced) {
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    // The int32 maximum year overflows the 64-bit millisecond count, while year 100000 still fits.
    EXPECT_EQ(pdf_date(0, big, 0, 1).instant_millis(nullptr), std::nullopt);  // 64-bit overflow
    EXPECT_TRUE(pdf_date(0, 100000, 0, 1).instant_millis(nullptr).has_value());
    // XMP instants span years -262143 to 262142, checked after carrying, so day 32 of December
    // 262142 carries into 262143 and is refused.
    EXPECT_EQ(xmp_date(DateZone::fixed(0), 262143, 0, 1).instant_millis(nullptr), std::nullopt);
    EXPECT_EQ(xmp_date(DateZone::fixed(0), -262144, 0, 1).instant_millis(nullptr), std::nullopt);
    EXPECT_TRUE(xmp_date(DateZone::fixed(0), 262142, 11, 31).instant_millis(nullptr).has_value());
    EXPECT_TRUE(xmp_date(DateZone::fixed(0), -262143, 0, 1).instant_millis(nullptr).has_value());
    EXPECT_EQ(xmp_date(DateZone::fixed(0), 262142, 11, 32).instant_millis(nullptr), std::nullopt);
    // Local times need a zone, and PDF dates are never local.
    const TimeZone utc = TimeZone::utc();
    // Local values need a TimeZone: nullptr gives no instant and UTC gives one, but a PDF-calendar
    // value with a local zone gives none even when a zone is supplied.
    EXPECT_EQ(xmp_date(DateZone::local(), 2024, 0, 1).instant_millis(nullptr), std::nullopt);
    EXPECT_TRUE(xmp_date(DateZone::local(), 2024, 0, 1).instant_millis(&utc).has_value());
    ParsedDate local_pdf = pdf_date(0, 2024, 0, 1);
    local_pdf.zone = DateZone::local();
    EXPECT_EQ(local_pdf.instant_millis(&utc), std::nullopt);
}

// Local times written without a zone designator, resolved in Europe/Berlin.
TEST(LocalDateTest, ResolvesThroughTheNamedZone) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    // Berlin is +01:00 in winter and +02:00 in summer, so 12:00 becomes 11:00 or 10:00 UTC; a date
    // alone is local midnight, which is 23:00 UTC the day before; 03:00 just after the spring gap
    // is already +02:00.
    const Case cases[] = {
        {"2024-01-31T12:00:00", utc_millis(2024, 1, 31, 11)},   // CET
        {"2024-07-01T12:00:00", utc_millis(2024, 7, 1, 10)},    // CEST
        {"2024-01-31", utc_millis(2024, 1, 30, 23)},            // midnight local
        // 02:30 on 28 March 2021 was skipped; the offset of 01:59 (+01:00) applies.
        {"2021-03-28T02:30:00", utc_millis(2021, 3, 28, 1, 30)},
        {"2021-03-28T03:00:00", utc_millis(2021, 3, 28, 1, 0)},
        // 02:30 on 31 October 2021 happened twice; the later instant is taken.
        {"2021-10-31T02:30:00", utc_millis(2021, 10, 31, 1, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsedDate::from_xmp(c.text)->instant_millis(&berlin()), c.expected);
    }
}

TEST(LocalDateTest, SkippedTimesLookBackAtMostThreeHours) {
    // Samoa skipped 30 December 2011 entirely, moving from UTC-10 to UTC+14.
    const auto apia = TimeZone::named("Pacific/Apia");
    ASSERT_TRUE(apia.has_value());
    // 02:00 lies two hours into the skipped day and takes the UTC-10 offset from before it, giving
    // 12:00 UTC; 03:01 is more than three hours in and yields nothing.
    EXPECT_EQ(ParsedDate::from_xmp("2011-12-30T02:00:00")->instant_millis(&*apia), utc_millis(2011, 12, 30, 12));
    EXPECT_EQ(ParsedDate::from_xmp("2011-12-30T03:01:00")->instant_millis(&*apia), std::nullopt);
}

TEST(LocalDateTest, ZoneAnswersOneTwoOrNoOffsets) {
    // Wall-clock readings are encoded as seconds by treating them as UTC: 02:30 on the spring and
    // autumn transition days.
    const std::int64_t spring = utc_millis(2021, 3, 28, 2, 30) / 1000;  // as a local clock reading
    const std::int64_t autumn = utc_millis(2021, 10, 31, 2, 30) / 1000;

    auto gap = berlin().offsets_at(spring);
    ASSERT_TRUE(gap.has_value());
    EXPECT_EQ(gap->kind, TimeZone::LocalOffsets::Kind::Nonexistent);
    auto overlap = berlin().offsets_at(autumn);
    ASSERT_TRUE(overlap.has_value());
    EXPECT_EQ(overlap->kind, TimeZone::LocalOffsets::Kind::Ambiguous);
    // The autumn reading happened first at +02:00 (7,200 s) and then at +01:00 (3,600 s).
    EXPECT_EQ(overlap->earlier_seconds, 7200);
    EXPECT_EQ(overlap->later_seconds, 3600);

    // The third argument is the number of minutes to step back: 30 from 02:30 is 02:00, still in
    // the gap, while 31 reaches 01:59; from 03:30 in autumn, 60 back is the repeated 02:30.
    EXPECT_EQ(local_offset_before(berlin(), spring, 30), std::nullopt);  // 02:00 is still skipped
    EXPECT_EQ(local_offset_before(berlin(), spring, 31), 3600);          // 01:59
    EXPECT_EQ(local_offset_before(berlin(), autumn + 3600, 60), 3600);   // ambiguous: the smaller
    EXPECT_EQ(local_offset_before(berlin(), autumn, 60), 7200);            // 01:30, summer time
}

TEST(LocalDateTest, DatesEquivalentAcrossZones) {
    const TimeZone utc = TimeZone::utc();
    // Compares the instants of the PDF and XMP texts: 23:59:59+05:30 and 14:59:59-03:30 are both
    // 18:29:59 UTC, while a one-minute difference or text that fails to parse gives false.
    EXPECT_TRUE(dates_equivalent("D:20240131235959+05'30'", "2024-01-31T18:29:59Z", &utc));
    EXPECT_TRUE(dates_equivalent("D:20240131235959+05'30'", "2024-01-31T14:59:59-03:30", &utc));
    EXPECT_FALSE(dates_equivalent("D:20240131235959+05'30'", "2024-01-31T18:30:59Z", &utc));
    EXPECT_FALSE(dates_equivalent("D:20240131235959+05'30''", "2024-01-31T18:29:59Z", &utc));
    EXPECT_FALSE(dates_equivalent("D:20240131235959+05'30'", "yesterday", &utc));
    // A local XMP date matches a UTC PDF date only where the local offset is zero.
    EXPECT_TRUE(dates_equivalent("D:20240131", "2024-01-31", &utc));
    // Berlin's winter midnight matches only the PDF date written with +01'00', and the skipped
    // 02:30 resolves to 01:30 UTC.
    EXPECT_FALSE(dates_equivalent("D:20240131", "2024-01-31", &berlin()));
    EXPECT_TRUE(dates_equivalent("D:20240131000000+01'00'", "2024-01-31", &berlin()));
    EXPECT_TRUE(dates_equivalent("D:20210328013000Z", "2021-03-28T02:30:00", &berlin()));
    // D:2024 is 1 January; the XMP year alone is 30 November of the year before.
    EXPECT_FALSE(dates_equivalent("D:2024", "2024", &utc));
    EXPECT_TRUE(dates_equivalent("D:20231130", "2024", &utc));
}

TEST(DateTimeZoneTest, NamesAndTheTzVariable) {
    EXPECT_EQ(TimeZone::named("Nowhere/Bogus"), std::nullopt);
    EXPECT_EQ(TimeZone::utc().name(), "Etc/UTC");
    struct Case {
        const char* value;
        std::optional<std::string> zone;
    };
    // A leading colon and a zoneinfo path prefix are stripped down to the zone name, and an empty
    // value means UTC; a POSIX rule string or a path that names no zone gives no zone.
    const Case cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":Europe/Berlin", "Europe/Berlin"},
        {"/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
        {":/usr/share/zoneinfo/America/New_York", "America/New_York"},
        {"", "Etc/UTC"},
        {"Nowhere/Bogus", std::nullopt},
        {"CET-1CEST,M3.5.0,M10.5.0/3", std::nullopt},
        {"/etc/not-a-zone", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto zone = TimeZone::from_tz_variable(c.value);
        EXPECT_EQ(zone ? std::optional(zone->name()) : std::nullopt, c.zone);
    }
}

// The machine's zone follows TZ when it names a zone, else /etc/localtime.
TEST(DateTimeZoneTest, MachineLocalPrefersAValidTz) {
    const char* saved = std::getenv("TZ");
    // The getenv pointer may not survive setenv, so the value is copied before TZ changes.
    const std::optional<std::string> original = saved ? std::optional<std::string>(saved) : std::nullopt;

    ::unsetenv("TZ");
    // With TZ unset the zone comes from the system, and it is recorded for the fallback check.
    const std::string system_zone = TimeZone::machine_local().name();
    ::setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_EQ(TimeZone::machine_local().name(), "Asia/Tokyo");
    ::setenv("TZ", "Nowhere/Bogus", 1);
    // A TZ that names no zone falls back to that same system zone.
    EXPECT_EQ(TimeZone::machine_local().name(), system_zone);

    // Restores TZ, either unset or with its old value, so later tests see the same environment.
    if (original)
        ::setenv("TZ", original->c_str(), 1);
    else
        ::unsetenv("TZ");
}

}  // namespace
}  // namespace orlune
