// The show's set-up inside one process, on Qt's offscreen platform: the message box and its text.
#include "saver/slide_wnd.h"
#include "platform/registry.h"
#include "tests/support/bitmaps.h"
#include "tests/support/temp_dir.h"

#include "translations/language.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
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

// The message of a show with nothing to show, in the user's language: with no folder ever chosen
// it says to run the settings program, named as the desktop's menu names it; a chosen folder that
// is missing or empty is named.
TEST(SlideWindowSetup, TheMessageSaysWhatToDoInTheUsersLanguage)
{
    struct Case {
        QLocale locale;
        bool folderStored;
        bool folderExists;
        std::string expected;  // "%1": the folder
    };
    const std::string firstRunJa =
        "画像のフォルダがまだ選ばれていません。\nメニューの「グリモーラ設定」(tavindo) を起動して、フォルダを選んでください。";
    const std::string firstRunEn =
        "No folder of pictures has been chosen yet.\nRun \"Glimmora Settings\" (tavindo) from the menu and choose a folder.";
    const Case cases[] = {
        {QLocale(QLocale::Japanese, QLocale::Japan), false, false, firstRunJa},
        {QLocale::c(), false, false, firstRunJa},
        {QLocale(QLocale::English, QLocale::UnitedStates), false, false, firstRunEn},
        {QLocale(QLocale::German, QLocale::Germany), false, false, firstRunEn},
        {QLocale(QLocale::Japanese, QLocale::Japan), true, true, "%1フォルダに\n画像がありません。"},
        {QLocale(QLocale::English, QLocale::UnitedStates), true, true, "There are no pictures in the folder\n%1"},
        {QLocale(QLocale::English, QLocale::UnitedStates), true, false, "There are no pictures in the folder\n%1"},
    };
    for (const Case& c : cases) {
        testing_support::TempConfigHome home;
        testing_support::TempDir media;
        const std::string folder = c.folderExists ? media.path().string() : (media.path() / "gone").string();
        if (c.folderStored) platform::registry::SetString(kSettingsKey, "DataPath", folder);
        std::string expected = c.expected;
        if (auto at = expected.find("%1"); at != std::string::npos) expected.replace(at, 2, folder);
        language::UserLanguage language(c.locale);
        SCOPED_TRACE(c.locale.name().toStdString() + (c.folderStored ? " folder stored" : " no folder"));

        QString shown;
        QTimer::singleShot(0, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        CSlideWnd wnd;
        EXPECT_FALSE(wnd.SetupShow());
        EXPECT_EQ(shown.toStdString(), expected);
    }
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

// A slide window over a folder of small bitmaps, with the caption panel on, shown off screen.
class PanelShow : public ::testing::Test {
protected:
    testing_support::TempConfigHome home;
    testing_support::TempDir media;
    CSlideWnd wnd;

    void Start(int count, std::int32_t pace = 0)
    {
        for (int i = 0; i < count; ++i)
            media.Write("pic" + std::to_string(i) + ".bmp", testing_support::SolidBmp(30, 20, 0x00FF00));
        platform::registry::SetString(kSettingsKey, "DataPath", media.path().string());
        platform::registry::SetDword(kSettingsKey, "Panel", 1);
        platform::registry::SetDword(kSettingsKey, "Speed", static_cast<std::uint32_t>(pace));
        ASSERT_TRUE(wnd.SetupShow());
        wnd.resize(640, 480);
        wnd.show();
        ASSERT_TRUE(wnd.ShowNextSlide());
    }

    static std::vector<CCaptionPanel*> Panels()
    {
        std::vector<CCaptionPanel*> panels;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* p = dynamic_cast<CCaptionPanel*>(w); p && p->isVisible()) panels.push_back(p);
        return panels;
    }
};

TEST_F(PanelShow, EverySlideLeavesExactlyOnePanelWithTheLatestCaption)
{
    Start(3, 100);
    for (const char* caption : {"pic0", "pic1", "pic2", "pic0"}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return wnd.Panel() && wnd.Panel()->windowTitle() == caption; }, 5000))
            << caption;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Panels().size(), 1u) << caption;
    }
}

// The panel is part of the slide window, whatever hosts it: at its bottom-left corner, following
// its size, never a window of its own and never taking the focus from the show.
TEST_F(PanelShow, ThePanelSitsAtTheWindowsBottomLeftFollowsItsSizeAndNeverTakesTheFocus)
{
    Start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd.Panel() != nullptr; }, 5000));
    CCaptionPanel* panel = wnd.Panel();
    EXPECT_FALSE(panel->isWindow());
    EXPECT_EQ(panel->parentWidget(), &wnd);
    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(panel->geometry().left(), 0);
    EXPECT_EQ(panel->geometry().bottom(), 479);
    EXPECT_EQ(panel->size(), CCaptionPanel::PanelSize(CCaptionPanel::DialogFont()));
    // 235 dialog units of a 12-point font: wider than 400 pixels at 96 dots per inch.
    EXPECT_GT(panel->width(), 400);
    wnd.resize(800, 300);
    EXPECT_EQ(panel->geometry().bottom(), 299);
    EXPECT_EQ(panel->geometry().left(), 0);
    // A long caption is cut by the bar, which keeps its size.
    panel->SetWindowText(QString(300, QChar(u'写')));
    EXPECT_EQ(panel->size(), CCaptionPanel::PanelSize(CCaptionPanel::DialogFont()));
}

TEST_F(PanelShow, EscapeOnThePanelRemovesItAndTheNextSlideBringsANewOne)
{
    Start(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd.Panel() != nullptr; }, 5000));
    QPointer<CCaptionPanel> first = wnd.Panel();
    QTest::keyClick(first, Qt::Key_A);
    EXPECT_TRUE(first && first->isVisible());
    QTest::keyClick(first, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
    EXPECT_EQ(wnd.Panel(), nullptr);
    ASSERT_TRUE(wnd.ShowNextSlide());
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd.Panel() != nullptr; }, 5000));
    EXPECT_EQ(wnd.Panel()->windowTitle(), "pic1");
}

}  // namespace
