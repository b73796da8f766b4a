// What the engine needs of a list box or a memo: it appends lines and clears.
#pragma once

#include <QString>

class TLineSink {
public:
    virtual ~TLineSink() = default;
    virtual void Clear() = 0;
    virtual void Append(const QString &line) = 0;
};

// A sink that keeps the lines, for callers without a window (tests, tools).
#include <QStringList>
class TStringListSink : public TLineSink {
public:
    QStringList lines;
    void Clear() override { lines.clear(); }
    void Append(const QString &line) override { lines.append(line); }
};
