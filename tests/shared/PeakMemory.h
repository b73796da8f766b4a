// The process's memory as the kernel counts it (Linux), to measure the peak of a command.
#pragma once

#include <QByteArray>
#include <QFile>

// A field of /proc/self/status in bytes ("VmRSS" now, "VmHWM" the peak); -1 where it cannot be read.
inline qint64 StatusBytes(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Starts the peak ("VmHWM") again from the memory held now; false where the kernel does not allow it.
inline bool ResetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}
