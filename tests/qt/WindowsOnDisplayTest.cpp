// Every window of the system as it sits on the display the run uses (offscreen, or a real X server
// with a window manager, at scale 1 and 2), under the light palette and a dark one: shown once and
// kept shown (its widget and, on X, its X window), showing its own pixels and not one colour, idle
// while nothing happens (no repaint or window-state loop, little CPU time), every text readable on
// its background, every push button's caption whole, and the program's icon on it. A picture of
// each window, as the display shows it, goes to the build tree's artifacts folder.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "apps/explorer/ExplorerWindow.h"
#include "apps/explorer/ImportPreview.h"
#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "editors/ExchangeFileEditor.h"
#include "editors/TemplateEditor.h"
#include "host/Runs.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/qt/QtWidgetset.h"
#include "qt/QtTestSupport.h"

namespace vuzazuz::testing {
namespace {

// A loop shows many times more in a second than a text caret's blinking does.
constexpr int kIdlePaints = 8;
// Counted in processor time over the one second Observe watches, so 0.2 is a fifth of one core; a
// loop that never sleeps would use close to 1.0.
constexpr double kIdleCpuSeconds = 0.2;

// Processor time of the whole process, summed over its threads, not wall-clock time. Only the
// difference of two readings says anything: 3.10 before and 3.15 after means 0.05 seconds of work
// in between.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Guards every X-only check below. On another platform there is no X connection to ask, so
// NetWmIconLength may be called only when this is true.
bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The number of 32-bit values in the X window's _NET_WM_ICON: what the window manager and the task
// bar show as its icon (each image is its width, its height and the pixels).
std::uint32_t NetWmIconLength(WId window) {
    // Null unless the platform plugin is xcb, hence the OnX11 check in the caller.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const char name[] = "_NET_WM_ICON";
    // The 1 means "only if it exists": the atom is not created by asking, and XCB_ATOM_NONE comes
    // back when nobody has interned it. The length leaves out the terminating zero. Replies are
    // allocated with malloc, so they are released with free, not delete.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr),
        &std::free);
    if (atom == nullptr || atom->atom == XCB_ATOM_NONE) {
        return 0;
    }
    // Asking for zero values transfers no pixels; the server still reports in bytes_after how much
    // of the property was left unread, which here is all of it.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, static_cast<xcb_window_t>(window), atom->atom,
                                                XCB_ATOM_CARDINAL, 0, 0),
                               nullptr),
        &std::free);
    // Bytes to 32-bit values: one 16 by 16 image is 2 + 256 = 258 values, or 1032 bytes. A window
    // without the property has nothing left over and gives 0, as does a failed request.
    return property == nullptr ? 0 : property->bytes_after / 4;
}

// What happens to the program's windows: shows and hides of top-level widgets, paints inside them
// while counting, and on X the map and unmap notifications of each X window.
class WindowEvents : public QObject, public QAbstractNativeEventFilter {
  public:
    // Installed on the application, so the events of every object pass through here. It must be
    // constructed after the QApplication and before the window to be watched, or the window's
    // first show is missed.
    WindowEvents() {
        qApp->installEventFilter(this);
        qApp->installNativeEventFilter(this);
    }
    ~WindowEvents() override { qApp->removeNativeEventFilter(this); }
    WindowEvents(const WindowEvents&) = delete;
    WindowEvents& operator=(const WindowEvents&) = delete;

    // Widgets are looked up by address only and never dereferenced; one that was never seen counts
    // 0.
    [[nodiscard]] int Shows(const QWidget* w) const { return Count(shows_, w); }
    [[nodiscard]] int Hides(const QWidget* w) const { return Count(hides_, w); }
    [[nodiscard]] int Maps(WId id) const { return Count(maps_, id); }
    [[nodiscard]] int Unmaps(WId id) const { return Count(unmaps_, id); }
    // Starts a new count for this window. Passing null stops the counting but also sets the count
    // back to 0, so Paints() has to be read before that.
    void CountPaints(const QWidget* window) {
        painted_ = window;
        paints_ = 0;
    }
    [[nodiscard]] int Paints() const { return paints_; }

    // Only observes: each path returns false, so Qt goes on to handle the event as usual.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event that a client sent by hand; masking it makes both kinds
        // match. MapNotify is 0x13, and 0x93 when sent, which the mask turns back into 0x13.
        switch (event->response_type & 0x7F) {
            case XCB_MAP_NOTIFY: {
                const auto* map = static_cast<const xcb_map_notify_event_t*>(message);
                // The server may report one mapping twice, to the window itself and to a listener
                // on its parent. Only the report addressed to the window itself is counted, so one
                // mapping gives one.
                if (map->event == map->window) {
                    ++maps_[map->window];
                }
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                const auto* unmap = static_cast<const xcb_unmap_notify_event_t*>(message);
                // The same choice as for mapping: the copy that a parent's listener gets is left
                // out.
                if (unmap->event == unmap->window) {
                    ++unmaps_[unmap->window];
                }
                break;
            }
            default:
                break;
        }
        return false;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter also sees objects that are not widgets, such as the QWindow behind each
        // top-level widget. They must be dropped before the cast below.
        if (!watched->isWidgetType()) {
            return false;
        }
        const auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::Show:
                // Children get show and hide events of their own along with their window, so only
                // top-level widgets are counted.
                if (widget->isWindow()) {
                    ++shows_[widget];
                }
                break;
            case QEvent::Hide:
                if (widget->isWindow()) {
                    ++hides_[widget];
                }
                break;
            case QEvent::Paint:
                // A child's paint counts for the window it sits in, so one refresh of a window can
                // add several. The watched pointer is only compared, never followed.
                if (painted_ != nullptr && widget->window() == painted_) {
                    ++paints_;
                }
                break;
            default:
                break;
        }
        return false;
    }

  private:
    template <typename Key>
    static int Count(const std::map<Key, int>& counts, const Key& key) {
        // Uses find because the map is const here and a mere question must not add an entry.
        const auto it = counts.find(key);
        return it == counts.end() ? 0 : it->second;
    }

    std::map<const QWidget*, int> shows_;
    std::map<const QWidget*, int> hides_;
    std::map<WId, int> maps_;
    std::map<WId, int> unmaps_;
    // Null while no paints are being counted.
    const QWidget* painted_ = nullptr;
    int paints_ = 0;
};

// Relative luminance contrast of two colours (1 to 21); text wants 4.5 and more.
double Contrast(const QColor& a, const QColor& b) {
    // Undoes the sRGB curve for each channel, then weighs the channels by how bright the eye finds
    // them. Grey 230 gives about 0.79 and grey 30 about 0.013.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter, and the 0.05
    // keeps the divisor above zero. White on black is 1.05 / 0.05 = 21, equal colours give 1, and
    // grey 230 on grey 30 gives about 13.4.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Qt's dark palette as a dark desktop theme sets it; tool tips keep their light colours, as many
// dark themes leave them.
QPalette DarkPalette() {
    // Starts from the style's own palette so that roles not set below still have a colour. Setting
    // a role without naming a group changes it for active, inactive and disabled widgets alike.
    QPalette p = QApplication::style()->standardPalette();
    const QColor text(230, 230, 230);
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(70, 70, 74));
    p.setColor(QPalette::Mid, QColor(40, 40, 42));
    p.setColor(QPalette::Dark, QColor(25, 25, 27));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(38, 79, 120));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    p.setColor(QPalette::ToolTipText, Qt::black);
    return p;
}

// The defaults describe a window that never appeared. If the window is destroyed during the watch,
// paints and cpuSeconds are filled in but exposed stays false and the images stay null.
struct Observation {
    bool exposed = false;
    int paints = 0;
    double cpuSeconds = 0;
    QImage onScreen;  // what the display shows of the window
    QImage rendered;  // what Qt paints for it
};

// Once window is shown and exposed, watches it sit for a second, then hands what was seen to done.
// Nothing else runs meanwhile: no timer polls, so whatever wakes the program comes from the window.
void Observe(WindowEvents& events, const std::function<QWidget*()>& find,
             const std::function<void(QWidget*, const Observation&)>& done) {
    // Both live on the heap because Observe returns at once, before anything was seen. The caller
    // must then run an event loop, and events, along with whatever find and done capture by
    // reference, must live until done has been called.
    auto* poll = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [&events, find, done, poll, waited] {
        QWidget* window = find();
        // find is asked again at each tick because the window may not exist yet when the watch is
        // set up. Visible is not enough: until the window is exposed, there is nothing on the
        // display to look at.
        const bool ready = window != nullptr && window->isVisible() && window->windowHandle() != nullptr &&
                           window->windowHandle()->isExposed();
        // Gives up after ten seconds, and then still calls done, so that a caller waiting for it
        // does not wait for ever.
        if (!ready && waited->elapsed() < 10000) {
            return;
        }
        // Stopped before the watch starts, so that its ticks do not count as work of the window.
        // The timer is in the middle of emitting its signal and owns this lambda with its
        // captures, so it may only be deleted later.
        poll->stop();
        poll->deleteLater();
        delete waited;
        if (!ready) {
            done(window, Observation{});
            return;
        }
        events.CountPaints(window);
        const double cpu = CpuSeconds();
        // Becomes null if the window is destroyed during the second, which the code below must
        // notice before using it.
        QPointer<QWidget> watched = window;
        QTimer::singleShot(1000, [&events, done, watched, cpu] {
            Observation seen;
            // Both readings come before the pictures are taken: grabbing costs processor time, and
            // grab() makes the widget paint itself, which would count as repaints.
            seen.cpuSeconds = CpuSeconds() - cpu;
            seen.paints = events.Paints();
            // Ends the counting and resets the count, so it has to follow the line that reads it.
            events.CountPaints(nullptr);
            if (watched.isNull()) {
                done(nullptr, seen);
                return;
            }
            seen.exposed = true;
            // Read back from the display, while the next picture is painted afresh by the widget.
            // Comparing the two shows whether the painting really reached the display.
            seen.onScreen = watched->screen()->grabWindow(watched->winId()).toImage();
            seen.rendered = watched->grab().toImage();
            done(watched, seen);
        });
    });
    // A look every 20 ms, so about 500 looks at most before the ten seconds are over.
    poll->start(20);
}

// The share of pixels in which two pictures of one size agree.
double Agreement(const QImage& a, const QImage& b) {
    // Pictures of different sizes agree in nothing. Turning away null images also keeps the
    // division at the end from dividing by zero.
    if (a.size() != b.size() || a.isNull()) {
        return 0;
    }
    // One common 32-bit format, so that each scan line can be read as an array of QRgb whatever
    // format the grabs came in.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 same = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // Only exactly equal pixels count. Of the 120,000 pixels in a 400 by 300 picture, more
            // than 108,000 must be equal to pass the 0.9 that ExpectSettled wants.
            same += p[col] == q[col] ? 1 : 0;
        }
    }
    return static_cast<double>(same) / (static_cast<double>(x.width()) * x.height());
}

// Counts distinct colours, but no further than 64, which is enough for a caller that asks for more
// than 8 and keeps the set small for a picture with many shades. A null image gives 0.
int Colours(const QImage& image) {
    std::set<QRgb> seen;
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        for (int col = 0; col < x.width() && seen.size() < 64; ++col) {
            seen.insert(p[col]);
        }
    }
    return static_cast<int>(seen.size());
}

// Every label, edit, memo and button of the window: text against its own background.
void ExpectReadable(const QWidget& window) {
    // Searches all levels below the window, but not the window itself. The colours are taken from
    // the palette, not from the pixels, so a widget that paints in other colours is not caught
    // here.
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        // Disabled text is meant to recede.
        if (!w->isVisible() || !w->isEnabled()) {
            continue;
        }
        const QPalette& p = w->palette();
        QPalette::ColorRole text = QPalette::NoRole;
        QPalette::ColorRole back = QPalette::NoRole;
        // A label without text, for example one that holds a picture, matches none of the branches
        // and is skipped.
        if (qobject_cast<const QLabel*>(w) != nullptr && !static_cast<const QLabel*>(w)->text().isEmpty()) {
            text = QPalette::WindowText;
            back = QPalette::Window;
        } else if (qobject_cast<const QLineEdit*>(w) != nullptr ||
                   qobject_cast<const QPlainTextEdit*>(w) != nullptr) {
            text = QPalette::Text;
            back = QPalette::Base;
        } else if (qobject_cast<const QPushButton*>(w) != nullptr) {
            text = QPalette::ButtonText;
            back = QPalette::Button;
        } else {
            // Other kinds of widget are not judged.
            continue;
        }
        // An expectation, not an assertion, so one run lists every unreadable widget. The colours
        // are those of the palette's current group.
        EXPECT_GE(Contrast(p.color(text), p.color(back)), 4.5)
            << w->metaObject()->className() << " " << w->objectName().toStdString() << ": "
            << p.color(text).name().toStdString() << " on " << p.color(back).name().toStdString();
    }
}

// Every push button shows its whole caption, with the style's margin to spare.
void ExpectWholeCaptions(const QWidget& window) {
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisible()) {
            continue;
        }
        // The style works out its geometry from this option, so it needs the button's real size,
        // state and caption.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The area inside the button's frame that the style leaves for the caption.
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // A caption 40 pixels wide with a margin of 6 needs a contents area of at least 46. An
        // ampersand that marks a shortcut is measured too, which asks for slightly more room than
        // the drawn text takes.
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) +
                           button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
        EXPECT_LE(needed, contents.width()) << "\"" << button->text().toStdString() << "\" is clipped";
    }
}

// googletest finds PrintTo through the namespace of its argument, so that function has to stay in
// the same namespace as this type.
enum class Theme { Light, Dark };

// The name ctest gives each case.
void PrintTo(Theme theme, std::ostream* out) {
    *out << (theme == Theme::Dark ? "dark" : "light");
}

// Runs each case under one theme. events_ is a member, so it is already listening when SetUp runs,
// and windows that a derived fixture opens there are counted from their first show.
class WindowsOnDisplay : public ::testing::TestWithParam<Theme> {
  protected:
    void SetUp() override {
        // The palette belongs to the application that all cases in the process share, so it is
        // saved before any change and put back in TearDown.
        saved_ = QApplication::palette();
        if (GetParam() == Theme::Dark) {
            QApplication::setPalette(DarkPalette());
        }
    }
    void TearDown() override { QApplication::setPalette(saved_); }

    // What every window must show after its second on the display.
    void ExpectSettled(const QWidget* window, const Observation& seen, const QString& name) {
        // These two assertions leave only this function; the test's own callback goes on and still
        // ends its wait. They come first because all that follows needs a living window and its
        // pictures.
        ASSERT_NE(window, nullptr) << name.toStdString() << " went away";
        ASSERT_TRUE(seen.exposed) << name.toStdString() << " was never shown";
        // Counted since the fixture was built, not only during the watched second, so a window
        // that flickered while opening fails as well.
        EXPECT_EQ(events_.Shows(window), 1) << name.toStdString();
        EXPECT_EQ(events_.Hides(window), 0) << name.toStdString();
        // The widget's events do not tell how often the X window itself was mapped, so that is
        // checked separately.
        if (OnX11()) {
            EXPECT_EQ(events_.Maps(window->winId()), 1) << name.toStdString();
            EXPECT_EQ(events_.Unmaps(window->winId()), 0) << name.toStdString();
        }
        EXPECT_LE(seen.paints, kIdlePaints) << name.toStdString() << " keeps repainting";
        EXPECT_LT(seen.cpuSeconds, kIdleCpuSeconds) << name.toStdString() << " is busy while idle";
        EXPECT_GT(Colours(seen.onScreen), 8) << name.toStdString() << " shows (nearly) one colour";
        // A tenth may differ, since the pictures are taken one after the other and a blinking
        // caret can change in between.
        EXPECT_GT(Agreement(seen.onScreen, seen.rendered), 0.9)
            << name.toStdString() << ": the display does not show what the window paints";
        // The program's icon, from the smallest size to the largest.
        const QList<QSize> icons = window->windowIcon().availableSizes();
        EXPECT_TRUE(icons.contains(QSize(16, 16)) && icons.contains(QSize(256, 256)))
            << name.toStdString() << " has no icon of 16 and 256 pixels";
        if (OnX11()) {
            // A 256 by 256 image alone is exactly 2 + 65,536 = 65,538 values, so "greater than"
            // asks for at least one more image beside it; a 16 by 16 one brings it to 65,796.
            EXPECT_GT(NetWmIconLength(window->winId()), 2U + 256U * 256U)
                << name.toStdString() << " shows no icon on the display";
        }
        ExpectReadable(*window);
        ExpectWholeCaptions(*window);
        // The theme is part of the name so that the two runs do not overwrite each other, as in
        // progress-window-dark.png. The expectations above do not stop the function, so the
        // picture is saved even when they fail.
        const QString file = Artifact(name + (GetParam() == Theme::Dark ? "-dark.png" : ".png"));
        EXPECT_TRUE(seen.onScreen.save(file, "PNG")) << file.toStdString();
    }

    WindowEvents events_;
    QPalette saved_;
};

TEST_P(WindowsOnDisplay, ProgressWindow) {
    TVuzazuz component(nullptr);
    component.InitializeProgressForm();
    component.InitializeProgressData(10);
    TfrmRuzoruzIvovizev& form = *component.ProgressForm;
    // Three full steps of ten and then the label of a fourth, so the window is watched in the
    // middle of its work and not empty.
    for (int i = 0; i < 3; ++i) {
        form.UpdateLabel();
        form.UpdateProgress();
    }
    form.UpdateLabel();
    // Set by the callback, which runs inside HandleMessage below. It also becomes true when the
    // window never appears, because Observe gives up, so the loop ends either way.
    bool finished = false;
    Observe(
        events_, [&] { return vcl::qt::WidgetOf(form); },
        [&](QWidget* window, const Observation& seen) {
            ExpectSettled(window, seen, "progress-window");
            finished = true;
        });
    // The host between two reports: the application handles its messages and waits for more.
    while (!finished) {
        vcl::Application().HandleMessage("progress window");
    }
    component.FinishProgressForm();
    // Handles what closing the form left in the queue while the component still exists.
    vcl::Application().ProcessMessages();
}

TEST_P(WindowsOnDisplay, TemplateEditor) {
    ExplorerDatabase db;
    // The component gets the addresses of the explorer and the query, so both are declared before
    // it and are destroyed after it.
    rb::TppReportExplorer explorer(nullptr);
    ado::TADOQuery query(&db.Connection());
    TVuzazuz component(nullptr);
    component.SetReportExplorer(&explorer);
    component.SetAdoQuery(&query);
    Observe(
        events_,
        [&]() -> QWidget* {
            // The form does not exist when the watch is set up; null tells Observe to look again
            // later.
            return component.TemplateEditorForm != nullptr ? vcl::qt::WidgetOf(*component.TemplateEditorForm)
                                                           : nullptr;
        },
        [&](QWidget* window, const Observation& seen) {
            ExpectSettled(window, seen, "template-editor");
            // Closing the form is what lets EditTemplate return.
            QTest::mouseClick(vcl::qt::WidgetOf(*component.TemplateEditorForm->btnClose), Qt::LeftButton);
        });
    // Called after Observe because it does not come back until the form is closed: the watch and
    // the click both happen while this call is running.
    component.EditTemplate(1, "Sales");
    // Reads the form after it was closed, so closing must hide it and not destroy it.
    EXPECT_FALSE(component.TemplateEditorForm->Visible());
}

TEST_P(WindowsOnDisplay, ExchangeFileEditor) {
    TempDir dir;
    rb::TppReportExplorer explorer(nullptr);
    TVuzazuz component(nullptr);
    component.SetReportExplorer(&explorer);
    const std::string path = dir.File("Reports#Sales.vav");
    // Asserted before Observe is called. Leaving the test after that would leave a running timer
    // with references to locals that are gone.
    ASSERT_TRUE(WriteSampleExchangeFile(component, path));
    Observe(
        events_,
        [&]() -> QWidget* {
            return component.ExchangeFileEditorForm != nullptr
                       ? vcl::qt::WidgetOf(*component.ExchangeFileEditorForm)
                       : nullptr;
        },
        [&](QWidget* window, const Observation& seen) {
            ExpectSettled(window, seen, "exchange-file-editor");
            QTest::mouseClick(vcl::qt::WidgetOf(*component.ExchangeFileEditorForm->btnClose), Qt::LeftButton);
        });
    // As with the template editor, the watch and the click on the close button take place during
    // this call.
    component.EditExchangeFile(path);
    EXPECT_FALSE(component.ExchangeFileEditorForm->Visible());
}

class ExplorerOnDisplay : public WindowsOnDisplay {
  protected:
    void SetUp() override {
        // The base class goes first so that the window is created under the theme's palette.
        WindowsOnDisplay::SetUp();
        // The settings go to a file in the test's own directory, so a run neither reads nor
        // changes those of the user.
        window_ = std::make_unique<explorer::ExplorerWindow>(std::make_unique<QSettings>(
            QString::fromStdString(db_.Dir().File("settings.ini")), QSettings::IniFormat));
        window_->show();
        ASSERT_TRUE(window_->OpenDatabase(QString::fromStdString(db_.Path())));
    }
    void TearDown() override {
        // The window goes while the theme and the database it has open are still there.
        window_.reset();
        WindowsOnDisplay::TearDown();
    }

    ExplorerDatabase db_;
    std::unique_ptr<explorer::ExplorerWindow> window_;
};

TEST_P(ExplorerOnDisplay, MainWindow) {
    // The main window has no blocking call of its own, so the test runs a loop. The watch cannot
    // finish before exec() starts, since its timers need the loop, and so quit() is not lost.
    QEventLoop loop;
    Observe(
        events_, [&]() -> QWidget* { return window_.get(); },
        [&](QWidget* window, const Observation& seen) {
            ExpectSettled(window, seen, "explorer-window");
            loop.quit();
        });
    loop.exec();
}

TEST_P(ExplorerOnDisplay, SettingsDialog) {
    // Follows the dialog without owning it, and turns null when the dialog is destroyed.
    QPointer<QDialog> shown;
    bool observed = false;
    Observe(
        events_,
        [&]() -> QWidget* {
            // The action creates the dialog itself and hands out no pointer, so it is looked for
            // among the visible top-level widgets.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible()) {
                    shown = dialog;
                }
            }
            return shown.data();
        },
        [&](QWidget* window, const Observation& seen) {
            ExpectSettled(window, seen, "settings-dialog");
            observed = true;
            if (!shown.isNull()) {
                // Ends the dialog, so that the trigger below can return.
                shown->reject();
            }
        });
    window_->settingsAction->trigger();
    // Proves that the dialog stayed open through the whole watch: had the trigger returned at
    // once, this would still be false.
    EXPECT_TRUE(observed);
}

// The page that shows what a directory's import would do, before anything is written.
TEST_P(ExplorerOnDisplay, ImportPreview) {
    const std::string out = db_.Dir().File("out");
    std::filesystem::create_directory(out);
    window_->Component().ExportDirectory = out;
    // Exports first so that the directory holds something to preview. Like the other assertions,
    // it stands before Observe, while no timer refers to the locals yet.
    ASSERT_EQ(host::ExportFolder(window_->Component(), 1, true).state, host::RunOutcome::State::Done);
    QPointer<QDialog> shown;
    bool observed = false;
    Observe(
        events_,
        [&]() -> QWidget* {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                // Looks for this very type, so another dialog that happens to be open is not taken
                // for the preview.
                if (auto* preview = dynamic_cast<explorer::ImportPreview*>(top);
                    preview != nullptr && preview->isVisible()) {
                    shown = preview;
                }
            }
            return shown.data();
        },
        [&](QWidget* window, const Observation& seen) {
            ExpectSettled(window, seen, "import-preview");
            observed = true;
            if (!shown.isNull()) {
                shown->reject();
            }
        });
    // In place before the action is triggered and alive until the test ends, so the choice of
    // directory is answered without a user.
    const FileDialogAnswer chosen(QString::fromStdString(out));
    window_->importDirectoryAction->trigger();
    EXPECT_TRUE(observed);
    // Rejecting the preview must count as a cancelled import, and the window has to say so.
    EXPECT_EQ(window_->StatusText(), "Nothing imported (the preview was cancelled)");
}

// Each suite needs its own line, because a derived fixture does not take over the tests of its
// base. Three tests in each, under two themes, make twelve cases.
INSTANTIATE_TEST_SUITE_P(Themes, WindowsOnDisplay, ::testing::Values(Theme::Light, Theme::Dark));
INSTANTIATE_TEST_SUITE_P(Themes, ExplorerOnDisplay, ::testing::Values(Theme::Light, Theme::Dark));

}  // namespace
}  // namespace vuzazuz::testing
