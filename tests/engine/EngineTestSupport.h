// Shared by the engine tests.
#pragma once

#include "CrackPathBuilders.h"
#include "OOBasic2026.h"
#include "OODrawing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A fresh untitled 2000 x 2000 drawing, with the documents folder in a temporary place.
class DrawingTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        SetDocumentsFolderOverride(tmp.path());
        CreateDrawingObjects();
        NewProject(QStringLiteral("untitled"), 2000, 2000, 50.8f);
    }
};
