// "1. Load Pic" and "Use Crop" of a 48-megapixel phone photo (8000 x 6000 JPEG)
// into a 4000 x 3000 project: time, and the peak memory above what the program
// held before, as a multiple of the photo's decoded size (8000 x 6000 x 4 bytes).
// "fresh": no photo loaded before; "replace": the last photo is still held.
#include "UiBenchmarkSupport.h"
#include "ufMainCrop.h"

#include "PeakMemory.h"
#include "OODrawing.h"
#include "ooDataBridge.h"

#include <QDir>
#include <QFile>

namespace {
constexpr qint64 Decoded = qint64(8000) * 6000 * 4;

// A 4000 x 3000 project open, and the photo on disk.
const QString &Photo()
{
    static const QString path = [] {
        NewProject(QStringLiteral("bench"), 4000, 3000, 300.0f);
        Form1->SetupLayers();
        const QString file = QDir(Temp().path()).filePath(QStringLiteral("phone.jpg"));
        QImage img(8000, 6000, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                row[x] = qRgb((x / 32) ^ (y / 40), y / 24, (x + y) / 56);
        }
        img.save(file, "JPEG", 90);
        return file;
    }();
    return path;
}

void forgetPhoto()
{
    BmpSrcOrg = QImage();
    Form1->Image_orgsrc->Bitmap = QImage();
}

void LoadAndCrop(benchmark::State &state, bool fresh)
{
    const QString &path = Photo();
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh)
            forgetPhoto();
        else if (BmpSrcOrg.isNull())
            LoadSourcePicture(path);
        const qint64 before = StatusBytes("VmRSS");
        ResetPeakMemory();
        state.ResumeTiming();
        LoadSourcePicture(path);
        fmaincrop->Button_applycropClick();
        state.PauseTiming();
        worst = std::max(worst, double(StatusBytes("VmHWM") - before) / double(Decoded));
        state.ResumeTiming();
    }
    if (!Answers().Messages.isEmpty() || BmpSrcReady.size() != QSize(4000, 3000))
        state.SkipWithError("the photo did not load");
    state.counters["peak_x_decoded"] = worst;
    state.counters["peak_MB"] = worst * double(Decoded) / (1024.0 * 1024.0);
}

void BM_LoadPicUseCrop_fresh(benchmark::State &state) { LoadAndCrop(state, true); }
void BM_LoadPicUseCrop_replace(benchmark::State &state) { LoadAndCrop(state, false); }
BENCHMARK(BM_LoadPicUseCrop_fresh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadPicUseCrop_replace)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

int main(int argc, char **argv) { return RunUiBenchmarks(argc, argv); }
