// Shared by the window tests: the program's application object, the documents
// folder in a temporary place and dialogs answered by the test.
#pragma once

#include "AppHandler.h"
#include "DialogSeam.h"
#include "OOBasic2026.h"

#include <QTemporaryDir>
#include <QtTest>

// The process's test documents folder, made before anything builds folders.
inline QTemporaryDir &TestDocuments()
{
    static QTemporaryDir dir;
    return dir;
}

// The dialogs of the process, answered from queues.
inline TScriptedDialogs &TestDialogs()
{
    static TScriptedDialogs d;
    return d;
}

inline void PrepareWindowTest()
{
    QVERIFY(TestDocuments().isValid());
    SetDocumentsFolderOverride(TestDocuments().path());
    SetDialogs(&TestDialogs());
}

// Like QTEST_MAIN, with the program's own application object.
#define QUORVANI_TEST_MAIN(TestClass)                                  \
    int main(int argc, char **argv)                                    \
    {                                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                   \
        TApplication app(argc, argv);                                  \
        TestClass tc;                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                     \
        return QTest::qExec(&tc, argc, argv);                          \
    }
