// The desktop's shell services: a started program gets no argument and the caller's directory,
// a program that cannot start is reported, and the folder chooser opens where it is asked to.
#include "platform/shell/shell.h"
#include "tests/settings_app/settings_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace testing_support;
using platform::shell::SystemShell;

namespace {

// Waits for a file another process writes (renamed into place whole), up to a deadline.
bool WaitForFile(const std::filesystem::path& file)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(file)) {
        // Existence is tested again after each sleep and before the deadline, so a file that
        // appears during the last 10 ms pause still counts.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(SystemShell, StartsTheProgramWithoutArgumentsInTheCallersDirectory)
{
    TempDir bin, cwd;
    // The script writes to a temporary name and then renames it, because WaitForFile checks only
    // that the file exists: redirecting straight to probe.out could expose it while still empty.
    // Building both names from $0 puts them beside the script, not in the directory under test.
    std::filesystem::path probe = bin.Write("probe", "#!/bin/sh\n"
                                                     "echo \"$#|$(pwd)\" > \"$0.tmp\"\n"
                                                     "mv \"$0.tmp\" \"$0.out\"\n");
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
    {
        // The scope ends before the wait below, so the program must have its working directory by
        // the time StartProgram returns.
        tavindo_test::ScopedCwd inCwd(cwd.path());
        EXPECT_TRUE(SystemShell().StartProgram(probe.string()));
    }
    ASSERT_TRUE(WaitForFile(bin / "probe.out"));
    // "0" is the script's argument count, and the newline comes from echo.
    EXPECT_EQ(ReadWholeFile(bin / "probe.out"), "0|" + cwd.path().string() + "\n");
}

TEST(SystemShell, AProgramThatCannotStartIsReported)
{
    TempDir bin;
    std::filesystem::path plain = bin.Write("not-executable", "#!/bin/sh\n");
    EXPECT_FALSE(SystemShell().StartProgram((bin / "absent").string()));
    // This file exists but was never given execute permission, unlike the probe above.
    EXPECT_FALSE(SystemShell().StartProgram(plain.string()));
}

TEST(SystemShell, AProgramBesideSelfIsLookedForInTheExecutablesFolder)
{
    TempDir elsewhere;
    // Moving away from the executable's folder makes a lookup based on the current directory give
    // a different path.
    tavindo_test::ScopedCwd inElsewhere(elsewhere.path());
    EXPECT_EQ(std::filesystem::path(platform::shell::ProgramBesideSelf("glimmora")),
              std::filesystem::canonical(GLIMMORA_BIN_DIR) / "glimmora");
}

TEST(SystemShell, TheFolderChooserOpensAtTheStartFolderAndReturnsTheChoice)
{
    TempDir root;
    std::filesystem::create_directories(root / "写真" / "旅行");
    const std::string start = (root / "写真").string();

    QString title, openedAt;
    // ChooseFolder blocks until the dialog closes, so the steps that drive it are queued first and
    // run from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        title = chooser->windowTitle();
        openedAt = chooser->directory().absolutePath();
        chooser->selectFile(QString::fromStdString((root / "写真" / "旅行").string()));
        // QFileDialog redeclares accept() as protected; through QDialog it is public, and the
        // virtual call still reaches the file dialog's version.
        static_cast<QDialog*>(chooser)->accept();  // as the dialog's own button does
    });
    std::optional<std::string> chosen = SystemShell().ChooseFolder(nullptr, "グリモーラ設定", start);
    EXPECT_EQ(title.toStdString(), "グリモーラ設定");
    EXPECT_EQ(openedAt.toStdString(), start);
    EXPECT_EQ(chosen, (root / "写真" / "旅行").string());

    QTimer::singleShot(0, [] {
        if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) chooser->reject();
    });
    // Cancelling gives no value, not the start folder.
    EXPECT_EQ(SystemShell().ChooseFolder(nullptr, "グリモーラ設定", start), std::nullopt);
}

}  // namespace
