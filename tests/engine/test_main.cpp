// Engine tests draw text and use bitmaps: they need a GUI application object.
#include "ooGlassCrack.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdio>

namespace {
// A test that changed the drawing without moving its stamp fails the run: the
// vector layer would have shown the old drawing.
class TStampListener : public ::testing::EmptyTestEventListener {
public:
    bool Failed = false;

private:
    int m_seen = 0;
    void OnTestEnd(const ::testing::TestInfo &Test) override
    {
        if (CrackPathsStampCheck.Missed == m_seen)
            return;
        m_seen = CrackPathsStampCheck.Missed;
        std::fprintf(stderr, "%s.%s: the drawing changed without a new stamp\n", Test.test_suite_name(), Test.name());
        Failed = true;
    }
};
}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CrackPathsStampCheck.On = true;
    auto *stamps = new TStampListener;
    ::testing::UnitTest::GetInstance()->listeners().Append(stamps);  // owned by the list
    const int failed = RUN_ALL_TESTS();
    return failed != 0 || stamps->Failed ? 1 : 0;
}
