// Numbers shown to the user: the user's decimal mark and no digit grouping, so
// that "1500.00,1500.00" cannot read as more than two numbers.
#pragma once

#include <QLocale>
#include <QString>

inline QLocale UserLocale()
{
    QLocale loc = QLocale::system();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc;
}

inline QString UserFixed(double Value, int Decimals) { return UserLocale().toString(Value, 'f', Decimals); }
