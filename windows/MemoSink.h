// A memo or list box as the engine's line sink.
#pragma once

#include "Sinks.h"

#include <QListWidget>
#include <QPlainTextEdit>

class TMemoSink : public TLineSink {
public:
    explicit TMemoSink(QPlainTextEdit *memo) : m_memo(memo) {}
    void Clear() override { m_memo->clear(); }
    void Append(const QString &line) override { m_memo->appendPlainText(line); }

private:
    QPlainTextEdit *m_memo;
};

class TListBoxSink : public TLineSink {
public:
    explicit TListBoxSink(QListWidget *list) : m_list(list) {}
    void Clear() override { m_list->clear(); }
    void Append(const QString &line) override { m_list->addItem(line); }

private:
    QListWidget *m_list;
};
