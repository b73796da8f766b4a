// The tile-mosaic window: the library list at the main window's first show,
// the library description, the cell plan's commands and the render.
#include "WindowTestSupport.h"

#include "TileLibBuilders.h"
#include "Unit1.h"
#include "uftilemosaicrender.h"

#include "MosaicTileLib2026.h"
#include "ooDataBridge.h"
#include "uTileMosaic2026.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>

namespace {

// Square cells of Side cell units in a Cols x Rows grid from (X0, Y0), each
// turned a little, as the tile filler lays them.
void MakeGridPlan(float X0, float Y0, int Cols, int Rows, float Side)
{
    // The plan is emptied first, so cells are written from index 0 and are stored row by row; cell
    // (r, c) ends at index r * Cols + c.
    ClearCells();
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            TSimpleCell cell = InitCell();
            // Each cell's centre lies half a side into its grid square: with X0 = 200 and Side =
            // 10, column 0 is centred at 205 and column 30 at 505.
            const float cx = X0 + (float(c) + 0.5f) * Side, cy = Y0 + (float(r) + 0.5f) * Side;
            // The half-width of 0.45 * Side leaves a gap of 0.1 * Side between neighbours (1 unit
            // for Side 10). The turn stays within ±0.06 radians and varies from cell to cell
            // through the sine of 7r + 3c.
            const float half = Side * 0.45f, turn = 0.06f * std::sin(float(r * 7 + c * 3));
            cell.Center = TPointF(cx, cy);
            cell.Radius = half;
            cell.Angle = turn;
            cell.Poly.pct = 4;
            for (int k = 0; k < 4; ++k) {
                // The corners lie at the turn plus π/4 and then every π/2, so with no turn corner
                // 0 sits at (cx + half, cy + half).
                const float a = turn + 0.7853982f + 1.5707964f * float(k);
                // Each corner is half * √2 from the centre, which makes a square whose half-side
                // is half.
                cell.Poly.p[k] = TPointF(cx + half * 1.4142135f * std::cos(a), cy + half * 1.4142135f * std::sin(a));
            }
            // The cell is written at index ct, and then ct is incremented.
            CellPlan.Cells[CellPlan.ct++] = cell;
        }
}

// The picture the cells are coloured from: a photograph when one is named,
// else a soft landscape of sky, hills and sun.
QImage SourcePicture(int W, int H)
{
    // When the environment variable names a photo, that photo takes the place of the drawn
    // landscape.
    const QString photo = qEnvironmentVariable("QUORVANI_MOSAIC_PHOTO");
    // If the photo fails to load, the image is null and the drawn landscape is used instead.
    if (!photo.isEmpty()) {
        const QImage img(photo);
        if (!img.isNull())
            return img.scaled(W, H, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                .copy(0, 0, W, H)
                .convertToFormat(QImage::Format_ARGB32);
    }
    // The gradient fill below covers every pixel, so none of the new image's contents are left as
    // they were.
    QImage img(W, H, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, H);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(250, 200, 120));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 230, 90));
    // The sun is a circle centred at 70 % across and 35 % down, with a radius of a tenth of the
    // width.
    p.drawEllipse(QPointF(W * 0.7, H * 0.35), W * 0.1, W * 0.1);
    p.setBrush(QColor(40, 120, 60));
    // The hill's centre is at 1.1 H, below the bottom edge, so only its upper arc shows.
    p.drawEllipse(QPointF(W * 0.3, H * 1.1), W * 0.6, H * 0.5);
    return img;
}

// This is the library name that the first show is expected to pick.
QString demo10Line() { return QStringLiteral("demo10"); }

}  // namespace

class TestTileMosaic : public QObject {
    Q_OBJECT
private slots:
    // Every slot shares this one main window and its globals (TileLib, CellPlan, the layers). The
    // slots run in declaration order, so each test relies on the state left by the ones before it.
    void initTestCase() { ShowMainWindow(); }

    // This test must run before any test that loads another library or refills the list.
    void firstShowSelectsAndLoadsDemo10()
    {
        QListWidget *list = FormTMRender->ListBox_tilelib;
        // The check expects four libraries in the folder that the main window lists at start.
        QCOMPARE(list->count(), 4);
        const int row = list->currentRow();
        QVERIFY(row >= 0);
        // Each list line begins with the library's name followed by " : ".
        QVERIFY(list->item(row)->text().startsWith(demo10Line() + QStringLiteral(" : ")));
        QCOMPARE(list->item(row)->checkState(), Qt::Unchecked);
        // The default library is already loaded at the first show, with its tiles and both maps.
        QCOMPARE(TileLib.Cfg.Name.toQString(), demo10Line());
        QVERIFY(TileLib.TileCount > 0);
        QVERIFY(!SrcMapBmp.isNull());
        QVERIFY(!PickerMapBmp.isNull());
        // Nothing is described or previewed until a line is clicked.
        QVERIFY(FormTMRender->Memo1->toPlainText().isEmpty());
        QVERIFY(FormTMRender->Img_imglibpreview->pixmap().isNull());

        // The handler is called directly, as a click on the current line would call it.
        FormTMRender->ListBox_tilelibClick();
        const QStringList lines = FormTMRender->Memo1->toPlainText().split(u'\n');
        // The description has 19 lines, and its first line is the name between "-= " and " =-".
        QCOMPARE(lines.size(), 19);
        QCOMPARE(lines[0], QStringLiteral("-= demo10 =-"));
        // The preview is the picker map, shown at its own size.
        QCOMPARE(FormTMRender->Img_imglibpreview->pixmap().size(), PickerMapBmp.size());
    }

    void tileMosaicButtonShowsTheWindowOverTheMainWindow()
    {
        // The window belongs to Form1 but is a window of its own. The button checked on the next
        // lines stays disabled while the window is open.
        Form1->ButtonTilemosaicClick();
        QVERIFY(FormTMRender->isVisible());
        QCOMPARE(FormTMRender->parentWidget(), Form1);
        QVERIFY(FormTMRender->isWindow());
        QVERIFY(!Form1->Button4->isEnabled());
    }

    void loadSampleAndRender()
    {
        const QString file = QDir(TestDocuments().path()).filePath(QStringLiteral("grid.Celldata"));
        // The grid spans 600 cell units from 200. The layer has two pixels per cell unit, so the
        // plan covers pixels 400 to 1600.
        MakeGridPlan(200, 200, 60, 60, 10);  // 600 x 600 cell units: pixels 400..1600
        // The plan is saved and then cleared, so the load below has to restore all 3600 cells from
        // the file.
        SaveCells(file);
        const int cells = CellPlan.ct;
        ClearCells();

        // The scripted file dialog answers the load request with this file.
        TestDialogs().FileAnswers << file;
        FormTMRender->Button_load->click();
        QCOMPARE(TestDialogs().FileRequests.last(), QStringLiteral("Open Cell Plan"));
        QCOMPARE(CellPlan.ct, cells);
        QImage &layer = Form1->Image_mosaic->Bitmap;
        // Pixel 1010 is 505 cell units, the centre of cell (30, 30) at 200 + 30.5 * 10. Pixel 100
        // is 50 units, outside the plan, so it stays transparent.
        QCOMPARE(layer.pixel(1010, 1010), 0xFFFFFFFFu);  // drawn flat, white until sampled
        QCOMPARE(layer.pixel(100, 100), 0x00000000u);

        BmpSrcReady = SourcePicture(2000, 2000);
        Form1->Image_Ref->Bitmap = BmpSrcReady;
        FormTMRender->Button_ReadColor->click();
        // Index 30 * 60 + 30 = 1830 is row 30, column 30, whose centre is (505, 505).
        const TSimpleCell &mid = CellPlan.Cells[30 * 60 + 30];
        // The sampled colour is stored twice, and both forms must agree.
        QCOMPARE(mid.CellColor_AC, RGBAgsToAlphaColor(mid.CellColor_org));
        QCOMPARE(mid.CellColor_org.A, uint8_t(255));
        QCOMPARE(layer.pixel(1010, 1010), 0xFFFFFFFFu);  // sampling redraws nothing

        // First without dithering, then with it: every press starts from the sampled colours.
        FormTMRender->CheckBox_dither->setChecked(false);
        // This first render has no dithering. Its result is kept to compare with the dithered one.
        FormTMRender->Button1->click();
        const QImage plain = layer.copy();
        FormTMRender->CheckBox_dither->setChecked(true);
        FormTMRender->NumberBox_drange->setValue(30.0);
        FormTMRender->Button1->click();
        // A press copies the check box and the spin box into TileMosaicCfg.
        QVERIFY(TileMosaicCfg.render_dither);
        QCOMPARE(TileMosaicCfg.render_ditherRange, 30.0f);
        // Every cell must end with a tile index within the loaded library.
        for (int i = 0; i < CellPlan.ct; ++i)
            QVERIFY(CellPlan.Cells[i].TileID >= 0 && CellPlan.Cells[i].TileID < TileLib.TileCount);
        // The cell at the centre shows its tile's sample picture.
        const TTile2022 &tile = TileLib.Tiles[mid.TileID];
        // The tile's sample rectangle in SrcMapBmp is where its picture is taken from.
        const QRect sample(tile.Sample.PicSrcRect.Left, tile.Sample.PicSrcRect.Top, tile.Sample.PicSrcRect.Width(),
                           tile.Sample.PicSrcRect.Height());
        // The cell centre is in cell units; doubling it gives the layer pixel.
        const QRgb shown = layer.pixel(int(mid.Center.X * 2), int(mid.Center.Y * 2));
        const QRgb there = SrcMapBmp.pixel(sample.center());
        QCOMPARE(qAlpha(shown), 255);
        // A total channel difference below 60 allows for the smoothing between the sample and the
        // layer.
        QVERIFY2(std::abs(qRed(shown) - qRed(there)) + std::abs(qGreen(shown) - qGreen(there))
                     + std::abs(qBlue(shown) - qBlue(there)) < 60,
                 "the centre shows the middle of the tile's sample");

        // The same settings give the same mosaic: every render starts from the sampled colours.
        const QImage first = layer.copy();
        QVERIFY2(first != plain, "dithering shows on a later press");
        // A second press with the same settings must reproduce the layer pixel for pixel. Dithered
        // colours must not carry over into the next render.
        FormTMRender->Button1->click();
        QCOMPARE(layer, first);
        // The layer shows the tiles' pictures, not the cells' flat colours.
        QImage tiles(layer.size(), QImage::Format_ARGB32), flat(layer.size(), QImage::Format_ARGB32);
        // These two draws use the same origin and scale and differ only in the third argument. The
        // layer must equal the draw with 10 and differ from the draw with 0.
        DrawTileMosaic(tiles, TPointF(0, 0), 10, 1.0f);
        DrawTileMosaic(flat, TPointF(0, 0), 0, 1.0f);
        QVERIFY(layer == tiles);
        QVERIFY(layer != flat);

    }

    void screenshots()
    {
        // The whole picture in view, the mosaic fully opaque over it.
        Form1->track_mainscale->SetValue(0.45);
        Form1->TrackBar_mosaicop->SetValue(100.0);
        Form1->Image_Ref->update();
        SaveScreenshot(Form1, QStringLiteral("tile-mosaic-main.png"));
        // The mosaic layer is composed over a copy of the source picture here, so the screenshot
        // shows both together.
        QImage over = BmpSrcReady.copy();
        {
            QPainter p(&over);
            p.drawImage(0, 0, Form1->Image_mosaic->Bitmap);
        }
        // The crop from 200 to 1800 keeps the plan's pixels 400 to 1600 with a 200-pixel margin,
        // then shrinks them to 1000 pixels.
        SaveScreenshot(over.copy(200, 200, 1600, 1600).scaled(1000, 1000, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                       QStringLiteral("tile-mosaic-over-picture.png"));
        SaveScreenshot(Form1->Image_mosaic->Bitmap.copy(700, 700, 500, 500), QStringLiteral("tile-mosaic-detail.png"));
        SaveScreenshot(FormTMRender, QStringLiteral("tile-mosaic-window.png"));
        // Later slots expect the scale to be back at 1.
        Form1->track_mainscale->SetValue(1.0);
    }

    void saveAndCancelledLoad()
    {
        const QString file = QDir(TestDocuments().path()).filePath(QStringLiteral("saved.Celldata"));
        TestDialogs().FileAnswers << file;
        FormTMRender->Button_save->click();
        QCOMPARE(TestDialogs().FileRequests.last(), QStringLiteral("Save Cell Plan"));
        // The file holds a 4-byte header and then 408 bytes per cell. For the 3600-cell grid that
        // is 4 + 1,468,800 = 1,468,804 bytes.
        QCOMPARE(QFileInfo(file).size(), 4 + 408 * qint64(CellPlan.ct));

        // "Clear Cellplan" opens the load dialog; cancelling leaves the plan.
        const int cells = CellPlan.ct;
        // No file answer is queued, so the dialog returns as if cancelled.
        FormTMRender->Button3->click();
        QCOMPARE(TestDialogs().FileRequests.last(), QStringLiteral("Open Cell Plan"));
        QCOMPARE(CellPlan.ct, cells);
    }

    void damagedPlanIsReportedAndChangesNothing()
    {
        const QString file = QDir(TestDocuments().path()).filePath(QStringLiteral("bad.Celldata"));
        // The file is only a cell count with no cell records after it.
        QVERIFY(WriteTestFile(file, QByteArray::fromHex("11270000")));  // 10001 cells
        const int cells = CellPlan.ct;
        const QImage layer = Form1->Image_mosaic->Bitmap.copy();
        const qsizetype messages = TestDialogs().Messages.size();
        TestDialogs().FileAnswers << file;
        FormTMRender->Button_load->click();
        // Exactly one message is shown, and it names the file. The plan and the layer must be left
        // exactly as they were.
        QCOMPARE(TestDialogs().Messages.size(), messages + 1);
        QVERIFY(TestDialogs().Messages.last().contains(file));
        QCOMPARE(CellPlan.ct, cells);
        QCOMPARE(Form1->Image_mosaic->Bitmap, layer);
    }

    void defaultLibraryByExactName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("selected");
        // Names must match exactly, and the last match wins: here row 3, not row 1.
        QTest::newRow("last demo10 wins") << QStringList{"x", "demo10", "y", "demo10"} << 3;
        QTest::newRow("none: the first") << QStringList{"x", "y"} << 0;
        // "Demo10" differs in case and "demo10 " has a trailing blank, so neither matches and the
        // first row is chosen.
        QTest::newRow("case and blanks count") << QStringList{"Demo10", "demo10 ", "x"} << 0;
        // With an empty folder no row is current, and the library stays as it was.
        QTest::newRow("no library") << QStringList{} << -1;
    }
    void defaultLibraryByExactName()
    {
        QFETCH(QStringList, names);
        QFETCH(int, selected);
        QTemporaryDir dir;
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(WriteTileLibFolder(PathJoin(dir.path(), QStringLiteral("lib%1").arg(i)),
                                       *MakeTileLib(names[i].toLatin1().constData(), 10, 10)));
        // The folder is swapped in only for the refill and restored at once, so later slots list
        // the real libraries.
        const QString savedLibs = TileLibFolder;
        TileLibFolder = dir.path();
        // This known name shows whether a refill with no libraries loaded anything.
        TileLib.Cfg.Name.assign(QStringLiteral("before"));
        FormTMRender->FillTileLibList();
        TileLibFolder = savedLibs;
        QCOMPARE(FormTMRender->ListBox_tilelib->count(), names.size());
        QCOMPARE(FormTMRender->ListBox_tilelib->currentRow(), selected);
        // The root path of the selected library ends in a slash, for example "lib3/".
        QCOMPARE(TileLib.Cfg.Rootpath.toQString(),
                 selected < 0 ? TileLib.Cfg.Rootpath.toQString() : PathJoin(dir.path(), QStringLiteral("lib%1/").arg(selected)));
        if (selected < 0)
            QCOMPARE(TileLib.Cfg.Name.toQString(), QStringLiteral("before"));
    }

    void libraryWithoutPickerPictureIsSelectedWithANote()
    {
        QTemporaryDir dir;
        const QString bare = PathJoin(dir.path(), QStringLiteral("b"));
        QVERIFY(WriteTileLibFolder(PathJoin(dir.path(), QStringLiteral("a")), *MakeTileLib("shown", 10, 10)));
        QVERIFY(WriteTileLibFolder(bare, *MakeTileLib("bare", 12, 12)));
        // Only this library's picker picture is removed; its tiles and description remain.
        QVERIFY(QFile::remove(PathJoin(bare, QStringLiteral("pickermap3248.bmp"))));
        const QString savedLibs = TileLibFolder;
        TileLibFolder = dir.path();
        FormTMRender->FillTileLibList();
        TileLibFolder = savedLibs;
        // Earlier messages are dropped, so the comparison below counts only what the click on
        // "bare" reports.
        TestDialogs().Messages.clear();

        FormTMRender->ListBox_tilelib->setCurrentRow(0);
        FormTMRender->ListBox_tilelibClick();
        QVERIFY(!FormTMRender->Img_imglibpreview->pixmap().isNull());

        FormTMRender->ListBox_tilelib->setCurrentRow(1);
        FormTMRender->ListBox_tilelibClick();
        // A missing picker picture is not reported in a message box.
        QCOMPARE(TestDialogs().Messages, QStringList());
        QCOMPARE(TileLib.Cfg.Name.toQString(), QStringLiteral("bare"));
        QCOMPARE(FormTMRender->Memo1->toPlainText().split(u'\n').first(), QStringLiteral("-= bare =-"));
        // Instead of a picture, the preview label shows a text note.
        QVERIFY(FormTMRender->Img_imglibpreview->pixmap().isNull());
        QVERIFY(FormTMRender->Img_imglibpreview->text().contains(QStringLiteral("picker picture")));

        // A library with a preview shows it again.
        FormTMRender->ListBox_tilelib->setCurrentRow(0);
        FormTMRender->ListBox_tilelibClick();
        // The "shown" library's picker picture is 32 x 48, and the note is cleared when it
        // returns.
        QCOMPARE(FormTMRender->Img_imglibpreview->pixmap().size(), QSize(32, 48));
        QVERIFY(FormTMRender->Img_imglibpreview->text().isEmpty());
    }

    void clickOnARemovedLibraryDescribesIt()
    {
        QTemporaryDir dir;
        QVERIFY(WriteTileLibFolder(PathJoin(dir.path(), QStringLiteral("a")), *MakeTileLib("kept", 10, 10)));
        QVERIFY(WriteTileLibFolder(PathJoin(dir.path(), QStringLiteral("b")), *MakeTileLib("gone", 12, 12)));
        const QString savedLibs = TileLibFolder;
        TileLibFolder = dir.path();
        FormTMRender->FillTileLibList();
        TileLibFolder = savedLibs;
        FormTMRender->ListBox_tilelib->setCurrentRow(0);
        FormTMRender->ListBox_tilelibClick();
        QCOMPARE(TileLib.Cfg.Name.toQString(), QStringLiteral("kept"));
        const QImage preview = FormTMRender->Img_imglibpreview->pixmap().toImage();

        // The folder is removed after the list was filled, so row 1 still names it.
        QVERIFY(QDir(PathJoin(dir.path(), QStringLiteral("b"))).removeRecursively());
        FormTMRender->ListBox_tilelib->setCurrentRow(1);
        FormTMRender->ListBox_tilelibClick();
        // The description still comes from the list, but TileLib and the preview keep the last
        // library that loaded.
        QCOMPARE(FormTMRender->Memo1->toPlainText().split(u'\n').first(), QStringLiteral("-= gone =-"));
        QCOMPARE(TileLib.Cfg.Name.toQString(), QStringLiteral("kept"));
        QCOMPARE(FormTMRender->Img_imglibpreview->pixmap().toImage(), preview);
    }
};

QUORVANI_TEST_MAIN(TestTileMosaic)
#include "tst_tilemosaic.moc"
