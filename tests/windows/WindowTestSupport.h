// Shared by the window tests: the program's application object, the documents
// folder in a temporary place and dialogs answered by the test.
#pragma once

#include "AppHandler.h"
#include "CrackPathBuilders.h"
#include "DialogSeam.h"
#include "OOBasic2026.h"
#include "OODrawing.h"
#include "Startup.h"
#include "Unit1.h"
#include "ooDataBridge.h"

#include <QDir>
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

// The program's windows made and the main window shown, which opens the untitled project.
inline void ShowMainWindow()
{
    PrepareWindowTest();
    CreateAllWindows();
    Form1->show();
    QVERIFY(ProjectOpen);
}

// The pictures a project set-up gives: the mosaic picture, the four layers and the rulers.
inline QList<QPair<QString, QImage *>> LayerPictures()
{
    return {{QStringLiteral("mosaic picture"), &BmpMosaic},
            {QStringLiteral("reference"), &Form1->Image_Ref->Bitmap},
            {QStringLiteral("edges"), &Form1->Image_Edge->Bitmap},
            {QStringLiteral("mosaic layer"), &Form1->Image_mosaic->Bitmap},
            {QStringLiteral("vector layer"), &Form1->Image_vector->Bitmap},
            {QStringLiteral("horizontal ruler"), &Form1->Image_rulerx->Bitmap},
            {QStringLiteral("vertical ruler"), &Form1->Image_rulery->Bitmap}};
}

// Each of them holding a colour of its own, for a set-up to clear.
inline void ScribbleOnLayerPictures()
{
    QRgb colour = 0xFF102030u;
    for (const auto &[name, picture] : LayerPictures())
        picture->fill(colour += 0x00050301u);
}

using TNamedPictures = QList<QPair<QString, QImage>>;

inline TNamedPictures CopiesOf(const QList<QPair<QString, QImage *>> &Pictures)
{
    TNamedPictures copies;
    for (const auto &[name, picture] : Pictures)
        copies.append({name, picture->copy()});
    return copies;
}

// The same pictures, byte for byte.
inline void ComparePictures(const TNamedPictures &Kept, const TNamedPictures &Plain)
{
    QCOMPARE(Kept.size(), Plain.size());
    for (qsizetype i = 0; i < Plain.size(); ++i) {
        QCOMPARE(Kept[i].second.size(), Plain[i].second.size());
        QVERIFY2(Kept[i].second == Plain[i].second, qPrintable(Plain[i].first));
    }
}

inline bool IsDarkPixel(QRgb c) { return qAlpha(c) == 255 && qRed(c) < 128 && qGreen(c) < 128 && qBlue(c) < 128; }

// Some dark pixel inside [x0, x1) x [y0, y1) of a bitmap.
inline bool HasDarkPixel(const QImage &img, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (img.valid(x, y) && IsDarkPixel(img.pixel(x, y)))
                return true;
    return false;
}

// Keeps a picture where QUORVANI_SCREENSHOTS names a folder; nothing otherwise.
inline void SaveScreenshot(const QImage &shot, const QString &file)
{
    const QString dir = qEnvironmentVariable("QUORVANI_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(shot.save(QDir(dir).filePath(file)));
}

inline void SaveScreenshot(QWidget *w, const QString &file) { SaveScreenshot(w->grab().toImage(), file); }

// Offscreen unless a platform is named; scale, when given, is the display's device pixel ratio.
inline void SetTestDisplay(const char *scale)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (scale)
        qputenv("QT_SCALE_FACTOR", scale);
}

// An exception that unwound through Qt's frames to the application's last resort
// is a handler outside the guarded path: the test program fails on it.
inline int ExpectNoEscapedExceptions()
{
    const int n = TakeEscapedExceptions();
    if (n != 0)
        qCritical("%d exception(s) escaped a handler and unwound through Qt", n);
    return n != 0 ? 1 : 0;
}

// The vector layer reads every path all the same and counts a change of the
// drawing that came without a new stamp (it would have shown the old drawing).
inline void CheckDrawingStamps() { CrackPathsStampCheck.On = true; }
inline int ExpectNoMissedStamps()
{
    const int n = CrackPathsStampCheck.Missed;
    if (n != 0)
        qCritical("the drawing changed %d time(s) without a new stamp", n);
    return n != 0 ? 1 : 0;
}

// Like QTEST_MAIN, with the program's own application object, at a display scale.
#define QUORVANI_TEST_MAIN_AT_SCALE(TestClass, scale)                     \
    int main(int argc, char **argv)                                       \
    {                                                                     \
        SetTestDisplay(scale);                                            \
        TApplication app(argc, argv);                                     \
        CheckDrawingStamps();                                             \
        TestClass tc;                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                        \
        const int failed = QTest::qExec(&tc, argc, argv);                 \
        return failed + ExpectNoEscapedExceptions() + ExpectNoMissedStamps(); \
    }

// Like QTEST_MAIN, with the program's own application object.
#define QUORVANI_TEST_MAIN(TestClass) QUORVANI_TEST_MAIN_AT_SCALE(TestClass, nullptr)
