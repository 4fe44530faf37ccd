// The autostart entry: where it goes and how its Exec line quotes the program's path.
#include "settings_app/idle_start.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Returns the value of the Exec key, or an empty string if there is none. The newline in the
// search text ties the match to the start of a line, so a key such as TryExec is not taken for it;
// the 6 skips that newline and "Exec=".
std::string ExecLine(const std::string& entry)
{
    std::size_t at = entry.find("\nExec=");
    if (at == std::string::npos) return {};
    return entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
}

// Inside quotes, a quote, dollar or backslash first gets a backslash, then every backslash is
// doubled because the value is itself an escaped string: one backslash in the path ends up as
// four. A percent sign is doubled without needing quotes.
TEST(IdleStart, TheExecLineQuotesThePathAsDesktopEntriesAsk)
{
    struct Case { const char* path; const char* exec; };
    const Case cases[] = {
        {"/usr/bin/glimmora", "/usr/bin/glimmora --daemon"},
        {"/opt/My Apps/glimmora", "\"/opt/My Apps/glimmora\" --daemon"},
        {"/home/me/100%/glimmora", "/home/me/100%%/glimmora --daemon"},
        {"/home/me/a\"b/glimmora", "\"/home/me/a\\\\\"b/glimmora\" --daemon"},
        {"/home/me/$x/glimmora", "\"/home/me/\\\\$x/glimmora\" --daemon"},
        {"/home/me/a\\b/glimmora", "\"/home/me/a\\\\\\\\b/glimmora\" --daemon"},
        {"/home/me/写真/glimmora", "/home/me/写真/glimmora --daemon"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExecLine(idle_start::DesktopEntry(c.path)), c.exec) << c.path;
}

TEST(IdleStart, TheEntryLivesInTheUsersAutostartFolderAndComesAndGoes)
{
    TempDir home;
    {
        // Without XDG_CONFIG_HOME the entry goes under .config in HOME. The block limits both
        // overrides to this one check.
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv homeEnv("HOME", home.path().string());
        EXPECT_EQ(idle_start::AutostartFile(), home / ".config/autostart/glimmora-daemon.desktop");
    }
    TempConfigHome config;
    EXPECT_EQ(idle_start::AutostartFile(), config.dir() / "autostart/glimmora-daemon.desktop");
    EXPECT_FALSE(idle_start::AutostartEnabled());
    ASSERT_TRUE(idle_start::WriteAutostart("/usr/bin/glimmora"));
    EXPECT_TRUE(idle_start::AutostartEnabled());
    EXPECT_EQ(ReadWholeFile(idle_start::AutostartFile()), idle_start::DesktopEntry("/usr/bin/glimmora"));
    ASSERT_TRUE(idle_start::RemoveAutostart());
    EXPECT_FALSE(idle_start::AutostartEnabled());
    EXPECT_TRUE(idle_start::RemoveAutostart()) << "removing what is not there is no failure";
}

}  // namespace
