// The show's set-up inside one process, on Qt's offscreen platform: the message box and its text.
#include "saver/slide_wnd.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

// Closes the next modal box and records its text.

TEST(SlideWindowSetup, AFolderWithoutPicturesGivesTheMessageWithTheFolderInFront)
{
    testing_support::TempConfigHome home;
    testing_support::TempDir media;
    platform::registry::SetString(kSettingsKey, "DataPath", media.path().string());

    QString shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        EXPECT_EQ(box->buttons().size(), 1);
        box->button(QMessageBox::Ok)->click();
    });
    CSlideWnd wnd;
    EXPECT_FALSE(wnd.SetupShow());
    EXPECT_EQ(shown.toStdString(), media.path().string() + "フォルダに\n画像がありません。");
}

TEST(SlideWindowSetup, AFolderWithPicturesShowsNoMessage)
{
    testing_support::TempConfigHome home;
    testing_support::TempDir media;
    media.Write("a.jpg", "x");
    media.Write("b.gif", "x");
    platform::registry::SetString(kSettingsKey, "DataPath", media.path().string());
    platform::registry::SetDword(kSettingsKey, "Stop", 3);
    CSlideWnd wnd;
    ASSERT_TRUE(wnd.SetupShow());
    EXPECT_EQ(wnd.m_nPictureCount, 2);
    EXPECT_EQ(wnd.m_nMovieCount, 0);
    EXPECT_EQ(wnd.m_nIndex, 0);
    EXPECT_EQ(wnd.m_nExitMask, 3);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
