// A memo or list box as the engine's line sink.
#pragma once

#include "Sinks.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QStringList>

class TMemoSink : public TLineSink {
public:
    explicit TMemoSink(QPlainTextEdit *memo) : m_memo(memo) {}
    void Clear() override { m_memo->clear(); }
    void Append(const QString &line) override { m_memo->appendPlainText(line); }

private:
    QPlainTextEdit *m_memo;
};

// Gathers the lines and appends them to the memo as one block when flushed
// or destroyed: the same text as one append per line, laid out once.
class TMemoBlockSink : public TLineSink {
public:
    explicit TMemoBlockSink(QPlainTextEdit *memo) : m_memo(memo) {}
    ~TMemoBlockSink() override { Flush(); }
    void Clear() override
    {
        m_lines.clear();
        m_memo->clear();
    }
    void Append(const QString &line) override { m_lines.append(line); }
    void Flush()
    {
        if (m_lines.isEmpty())
            return;
        m_memo->appendPlainText(m_lines.join(QLatin1Char('\n')));
        m_lines.clear();
    }

private:
    QPlainTextEdit *m_memo;
    QStringList m_lines;
};

class TListBoxSink : public TLineSink {
public:
    explicit TListBoxSink(QListWidget *list) : m_list(list) {}
    void Clear() override { m_list->clear(); }
    void Append(const QString &line) override { m_list->addItem(line); }

private:
    QListWidget *m_list;
};
