/*
 * Creates every window once at start-up and tears them all down at the end. Each window is made
 * through create<T>, which appends it to a static list in creation order; AllWindows returns that
 * list. The create handlers of three windows run under RunGuarded right after their construction.
 * Destruction clears the list, deletes the windows, and resets every global window pointer to
 * null.
 */
#include "Startup.h"

#include "AppHandler.h"
#include "UFloadplt.h"
#include "UFregionPreview.h"
#include "Unit1.h"
#include "Unit2.h"
#include "ufArray.h"
#include "ufMag.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"
#include "ufOption.h"
#include "ufRegionFiller.h"
#include "ufabout.h"
#include "ufimglib.h"
#include "ufmosaicrender.h"
#include "uftilemosaicrender.h"

#include <QPointer>

namespace {
// A function-local static, built on first use, so its creation does not depend on the order of
// static initialisation.
QList<QWidget *> &created()
{
    static QList<QWidget *> list;
    return list;
}

template <typename T>
T *create()
{
    T *w = new T();
    created().append(w);
    return w;
}
}  // namespace

void CreateAllWindows()
{
    Form1 = create<TForm1>();
    // The main window's create handler runs before any other window exists; windows constructed
    // later can attach to Form1, as TFloadplt does.
    RunGuarded([] { Form1->FormCreate(); });
    Fnewproject = create<TFnewproject>();
    fmaincrop = create<Tfmaincrop>();
    Floadplt = create<TFloadplt>();
    Farray = create<TFarray>();
    Form2 = create<TForm2>();
    FormRegionPreview = create<TFormRegionPreview>();
    FormImglib = create<TFormImglib>();
    FormMosaicRender = create<TFormMosaicRender>();
    FormMag = create<TFormMag>();
    fabout = create<Tfabout>();
    formoption = create<Tformoption>();
    FormRF = create<TFormRF>();
    RunGuarded([] { FormRF->FormCreate(); });
    FormTMRender = create<TFormTMRender>();
    RunGuarded([] { FormTMRender->FormCreate(); });
}

const QList<QWidget *> &AllWindows() { return created(); }

void DestroyAllWindows()
{
    // Windows parented to the main window go with it; QPointer sees them go.
    QList<QPointer<QWidget>> windows;
    // Guarded pointers are taken before anything is deleted, because deleting a window also
    // deletes its child windows, which may be in the list.
    for (QWidget *w : created())
        windows.append(QPointer<QWidget>(w));
    created().clear();
    // Walks backwards down to index 1 and deletes only windows without a parent. The main window
    // at index 0 goes last, taking its children with it.
    for (int i = windows.size() - 1; i >= 1; --i)
        if (windows[i] && !windows[i]->parentWidget())
            delete windows[i].data();
    if (!windows.isEmpty() && windows[0])
        delete windows[0].data();
    // Reset so that nothing which runs after this reaches a deleted window through these globals.
    Form1 = nullptr;
    Fnewproject = nullptr;
    fmaincrop = nullptr;
    Floadplt = nullptr;
    Farray = nullptr;
    Form2 = nullptr;
    FormRegionPreview = nullptr;
    FormImglib = nullptr;
    FormMosaicRender = nullptr;
    FormMag = nullptr;
    fabout = nullptr;
    formoption = nullptr;
    FormRF = nullptr;
    FormTMRender = nullptr;
}
