#pragma once
// What the private desktop sessions of the tests share (mutter_session.h, kwin_session.h): a
// runtime folder that belongs to the unprivileged user "nobody", a client runtime folder of the
// test's own, the command prefix that runs a program as nobody, and a session bus of its own.

#include "pipewire.h"  // SpawnWithEnv
#include "temp_dir.h"
#include "wait_until.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct NobodySession {
    std::filesystem::path runtime;       // nobody's, 0700
    std::vector<std::string> asNobody;   // setpriv ... before a program's argv
    std::string busAddress;              // the session bus, once StartBus has run
    pid_t bus = -1;

    // Lays out `dir`; an error text, or empty.
    std::string Prepare(const TempDir& dir)
    {
        if (dir.path().empty()) return "no temporary folder";
        passwd* user = ::getpwnam("nobody");
        if (!user) return "no user nobody";
        ::chmod(dir.path().c_str(), 0755);
        runtime = dir / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(dir / "client-runtime");
        ::chmod((dir / "client-runtime").c_str(), 0700);
        if (::chown(runtime.c_str(), user->pw_uid, user->pw_gid) != 0) return "cannot hand the runtime folder over";
        ::chmod(runtime.c_str(), 0700);
        asNobody = {"setpriv", "--reuid=" + std::to_string(user->pw_uid), "--regid=" + std::to_string(user->pw_gid),
                    "--clear-groups"};
        busAddress = "unix:path=" + (runtime / "bus").string();
        return {};
    }

    // Writes the configuration of a bus of `type` ("session" or "system") listening on `address`
    // with the session bus's usual rules, which any user may use (the tests run as root, their
    // servers as nobody); returns its path.
    std::filesystem::path OpenBusConfig(const TempDir& dir, const std::string& type, const std::string& address) const
    {
        const std::filesystem::path config = dir.Write(
            type + "-bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n  <type>" + type + "</type>\n  <listen>" + address + "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        ::chmod(config.c_str(), 0644);
        return config;
    }

    // Starts dbus-daemon as nobody with `options` (a configuration or --session --address=...),
    // listening on runtime/bus; an error text, or empty.
    std::string StartBus(const TempDir& dir, const std::vector<std::string>& options, const std::vector<std::string>& env)
    {
        std::vector<std::string> argv = asNobody;
        for (const char* a : {"dbus-daemon", "--nofork", "--nopidfile"}) argv.push_back(a);
        argv.insert(argv.end(), options.begin(), options.end());
        bus = SpawnWithEnv(argv, env, dir / "bus.log");
        if (bus <= 0 || !WaitUntil([&] { return std::filesystem::exists(runtime / "bus"); }, std::chrono::seconds(10)))
            return "the session bus did not start: " + ReadWholeFile(dir / "bus.log");
        return {};
    }
};

}  // namespace testing_support
