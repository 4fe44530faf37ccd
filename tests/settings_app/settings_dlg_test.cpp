// Tavindo's dialogs on Qt's offscreen platform, driven with Qt Test, against a real settings file in
// a temporary configuration folder and a shell that records what it was asked to do.
#include "platform/registry.h"
#include "platform/shell/shell.h"
#include "saver/daemon_lock.h"
#include "settings_app/about_dlg.h"
#include "settings_app/idle_start.h"
#include "settings_app/resource.h"
#include "settings_app/settings_dlg.h"
#include "settings_app/tavindo_app.h"
#include "tests/settings_app/settings_file.h"
#include "tests/support/temp_dir.h"
#include "translations/language.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

using namespace testing_support;
using namespace tavindo_test;
namespace reg = platform::registry;

namespace {

// Checks the settings dialog and the version box by feeding them mouse and key events and
// comparing the outcome with the settings file, the recorded shell calls and the dialog templates.
// A test first stores values, then calls Open(), which builds a new dialog from them, reaches the
// controls by id, and reads the file back through StoredValues. Anything that changes the
// environment, the working directory or the stored values has to come before the step that depends
// on it. Windows that block their caller are handled by a callback queued before the click or
// command that opens them.
class RecordingShell : public platform::shell::Shell {
public:
    struct Browse {
        QWidget* owner;
        std::string title;
        std::string start;
    };

    // The hook runs after the program is recorded and before the dialog gets its answer, so a test
    // can inspect the state at the moment of launch. The result is true, so the caller sees a
    // successful start.
    bool StartProgram(const std::string& program) override
    {
        started.push_back(program);
        if (onStart) onStart();
        return true;
    }
    bool OpenAddress(const std::string& address) override
    {
        opened.push_back(address);
        return true;
    }
    // Shows nothing and returns `answer` at once, so a test must set it before clicking Browse. It
    // stays set for later calls; an empty optional stands for a cancelled chooser.
    std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                            const std::string& startFolder) override
    {
        browsed.push_back({owner, title, startFolder});
        return answer;
    }

    std::vector<std::string> started, opened;
    std::vector<Browse> browsed;
    std::optional<std::string> answer;
    // Empty unless a test sets it; StartProgram checks for that, because calling an empty
    // std::function throws.
    std::function<void()> onStart;
};

// Runs `check` on the next modal window (after the caller has opened it), then rejects whatever is
// still modal so that a missed window cannot hang the test.
void OnNextModal(std::function<void(QWidget*)> check)
{
    // A zero timer fires only when an event loop runs, here the modal window's own loop, so
    // OnNextModal must be called before the action that opens the window. `check` is copied into
    // the lambda, but whatever it captured by reference must still be alive when the timer fires.
    QTimer::singleShot(0, [check] {
        QWidget* modal = QApplication::activeModalWidget();
        // `modal` is null when no window came up, so each check has to allow for that. An ASSERT
        // inside a check leaves only the check, and the clean-up below still runs.
        check(modal);
        // Asks for the modal window again instead of using `modal`, because the check may already
        // have closed it.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
}

// CheckedIds looks up each of these and uses the button without a null test, so every id here must
// belong to a button of the dialog. IDC_IDLE_START is not in the list, so the compared sets say
// nothing about that box; its own tests look at it directly.
const int kCheckableIds[] = {IDC_ORDER_NAME, IDC_ORDER_DATE,     IDC_ORDER_RANDOM,  IDC_MUSIC_NAME,
                             IDC_MUSIC_DATE, IDC_MUSIC_RANDOM,   IDC_MOVIE_FULL,    IDC_MOVIE_ACTUAL,
                             IDC_MOVIE_DOUBLE, IDC_STOP_MOUSEMOVE, IDC_STOP_CLICK,  IDC_STOP_KEY,
                             IDC_SILENT,     IDC_REPEAT,         IDC_PANEL,        IDC_SUBFOLDERS};

class SettingsDialog : public ::testing::Test {
protected:
    SettingsDialog() : app(shell) { app.SetRegistryKey("Kesmaro"); }

    // Gives null when the id is unknown or belongs to another kind of control. Click and
    // CheckedIds don't test for that, so a wrong id crashes the test instead of failing it.
    QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id)); }
    QSlider* Slider(int id) { return qobject_cast<QSlider*>(dlg->GetDlgItem(id)); }
    QLineEdit* Folder() { return qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_FOLDER)); }
    // Sends a press and a release to the middle of the button, so check boxes toggle and radio
    // groups switch as they do for a user. Two clicks on a check box cancel out.
    void Click(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }

    std::set<int> CheckedIds()
    {
        std::set<int> ids;
        for (int id : kCheckableIds)
            if (Button(id)->isChecked()) ids.insert(id);
        return ids;
    }

    // May be called repeatedly in a test: the new dialog is built first, then the assignment
    // destroys the old one, so control pointers taken before are no longer valid. A failed ASSERT
    // here returns from Open only, not from the test that called it.
    void Open()
    {
        dlg = std::make_unique<CSettingsDlg>(app);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }

    // A negative value wraps into the unsigned dword: -5 is stored as 4294967291, which
    // StoredValues turns back into -5 by its signed cast.
    void Store(const char* name, int value) { reg::SetDword(kSettingsKey, name, static_cast<std::uint32_t>(value)); }

    // The order of these members matters. `shell` must exist before `app`, which takes it in its
    // constructor, and `dlg` comes last so that it is destroyed before the app it was built on.
    TempConfigHome home;
    RecordingShell shell;
    CTavindoApp app;
    // Null until Open() is called; the helpers above dereference it without a test.
    std::unique_ptr<CSettingsDlg> dlg;
};

// The buttons that go with the stored defaults: 1 for both orders and the movie size, 7 for Stop,
// 1 for Repeat and Panel, 0 for Sirent and SubFolders. The table of stored cases starts from this
// set too.
const std::set<int> kDefaultChecked = {IDC_ORDER_NAME,     IDC_MUSIC_NAME, IDC_MOVIE_FULL, IDC_STOP_MOUSEMOVE,
                                       IDC_STOP_CLICK,     IDC_STOP_KEY,   IDC_REPEAT,     IDC_PANEL};

TEST_F(SettingsDialog, FirstStartShowsTheDefaultsAndOkWritesTheTenValuesInOrder)
{
    TempDir start;
    // The name holds a space and Japanese characters, so the path must survive the way through the
    // edit field and the file unchanged.
    std::filesystem::path cwd = start / "写真 2024";
    std::filesystem::create_directory(cwd);
    // Declared after `start`, so the old working directory is back before the temporary one is
    // removed.
    ScopedCwd inStart(cwd);

    Open();
    // With no DataPath stored, the folder shown is the working directory.
    EXPECT_EQ(Folder()->text().toStdString(), cwd.string());
    EXPECT_EQ(Slider(IDC_SPEED)->value(), 50);
    EXPECT_EQ(Slider(IDC_VOLUME)->value(), 50);
    EXPECT_EQ(CheckedIds(), kDefaultChecked);
    // Showing the settings stores nothing.
    EXPECT_FALSE(std::filesystem::exists(home.SettingsFile()));

    Click(IDOK);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    // The file did not exist before OK, so its order is the order of the writes and the lists can
    // be compared unsorted.
    EXPECT_EQ(StoredValues(home), TenValues(cwd.string(), 50, 50, 1, 1, 1, 7, 0, 1, 1));
}

struct StoredCase {
    const char* what;
    // Only the values that differ from a first start; the loop stores DataPath itself for each
    // case.
    std::vector<std::pair<const char*, int>> stored;
    std::set<int> checked;
    int speed, volume;                      // the trackbars' positions
    std::vector<std::string> written;       // after OK without a change
};

TEST_F(SettingsDialog, StoredValuesAreShownAndWrittenBackAsTheDialogUnderstandsThem)
{
    std::set<int> all = kDefaultChecked;
    // Copies the default set, removes `ids`, then adds `plus`. Switching a radio button needs
    // both, as in removing IDC_ORDER_NAME and adding IDC_ORDER_DATE for Sequence1 2.
    auto without = [&](std::initializer_list<int> ids, std::initializer_list<int> plus = {}) {
        std::set<int> s = all;
        for (int id : ids) s.erase(id);
        s.insert(plus);
        return s;
    };
    const std::string f = "/srv/pictures";
    // Each row is a round trip: stored value, what the controls show, what OK writes. Sequence1 4
    // matches no radio button, so none is checked and 0 is written. Stop 15 checks the three boxes
    // and comes back as 7. Speed 150 puts the trackbar at 100, and 100 is what is written.
    const StoredCase cases[] = {
        {"Stop 5: mouse movement and key only", {{"Stop", 5}}, without({IDC_STOP_CLICK}), 50, 50,
         TenValues(f, 50, 50, 1, 1, 1, 5, 0, 1, 1)},
        {"Stop 0: no trigger", {{"Stop", 0}}, without({IDC_STOP_MOUSEMOVE, IDC_STOP_CLICK, IDC_STOP_KEY}), 50, 50,
         TenValues(f, 50, 50, 1, 1, 1, 0, 0, 1, 1)},
        {"Stop 15: higher bits dropped", {{"Stop", 15}}, all, 50, 50, TenValues(f, 50, 50, 1, 1, 1, 7, 0, 1, 1)},
        {"Sequence1 0: no order button", {{"Sequence1", 0}}, without({IDC_ORDER_NAME}), 50, 50,
         TenValues(f, 50, 50, 0, 1, 1, 7, 0, 1, 1)},
        {"Sequence1 4: out of range", {{"Sequence1", 4}}, without({IDC_ORDER_NAME}), 50, 50,
         TenValues(f, 50, 50, 0, 1, 1, 7, 0, 1, 1)},
        {"Panel 2: only 1 is on", {{"Panel", 2}}, without({IDC_PANEL}), 50, 50,
         TenValues(f, 50, 50, 1, 1, 1, 7, 0, 1, 0)},
        {"Sirent 1, Repeat 0", {{"Sirent", 1}, {"Repeat", 0}}, without({IDC_REPEAT}, {IDC_SILENT}), 50, 50,
         TenValues(f, 50, 50, 1, 1, 1, 7, 1, 0, 1)},
        {"orders and size", {{"Sequence1", 2}, {"Sequence2", 3}, {"MvSize", 3}},
         without({IDC_ORDER_NAME, IDC_MUSIC_NAME, IDC_MOVIE_FULL}, {IDC_ORDER_DATE, IDC_MUSIC_RANDOM, IDC_MOVIE_DOUBLE}),
         50, 50, TenValues(f, 50, 50, 2, 3, 3, 7, 0, 1, 1)},
        {"trackbar ends", {{"Speed", 0}, {"Volume", 100}}, all, 0, 100, TenValues(f, 0, 100, 1, 1, 1, 7, 0, 1, 1)},
        {"trackbars clamp", {{"Speed", 150}, {"Volume", -5}}, all, 100, 0, TenValues(f, 100, 0, 1, 1, 1, 7, 0, 1, 1)},
        {"SubFolders 1: the tree", {{"SubFolders", 1}}, without({}, {IDC_SUBFOLDERS}), 50, 50,
         TenValues(f, 50, 50, 1, 1, 1, 7, 0, 1, 1, 1)},
        {"SubFolders 2: only 1 is on", {{"SubFolders", 2}}, all, 50, 50, TenValues(f, 50, 50, 1, 1, 1, 7, 0, 1, 1, 0)},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh configuration folder for each case, so nothing written by the previous one is
        // read. It takes the place of the fixture's `home` here, which is why the file is read
        // back through `config`.
        TempConfigHome config;
        // A fixed folder keeps the expected lists independent of the directory the test runs in.
        reg::SetString(kSettingsKey, "DataPath", f);
        for (const auto& [name, value] : c.stored) Store(name, value);
        Open();
        EXPECT_EQ(Folder()->text().toStdString(), f);
        EXPECT_EQ(CheckedIds(), c.checked);
        EXPECT_EQ(Slider(IDC_SPEED)->value(), c.speed);
        EXPECT_EQ(Slider(IDC_VOLUME)->value(), c.volume);
        Click(IDOK);
        // Values stored before keep their place in the file: compare the sets; the order of the
        // writes is shown by the first start.
        std::vector<std::string> sortedWritten = StoredValues(config), sortedExpected = c.written;
        std::sort(sortedWritten.begin(), sortedWritten.end());
        std::sort(sortedExpected.begin(), sortedExpected.end());
        EXPECT_EQ(sortedWritten, sortedExpected);
    }
}

TEST_F(SettingsDialog, AMistypedValueReadsAsItsDefault)
{
    // The text "30" is not converted to a number: the trackbar stands at the default 50, not at
    // 30. In the same way the dword under DataPath gives way to the working directory.
    reg::SetString(kSettingsKey, "Speed", "30");
    reg::SetDword(kSettingsKey, "DataPath", 5);
    TempDir start;
    ScopedCwd inStart(start.path());
    Open();
    EXPECT_EQ(Slider(IDC_SPEED)->value(), 50);
    EXPECT_EQ(Folder()->text().toStdString(), start.path().string());
}

TEST_F(SettingsDialog, TheUsersChoicesAreWritten)
{
    Open();
    Click(IDC_ORDER_RANDOM);
    Click(IDC_MUSIC_DATE);
    Click(IDC_MOVIE_ACTUAL);
    // The three stop boxes start checked, which is 7; clearing the click box takes away 2 and
    // leaves the 5 expected in the file. The next two clicks turn Sirent on and Repeat off.
    Click(IDC_STOP_CLICK);
    Click(IDC_SILENT);
    Click(IDC_REPEAT);
    // Each group is exclusive on its own: the other groups keep their buttons.
    EXPECT_EQ(CheckedIds(), (std::set<int>{IDC_ORDER_RANDOM, IDC_MUSIC_DATE, IDC_MOVIE_ACTUAL, IDC_STOP_MOUSEMOVE,
                                           IDC_STOP_KEY, IDC_SILENT, IDC_PANEL}));

    // The trackbars move in steps of ten, by line and by page.
    Slider(IDC_SPEED)->setFocus();
    // Speed goes from 50 by one page and one line to 70, Volume from 50 by one line to 40.
    QTest::keyClick(Slider(IDC_SPEED), Qt::Key_PageUp);
    QTest::keyClick(Slider(IDC_SPEED), Qt::Key_Right);
    QTest::keyClick(Slider(IDC_VOLUME), Qt::Key_Left);
    EXPECT_EQ(Slider(IDC_SPEED)->value(), 70);
    EXPECT_EQ(Slider(IDC_VOLUME)->value(), 40);

    // Selecting the text first makes the first key replace the working directory shown there
    // instead of adding to it.
    Folder()->selectAll();
    QTest::keyClicks(Folder(), "/srv/");
    // Japanese text arrives as committed text, not as keys.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("写真"));
    QApplication::sendEvent(Folder(), &typed);
    Click(IDOK);
    EXPECT_EQ(StoredValues(home), TenValues("/srv/写真", 70, 40, 3, 2, 2, 5, 1, 0, 1));
    EXPECT_EQ(dlg->DataPath().toStdString(), "/srv/写真");
}

TEST_F(SettingsDialog, CancelWritesNothing)
{
    // With a single value in the file, any write by Cancel would show, either as a changed Stop or
    // as further names beside it.
    Store("Stop", 3);
    Open();
    Click(IDC_STOP_KEY);
    Click(IDCANCEL);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(StoredValues(home), (std::vector<std::string>{"Stop=dword:3"}));
}

TEST_F(SettingsDialog, PreviewSavesThenStartsTheGlimmoraBesideTheProgramAndStaysOpen)
{
    Open();
    Folder()->setText("/p");
    std::vector<std::string> storedAtStart;
    // Reads the file while the program is being started. Reading it after the click could not tell
    // whether the save came before the launch or after it.
    shell.onStart = [&] { storedAtStart = StoredValues(home); };
    Click(IDC_SILENT);
    Click(IDC_PREVIEW);

    ASSERT_EQ(shell.started.size(), 1u);
    // The expected path is made canonical, so a build directory reached through a symbolic link
    // still compares equal to the path the dialog starts.
    EXPECT_EQ(std::filesystem::path(shell.started[0]),
              std::filesystem::canonical(GLIMMORA_BIN_DIR) / "glimmora");
    EXPECT_EQ(storedAtStart, TenValues("/p", 50, 50, 1, 1, 1, 7, 1, 1, 1));
    EXPECT_TRUE(dlg->isVisible());

    // What Preview saved stays when the dialog is then cancelled.
    Click(IDC_REPEAT);
    Click(IDCANCEL);
    // Repeat was cleared after Preview had stored it as 1, so finding 1 here shows that Cancel
    // neither wrote the later change nor took back the earlier save.
    EXPECT_EQ(StoredValues(home), storedAtStart);
}

// The box writes the autostart entry and starts this session's daemon (a real one, on a private X
// server); cleared, it removes the entry and ends the daemon. The minutes are the daemon's setting.
TEST_F(SettingsDialog, TheIdleStartBoxWritesTheAutostartEntryAndStartsAndStopsTheDaemon)
{
    Xvfb x;
    ASSERT_TRUE(x.ok());
    TempDir runtime;
    // Set before OK starts the daemon, and declared after `runtime` so that the variable is
    // restored before the directory it names is removed.
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().string());
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const std::filesystem::path entry = home.dir() / "autostart/glimmora-daemon.desktop";
    // Looks the field up on each call, because every Open() replaces the dialog and a stored
    // pointer would dangle.
    auto minutes = [this] { return qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_IDLE_MINUTES)); };

    Open();
    EXPECT_FALSE(Button(IDC_IDLE_START)->isChecked());
    EXPECT_EQ(minutes()->text().toStdString(), "10");
    minutes()->clear();
    QTest::keyClicks(minutes(), "25");
    Click(IDC_IDLE_START);
    Click(IDOK);
    ASSERT_EQ(dlg->result(), QDialog::Accepted);

    const std::string glimmora = (std::filesystem::canonical(GLIMMORA_BIN_DIR) / "glimmora").string();
    EXPECT_EQ(ReadWholeFile(entry), idle_start::DesktopEntry(glimmora));
    // The comparison above uses the program's own DesktopEntry for the expected text, so it cannot
    // notice an error inside that function. This line checks the command independently; the
    // newlines on both sides require it to be a whole line.
    EXPECT_NE(ReadWholeFile(entry).find("\nExec=" + glimmora + " --daemon\n"), std::string::npos);
    std::vector<std::string> values = StoredValues(home);
    ASSERT_FALSE(values.empty());
    // IdleMinutes is last because it is written after the other values into a file that did not
    // hold it yet.
    EXPECT_EQ(values.back(), "IdleMinutes=dword:25");
    // The daemon may take a moment to register after OK has returned, so this polls. RunningDaemon
    // gives its process id, or 0 when there is none.
    ASSERT_TRUE(WaitUntil([] { return daemon_lock::RunningDaemon() > 0; })) << "the daemon runs for this session";
    const pid_t daemon = daemon_lock::RunningDaemon();

    // Opened again, the dialog shows what it stored; OK with the box still on keeps the daemon.
    Open();
    EXPECT_TRUE(Button(IDC_IDLE_START)->isChecked());
    EXPECT_EQ(minutes()->text().toStdString(), "25");
    Click(IDOK);
    // Comparing process ids, not just asking whether one runs, shows that the daemon was not ended
    // and started again.
    EXPECT_EQ(daemon_lock::RunningDaemon(), daemon);

    Open();
    Click(IDC_IDLE_START);
    Click(IDOK);
    EXPECT_FALSE(std::filesystem::exists(entry));
    // There is no waiting here, unlike at the start: by the time OK has returned, the daemon must
    // already be gone.
    EXPECT_EQ(daemon_lock::RunningDaemon(), 0) << "the daemon has ended";
}

TEST_F(SettingsDialog, AnUntouchedIdleBoxStoresNoMinutesAndTypedOnesAreHeldToOneToHundredTwenty)
{
    Open();
    Click(IDOK);
    for (const std::string& v : StoredValues(home)) EXPECT_EQ(v.find("IdleMinutes"), std::string::npos) << v;
    EXPECT_FALSE(std::filesystem::exists(home.dir() / "autostart/glimmora-daemon.desktop"));

    // Typed: letters never get in; what is stored lies within 1..120; an empty box keeps what was shown.
    struct Case { const char* typed; const char* stored; };
    // The rows depend on their order, because all of them use the same file. "x7" loses its letter
    // and stores 7, and "121" ends as 120. The empty row then opens with 120 in the field, and
    // that is what it keeps.
    const Case cases[] = {{"x7", "IdleMinutes=dword:7"}, {"121", "IdleMinutes=dword:120"}, {"", "IdleMinutes=dword:120"},
                          {"45", "IdleMinutes=dword:45"}};
    for (const Case& c : cases) {
        Open();
        auto* minutes = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_IDLE_MINUTES));
        minutes->clear();
        QTest::keyClicks(minutes, c.typed);
        Click(IDOK);
        std::vector<std::string> values = StoredValues(home);
        ASSERT_FALSE(values.empty());
        // The first row adds IdleMinutes at the end of the file, and later writes leave it in that
        // place, so back() finds it each time.
        EXPECT_EQ(values.back(), c.stored) << c.typed;
    }
}

TEST_F(SettingsDialog, BrowseOpensAtTheNormalisedFolderAndTakesTheChosenOne)
{
    // The stored folder ends in a separator and the chooser must be given it without one, while
    // the last check of this test shows that the file keeps the text as it was.
    reg::SetString(kSettingsKey, "DataPath", "/home/me/Pictures/");
    Open();
    shell.answer = "/srv/旅行";
    Click(IDC_BROWSE);
    ASSERT_EQ(shell.browsed.size(), 1u);
    EXPECT_EQ(shell.browsed[0].owner, dlg.get());
    EXPECT_EQ(shell.browsed[0].title, "グリモーラ設定");
    EXPECT_EQ(shell.browsed[0].start, "/home/me/Pictures");
    EXPECT_EQ(Folder()->text().toStdString(), "/srv/旅行");
    EXPECT_EQ(dlg->DataPath().toStdString(), "/srv/旅行");

    // Cancelling the chooser leaves the folder as it was; the root keeps its separator.
    Folder()->setText("/");
    shell.answer.reset();
    Click(IDC_BROWSE);
    ASSERT_EQ(shell.browsed.size(), 2u);
    EXPECT_EQ(shell.browsed[1].start, "/");
    EXPECT_EQ(Folder()->text().toStdString(), "/");
    // Browsing stores nothing.
    EXPECT_EQ(StoredValues(home), (std::vector<std::string>{"DataPath=\"/home/me/Pictures/\""}));
}

TEST_F(SettingsDialog, TheHomePageButtonOpensTheAddressAndStoresNothing)
{
    Open();
    Click(IDC_HOMEPAGE);
    ASSERT_EQ(shell.opened.size(), 1u);
    // The address is fixed when the program is built, so a given build runs only one of the two
    // branches.
    if (HomePageUrl[0] != '\0') {
        EXPECT_EQ(shell.opened[0], HomePageUrl);
    } else {
        // No address built in: the "About" section of the guide beside the program, which exists.
        QUrl guide(QString::fromStdString(shell.opened[0]));
        EXPECT_TRUE(guide.isLocalFile()) << shell.opened[0];
        EXPECT_EQ(guide.fragment(), "about");
        // toLocalFile leaves out the fragment and gives the plain path. Reading the file makes
        // sure that the heading "about" points to is really there.
        std::string text = ReadWholeFile(guide.toLocalFile().toStdString());
        EXPECT_NE(text.find("\n## About\n"), std::string::npos) << shell.opened[0];
    }
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(shell.started.empty());
    EXPECT_FALSE(std::filesystem::exists(home.SettingsFile()));
}

TEST_F(SettingsDialog, HelpOpensTheGuideOnceAndItClosesWithTheDialog)
{
    Open();
    Click(ID_HELP);
    QTextBrowser* guide = app.Help().Window();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    QString text = guide->toPlainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("画像ファイルの場所")));
    EXPECT_TRUE(text.contains("Where the settings are kept"));

    // The guide is a window of its own and may have become the active one, so the dialog is
    // activated again before it gets the key.
    dlg->activateWindow();
    QTest::keyClick(dlg.get(), Qt::Key_F1);
    // The same pointer means that F1 reused the open guide and did not make a second one.
    EXPECT_EQ(app.Help().Window(), guide);

    Click(IDOK);
    EXPECT_EQ(app.Help().Window(), nullptr);
}

// One version: what each program's --version says is what the dialog's version line and the
// version box show.
TEST_F(SettingsDialog, TheVersionLinesSayWhatEveryProgramsVersionOptionSays)
{
    // Runs the built program without DISPLAY, so --version has to answer without an X server. It
    // takes off the name in front and the newline at the end: "tavindo 1.0\n" would give "1.0".
    // Output of another form is reported and returned whole, and the comparisons below still run.
    auto versionOf = [](const std::string& program) {
        std::string out;
        if (FILE* f = ::popen(("env -u DISPLAY " + std::string(GLIMMORA_BIN_DIR) + "/" + program + " --version").c_str(), "r")) {
            char buffer[128];
            while (std::fgets(buffer, sizeof buffer, f)) out += buffer;
            ::pclose(f);
        }
        const std::string prefix = program + " ";
        EXPECT_TRUE(out.starts_with(prefix) && out.ends_with("\n")) << program << ": " << out;
        return out.starts_with(prefix) ? out.substr(prefix.size(), out.size() - prefix.size() - 1) : out;
    };
    const std::string version = versionOf("tavindo");
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(versionOf("glimmora"), version);
    EXPECT_EQ(versionOf("mpadec"), version);

    Open();
    QStringList texts;
    for (QLabel* label : dlg->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromStdString("Glimmora Version " + version + "  Copyright (C) Kesmaro")))
        << texts.join('|').toStdString();
    // The box is never shown; its labels have their text as soon as it is constructed.
    CAboutDlg about(dlg.get());
    QStringList aboutTexts;
    for (QLabel* label : about.findChildren<QLabel*>()) aboutTexts << label->text();
    EXPECT_TRUE(aboutTexts.contains(QString::fromStdString("Tavindo Version " + version))) << aboutTexts.join('|').toStdString();
}

TEST_F(SettingsDialog, TheWindowMenuOpensTheVersionBox)
{
    Open();
    // The unique_ptr deletes the menu, so the test owns what CreateWindowMenu returns.
    std::unique_ptr<QMenu> menu(dlg->CreateWindowMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Tavindo のﾊﾞｰｼﾞｮﾝ情報(&A)...");
    EXPECT_EQ(menu->actions()[0]->data().toInt(), IDM_ABOUTBOX);

    // The low four bits of a window-menu command carry no meaning.
    QStringList texts;
    QString title;
    // Queued first, because OnSysCommand comes back only after the box has closed. The title and
    // the texts are copied out for the checks that follow, when the box is no longer there to ask.
    OnNextModal([&](QWidget* modal) {
        auto* about = dynamic_cast<CAboutDlg*>(modal);
        ASSERT_NE(about, nullptr);
        title = about->windowTitle();
        for (QLabel* label : about->findChildren<QLabel*>()) texts << label->text();
        QPushButton* ok = about->findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        ok->click();
    });
    dlg->OnSysCommand(IDM_ABOUTBOX | 0x3);
    EXPECT_EQ(title.toStdString(), "Tavindoのﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_TRUE(texts.contains("Tavindo Version " GLIMMORA_VERSION));

    // Starts as true so that the test also fails if the check never runs. No modal loop is
    // expected for this command, so processEvents below has to fire the timer.
    bool opened = true;
    OnNextModal([&](QWidget* modal) { opened = modal != nullptr; });
    dlg->OnSysCommand(0x20);
    QApplication::processEvents();
    EXPECT_FALSE(opened);
}

TEST_F(SettingsDialog, TheContextMenuReachesTheVersionBox)
{
    Open();
    bool aboutShown = false;
    // The popup menu blocks sendEvent, so its keys come from a timer that fires inside the menu's
    // loop. The check for the version box must be queued before Return is sent, because that key
    // opens the box and blocks in turn.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        OnNextModal([&](QWidget* modal) { aboutShown = dynamic_cast<CAboutDlg*>(modal) != nullptr; });
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QPoint inside(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, dlg->mapToGlobal(inside));
    QApplication::sendEvent(dlg.get(), &event);
    EXPECT_TRUE(aboutShown);
}

TEST_F(SettingsDialog, AFailedSaveIsReportedAndNothingCloses)
{
    Open();
    // A configuration "folder" that is a plain file: no settings file can be made below it.
    TempDir blocked;
    // Set after Open(), so the dialog has loaded as usual and only the saving fails.
    ScopedEnv env("XDG_CONFIG_HOME", blocked.Write("not-a-folder", "x").string());
    for (int button : {IDOK, IDC_PREVIEW}) {
        QString message;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            message = box->text();
            // Closes the message box from inside its own loop; until then the click on the
            // dialog's button does not return.
            box->button(QMessageBox::Ok)->click();
        });
        Click(button);
        EXPECT_TRUE(message.startsWith(QString::fromUtf8("設定を保存できませんでした。"))) << button;
        EXPECT_TRUE(dlg->isVisible()) << button;
    }
    // Preview must give up when the save fails, without starting the program on settings that were
    // not stored.
    EXPECT_TRUE(shell.started.empty());
}

// The dialog as the template lays it out, in pixels of its own font.
TEST_F(SettingsDialog, ControlsFollowTheTemplateInKindTextPlaceAndTabOrder)
{
    Open();
    EXPECT_EQ(dlg->windowTitle().toStdString(), "グリモーラ設定");
    // QFontInfo reports the font really in use, not the one asked for, so this fails where
    // IPAPGothic is not installed.
    EXPECT_EQ(QFontInfo(dlg->font()).family().toStdString(), "IPAPGothic");
    EXPECT_EQ(QFontInfo(dlg->font()).pointSize(), 9);
    // Template sizes count quarters of the font's base width and eighths of its base height. With
    // units of 8 by 16, for example, 355 by 282 becomes 710 by 564 pixels.
    const DialogBaseUnits units = BaseUnitsOf(dlg->font());
    ASSERT_GT(units.cx, 0);
    ASSERT_GT(units.cy, 0);
    EXPECT_EQ(dlg->size(), QSize(MulDiv(355, units.cx, 4), MulDiv(282, units.cy, 8)));

    std::vector<const QWidget*> controls;
    // Only widgets carrying a controlId were made from the template; the property keeps out helper
    // widgets that Qt may add. Group boxes are siblings of the controls they surround, so the
    // direct children are enough.
    for (QWidget* w : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property("controlId").isValid()) controls.push_back(w);
    ASSERT_EQ(controls.size(), kSettingsTemplate.controls.size());

    int defaults = 0;
    for (const ControlTemplate& c : kSettingsTemplate.controls) {
        SCOPED_TRACE(c.text);
        // The version line carries the program's version in place of "%1".
        const QString text = QString::fromUtf8(c.text).replace("%1", GLIMMORA_VERSION);
        // The control made for this template entry, by id or (for static ones) by text.
        const QWidget* w = c.id != IDC_STATIC ? dlg->GetDlgItem(c.id) : nullptr;
        // Runs only for static entries, as a control found by id ends it at once. It takes the
        // first label or group with the text, so two static entries with the same text would both
        // be compared with the first one's place.
        for (const QWidget* candidate : controls) {
            if (w) break;
            auto* label = qobject_cast<const QLabel*>(candidate);
            auto* group = qobject_cast<const QGroupBox*>(candidate);
            if ((label && label->text() == text) || (group && group->title() == text))
                w = candidate;
        }
        ASSERT_NE(w, nullptr);
        PixelRect r = MapDialogRect(c.rect, units);
        EXPECT_EQ(w->geometry(), QRect(r.x, r.y, r.width, r.height));
        switch (c.kind) {
        case ControlKind::DefPushButton:
        case ControlKind::PushButton: {
            auto* b = qobject_cast<const QPushButton*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), text);
            // Adds 1 for each default button; the total is checked after the loop.
            defaults += b->isDefault();
            break;
        }
        case ControlKind::Edit: EXPECT_NE(qobject_cast<const QLineEdit*>(w), nullptr); break;
        case ControlKind::Static: EXPECT_NE(qobject_cast<const QLabel*>(w), nullptr); break;
        case ControlKind::GroupBox: EXPECT_NE(qobject_cast<const QGroupBox*>(w), nullptr); break;
        case ControlKind::Trackbar: {
            auto* s = qobject_cast<const QSlider*>(w);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->orientation(), Qt::Horizontal);
            EXPECT_EQ(s->minimum(), 0);
            EXPECT_EQ(s->maximum(), 100);
            EXPECT_EQ(s->pageStep(), 10);
            EXPECT_EQ(s->singleStep(), 10);
            break;
        }
        case ControlKind::RadioButton: {
            auto* b = qobject_cast<const QRadioButton*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), text);
            break;
        }
        case ControlKind::CheckBox: {
            auto* b = qobject_cast<const QCheckBox*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), text);
            break;
        }
        case ControlKind::Icon: ADD_FAILURE() << "no icon in this dialog"; break;
        }
    }
    // OK alone is what Enter presses.
    EXPECT_EQ(defaults, 1);
    EXPECT_TRUE(qobject_cast<QPushButton*>(dlg->GetDlgItem(IDOK))->isDefault());
    // The loop compares the dialog with its own table, so a wrong number in the table would pass
    // there. The position written out here ties OK to a fixed value: 285 units are 570 pixels when
    // the base width is 8.
    EXPECT_EQ(MapDialogRect({285, 172, 54, 14}, units).x, dlg->GetDlgItem(IDOK)->x());

    // Tab visits the controls in template order; a radio group is one stop, at its checked button.
    const std::vector<int> tabStops = {IDOK,           IDCANCEL,       ID_HELP,         IDC_FOLDER, IDC_BROWSE,
                                       IDC_SUBFOLDERS,
                                       IDC_SPEED,      IDC_ORDER_NAME, IDC_MUSIC_NAME,  IDC_MOVIE_FULL,
                                       IDC_VOLUME,     IDC_REPEAT,     IDC_SILENT,      IDC_PANEL,
                                       IDC_STOP_MOUSEMOVE, IDC_STOP_CLICK, IDC_STOP_KEY, IDC_HOMEPAGE,
                                       IDC_PREVIEW,    IDC_IDLE_START, IDC_IDLE_MINUTES, IDOK};
    // Without an active window there is no focus widget, and the loop below asks for it at each
    // step.
    dlg->activateWindow();
    dlg->GetDlgItem(IDOK)->setFocus();
    std::vector<int> visited;
    for (std::size_t i = 0; i < tabStops.size(); ++i) {
        // Recorded before Tab is pressed, so the first entry is the starting control itself.
        visited.push_back(ControlId(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, tabStops);

    // Within a group the arrow keys move to the next button and choose it.
    dlg->GetDlgItem(IDC_MUSIC_NAME)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(ControlId(QApplication::focusWidget()), IDC_MUSIC_DATE);
    EXPECT_TRUE(Button(IDC_MUSIC_DATE)->isChecked());
    // The picture order keeps its button, so the arrow key stayed within the music group.
    EXPECT_TRUE(Button(IDC_ORDER_NAME)->isChecked());
}

TEST(VersionBox, FollowsItsTemplate)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle().toStdString(), "Tavindoのﾊﾞｰｼﾞｮﾝ情報");
    const DialogBaseUnits units = BaseUnitsOf(about.font());
    EXPECT_EQ(about.size(), QSize(MulDiv(235, units.cx, 4), MulDiv(55, units.cy, 8)));
    QStringList texts;
    const QLabel* icon = nullptr;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        // The icon is a label too, told apart by its pixmap; the other labels give their texts.
        if (!label->pixmap().isNull()) icon = label;
        else texts << label->text();
    }
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pos(), QPoint(MulDiv(11, units.cx, 4), MulDiv(17, units.cy, 8)));
    // The icon's place is scaled with the font, but its size is a fixed number of pixels.
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    EXPECT_TRUE(texts.contains("Tavindo Version " GLIMMORA_VERSION));
    QPushButton* ok = about.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), QRect(MulDiv(178, units.cx, 4), MulDiv(19, units.cy, 8), MulDiv(50, units.cx, 4),
                                    MulDiv(14, units.cy, 8)));
    // Opened with show(), which does not block, so the click can follow directly without a queued
    // callback.
    about.show();
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(TavindoLanguage, EachLocaleGetsJapaneseOrEnglishWithQtsOwnTextsToMatch)
{
    struct Case {
        QLocale locale;
        const char* code;
        const char* title;
        const char* cancel;
    };
    // The C locale gets Japanese, the language of the source texts, while German and French, which
    // have no texts of their own here, get English.
    const Case cases[] = {
        {QLocale(QLocale::Japanese, QLocale::Japan), "ja", "グリモーラ設定", "キャンセル"},
        {QLocale::c(), "ja", "グリモーラ設定", "キャンセル"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "en", "Glimmora Settings", "Cancel"},
        {QLocale(QLocale::German, QLocale::Germany), "en", "Glimmora Settings", "Cancel"},
        {QLocale(QLocale::French, QLocale::France), "en", "Glimmora Settings", "Cancel"},
    };
    TempConfigHome home;
    RecordingShell shell;
    CTavindoApp app(shell);
    app.SetRegistryKey("Kesmaro");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Must exist before the button box and the dialog, which take their texts while being
        // constructed. It goes at the end of each round, so the next locale starts from the source
        // texts.
        language::UserLanguage language(c.locale);
        EXPECT_EQ(language.Code().toStdString(), c.code);
        // A missing Qt translation matters only for Japanese, since Qt's own texts are English to
        // begin with.
        EXPECT_TRUE(language.QtTextsLoaded() || std::string(c.code) == "en") << "qtbase_ja.qm missing (qt6-translations-l10n)";
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().toStdString(), c.cancel);
        CSettingsDlg dlg(app);
        EXPECT_EQ(dlg.windowTitle().toStdString(), c.title);
        // The folder chooser is titled as the dialog is, in the same language.
        dlg.OnBrowse();
        ASSERT_FALSE(shell.browsed.empty());
        // The one shell collects the calls of all rounds, so back() is the call just made. Its
        // `answer` is empty, which the dialog takes as a cancelled chooser.
        EXPECT_EQ(shell.browsed.back().title, c.title);
    }
    // Gone with the object: the source texts again.
    CSettingsDlg dlg(app);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "グリモーラ設定");
}

}  // namespace
