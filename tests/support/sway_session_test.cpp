// The headless sway that the Wayland tests share: it comes up as an unprivileged user with the
// outputs asked for, and its screenshot, key and pointer tools reach it from this process.

#include "sway_session.h"

#include <gtest/gtest.h>

#include <QImage>

using testing_support::SwaySession;
using testing_support::VirtualPointer;

TEST(SwaySession, ComesUpWithBothOutputsAndTheToolsReachIt)
{
    SwaySession sway;
    ASSERT_TRUE(sway.ok()) << sway.error();
    for (const auto& output : sway.outputs()) {
        const auto png = sway.folder() / (output.name + ".png");
        ASSERT_TRUE(sway.Screenshot(output.name, png)) << output.name;
        QImage shot(QString::fromStdString(png.string()));
        EXPECT_EQ(shot.size(), QSize(output.width, output.height)) << output.name;
        // The empty desktop: even, and not black (a show's black must be told from it).
        const QRgb middle = shot.pixel(output.width / 2, output.height / 2);
        EXPECT_EQ(middle, shot.pixel(1, 1)) << output.name;
        EXPECT_GT(qGray(middle), 30) << output.name;
    }
    EXPECT_NE(sway.Query("get_outputs").find("HEADLESS-2"), std::string::npos);

    VirtualPointer pointer(sway);
    ASSERT_TRUE(pointer.ok());
    EXPECT_TRUE(pointer.MoveTo(100, 100, 1440, 600));
    EXPECT_TRUE(pointer.Move(5, 5));
    EXPECT_TRUE(pointer.Click());
    // The seat has a pointer now, and takes keys from wtype.
    EXPECT_NE(sway.Query("get_seats").find("pointer"), std::string::npos);
    EXPECT_TRUE(sway.Keys({"-k", "Escape"}));

    // Stopped by its pid: the socket goes with it.
    const pid_t pid = sway.pid();
    sway.Stop();
    EXPECT_NE(::kill(pid, 0), 0);
}
