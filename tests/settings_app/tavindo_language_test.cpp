// Tavindo's dialog in the language of the locale the test is started under, on a real X server at
// the scale factor it is started with (ctest runs it under ja_JP, C, en_US and de_DE, at scale 1 and
// 2): the title and every text are the expected language's, and every text fits its control, with
// no control overlapping another.
//   GLIMMORA_EXPECT_LANGUAGE  ja or en, what the locale must give
//   QT_SCALE_FACTOR           read by Qt itself
#include "settings_app/about_dlg.h"
#include "settings_app/resource.h"
#include "settings_app/settings_dlg.h"
#include "settings_app/tavindo_app.h"
#include "settings_app/templates.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"
#include "translations/language.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

std::string Expected()
{
    const char* v = std::getenv("GLIMMORA_EXPECT_LANGUAGE");
    return v ? v : "";
}

// The English of every Japanese text of the dialogs and the window menu.
const std::map<std::string, std::string> kEnglish = {
    {"グリモーラ設定", "Glimmora Settings"},
    {"OK", "OK"},
    {"ｷｬﾝｾﾙ", "Cancel"},
    {"ﾍﾙﾌﾟ(&H)", "&Help"},
    {"画像ファイルの場所", "Picture folder"},
    {"参照(&B)..", "&Browse..."},
    {"画像切換え調整", "Picture change pace"},
    {"遅く", "Slow"},
    {"速く", "Fast"},
    {"速度", "Speed"},
    {"画像動画表示順序", "Picture and movie order"},
    {"名前昇順", "By name"},
    {"日付昇順", "By date"},
    {"ランダム", "Random"},
    {"BGMサウンド演奏順序", "Music order"},
    {"動画表示サイズ", "Movie size"},
    {"全画面", "Full screen"},
    {"原寸大", "Actual size"},
    {"原寸２倍", "Double size"},
    {"BGMサウンド音量調整", "Music volume"},
    {"小", "Low"},
    {"大", "High"},
    {"音量", "Volume"},
    {"BGMサウンドリピート", "Music repeat"},
    {"リピート有効", "Repeat"},
    {"全て音声消去", "All sound off"},
    {"消音モード", "Silent mode"},
    {"撮影日などパネル", "Date-taken panel"},
    {"表示パネル有効", "Show the panel"},
    {"終了指定", "End the show on"},
    {"マウス移動", "Mouse movement"},
    {"マウスクリック", "Mouse click"},
    {"キー入力", "Key press"},
    {"Glimmora Version %1  Copyright (C) Kesmaro", "Glimmora Version " GLIMMORA_VERSION "  Copyright (C) Kesmaro"},
    {"最新バージョンのダウンロードは作者のホームページへ", "Get the latest version from the author's home page"},
    {"プレビュー", "Preview"},
    {"Tavindo のﾊﾞｰｼﾞｮﾝ情報(&A)...", "&About Tavindo..."},
    {"Tavindoのﾊﾞｰｼﾞｮﾝ情報", "About Tavindo"},
    {"Tavindo Version %1", "Tavindo Version " GLIMMORA_VERSION},
    {"Copyright (C) Kesmaro", "Copyright (C) Kesmaro"},
    // Controls that other changes add get their entry here.
    {"サブフォルダも含める(&U)", "Include &subfolders"},
};

bool HasJapanese(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
    }
    return false;
}

// What a template text must show as in the expected language.
QString ExpectedText(const char* source)
{
    std::string text = source;
    if (Expected() == "en") {
        auto it = kEnglish.find(text);
        if (it != kEnglish.end()) return QString::fromStdString(it->second);
        ADD_FAILURE() << "no English known for " << text;
        return {};
    }
    const std::string::size_type version = text.find("%1");
    if (version != std::string::npos) text.replace(version, 2, GLIMMORA_VERSION);
    return QString::fromStdString(text);
}

QString TextOf(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* box = qobject_cast<const QGroupBox*>(w)) return box->title();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    return {};
}

// The text as drawn: a single "&" only marks the mnemonic.
QString Shown(QString text)
{
    text.replace(QRegularExpression("&(.)"), "\\1");
    return text;
}

// Where the style draws a control's text, in the control's own coordinates.
QRect TextRoom(QWidget* w)
{
    QStyle* style = w->style();
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        return style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box) & box->rect();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        auto* push = qobject_cast<QPushButton*>(w);
        if (push && push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        QStyle::SubElement e = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxContents
                               : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                                : QStyle::SE_PushButtonContents;
        return style->subElementRect(e, &option, button);
    }
    return w->contentsRect();
}

// Every text fits where it is drawn; no two controls overlap unless a group box holds the other.
void ExpectEverythingFits(QDialog& dialog, const std::vector<QWidget*>& controls)
{
    const QRect client = dialog.rect();
    for (QWidget* w : controls) {
        const QString text = Shown(TextOf(w));
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(client.contains(w->geometry())) << "outside the dialog";
        if (text.isEmpty()) continue;
        const QFontMetrics metrics(w->font());
        const QRect room = TextRoom(w);
        EXPECT_LE(metrics.horizontalAdvance(text), room.width()) << "clipped: needs " << metrics.horizontalAdvance(text);
        EXPECT_LE(metrics.height(), room.height() + 1) << "clipped in height";
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a = controls[i]->geometry(), b = controls[j]->geometry();
            const bool aHolds = qobject_cast<QGroupBox*>(controls[i]) && a.contains(b);
            const bool bHolds = qobject_cast<QGroupBox*>(controls[j]) && b.contains(a);
            EXPECT_TRUE(aHolds || bHolds || !a.intersects(b))
                << TextOf(controls[i]).toStdString() << " overlaps " << TextOf(controls[j]).toStdString();
        }
    }
}

std::vector<QWidget*> Controls(QDialog& dialog)
{
    std::vector<QWidget*> controls;
    for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property("controlId").isValid()) controls.push_back(w);
    return controls;
}

// The control made for a template entry: by id, or (texts and groups) the next with that text.
class TemplateWalk {
public:
    explicit TemplateWalk(QDialog& dialog) : m_controls(Controls(dialog)) {}
    QWidget* Next() { return m_next < m_controls.size() ? m_controls[m_next++] : nullptr; }
    std::size_t size() const { return m_controls.size(); }
private:
    std::vector<QWidget*> m_controls;
    std::size_t m_next = 0;
};

class TavindoLanguage : public ::testing::Test {
protected:
    testing_support::TempConfigHome home;
};

TEST_F(TavindoLanguage, TheLocaleChoosesTheLanguageAndQtsOwnTexts)
{
    ASSERT_TRUE(Expected() == "ja" || Expected() == "en") << "GLIMMORA_EXPECT_LANGUAGE must be ja or en";
    language::UserLanguage language;
    EXPECT_EQ(language.Code().toStdString(), Expected());
    // The standard buttons and the folder chooser speak the same language as the dialog.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().toStdString(), Expected() == "ja" ? "キャンセル" : "Cancel");
}

TEST_F(TavindoLanguage, TheSettingsDialogShowsEveryTextInTheLanguageAndEveryTextFits)
{
    language::UserLanguage language;
    CTavindoApp app;
    app.SetRegistryKey("Kesmaro");
    CSettingsDlg dlg(app);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const qreal scale = std::getenv("QT_SCALE_FACTOR") ? std::atof(std::getenv("QT_SCALE_FACTOR")) : 1.0;
    EXPECT_DOUBLE_EQ(dlg.devicePixelRatioF(), scale);

    EXPECT_EQ(dlg.windowTitle(), ExpectedText(kSettingsTemplate.title));
    TemplateWalk walk(dlg);
    ASSERT_EQ(walk.size(), kSettingsTemplate.controls.size());
    for (const ControlTemplate& c : kSettingsTemplate.controls) {
        QWidget* w = walk.Next();
        if (!*c.text) continue;
        EXPECT_EQ(TextOf(w), ExpectedText(c.text)) << c.text;
        if (Expected() == "en") {
            EXPECT_FALSE(HasJapanese(TextOf(w))) << c.text;
        }
    }
    std::unique_ptr<QMenu> menu(dlg.CreateWindowMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), ExpectedText(kAboutMenuText));
    ExpectEverythingFits(dlg, Controls(dlg));

    // The window keeps its proportions' order: the right column of buttons still right of the rest.
    EXPECT_GT(dlg.GetDlgItem(IDOK)->x(), dlg.GetDlgItem(IDC_PANEL)->x());
}

TEST_F(TavindoLanguage, TheVersionBoxShowsItsTextsInTheLanguageAndTheyFit)
{
    language::UserLanguage language;
    CAboutDlg about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.windowTitle(), ExpectedText(kAboutTemplate.title));
    TemplateWalk walk(about);
    ASSERT_EQ(walk.size(), kAboutTemplate.controls.size());
    for (const ControlTemplate& c : kAboutTemplate.controls) {
        QWidget* w = walk.Next();
        if (*c.text) {
            EXPECT_EQ(TextOf(w), ExpectedText(c.text)) << c.text;
        }
    }
    ExpectEverythingFits(about, Controls(about));
}

}  // namespace

int main(int argc, char** argv)
{
    // A real X server of the test's own; Qt reads the locale and the scale from the environment.
    testing_support::Xvfb x;
    if (!x.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
