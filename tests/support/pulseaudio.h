#pragma once
// A private PulseAudio server for one test: the real pulseaudio daemon, unpacked by scripts/setup
// into a folder of its own (Debian's package cannot be installed beside PipeWire's ALSA plugin),
// with one null sink as its default output, in a private runtime folder. Clients reach it through
// Env() (the pulse protocol, and ALSA's "pulse" plugin); what reached the sink is recorded from its
// monitor with MonitorRecording, as for PipeWireServer. Started and stopped by its pid.

#include "pipewire.h"

#ifndef GLIMMORA_PULSEAUDIO_DIR
#define GLIMMORA_PULSEAUDIO_DIR "/opt/glimmora-pulseaudio"
#endif

namespace testing_support {

class PulseAudioServer {
public:
    static constexpr const char* kSink = PipeWireServer::kSink;

    PulseAudioServer()
    {
        m_error = Start();
        m_ok = m_error.empty();
    }
    ~PulseAudioServer() { StopChild(m_daemon); }
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    bool ok() const { return m_ok; }
    std::string error() const { return m_error + "\n" + ReadWholeFile(m_log); }
    const std::vector<std::string>& Env() const { return m_env; }

    std::string Pactl(const std::string& arguments) const
    {
        std::string set;
        for (const std::string& e : m_env)
            if (e.find('=') != std::string::npos) set += "'" + e + "' ";
        return RunCapture("env -u PULSE_SERVER " + set + "pactl " + arguments + " 2>/dev/null");
    }

private:
    std::string Start()
    {
        const std::filesystem::path root = GLIMMORA_PULSEAUDIO_DIR;
        const std::filesystem::path daemon = root / "usr/bin/pulseaudio";
        if (!std::filesystem::exists(daemon)) return "no PulseAudio in " + root.string() + " (scripts/setup unpacks it)";
        std::filesystem::path modules;
        for (const auto& entry : std::filesystem::directory_iterator(root / "usr/lib"))
            if (entry.path().filename().string().starts_with("pulse-")) modules = entry.path() / "modules";
        if (modules.empty()) return "no PulseAudio modules in " + root.string();

        const std::filesystem::path dir = m_dir.path();
        if (dir.empty()) return "no temporary folder";
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        m_log = dir / "pulseaudio.log";
        m_env = {"XDG_RUNTIME_DIR=" + dir.string(), "PULSE_RUNTIME_PATH=" + (dir / "pulse").string(), "PULSE_SERVER",
                 "PIPEWIRE_REMOTE", "PULSE_COOKIE=" + (dir / "cookie").string()};
        std::vector<std::string> serverEnv = m_env;
        serverEnv.insert(serverEnv.end(),
                         {"HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                          "PULSE_STATE_PATH=" + (dir / "state").string(), "DISPLAY", "WAYLAND_DISPLAY",
                          "DBUS_SESSION_BUS_ADDRESS",
                          "LD_LIBRARY_PATH=" + (root / "usr/lib/x86_64-linux-gnu/pulseaudio").string() + ":" + modules.string()});
        // No configuration files: the modules on the command line are the whole server.
        m_daemon = SpawnWithEnv({daemon.string(), "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--system=no", "--disable-shm=yes", "--log-target=stderr",
                                 "--dl-search-path=" + modules.string(), "-L", "module-native-protocol-unix",
                                 "-L", "module-null-sink sink_name=" + std::string(kSink) +
                                           " rate=48000 channels=2 sink_properties=device.description=GlimmoraTest"},
                                serverEnv, m_log);
        if (!WaitUntil([&] { return Pactl("get-default-sink") == kSink; })) return "pulseaudio did not start";
        return {};
    }

    TempDir m_dir;
    std::filesystem::path m_log;
    std::vector<std::string> m_env;
    pid_t m_daemon = -1;
    bool m_ok = false;
    std::string m_error;
};

}  // namespace testing_support
