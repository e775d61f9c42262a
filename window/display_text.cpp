/*
 * Converts between byte strings in the system's 8-bit code page and Qt text, and builds on that
 * the texts, sort orders and time stamps that the controls show. Display text decodes with
 * fromLocal8Bit; shownText and shownLines also pass characters that change rendering through
 * basics' visible forms. Names sort either by a plain case-insensitive comparison or by a locale
 * collator in numeric mode. Time stamps are written and read in the locale's short date plus long
 * time with time-zone designators removed, and two fixed formats serve as fallbacks when reading.
 */
#include "window/display_text.h"

#include <algorithm>
#include <tuple>

#include <QCollator>
#include <QDateTime>

#include "basics/visible_text.h"
#include "databank/text.h"

namespace window {

QString displayText(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string bytesOf(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString shownText(const std::string& bytes)
{
    const QString text = displayText(bytes);
    // Most names hold no such character: they are shown without a copy.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return basics::changesRendering(c.unicode()); }))
        return text;
    return QString::fromStdU16String(basics::visibleText(text.toStdU16String()));
}

QString shownLines(const std::string& bytes)
{
    // CR LF is folded to LF first, so both line ends break lines the same way in visibleLines.
    const QString text = displayText(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return QString::fromStdU16String(basics::visibleLines(text.toStdU16String()));
}

QString toolTipText(const std::string& bytes)
{
    return QStringLiteral("<qt>") + shownText(bytes).toHtmlEscaped() + QStringLiteral("</qt>");
}

void sortForDisplay(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Decoded texts are compared, so the order follows characters rather than byte values;
        // std::sort leaves the order of names that differ only in case unspecified.
        return displayText(a).compare(displayText(b), Qt::CaseInsensitive) < 0;
    });
}

const QCollator& nameCollator()
{
    // Built once, on the first call; a later change of the default locale does not reach it.
    static const QCollator collator = [] {
        // The "C" locale compares code points alone, numbers too: where it rules, English does.
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        QCollator made(locale);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(true);
        return made;
    }();
    return collator;
}

bool readsBefore(const std::string& a, const std::string& b)
{
    return nameCollator().compare(displayText(a), displayText(b)) < 0;
}

namespace {

// A regional format without its time-zone designators ("t" outside quotes) and the blanks they
// leave behind.
QString withoutTimeZone(const QString& format)
{
    QString kept;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            kept += c;
    }
    return kept.simplified();
}

QString regionalFormat(const QLocale& locale)
{
    // The same format serves regionalDateTime and readDateTime, so a written time stamp reads
    // back.
    return locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
           withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
}

// Two-digit years read as 1900 + yy; the regional window runs from 1930 to 2029.
QDateTime withCenturyWindow(QDateTime read, const QString& format)
{
    const bool twoDigitYear =
        !format.contains(QStringLiteral("yyy")) && format.contains(QStringLiteral("yy"));
    if (twoDigitYear && read.date().year() < 1930)
        read = read.addYears(100);
    return read;
}

basics::DateTime fromQt(const QDateTime& time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    // The last field is set to 0 and seconds are the finest unit kept.
    return {date.year(), date.month(), date.day(), clock.hour(), clock.minute(), clock.second(), 0};
}

} // namespace

std::string regionalDateTime(const basics::DateTime& time, const QLocale& locale)
{
    // Taken as UTC so that no daylight-saving gap of the host's zone moves the wall-clock time given.
    const QDateTime value(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second),
                          Qt::UTC);
    return bytesOf(locale.toString(value, regionalFormat(locale)));
}

std::optional<basics::DateTime> readDateTime(const std::string& text, const QLocale& locale)
{
    const QString stamp = displayText(databank::trimBlanks(text));
    const QString regional = regionalFormat(locale);
    // The regional form is tried first; the fixed fallbacks go through QDateTime::fromString,
    // which ignores the locale, and need no century window because they carry four-digit years.
    if (const QDateTime read = locale.toDateTime(stamp, regional); read.isValid())
        return fromQt(withCenturyWindow(read, regional));
    for (const QString& format :
         {QStringLiteral("dd.MM.yyyy HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm:ss")}) {
        if (const QDateTime read = QDateTime::fromString(stamp, format); read.isValid())
            return fromQt(read);
    }
    return std::nullopt;
}

bool earlier(const basics::DateTime& a, const basics::DateTime& b)
{
    // std::tie compares field by field, from year down to second; the DateTime's last field takes
    // no part.
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
           std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

} // namespace window
