// vuzazuz edit as a launcher starts it: standard error goes nowhere anyone looks, so what goes wrong
// comes up in a box on the display as well, and still reaches standard error and the exit status.
// On the real X display only (the offscreen platform has no screen for the box): the program runs
// as a process of its own, the test finds its box among the window manager's windows, takes a
// picture of it and closes it as the user would.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qt/QtTestSupport.h"
#include "support/TempDir.h"

namespace vuzazuz::testing {
namespace {

xcb_connection_t* Connection() {
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t Atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            Connection(),
            xcb_intern_atom(Connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The 32-bit values of a window's property.
std::vector<std::uint32_t> Property(xcb_window_t window, const char* name, xcb_atom_t type) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(Connection(),
                               xcb_get_property(Connection(), 0, window, Atom(name), type, 0, 1024), nullptr),
        &std::free);
    if (reply == nullptr || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// A window of the process that the window manager manages.
std::optional<xcb_window_t> WindowOf(qint64 pid) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
    for (const std::uint32_t window : Property(root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        const std::vector<std::uint32_t> owner = Property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        if (!owner.empty() && owner.front() == static_cast<std::uint32_t>(pid)) {
            return window;
        }
    }
    return std::nullopt;
}

// What the window manager's close button sends.
void AskToClose(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom("WM_PROTOCOLS");
    message.data.data32[0] = Atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(Connection(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(Connection());
}

TEST(WindowsProgramOnDisplay, ErrorsOfAnEditStartedFromALauncherComeUpInABox) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "about a real display: the offscreen platform has no screen for the box";
    }
    TempDir dir;
    const std::string broken = dir.File("Reports#Sales.vav");
    {
        std::ofstream notes(broken);
        for (int i = 0; i < 20; ++i) {
            notes << "These are plain notes, not an exchange file at all.\n";
        }
    }
    const struct {
        const char* what;
        QStringList args;
        const char* said;
    } cases[] = {
        {"a file that does not read",
         {"edit", QString::fromStdString(broken)},
         "Reports#Sales.vav: Invalid file format. (wrong key, or not an exchange file)"},
        {"a directory that is not there",
         {"edit", QString::fromStdString(dir.File("gone/x.vav"))},
         "gone/x.vav\" does not exist"},
    };
    for (const auto& c : cases) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("QT_SCALE_FACTOR");
        program.setProcessEnvironment(env);
        // Standard error is a pipe, as a launcher's is (or leads nowhere at all).
        program.start(QStringLiteral(VUZAZUZ_BINARY_DIR "/vuzazuz"), c.args);
        ASSERT_TRUE(program.waitForStarted()) << c.what;
        std::optional<xcb_window_t> box;
        QElapsedTimer waited;
        waited.start();
        while (!box && program.state() != QProcess::NotRunning && waited.elapsed() < 20000) {
            QTest::qWait(50);
            box = WindowOf(program.processId());
        }
        ASSERT_TRUE(box.has_value()) << c.what << ": no box came up; standard error: "
                                     << program.readAllStandardError().toStdString();
        QTest::qWait(300);  // painted
        const QImage picture = QGuiApplication::primaryScreen()->grabWindow(*box).toImage();
        EXPECT_GT(picture.width(), 100) << c.what;
        EXPECT_TRUE(picture.save(Artifact(QString("windows-program-error-%1.png").arg(&c - cases))));
        AskToClose(*box);
        ASSERT_TRUE(program.waitForFinished(20000)) << c.what;
        // A file that cannot be used is a failure of the operation (see the exit-status table).
        EXPECT_EQ(program.exitCode(), 1) << c.what;
        const std::string err = program.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
    }
}

}  // namespace
}  // namespace vuzazuz::testing
