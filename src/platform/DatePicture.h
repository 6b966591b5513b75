#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringView>
#include <QTime>
#include <memory>
#include <optional>

// Writes and reads dates and clock times in the Windows-style pictures the program stores
// ("mmm-dd-yy", "dd.mmm.yy", "h:mm:ss AM/PM", "hh:mm:ss", "M/d/yyyy", ...). Month and weekday
// names are those of the given locale; English month names are read as well.
//
// Date pictures: "d" day, "dd" two-digit day, "ddd"/"dddd" short/long weekday name, "m"/"M"
// month number, "mm"/"MM" two-digit month, "mmm"/"MMM" short month name, "mmmm"/"MMMM" full
// month name, "y"/"yy" two-digit year, "yyyy" full year; text in single quotes and every
// other character stand for themselves.
// Clock pictures: "h"/"hh" hour (1 to 12 when the picture holds "AM/PM" or "am/pm", else 0 to
// 23), "H"/"HH" hour 0 to 23, "m"/"mm" or "n"/"nn" minutes, "s"/"ss" seconds, "AM/PM" the
// marker in capitals, "am/pm" in small letters.
class DatePicture {
public:
    explicit DatePicture(const QLocale& locale);

    QString formatDate(const QDate& date, const QString& picture) const;
    static QString formatTime(const QTime& time, const QString& picture);

    // Reads a date written in the picture; day and month numbers may have one or two digits,
    // a two-digit year is placed by expandTwoDigitYear and a four-digit year stands for itself.
    // Month names may be in the locale's language or in English, with or without their
    // abbreviation dot, in any letter case. Nothing when the text does not fit or the date
    // does not exist.
    // The last few readings are kept: a list's end times mostly share their dates.
    std::optional<QDate> readDate(QStringView text, const QString& picture, int currentYear) const;

    // Reads a clock time in either clock picture, whatever the current clock mode: "3:04:05 PM",
    // "03:04:05 pm", "15:04:05"; seconds may be left out. Nothing when it is not a time.
    static std::optional<QTime> readTime(QStringView text);

    // The year with these last two digits that lies nearest to the current year, from 50
    // years before it to 49 years after it.
    static int expandTwoDigitYear(int twoDigits, int currentYear);

    // The short month name written for "mmm": the locale's abbreviation without a closing dot,
    // so that it does not run into a "." separator.
    QString monthShortName(int month) const;

private:
    struct Token;
    struct Pictures;
    // The picture read into tokens once, not for every date read in it.
    std::shared_ptr<const QList<Token>> tokensOf(const QString& picture) const;
    bool matchFrom(const QList<Token>& tokens, int ti, QStringView text, int pos, int currentYear, int day,
                   int month, int year, QDate& out) const;

    QLocale locale_;
    QList<QPair<QString, int>> monthNames_; // every name read for a month, longest first
    QList<QString> weekdayNames_;           // longest first
    std::shared_ptr<Pictures> pictures_;    // pictures read so far, shared by copies
};
